/*
 * Deals goals into three slots, follows them through hub events and keeps the result in the
 * profile store. A daily deal runs from AssignRandomGoal, which filters by IsEligible, to
 * AssignGoal and then FillSlot, which makes the goal object; the online goal reaches FillSlot by
 * OfferIfNew, OfferOnlineGoal and AssignOnlineGoal. ClearSlot deletes the goal, but part of the
 * slot's data outlives it and is read later. RegisterProfileKeys, Save and Load share one set of
 * keys, so a change to one of the three needs a matching change in the others.
 */
#include "QirMicroGoalsManager.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "GameProfile.h"
#include "NuvLog.h"
#include "NuvTime.h"
#include "QirEventsManager.h"
#include "QirGoal.h"
#include "QirGoalFactory.h"
#include "QirGoalsResource.h"
#include "QirProfileStore.h"
#include "UnlockManager.h"

namespace {
const int kPolicy = 4;

// The online definitions' keys, by field.
struct OnlineIntKey {
    const char* key;
    int MicroGoalDefinition::*field;
};
// Save and Load both walk this table, so a key and its field stay paired. RegisterProfileKeys
// lists these integer keys by hand, and a new row needs a RegisterInt call there too.
const OnlineIntKey kOnlineIntKeys[] = {
    {"online_microgoal_id", &MicroGoalDefinition::id},
    {"online_microgoal_star_value", &MicroGoalDefinition::starValue},
    {"online_microgoal_currency", &MicroGoalDefinition::currencyValue},
    {"online_microgoal_exclusive_rank", &MicroGoalDefinition::exclusiveRank},
    {"online_microgoal_min_rank", &MicroGoalDefinition::minRank},
};
struct OnlineGoalKey {
    const char* key;
    NuvString GoalDefinition::*field;
};
const OnlineGoalKey kOnlineGoalKeys[] = {
    {"online_microgoal_goal_goal_id", &GoalDefinition::id},
    {"online_microgoal_goal_type", &GoalDefinition::type},
    {"online_microgoal_goal_string_id", &GoalDefinition::textKey},
    {"online_microgoal_goal_scope", &GoalDefinition::scope},
    {"online_microgoal_goal_icon_name", &GoalDefinition::iconName},
};
const char* const kOnlineExcludeKeys[3] = {"online_microgoal_exclude_0", "online_microgoal_exclude_1",
                                           "online_microgoal_exclude_2"};
}  // namespace

QirMicroGoalsManager::QirMicroGoalsManager(QirEventsManager* hub, QirGoalFactory* factory,
                                           QirGoalsResource* goals, QirMicroGoalsResource* microGoals,
                                           GameProfile* profile)
    : m_hub(hub), m_factory(factory), m_goals(goals), m_microGoals(microGoals), m_profile(profile) {
    Subscribe(true);
}

QirMicroGoalsManager::~QirMicroGoalsManager() {
    // The slots own their goals through raw pointers, so they are deleted here; unsubscribing then
    // keeps the hub from calling a destroyed manager.
    for (int i = 0; i < SLOT_COUNT; ++i) ClearSlot(i);
    Subscribe(false);
}

void QirMicroGoalsManager::Subscribe(bool add) {
    if (!m_hub) return;
    if (add) {
        m_hub->CommunityRequestCompleted.AddMethod(this, &QirMicroGoalsManager::OnCommunityInfoUpdated);
        m_hub->MicroGoalCompleted.AddMethod(this, &QirMicroGoalsManager::OnMicroGoalCompletedId);
        // The hub's WishEnded fires as the play of each wish begins.
        m_hub->WishEnded.AddMethod(this, &QirMicroGoalsManager::OnWishStarted);
    } else {
        m_hub->CommunityRequestCompleted.RemoveMethod(this, &QirMicroGoalsManager::OnCommunityInfoUpdated);
        m_hub->MicroGoalCompleted.RemoveMethod(this, &QirMicroGoalsManager::OnMicroGoalCompletedId);
        m_hub->WishEnded.RemoveMethod(this, &QirMicroGoalsManager::OnWishStarted);
    }
}

