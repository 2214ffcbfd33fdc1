#pragma once
// A countable objective: while active it listens to game events on the hub
// and counts them; it completes when the count reaches its definition's
// target. Goals come in two kinds, daily micro-goals (QirMicroGoal) and
// achievements (QirAchievement); what a goal counts is its concrete type
// (GoalTypes.h), which the goal factory picks by the definition's type name.
//
//   QirGoal* goal = factory->CreateGoal(definition, hub, microGoalId);   // inactive, progress 0
//   goal->SetActive(true);          // listens from now on
//   ...
//   goal->SetActive(false);         // always before delete
//   delete goal;
//
// AddProgress ignores a completed or blocked goal; SetProgress looks at
// neither, and with restoring set it completes silently. Completion stops
// the listening. Main thread only.

#include "NuvObject.h"
#include "NuvString.h"

class GameProfile;
class QirEventsManager;
struct GoalDefinition;
class NuvTypeRegistry;

class QirGoal : public NuvObject {
    NUV_RUNTIME_TYPE(QirGoal, NuvObject)
public:
    // The definition and hub are borrowed and must outlive the goal.
    QirGoal(const GoalDefinition* definition, QirEventsManager* hub, int ownerId);
    ~QirGoal() override;
    QirGoal(const QirGoal&) = delete;
    QirGoal& operator=(const QirGoal&) = delete;

    // Translated texts of the definition's text key K: "[ID_K_TITLE]",
    // "[ID_K_PROGRESS_DESCRIPTION]", "[ID_K_SHORT]".
    virtual NuvString GetTitle() const;
    virtual NuvString GetProgressDescription() const;
    virtual NuvString GetShortTitle() const;
    // The title with the target written into it as the locale writes numbers:
    // the sentence the goal cards and the completion notice show.
    NuvString GetTargetTitle() const;
    // Sets the count whatever the flags; at or above the target it completes:
    // silently when restoring (a reloaded goal), else with notification.
    virtual void SetProgress(int value, bool restoring);
    // Marks the goal completed and stops its listening.
    virtual void Complete();
    // The listeners of the goal's type; nothing here.
    virtual void Subscribe() {}
    virtual void Unsubscribe() {}
    // Notifies a completion by counting; nothing here.
    virtual void OnCompleted() {}

    // Starts or stops listening when the value differs from the current one.
    void SetActive(bool active);
    // Counts amount (negative lowers the count); nothing while completed or
    // blocked.
    void AddProgress(int amount);

    bool IsActive() const { return m_active; }
    bool GetCompleted() const { return m_completed; }
    int GetTargetValue() const;
    int GetProgress() const { return m_progress; }
    int GetOwnerId() const { return m_ownerId; }
    const GoalDefinition* GetDefinition() const { return m_definition; }
    bool IsBlocked() const { return m_blocked; }
    void SetBlocked(bool blocked) { m_blocked = blocked; }
    // The player's record, for types that consult it (tutorial state, boost
    // and product tables); may be null.
    GameProfile* GetProfile() const { return m_profile; }
    void SetProfile(GameProfile* profile) { m_profile = profile; }

protected:
    // The translation of "[ID_<text key><suffix>]".
    NuvString TranslateKey(const char* suffix) const;

    int m_ownerId;
    const GoalDefinition* m_definition;
    QirEventsManager* m_hub;
    int m_progress = 0;
    bool m_active = false;
    bool m_completed = false;
    bool m_blocked = false;
    GameProfile* m_profile = nullptr;
};

// A daily micro-goal. Completion fires the hub's MicroGoalCompleted with the
// owner id (also when skipped through Complete alone); completion by counting
// also fires GoalCompleted with the goal. A "SinglePlay" goal restarts at
// every game, a "SingleWish" one whenever the play of a wish begins.
class QirMicroGoal : public QirGoal {
    NUV_RUNTIME_TYPE(QirMicroGoal, QirGoal)
public:
    using QirGoal::QirGoal;

    // Completed: "[ID_K_DESCRIPTION]" with the target; otherwise
    // "[ID_K_PROGRESS_DESCRIPTION]" with the target and what is left.
    NuvString GetProgressDescription() const override;
    void Complete() override;
    void Subscribe() override;
    void Unsubscribe() override;
    void OnCompleted() override;

private:
    void OnScopeReset();
    void OnWishScopeReset(int wishIndex);
    // Which reset listener the scope asked for: 0 none, 1 game, 2 wish.
    int ScopeListener() const;
};

// "QirGoalsResource", "QirMicroGoalsResource" and "QirAchievementsResource"
// with their instancers, and the script classes "QirGoal" (GetTitle,
// GetProgressDescription, GetCompleted), "QirMicroGoal" and
// "QirAchievement". Once, at start-up.
void RegisterGoalTypes(NuvTypeRegistry* registry);
