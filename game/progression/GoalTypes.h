#pragma once
// The 28 goal types: what each counts of the hub's events while its goal is
// active. Most listen to one event and count it one of three ways (add 1,
// add the event's amount, or set the count to count + 1, which passes a
// blocked flag); the rest are written out below. The types answer for their
// kind's runtime class (a cast to QirAchievement tells the kinds apart).
//
//   RegisterGoalInstancers(factory);   // the 28 type names, in table order
//
// Hub events, by what the game fires: a dash (UnicornDashed), a star, a
// hanging star, a cave entrance, an eruptor and a giant dashed through, the
// distance covered in the top, middle and bottom lanes and in the air, coins,
// fairies and hoops collected, a part or a boost bought, a tutorial marker
// reached (TutorialStep, kind 9 is "tutorial_complete"), the score and
// multiplier changes, a retried wish's score withdrawn (WishRetried), a game
// started (RunStarted) and the play of a wish begun (WishEnded).

#include "NuvEvent.h"
#include "QirAchievement.h"
#include "QirEventsManager.h"
#include "QirGoal.h"

class QirGoalFactory;

namespace goal_count {
// How a listener turns one firing into progress.
struct AddOne {
    template <class... A>
    static void Apply(QirGoal& goal, A...) {
        goal.AddProgress(1);
    }
};
struct AddAmount {
    static void Apply(QirGoal& goal, int amount) { goal.AddProgress(amount); }
};
struct SetNext {
    template <class... A>
    static void Apply(QirGoal& goal, A...) {
        goal.SetProgress(goal.GetProgress() + 1, false);
    }
};
}  // namespace goal_count

// A type of kind K that listens to one hub event and counts it with C.
template <class K, auto Member, class C>
class HubEventGoal;
template <class K, class... A, NuvEvent<A...> QirEventsManager::*Member, class C>
class HubEventGoal<K, Member, C> : public K {
public:
    using K::K;
    void Subscribe() override {
        K::Subscribe();
        if (this->m_hub) (this->m_hub->*Member).AddMethod(this, &HubEventGoal::OnEvent);
    }
    void Unsubscribe() override {
        K::Unsubscribe();
        if (this->m_hub) (this->m_hub->*Member).RemoveMethod(this, &HubEventGoal::OnEvent);
    }

private:
    void OnEvent(A... args) { C::Apply(*this, args...); }
};

#define ZOV_GOAL_TYPE(Name, Kind, Event, Count)                                           \
    class Name : public HubEventGoal<Kind, &QirEventsManager::Event, goal_count::Count> { \
    public:                                                                               \
        using HubEventGoal::HubEventGoal;                                                 \
    };

ZOV_GOAL_TYPE(GoalPlayGame, QirMicroGoal, GameEnded, AddOne)
ZOV_GOAL_TYPE(GoalDash, QirMicroGoal, UnicornDashed, AddOne)
ZOV_GOAL_TYPE(GoalDashStars, QirMicroGoal, StarDashed, SetNext)
ZOV_GOAL_TYPE(GoalAirTime, QirMicroGoal, AirTime, AddAmount)
ZOV_GOAL_TYPE(GoalDashGiants, QirMicroGoal, GiantDashed, AddOne)
ZOV_GOAL_TYPE(GoalCollectCurrency, QirMicroGoal, CurrencyCollected, AddAmount)
ZOV_GOAL_TYPE(GoalCollectFairy, QirMicroGoal, FairyCollected, AddOne)
ZOV_GOAL_TYPE(GoalJumpHoop, QirMicroGoal, HoopJumped, AddOne)
ZOV_GOAL_TYPE(GoalStayTop, QirMicroGoal, DistanceHigh, AddAmount)
ZOV_GOAL_TYPE(GoalStayMiddle, QirMicroGoal, DistanceMiddle, AddAmount)
ZOV_GOAL_TYPE(GoalStayBottom, QirMicroGoal, DistanceLow, AddAmount)
ZOV_GOAL_TYPE(GoalBuyPart, QirMicroGoal, PartBought, AddOne)
ZOV_GOAL_TYPE(GoalDashHangingStars, QirMicroGoal, HangingStarDashed, SetNext)
ZOV_GOAL_TYPE(GoalDashEruptor, QirMicroGoal, EruptorDashed, SetNext)
ZOV_GOAL_TYPE(GoalDashCaveEntrance, QirMicroGoal, CaveEntranceDashed, SetNext)
ZOV_GOAL_TYPE(AchievementMakeWishes, QirAchievement, WishEnded, AddOne)
ZOV_GOAL_TYPE(AchievementAirTime, QirAchievement, AirTime, AddAmount)
ZOV_GOAL_TYPE(AchievementCollectCurrency, QirAchievement, CurrencyCollected, AddAmount)
ZOV_GOAL_TYPE(AchievementCollectFairies, QirAchievement, FairyCollected, AddOne)
ZOV_GOAL_TYPE(AchievementDashGiants, QirAchievement, GiantDashed, AddOne)
ZOV_GOAL_TYPE(AchievementDashStars, QirAchievement, StarDashed, AddOne)
ZOV_GOAL_TYPE(AchievementJumpHoops, QirAchievement, HoopJumped, AddOne)

#undef ZOV_GOAL_TYPE

// Only its scope reset: it completes when skipped.
class GoalEnterScreen : public QirMicroGoal {
public:
    using QirMicroGoal::QirMicroGoal;
};

// Counts the boosts bought whose product id is the definition's
// type_modifier; its titles name that product.
class GoalBuyBoost : public QirMicroGoal {
public:
    using QirMicroGoal::QirMicroGoal;
    // "[ID_K_TITLE]" / "[ID_K_SHORT]" filled with "[ID_<product name_string>]"
    // (the UI's markup translates it); a product the store does not know
    // gives "[ID_<TYPE_MODIFIER>]".
    NuvString GetTitle() const override;
    NuvString GetShortTitle() const override;
    void Subscribe() override;
    void Unsubscribe() override;

private:
    void OnBoostBought(int boostIndex);
    NuvString FillProductName(const char* suffix) const;
};

// Counts the "tutorial_complete" marker (kind 9); at a game start, when the
// tutorial has been viewed, sets the count to 1 silently.
class GoalCompleteTutorial : public QirMicroGoal {
public:
    using QirMicroGoal::QirMicroGoal;
    void Subscribe() override;
    void Unsubscribe() override;

private:
    void OnTutorialStep(int kind);
    void OnGameStarted();
};

// Adds every score change; a retried wish's score is taken back (the count
// may go below 0).
class GoalScore : public QirMicroGoal {
public:
    using QirMicroGoal::QirMicroGoal;
    void Subscribe() override;
    void Unsubscribe() override;

private:
    void OnScoreChanged(int newScore, int oldScore, int multiplier, bool popup);
    void OnScoreWithdrawn(int score);
};

// Keeps the highest multiplier seen.
class GoalMultiplier : public QirMicroGoal {
public:
    using QirMicroGoal::QirMicroGoal;
    void Subscribe() override;
    void Unsubscribe() override;

private:
    void OnMultiplier(int newValue, int oldValue, bool raised);
};

// Adds the distance of all three lanes.
class AchievementRunDistance : public QirAchievement {
public:
    using QirAchievement::QirAchievement;
    void Subscribe() override;
    void Unsubscribe() override;

private:
    void OnDistance(int distance);
};

// Registers the 28 type names in the order of the type table.
void RegisterGoalInstancers(QirGoalFactory& factory);