int QirMicroGoalsManager::GetRank() const {
    return m_profile ? m_profile->GetRank() : 0;
}

// ---------------------------------------------------------------------------
// Dealing

bool QirMicroGoalsManager::IsEligible(const MicroGoalDefinition& d) const {
    if (!d.enabled) return false;
    auto takenByDailySlot = [this](int id) {
        for (int i = 0; i < ONLINE_SLOT; ++i)
            if (m_slots[i].active && m_slots[i].id == id) return true;
        return false;
    };
    if (takenByDailySlot(d.id)) return false;
    // AssignGoal puts an id in the history as it is dealt, so a goal cannot come back at random
    // until ten later deals have pushed it out or RefillSlots clears the list.
    if (std::find(m_history.begin(), m_history.end(), d.id) != m_history.end()) return false;
    for (const NuvString& exclude : d.excludes) {
        if (exclude.empty() || !m_microGoals) continue;
        // An id that no micro-goal uses excludes nothing.
        const MicroGoalDefinition* excluding = m_microGoals->FindByGoalId(exclude);
        // The rule works one way: only the candidate's own excludes are read. If A excludes B, A
        // stays out while B is in a daily slot, but A in a slot does not keep B out.
        if (excluding && takenByDailySlot(excluding->id)) return false;
    }
    const int rank = GetRank();
    // -1 switches a rank rule off. With minRank 2 a player of rank 1 is refused and one of rank 2
    // passes; exclusiveRank needs an exact match.
    if (d.exclusiveRank != -1 && d.exclusiveRank != rank) return false;
    if (d.minRank != -1 && d.minRank > rank) return false;
    // A definition tied to one rank skips the type rule below, so it may share its type with the
    // goal in the other daily slot.
    if (d.exclusiveRank != -1) return true;
    const GoalDefinition* candidate = m_goals ? m_goals->FindDefinition(d.goalId) : nullptr;
    if (!candidate) return true;
    for (int i = 0; i < ONLINE_SLOT; ++i) {
        const MicroGoalSlot& slot = m_slots[i];
        if (slot.active && slot.goalDefinition && slot.goalDefinition->type == candidate->type) return false;
    }
    return true;
}

void QirMicroGoalsManager::AssignRandomGoal(int slot) {
    if (!m_microGoals) return;
    // Eligibility is judged while the target slot still holds its goal, as ChooseSlot empties it
    // only later. A caller replacing a goal clears the slot first if the old goal's type should
    // not count against the candidates.
    std::vector<int> eligible;
    for (int i = 0; i < m_microGoals->GetCount(); ++i)
        if (IsEligible(*m_microGoals->GetDefinition(i))) eligible.push_back(i);
    // This return also keeps the modulo below from dividing by zero. With indexes {0, 3, 5}
    // eligible and rand() giving 7, 7 % 3 is 1 and the definition at index 3 is picked.
    if (eligible.empty()) return;
    const int pick = eligible[size_t(std::rand() % int(eligible.size()))];
    AssignGoal(m_microGoals->GetDefinition(pick)->id, slot);
}

int QirMicroGoalsManager::ChooseSlot(int slot) {
    // An explicit slot is emptied as a side effect, so whatever it held is gone even if the deal
    // then fails.
    if (slot >= 0 && slot < SLOT_COUNT) {
        ClearSlot(slot);
        return slot;
    }
    // -1 asks for the first free daily slot: with slot 0 active and slot 1 free it gives 1. Any
    // other number outside 0 to 2 is refused.
    if (slot != -1) return -1;
    for (int i = 0; i < ONLINE_SLOT; ++i)
        if (!m_slots[i].active) return i;
    return -1;  // both daily slots taken: the online slot is never dealt into this way
}

