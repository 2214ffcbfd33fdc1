#pragma once
// The three micro-goal slots of the goal screens: slots 0 and 1 hold daily
// goals dealt at random from the micro-goal definitions under the
// eligibility rules (IsEligible), slot 2 the day's online goal that the
// daily-goal service publishes. The manager remembers the last ten goals
// dealt, marks a slot complete when its goal completes (the hub's
// MicroGoalCompleted), counts the wishes begun while a goal sits in its slot,
// and keeps all of it in the profile store ("microgoal_*" and
// "online_microgoal_*", merge policy 4). It pays nothing: the screens read a
// slot's rewards, pay them and clear the slot.
//
//   manager->RefillSlots();                    // two fresh daily goals
//   const QirGoal* goal = manager->GetGoal(0);
//   profile->AddStars(manager->GetSlotStarValue(0));
//   manager->ClearSlot(0);
//   manager->AssignRandomGoal(0);
//
// Owned by the game profile; main thread only.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "GoalDefinition.h"
#include "NuvObject.h"
#include "NuvString.h"
#include "QirMicroGoalsResource.h"

class CommunityService;
class GameProfile;
class QirEventsManager;
class QirGoal;
class QirGoalFactory;
class QirGoalsResource;

// The day's online goal as the daily-goal service holds it.
struct DailyGoalInfo {
    bool updated = false;  // a response has been parsed
    int goalId = -1;       // negative: none today
    NuvString goalIdText;
    NuvString type;
    NuvString typeModifier;
    NuvString textKey;
    NuvString scope;
    NuvString iconName;
    int targetValue = 0;
    std::map<std::string, NuvString> attributes;
    bool expired = false;
};

struct MicroGoalSlot {
    int id = -1;     // the micro-goal definition's id
    int wishes = 0;  // wishes begun while the slot held its goal
    bool active = false;
    bool complete = false;
    bool isNew = false;
    int64_t savedTime = 0;    // microseconds of the engine clock at the last save; kept only
    QirGoal* goal = nullptr;  // owned
    const MicroGoalDefinition* microGoal = nullptr;
    const GoalDefinition* goalDefinition = nullptr;
};

class QirMicroGoalsManager : public NuvObject {
    NUV_RUNTIME_TYPE(QirMicroGoalsManager, NuvObject)
public:
    enum { SLOT_COUNT = 3, ONLINE_SLOT = 2, HISTORY_LENGTH = 10, COMMUNITY_SLOT = 3 };

    // All borrowed; either resource may be null (nothing is dealt from a
    // missing one). The profile gives the rank, the unlocks, the coins and
    // the saves; without it the rank is 0 and the online goal is never offered.
    QirMicroGoalsManager(QirEventsManager* hub, QirGoalFactory* factory, QirGoalsResource* goals,
                         QirMicroGoalsResource* microGoals, GameProfile* profile);
    ~QirMicroGoalsManager() override;
    QirMicroGoalsManager(const QirMicroGoalsManager&) = delete;
    QirMicroGoalsManager& operator=(const QirMicroGoalsManager&) = delete;

    void RegisterProfileKeys();
    void Load();
    void Save();
    // Empties the history and the three slots, then deals two daily goals.
    void RefillSlots();

    // Deals an eligible definition picked with rand() into the slot (0 or 1;
    // -1: the first free daily slot). Nothing when none is eligible.
    void AssignRandomGoal(int slot);
    // Deals the definition with that id; with slot -1 the first free daily
    // slot, nothing when both are taken.
    void AssignGoal(int definitionId, int slot);
    // Deals given definitions (the online goal) without touching the history;
    // marks the profile changed; true when the slot ended up active.
    bool AssignOnlineGoal(const MicroGoalDefinition* microGoal, const GoalDefinition* goal, int slot);
    // Stops and deletes the slot's goal; the slot keeps its id, complete flag
    // and definitions.
    void ClearSlot(int slot);
    // Completes the slot's goal without counting (a skip): the slot turns
    // complete, GoalCompleted does not fire.
    void CompleteGoal(int slot);
    void SetGoalsBlocked(bool blocked);

    // The online goal: offered when the daily-goal service reports a new one.
    void OnCommunityInfoUpdated(CommunityService* service);
    void CheckOnlineGoal();

    bool IsEligible(const MicroGoalDefinition& definition) const;

    // Queries of the screens and analytics.
    QirGoal* GetGoal(int slot) const;
    QirGoal* FindGoalByDefinition(int definitionId) const;
    int FindSlotForGoal(int definitionId) const;
    int GetStarValueForGoal(int definitionId) const;
    int GetWishesForGoal(int definitionId) const;
    // Slot 3 is the community goal's: 3 stars. A slot never dealt gives 0.
    int GetSlotStarValue(int slot) const;
    int GetSlotCurrencyValue(int slot) const;
    bool IsSlotNew(int slot) const { return m_slots[slot].isNew; }
    void ClearNewGoalFlags();
    const MicroGoalSlot& GetSlot(int slot) const { return m_slots[slot]; }
    const std::vector<int>& GetHistory() const { return m_history; }
    const MicroGoalDefinition& GetOnlineMicroGoal() const { return m_onlineMicroGoal; }
    const GoalDefinition& GetOnlineGoal() const { return m_onlineGoal; }

    // Seams to services that join later, set by the community services'
    // maker as the game profile is made. The daily-goal service: the object
    // that the hub's CommunityRequestCompleted names, and how to read it (false:
    // nothing to read). The analytics event log (path, subject, value, flags).
    void SetDailyGoalService(CommunityService* service, std::function<bool(DailyGoalInfo&)> read) {
        m_dailyGoalService = service;
        m_readDailyGoal = std::move(read);
    }
    void SetAnalyticsLog(std::function<void(const char*, const NuvString&, int, int)> log) {
        m_logEvent = std::move(log);
    }

private:
    void OnMicroGoalCompletedId(int id);
    void OnWishStarted(int wishIndex);
    void AddToHistory(int id);
    // Fills slot with the definitions and its goal; false (slot cleared) when
    // any of them is missing.
    bool FillSlot(int slot, int id, const MicroGoalDefinition* microGoal, const GoalDefinition* goal);
    int ChooseSlot(int slot);
    bool ReadDailyGoal(DailyGoalInfo& info) const;
    void OfferIfNew(const DailyGoalInfo& info);
    void OfferOnlineGoal(const DailyGoalInfo& info);
    int GetRank() const;
    void Subscribe(bool add);

    MicroGoalSlot m_slots[SLOT_COUNT];
    QirEventsManager* m_hub;
    QirGoalFactory* m_factory;
    MicroGoalDefinition m_onlineMicroGoal;
    GoalDefinition m_onlineGoal;
    QirGoalsResource* m_goals;
    QirMicroGoalsResource* m_microGoals;
    GameProfile* m_profile;
    std::vector<int> m_history;  // oldest first
    CommunityService* m_dailyGoalService = nullptr;
    std::function<bool(DailyGoalInfo&)> m_readDailyGoal;
    std::function<void(const char*, const NuvString&, int, int)> m_logEvent;
};