bool QirMicroGoalsManager::FillSlot(int index, int id, const MicroGoalDefinition* microGoal,
                                    const GoalDefinition* goalDefinition) {
    MicroGoalSlot& slot = m_slots[index];
    // The slot is marked active before the goal is made because ClearSlot ignores an inactive
    // slot; on the failure path below it could not delete a goal that was created.
    slot.active = true;
    slot.id = id;
    slot.complete = false;
    slot.wishes = 0;
    slot.microGoal = microGoal;
    slot.goalDefinition = goalDefinition;
    slot.goal = m_factory ? m_factory->CreateGoal(goalDefinition, m_hub, id) : nullptr;
    if (!microGoal || !goalDefinition || !slot.goal) {
        ClearSlot(index);
        return false;
    }
    slot.goal->SetActive(true);
    slot.isNew = true;
    return true;
}

void QirMicroGoalsManager::AssignGoal(int definitionId, int slot) {
    // Looked up before ChooseSlot, so an unknown id leaves an occupied slot alone. A missing goal
    // definition shows only after the slot was emptied, and then it stays empty.
    const MicroGoalDefinition* microGoal = m_microGoals ? m_microGoals->FindById(definitionId) : nullptr;
    if (!microGoal) return;
    const int index = ChooseSlot(slot);
    if (index < 0) return;
    const GoalDefinition* goal = m_goals ? m_goals->FindDefinition(microGoal->goalId) : nullptr;
    if (FillSlot(index, definitionId, microGoal, goal)) AddToHistory(definitionId);
}

bool QirMicroGoalsManager::AssignOnlineGoal(const MicroGoalDefinition* microGoal, const GoalDefinition* goal,
                                            int slot) {
    const int index = ChooseSlot(slot);
    if (index >= 0) FillSlot(index, microGoal ? microGoal->id : -1, microGoal, goal);
    if (m_profile) m_profile->SetDirty();
    return index >= 0 && m_slots[index].active;
}

void QirMicroGoalsManager::AddToHistory(int id) {
    m_history.push_back(id);
    while (m_history.size() > size_t(HISTORY_LENGTH)) m_history.erase(m_history.begin());
}

void QirMicroGoalsManager::ClearSlot(int index) {
    if (index < 0 || index >= SLOT_COUNT) return;
    MicroGoalSlot& slot = m_slots[index];
    if (!slot.active) return;
    if (slot.goal) {
        slot.goal->SetActive(false);
        delete slot.goal;
        slot.goal = nullptr;
    }
    // OnCommunityInfoUpdated still reads the complete flag of an emptied slot, and
    // GetSlotStarValue its definition, so neither is reset here.
    slot.active = false;
}

void QirMicroGoalsManager::RefillSlots() {
    // History and slots are emptied before dealing so that nothing from before limits the choice.
    // The second deal sees the first one's id in its slot, so the two daily goals differ. The
    // online slot is emptied too, and no deal here refills it.
    m_history.clear();
    for (int i = 0; i < SLOT_COUNT; ++i) ClearSlot(i);
    AssignRandomGoal(-1);
    AssignRandomGoal(-1);
}

void QirMicroGoalsManager::CompleteGoal(int slot) {
    if (QirGoal* goal = GetGoal(slot)) goal->Complete();
}

void QirMicroGoalsManager::SetGoalsBlocked(bool blocked) {
    for (MicroGoalSlot& slot : m_slots)
        if (slot.active && slot.goal) slot.goal->SetBlocked(blocked);
}

// ---------------------------------------------------------------------------
// Listeners and the online goal

void QirMicroGoalsManager::OnMicroGoalCompletedId(int id) {
    for (MicroGoalSlot& slot : m_slots)
        if (slot.id == id) slot.complete = true;
}

void QirMicroGoalsManager::OnWishStarted(int) {
    for (MicroGoalSlot& slot : m_slots)
        if (slot.active) ++slot.wishes;
}

bool QirMicroGoalsManager::ReadDailyGoal(DailyGoalInfo& info) const {
    // The order matters: an empty std::function throws when called, and info is worth testing only
    // after the read succeeds. Id 0 counts as a goal; only negative ids mean none.
    return m_readDailyGoal && m_readDailyGoal(info) && info.updated && info.goalId >= 0;
}

void QirMicroGoalsManager::OnCommunityInfoUpdated(CommunityService* service) {
    if (!service || service != m_dailyGoalService) return;
    DailyGoalInfo info;
    if (!ReadDailyGoal(info)) return;
    MicroGoalSlot& online = m_slots[ONLINE_SLOT];
    // Suppose the slot holds goal 5 and the service reports 6. An unfinished 5 is cleared and 6
    // goes to OfferIfNew at once. A completed 5 stays active, so the method returns below, and 6
    // has to wait for a later report or CheckOnlineGoal once the slot has been cleared.
    if (info.goalId != m_onlineMicroGoal.id) {
        if (!online.complete) {
            // Only a goal the slot held is reported: an empty slot (never
            // dealt, or still locked) has no goal left unfinished.
            if (m_logEvent && online.active) {
                NuvString subject;
                NuvString::Format(subject, "%s_%d", info.type.c_str(), info.targetValue);
                m_logEvent("goals/daily_goals/incomplete", subject, m_profile ? m_profile->GetCurrency() : 0,
                           1);
            }
            ClearSlot(ONLINE_SLOT);
        }
        // A completed goal stays until its reward is collected.
    }
    if (online.active) return;
    OfferIfNew(info);
}

void QirMicroGoalsManager::CheckOnlineGoal() {
    if (m_slots[ONLINE_SLOT].active) return;
    DailyGoalInfo info;
    if (ReadDailyGoal(info)) OfferIfNew(info);
}

void QirMicroGoalsManager::OfferIfNew(const DailyGoalInfo& info) {
    UnlockManager* unlocks = m_profile ? m_profile->GetUnlockManager() : nullptr;
    if (!unlocks || !unlocks->IsUnlocked(NuvString("community_goals"))) return;
    // The id of the last online goal is compared even when its slot is empty, so a goal that was
    // collected is not dealt again. Load restores that id, which carries the rule across sessions.
    if (info.expired || info.goalId == m_onlineMicroGoal.id) return;
    OfferOnlineGoal(info);
}

void QirMicroGoalsManager::OfferOnlineGoal(const DailyGoalInfo& info) {
    // The slot points at these two members, so they may be overwritten only while it is inactive;
    // both callers of OfferIfNew check that. Starting from fresh objects keeps fields of the
    // previous goal, such as its excludes, from lingering.
    m_onlineMicroGoal = MicroGoalDefinition();
    m_onlineMicroGoal.id = info.goalId;
    m_onlineMicroGoal.enabled = true;
    m_onlineMicroGoal.starValue = 3;

    m_onlineGoal = GoalDefinition();
    m_onlineGoal.id = info.goalIdText;
    m_onlineGoal.type = info.type;
    m_onlineGoal.typeModifier = info.typeModifier;
    m_onlineGoal.scope = info.scope;
    m_onlineGoal.iconName = info.iconName;
    m_onlineGoal.targetValue = info.targetValue;
    m_onlineGoal.attributes = info.attributes;
    m_onlineGoal.textKey = MakeGoalTextKey(info.type, info.scope);

    if (!AssignOnlineGoal(&m_onlineMicroGoal, &m_onlineGoal, ONLINE_SLOT)) {
        // With the id back at -1, the next report of the same goal counts as new and is tried
        // again; ReadDailyGoal lets no negative id through, so -1 matches none.
        m_onlineMicroGoal.id = -1;
        m_onlineMicroGoal.enabled = false;
    }
    if (m_profile) m_profile->Save();
}

// ---------------------------------------------------------------------------
// Queries

QirGoal* QirMicroGoalsManager::GetGoal(int slot) const {
    if (slot < 0 || slot >= SLOT_COUNT || !m_slots[slot].active) return nullptr;
    return m_slots[slot].goal;
}

QirGoal* QirMicroGoalsManager::FindGoalByDefinition(int definitionId) const {
    for (const MicroGoalSlot& slot : m_slots)
        if (slot.active && slot.goal && slot.goal->GetOwnerId() == definitionId) return slot.goal;
    return nullptr;
}

int QirMicroGoalsManager::FindSlotForGoal(int definitionId) const {
    // No active test is needed: ClearSlot nulls the goal as it deactivates the slot, so a goal is
    // present only in an active slot.
    for (int i = 0; i < SLOT_COUNT; ++i)
        if (m_slots[i].goal && m_slots[i].goal->GetOwnerId() == definitionId) return i;
    return -1;
}

int QirMicroGoalsManager::GetStarValueForGoal(int definitionId) const {
    const int slot = FindSlotForGoal(definitionId);
    return slot < 0 ? -1 : GetSlotStarValue(slot);
}

int QirMicroGoalsManager::GetWishesForGoal(int definitionId) const {
    const int slot = FindSlotForGoal(definitionId);
    return slot < 0 ? -1 : m_slots[slot].wishes;
}

int QirMicroGoalsManager::GetSlotStarValue(int slot) const {
    // COMMUNITY_SLOT equals SLOT_COUNT, so this test has to come before the range check, which
    // would turn slot 3 into 0.
    if (slot == COMMUNITY_SLOT) return 3;
    if (slot < 0 || slot >= SLOT_COUNT || !m_slots[slot].microGoal) return 0;
    return m_slots[slot].microGoal->starValue;
}

int QirMicroGoalsManager::GetSlotCurrencyValue(int slot) const {
    if (slot < 0 || slot >= SLOT_COUNT || !m_slots[slot].microGoal) return 0;
    return m_slots[slot].microGoal->currencyValue;
}

void QirMicroGoalsManager::ClearNewGoalFlags() {
    for (MicroGoalSlot& slot : m_slots) slot.isNew = false;
}

// ---------------------------------------------------------------------------
// Persistence

void QirMicroGoalsManager::RegisterProfileKeys() {
    QirProfileStore* store = m_profile ? m_profile->GetProfileStore() : nullptr;
    if (!store) return;
    store->RegisterInt("online_microgoal_id", 0, kPolicy);
    store->RegisterBool("online_microgoal_enabled", false, kPolicy);
    store->RegisterString("online_microgoal_goal_id", NuvString(), kPolicy);
    store->RegisterInt("online_microgoal_star_value", 0, kPolicy);
    store->RegisterInt("online_microgoal_currency", 0, kPolicy);
    store->RegisterInt("online_microgoal_exclusive_rank", 0, kPolicy);
    store->RegisterInt("online_microgoal_min_rank", 0, kPolicy);
    for (const char* key : kOnlineExcludeKeys) store->RegisterString(key, NuvString(), kPolicy);
    store->RegisterString("online_microgoal_requires_unlock", NuvString(), kPolicy);
    store->RegisterString("online_microgoal_prereq_script", NuvString(), kPolicy);
    for (const OnlineGoalKey& k : kOnlineGoalKeys) store->RegisterString(k.key, NuvString(), kPolicy);
    store->RegisterInt("online_microgoal_goal_target_value", 0, kPolicy);
    for (int d = 0; d < SLOT_COUNT; ++d) {
        store->RegisterInt(NuvString(32, "microgoal_%d_id", d), 0, kPolicy);
        store->RegisterInt(NuvString(32, "microgoal_%d_value", d), 0, kPolicy);
        store->RegisterInt(NuvString(32, "microgoal_%d_num_wishes_to_complete", d), 0, kPolicy);
        store->RegisterBool(NuvString(32, "microgoal_%d_complete", d), false, kPolicy);
        store->RegisterInt(NuvString(32, "microgoal_%d_active", d), 0, kPolicy);
        store->RegisterFloat(NuvString(32, "microgoal_%d_expiry_time", d), 0.0f, kPolicy);
    }
    for (int d = 0; d < HISTORY_LENGTH; ++d)
        store->RegisterInt(NuvString(32, "microgoal_history_item_%d", d), -1, kPolicy);
}

void QirMicroGoalsManager::Save() {
    QirProfileStore* store = m_profile ? m_profile->GetProfileStore() : nullptr;
    if (!store) return;
    for (int d = 0; d < SLOT_COUNT; ++d) {
        const MicroGoalSlot& slot = m_slots[d];
        store->SetInt(NuvString(32, "microgoal_%d_active", d), slot.active ? 1 : 0);
        if (!slot.active) continue;  // the other keys keep the last active save
        store->SetInt(NuvString(32, "microgoal_%d_id", d), slot.id);
        store->SetInt(NuvString(32, "microgoal_%d_value", d), slot.goal ? slot.goal->GetProgress() : 0);
        store->SetInt(NuvString(32, "microgoal_%d_num_wishes_to_complete", d), slot.wishes);
        store->SetBool(NuvString(32, "microgoal_%d_complete", d), slot.complete);
        // Despite the key's name this is the current engine clock, not a deadline; Load puts it in
        // savedTime.
        store->SetFloat(NuvString(32, "microgoal_%d_expiry_time", d), NuvTimeGetSeconds());
    }
    // The online definitions are written even when slot 2 is inactive, because OfferIfNew needs
    // the last id to know a goal that was already dealt.
    for (const OnlineIntKey& k : kOnlineIntKeys) store->SetInt(k.key, m_onlineMicroGoal.*k.field);
    store->SetBool("online_microgoal_enabled", m_onlineMicroGoal.enabled);
    store->SetString("online_microgoal_goal_id", m_onlineMicroGoal.goalId);
    for (int i = 0; i < 3; ++i) store->SetString(kOnlineExcludeKeys[i], m_onlineMicroGoal.excludes[i]);
    store->SetString("online_microgoal_requires_unlock", m_onlineMicroGoal.requiresUnlock);
    store->SetString("online_microgoal_prereq_script", m_onlineMicroGoal.prereqScript);
    for (const OnlineGoalKey& k : kOnlineGoalKeys) store->SetString(k.key, m_onlineGoal.*k.field);
    store->SetInt("online_microgoal_goal_target_value", m_onlineGoal.targetValue);
    // All ten places are written, so entries of a longer earlier history don't survive: with three
    // ids in the list, items 3 to 9 become -1.
    for (int d = 0; d < HISTORY_LENGTH; ++d)
        store->SetInt(NuvString(32, "microgoal_history_item_%d", d),
                      d < int(m_history.size()) ? m_history[size_t(d)] : -1);
}

namespace {
// A saved engine-clock time (seconds) in microseconds: 0, with a warning
// naming the key, when it is not a time the clock can hold (NaN, infinite,
// negative or beyond about 30,000 years).
int64_t SavedClockMicroseconds(float seconds, const NuvString& key) {
    // 1e12 seconds are 1e18 microseconds, which still fits in int64_t with its limit near 9.2e18.
    constexpr float kMaxSeconds = 1e12f;
    if (std::isfinite(seconds) && seconds >= 0.0f && seconds <= kMaxSeconds)
        return NuvTime::Seconds(seconds).GetValue();
    NuvLog(LOGCHANNEL_GAME, LOGTYPE_WARN,
           "QirMicroGoalsManager: the saved %s (%g) is out of range; taken as 0", key.c_str(),
           double(seconds));
    return 0;
}
}  // namespace

void QirMicroGoalsManager::Load() {
    QirProfileStore* store = m_profile ? m_profile->GetProfileStore() : nullptr;
    if (!store) return;
    // The online definitions come first because the loop below creates the online slot's goal from
    // them.
    for (const OnlineIntKey& k : kOnlineIntKeys) m_onlineMicroGoal.*k.field = store->GetInt(k.key);
    m_onlineMicroGoal.enabled = store->GetBool("online_microgoal_enabled");
    m_onlineMicroGoal.goalId = store->GetString("online_microgoal_goal_id");
    for (int i = 0; i < 3; ++i) m_onlineMicroGoal.excludes[i] = store->GetString(kOnlineExcludeKeys[i]);
    m_onlineMicroGoal.requiresUnlock = store->GetString("online_microgoal_requires_unlock");
    m_onlineMicroGoal.prereqScript = store->GetString("online_microgoal_prereq_script");
    for (const OnlineGoalKey& k : kOnlineGoalKeys) m_onlineGoal.*k.field = store->GetString(k.key);
    m_onlineGoal.targetValue = store->GetInt("online_microgoal_goal_target_value");

    int emptyDailySlots = 0;
    for (int d = 0; d < SLOT_COUNT; ++d) {
        MicroGoalSlot& slot = m_slots[d];
        const bool active = store->GetInt(NuvString(32, "microgoal_%d_active", d)) != 0;
        slot.complete = store->GetBool(NuvString(32, "microgoal_%d_complete", d));
        // Frees a goal from an earlier deal or load before the pointer is overwritten. It keeps
        // the complete flag just read.
        ClearSlot(d);
        if (!active) {
            if (d != ONLINE_SLOT) ++emptyDailySlots;
            continue;
        }
        slot.active = true;
        slot.isNew = false;
        slot.id = store->GetInt(NuvString(32, "microgoal_%d_id", d));
        slot.wishes = store->GetInt(NuvString(32, "microgoal_%d_num_wishes_to_complete", d));
        const NuvString expiryKey(32, "microgoal_%d_expiry_time", d);
        slot.savedTime = SavedClockMicroseconds(store->GetFloat(expiryKey), expiryKey);
        if (d == ONLINE_SLOT) {
            slot.microGoal = &m_onlineMicroGoal;
            slot.goalDefinition = &m_onlineGoal;
        } else {
            slot.microGoal = m_microGoals ? m_microGoals->FindById(slot.id) : nullptr;
            if (!slot.microGoal) {
                // Gone from the definitions: empty until the next refill.
                slot.active = false;
                continue;
            }
            slot.goalDefinition = m_goals ? m_goals->FindDefinition(slot.microGoal->goalId) : nullptr;
        }
        slot.goal =
            m_factory ? m_factory->CreateGoal(slot.goalDefinition, m_hub, slot.microGoal->id) : nullptr;
        if (!slot.goal) {
            // Its goal definition or type is gone: an active slot always holds
            // a goal, so this one is emptied (and a daily one dealt again).
            slot.active = false;
            if (d != ONLINE_SLOT) ++emptyDailySlots;
            continue;
        }
        slot.goal->SetActive(true);
        slot.goal->SetProgress(store->GetInt(NuvString(32, "microgoal_%d_value", d)), true);
    }
    m_history.clear();
    for (int d = 0; d < HISTORY_LENGTH; ++d) {
        const int id = store->GetInt(NuvString(32, "microgoal_history_item_%d", d));
        if (id != -1) AddToHistory(id);
    }
    // Dealing waits until the slots and the history are back, because IsEligible reads both; dealt
    // inside the loop, slot 0 could receive the goal saved in slot 1. With the registered defaults
    // both daily slots are inactive, so two goals are asked for here.
    for (int i = 0; i < emptyDailySlots; ++i) AssignRandomGoal(-1);
}
