// The micro-goal slots: dealing under the eligibility rules, completion,
// the online goal from the daily-goal service, and persistence across starts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <memory>
#include <vector>

#include "GoalTypes.h"
#include "ProgressionFixture.h"
#include "QirGoal.h"
#include "QirGoalFactory.h"
#include "QirGoalsResource.h"
#include "QirMicroGoalsManager.h"
#include "ZovLogCapture.h"
#include "QirMicroGoalsResource.h"

namespace {

// Stands in for the daily-goal service: what it holds is what the manager reads.
struct DailyGoalDouble {
    // What the manager sees when it next asks; tests change it directly, or through
    // PublishDailyGoal when the event should follow.
    DailyGoalInfo info;
    // The address serves as the service's identity for the manager and the event. There is no real
    // CommunityService behind it, so it must not be used as one; the data comes through the reader
    // callback set in StartWithServices.
    CommunityService* Service() { return reinterpret_cast<CommunityService*>(this); }
};

// The four arguments of one analytics call, with the text copied into strings so that it can be
// checked after the call has ended.
struct LoggedEvent {
    std::string path;
    std::string subject;
    int value;
    int flags;
};

class MicroGoalsTest : public progtest::ProfileTest {
protected:
    // Fetched again through the profile on each call, so a test can start anew and go on using it.
    // A reference held across a start would point to the old manager.
    QirMicroGoalsManager& Goals() { return *Profile().GetMicroGoalsManager(); }

    // Starts with the daily-goal double and an analytics log attached.
    void StartWithServices() {
        // The start comes first, because the callbacks below are set on the manager that belongs
        // to the started profile. A later start without this helper therefore has neither of them
        // attached.
        Start();
        // The reader copies the double's state at the moment of asking, so a test can edit
        // m_daily.info without attaching anything again.
        Goals().SetDailyGoalService(m_daily.Service(), [this](DailyGoalInfo& out) {
            out = m_daily.info;
            return true;
        });
        Goals().SetAnalyticsLog([this](const char* path, const NuvString& subject, int value, int flags) {
            m_logged.push_back({path, subject.c_str(), value, flags});
        });
    }

    // Plays a reply from the service: fills in the day's goal, then announces it. The expired flag
    // isn't touched, so a test that sets it keeps it through later calls.
    void PublishDailyGoal(int id, const char* type, int target) {
        m_daily.info.updated = true;
        m_daily.info.goalId = id;
        m_daily.info.goalIdText = NuvString(32, "daily_%d", id);
        m_daily.info.type = type;
        m_daily.info.scope = "SinglePlay";
        m_daily.info.targetValue = target;
        // Fired after the fields are filled, because the manager reads them in answer to this
        // event.
        m_hub->CommunityRequestCompleted.Fire(m_daily.Service());
    }

    DailyGoalDouble m_daily;
    std::vector<LoggedEvent> m_logged;
};

// dash_5 and dash_9 share the type Dash under different ids, which lets the same-type rule be
// tested apart from the exclusion by goal id.
const char* kEligibilityGoals = R"(<Goals>
  <G id="dash_5" type="Dash" target_value="5"/>
  <G id="dash_9" type="Dash" target_value="9"/>
  <G id="stars_3" type="DashStars" target_value="3"/>
  <G id="coins_100" type="CollectCurrency" target_value="100"/>
  <G id="hoops_2" type="JumpHoops" target_value="2"/>
</Goals>)";

// Written so that one rule at a time decides against the goal in slot 0. Micro-goal 2 differs from
// a valid one in the case of "true", 3 excludes dash_5 by id, 4 and 5 share a goal and differ in
// the exclusive rank, and 6 asks for two ranks that can't both hold.
const char* kEligibilityMicroGoals = R"(<MicroGoals>
  <M id="1" enabled="True" goal_id="dash_5"/>
  <M id="2" enabled="true" goal_id="stars_3"/>
  <M id="3" enabled="True" goal_id="coins_100" exclude_1="dash_5"/>
  <M id="4" enabled="True" goal_id="dash_9"/>
  <M id="5" enabled="True" goal_id="dash_9" exclusive_rank="0"/>
  <M id="6" enabled="True" goal_id="stars_3" exclusive_rank="3" min_rank="5"/>
  <M id="7" enabled="True" goal_id="stars_3" min_rank="2"/>
  <M id="8" enabled="True" goal_id="hoops_2" exclude_0="no_such_goal"/>
  <M id="9" enabled="True" goal_id="hoops_2"/>
  <M id="10" enabled="True" goal_id="stars_3" exclusive_rank="3"/>
</MicroGoals>)";

TEST_F(MicroGoalsTest, EligibilityFollowsTheRulesInOrder) {
    WriteBundleFile("progression/elig_goals.xml", kEligibilityGoals);
    WriteBundleFile("progression/elig_micro.xml", kEligibilityMicroGoals);
    QirGoalsResource goals(0, "elig_goals", "progression/elig_goals.xml");
    QirMicroGoalsResource micro(0, "elig_micro", "progression/elig_micro.xml");
    // Both files must be loaded before a manager is made over them, and they stay loaded until the
    // last manager is gone.
    goals.AddReference();
    micro.AddReference();
    QirGoalFactory factory;
    RegisterGoalInstancers(factory);

    // The rank decides several rows. Micro-goal 6 wants exactly rank 3 and at least rank 5: at 3
    // the minimum refuses it, at 5 the exclusive rank does, so no rank suits it. Micro-goal 7 is
    // refused at 0 and accepted at 2, so the minimum itself is included.
    struct Case {
        int rank;
        int candidate;
        bool eligible;
        const char* why;
    };
    // Slot 0 holds micro-goal 1 (a Dash goal) in every case.
    const Case cases[] = {
        {0, 1, false, "already in a daily slot"},
        {0, 2, false, "enabled only for \"True\""},
        {0, 3, false, "excluded by the active dash_5"},
        {0, 4, false, "same type as an active daily goal"},
        {0, 5, true, "exclusive rank skips the same-type rule"},
        {1, 5, false, "exclusive rank differs"},
        {3, 6, false, "exclusive 3 with minimum 5"},
        {5, 6, false, "exclusive 3 with minimum 5"},
        {0, 7, false, "below the minimum rank"},
        {2, 7, true, "at the minimum rank"},
        {0, 8, true, "an unknown exclude id excludes nothing"},
        {3, 10, true, "exclusive rank 3 at rank 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The first start gives a store to write the rank into; the second reads it back, as the
        // profile takes its rank from the save when it starts.
        Start();
        m_store->SetInt("rank", c.rank);
        m_store->Save();
        Start();
        ASSERT_EQ(Profile().GetRank(), c.rank);
        // A new manager for each row has an empty history, so a goal dealt in one row can't make
        // another row fail. It runs on the small files above and not on the profile's own content.
        QirMicroGoalsManager manager(m_hub.get(), &factory, &goals, &micro, &Profile());
        // This one deal prepares several rules at once: it fills a daily slot with id 1, makes
        // dash_5 active and puts the type Dash in use.
        manager.AssignGoal(1, 0);
        ASSERT_EQ(manager.GetSlot(0).id, 1);
        EXPECT_EQ(manager.IsEligible(*micro.FindById(c.candidate)), c.eligible);
    }

    {
        // Dealt once since the last refill: not again, also after its slot cleared.
        QirMicroGoalsManager manager(m_hub.get(), &factory, &goals, &micro, &Profile());
        EXPECT_TRUE(manager.IsEligible(*micro.FindById(9)));
        manager.AssignGoal(9, 1);
        // Clearing takes the goal out of the slot, so neither the slot rule nor the same-type rule
        // can refuse it any more. What refuses it next is the history.
        manager.ClearSlot(1);
        EXPECT_FALSE(manager.IsEligible(*micro.FindById(9)));
        manager.RefillSlots();
        // Micro-goal 9 was in the history already, so a plain append of two deals would give 3. A
        // size of 2 means the refill starts the list over and then records what it deals.
        EXPECT_EQ(manager.GetHistory().size(), 2u);
    }  // the manager's goals go before the definitions they point into
    goals.RemoveReference();
    micro.RemoveReference();
}

TEST_F(MicroGoalsTest, RefillLeavesSlotsEmptyWithoutEnoughEligibleGoals) {
    WriteBundleFile("progression/microgoals.xml", R"(<M><M id="1" enabled="True" goal_id="dash_5"/>
      <M id="2" enabled="False" goal_id="stars_3"/></M>)");
    // The deal must come out the same under different seeds: the one enabled micro-goal goes to
    // slot 0, and slot 1 stays empty because the other is disabled and the first is already
    // placed.
    for (unsigned seed : {1u, 2u, 3u}) {
        std::srand(seed);
        Start();
        EXPECT_EQ(Goals().GetSlot(0).id, 1);
        EXPECT_TRUE(Goals().GetSlot(0).active);
        EXPECT_EQ(Goals().GetGoal(1), nullptr);
    }
}

TEST_F(MicroGoalsTest, CompletionSkipWishesAndBlocking) {
    WriteBundleFile("progression/microgoals.xml",
                    R"(<M><M id="1" enabled="True" goal_id="dash_5" star_value="2"/>
      <M id="3" enabled="True" goal_id="coins_100" currency_value="40"/></M>)");
    Start();
    // Which of the two lands in which slot isn't fixed, so the test looks the slots up by
    // micro-goal id and uses these from here on.
    const int dashSlot = Goals().FindSlotForGoal(1);
    const int coinSlot = Goals().FindSlotForGoal(3);
    ASSERT_GE(dashSlot, 0);
    ASSERT_GE(coinSlot, 0);
    EXPECT_EQ(Goals().GetSlotStarValue(dashSlot), 2);
    EXPECT_EQ(Goals().GetSlotCurrencyValue(coinSlot), 40);
    // The community slot has a star value of its own, 3, though nothing was put into it here.
    EXPECT_EQ(Goals().GetSlotStarValue(QirMicroGoalsManager::COMMUNITY_SLOT), 3);

    // Ended before the dashes, while the goal is still open, so that one wish is on its account
    // when it completes.
    m_hub->WishEnded.Fire(0);
    for (int i = 0; i < 5; ++i) m_hub->UnicornDashed.Fire();
    EXPECT_TRUE(Goals().GetSlot(dashSlot).complete);
    EXPECT_EQ(Goals().GetWishesForGoal(1), 1);
    // -1 means that no slot holds this id, and keeps that apart from a goal that took 0 wishes.
    EXPECT_EQ(Goals().GetWishesForGoal(99), -1);

    // Blocked goals stand still; a skip completes the slot without counting.
    Goals().SetGoalsBlocked(true);
    // 500 is well over what this goal needs, so had it counted, the goal would have completed
    // here.
    m_hub->CurrencyCollected.Fire(500);
    EXPECT_EQ(Goals().GetGoal(coinSlot)->GetProgress(), 0);
    struct Counter {
        int counted = 0;
        void On(const QirMicroGoal*) { ++counted; }
    } counter;
    // The counter lives on this function's stack, so it has to be removed from the hub before the
    // function ends, or the hub would keep a pointer to a dead object.
    m_hub->GoalCompleted.AddMethod(&counter, &Counter::On);
    // CompleteGoal takes a slot number, unlike FindSlotForGoal and GetWishesForGoal, which take a
    // micro-goal id. It works although the goals are blocked.
    Goals().CompleteGoal(coinSlot);
    m_hub->GoalCompleted.RemoveMethod(&counter, &Counter::On);
    EXPECT_TRUE(Goals().GetSlot(coinSlot).complete);
    EXPECT_EQ(counter.counted, 0);

    // The screens pay and clear; the slot keeps its id and complete flag.
    Goals().ClearSlot(dashSlot);
    // Clearing drops the goal object but leaves the slot's record, so code that reads a slot must
    // check the goal or the active flag and not rely on the id.
    EXPECT_EQ(Goals().GetGoal(dashSlot), nullptr);
    EXPECT_EQ(Goals().GetSlot(dashSlot).id, 1);
    EXPECT_TRUE(Goals().GetSlot(dashSlot).complete);
}

TEST_F(MicroGoalsTest, OnlineGoalFollowsTheDailyGoalService) {
    StartWithServices();
    PublishDailyGoal(500, "Dash", 3);
    PublishDailyGoal(500, "Dash", 3);
    // The service's goal is turned away for as long as the unlock is missing, and a repeat of the
    // same id changes nothing about that.
    EXPECT_EQ(Goals().GetGoal(QirMicroGoalsManager::ONLINE_SLOT), nullptr);  // "community_goals" locked

    Unlocks().SetUnlocked("community_goals", true);
    // Comes with a new id after the unlock, and is the first to be dealt into the online slot.
    PublishDailyGoal(501, "Dash", 3);
    QirGoal* online = Goals().GetGoal(QirMicroGoalsManager::ONLINE_SLOT);
    ASSERT_NE(online, nullptr);
    EXPECT_EQ(Goals().GetOnlineMicroGoal().id, 501);
    // The value doesn't come from the service's reply, which has no star field set here; an online
    // goal is worth 3.
    EXPECT_EQ(Goals().GetSlotStarValue(QirMicroGoalsManager::ONLINE_SLOT), 3);
    EXPECT_STREQ(Goals().GetOnlineGoal().textKey.c_str(), "GOAL_DASH_SINGLEPLAY_X");
    // The slot held no goal until now: nothing was left unfinished, however
    // often the day's goal came while it was locked.
    EXPECT_TRUE(m_logged.empty());

    // A new id replaces the unfinished goal and reports it.
    PublishDailyGoal(502, "JumpHoops", 4);
    ASSERT_EQ(m_logged.size(), 1u);
    EXPECT_EQ(m_logged.back().path, "goals/daily_goals/incomplete");
    EXPECT_EQ(m_logged.back().subject, "JumpHoops_4");
    EXPECT_EQ(m_logged.back().flags, 1);
    EXPECT_EQ(Goals().GetOnlineMicroGoal().id, 502);

    // Completed and not collected: it stays through a new id.
    for (int i = 0; i < 4; ++i) m_hub->HoopJumped.Fire();
    EXPECT_TRUE(Goals().GetSlot(QirMicroGoalsManager::ONLINE_SLOT).complete);
    PublishDailyGoal(503, "Dash", 1);
    // The finished goal keeps its slot until the reward is collected, so 503 has to wait. It isn't
    // reported either, since nothing was left incomplete.
    EXPECT_EQ(Goals().GetOnlineMicroGoal().id, 502);
    EXPECT_EQ(m_logged.size(), 1u);
    Goals().ClearSlot(QirMicroGoalsManager::ONLINE_SLOT);
    // No event is fired here: the check asks the service again and finds 503, still published
    // there from before, now that the slot is free.
    Goals().CheckOnlineGoal();
    EXPECT_EQ(Goals().GetOnlineMicroGoal().id, 503);
    EXPECT_NE(Goals().GetGoal(QirMicroGoalsManager::ONLINE_SLOT), nullptr);

    // An expired or unknown-type goal is not dealt.
    m_daily.info.expired = true;
    // The slot is emptied first, so a goal found in it afterwards could have come from nowhere but
    // the new publication.
    Goals().ClearSlot(QirMicroGoalsManager::ONLINE_SLOT);
    PublishDailyGoal(504, "Dash", 1);
    EXPECT_EQ(Goals().GetGoal(QirMicroGoalsManager::ONLINE_SLOT), nullptr);
    // Reset so that the unknown type is the one reason left for refusing the next goal.
    m_daily.info.expired = false;
    PublishDailyGoal(505, "NoSuchType", 1);
    EXPECT_EQ(Goals().GetGoal(QirMicroGoalsManager::ONLINE_SLOT), nullptr);
    // -1 marks that there is no online micro-goal; the id 505 of the refused one isn't kept.
    EXPECT_EQ(Goals().GetOnlineMicroGoal().id, -1);
}

TEST_F(MicroGoalsTest, ThreeSlotsHistoryAndOnlineDefinitionsSurviveARestart) {
    StartWithServices();
    Unlocks().SetUnlocked("community_goals", true);
    PublishDailyGoal(700, "CollectCurrency", 50);
    ASSERT_NE(Goals().GetGoal(QirMicroGoalsManager::ONLINE_SLOT), nullptr);
    // The events give the slots something to lose: one wish for the open goals, then a dash, a
    // star and 30 coins, which bring the online goal to 30 of its 50.
    m_hub->WishEnded.Fire(0);
    m_hub->UnicornDashed.Fire();
    m_hub->StarDashed.Fire();
    m_hub->CurrencyCollected.Fire(30);
    // Plain copies of the values, because the slots and goals they come from don't outlast the
    // restart.
    struct Saved {
        int id, progress, wishes;
        bool complete;
    };
    std::vector<Saved> before;
    // Three slots are saved: the two daily ones and the online one.
    for (int i = 0; i < 3; ++i) {
        const MicroGoalSlot& slot = Goals().GetSlot(i);
        ASSERT_TRUE(slot.active) << i;
        before.push_back({slot.id, slot.goal->GetProgress(), slot.wishes, slot.complete});
    }
    const std::vector<int> history = Goals().GetHistory();
    // Three goals are active but two are listed: the history is about daily deals, and the online
    // goal doesn't enter it.
    ASSERT_EQ(history.size(), 2u);

    Restart();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const MicroGoalSlot& slot = Goals().GetSlot(i);
        ASSERT_TRUE(slot.active);
        ASSERT_NE(slot.goal, nullptr);
        EXPECT_EQ(slot.id, before[i].id);
        EXPECT_EQ(slot.goal->GetProgress(), before[i].progress);
        EXPECT_EQ(slot.wishes, before[i].wishes);
        EXPECT_EQ(slot.complete, before[i].complete);
        // Having come from the save, the goal isn't presented as new a second time.
        EXPECT_FALSE(slot.isNew);
        // A restored goal must be listening again, or it would show its old progress and never
        // move on.
        EXPECT_TRUE(slot.goal->IsActive());
    }
    EXPECT_EQ(Goals().GetHistory(), history);
    // The online goal stands in no content file, so its definition has to come back from the save
    // whole. The service double isn't attached after the restart and can't have supplied it.
    const MicroGoalDefinition& online = Goals().GetOnlineMicroGoal();
    EXPECT_EQ(online.id, 700);
    EXPECT_TRUE(online.enabled);
    EXPECT_EQ(online.starValue, 3);
    EXPECT_EQ(online.exclusiveRank, -1);
    const GoalDefinition& onlineGoal = Goals().GetOnlineGoal();
    EXPECT_STREQ(onlineGoal.id.c_str(), "daily_700");
    EXPECT_STREQ(onlineGoal.type.c_str(), "CollectCurrency");
    EXPECT_STREQ(onlineGoal.scope.c_str(), "SinglePlay");
    EXPECT_STREQ(onlineGoal.textKey.c_str(), "GOAL_COLLECTCURRENCY_SINGLEPLAY_X");
    EXPECT_EQ(onlineGoal.targetValue, 50);

    // The restored online goal keeps counting toward the same target.
    m_hub->CurrencyCollected.Fire(20);
    // 30 restored and 20 new make exactly 50. If the saved progress had been lost, 20 would fall
    // short and the slot would stay open.
    EXPECT_TRUE(Goals().GetSlot(QirMicroGoalsManager::ONLINE_SLOT).complete);
}

TEST_F(MicroGoalsTest, ReachedAndVanishedGoalsLoadSafely) {
    WriteBundleFile("progression/microgoals.xml", R"(<M><M id="1" enabled="True" goal_id="dash_5"/>
      <M id="3" enabled="True" goal_id="coins_100"/></M>)");
    Start();
    const int dashSlot = Goals().FindSlotForGoal(1);
    const int coinSlot = Goals().FindSlotForGoal(3);
    ASSERT_GE(dashSlot, 0);
    ASSERT_GE(coinSlot, 0);
    // Writes out the slots as dealt, so that changing one key below gives an otherwise ordinary
    // save.
    m_profile->Save();
    // A saved count at the target loads completed, inactive and silent (the
    // slot's complete flag comes only from MicroGoalCompleted).
    m_store->SetInt(NuvString(32, "microgoal_%d_value", dashSlot), 9);
    // The saved count is now 9 against a target of 5, and the next start is what reads it.
    m_store->Save();
    Start();
    QirGoal* dash = Goals().GetGoal(dashSlot);
    ASSERT_NE(dash, nullptr);
    EXPECT_TRUE(dash->GetCompleted());
    EXPECT_FALSE(dash->IsActive());
    // The goal itself is complete and the slot isn't, as restoring is silent. Code that asks
    // whether a slot is done may therefore get a different answer from the goal.
    EXPECT_FALSE(Goals().GetSlot(dashSlot).complete);

    // The coin goal's definition vanished: its slot is emptied and dealt
    // again rather than left active without a goal.
    m_profile->Save();
    // coins_100 is gone from the goals, while micro-goal 3 below still names it, so the save and
    // the content both point to a definition that can't be found.
    WriteBundleFile("progression/goals.xml", R"(<G><G id="dash_5" type="Dash" target_value="5"/>
      <G id="hoops_2" type="JumpHoops" target_value="2"/></G>)");
    WriteBundleFile("progression/microgoals.xml", R"(<M><M id="1" enabled="True" goal_id="dash_5"/>
      <M id="3" enabled="True" goal_id="coins_100"/><M id="4" enabled="True" goal_id="hoops_2"/></M>)");
    Start();
    const MicroGoalSlot& refilled = Goals().GetSlot(coinSlot);
    ASSERT_TRUE(refilled.active);
    EXPECT_NE(refilled.goal, nullptr);
    // Micro-goal 4 is the one candidate left: 1 already holds the other slot and 3 has no goal
    // behind it.
    EXPECT_EQ(refilled.id, 4);
    EXPECT_EQ(Goals().GetSlot(dashSlot).id, 1);
}

// A saved expiry time that no clock can hold loads as 0, with a warning that
// names the key; a sane one loads as it was saved.
TEST_F(MicroGoalsTest, OutOfRangeSavedExpiryTimesLoadAsZero) {
    WriteBundleFile("progression/microgoals.xml", R"(<M><M id="1" enabled="True" goal_id="dash_5"/></M>)");
    Start();
    const int slot = Goals().FindSlotForGoal(1);
    ASSERT_GE(slot, 0);
    // Fills in the slot's other keys, so in the loop below the expiry time is the one value that
    // changes.
    m_profile->Save();
    const NuvString key(32, "microgoal_%d_expiry_time", slot);
    struct Case {
        float seconds;
        int64_t loaded;
    };
    // The save holds seconds and the slot holds millionths: 12.5 becomes 12500000. NaN, the
    // infinities and 1e30 don't fit an int64_t, and converting such a float is undefined in C++,
    // so the check must come before the conversion. The -4 would fit but is refused as well.
    const Case cases[] = {{12.5f, 12500000}, {std::nanf(""), 0}, {INFINITY, 0},
                          {-INFINITY, 0},    {1e30f, 0},         {-4.0f, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        m_store->SetFloat(key, c.seconds);
        m_store->Save();
        // Set up before the start, since the warning is written while the save is being loaded.
        zovtest::LogCapture log;
        Start();
        EXPECT_EQ(Goals().GetSlot(slot).savedTime, c.loaded);
        // Works in both directions: a refused value must be logged under its key, and the good
        // 12.5 must not be.
        EXPECT_EQ(log.Contains(std::string(key.c_str()) + " ("), c.loaded == 0);
    }
}

TEST_F(MicroGoalsTest, AnInactiveSlotKeepsItsLastActiveKeys) {
    Start();
    // Puts one wish on the slot's account, a value that can be told from 0 in the save below.
    m_hub->WishEnded.Fire(0);
    const int id = Goals().GetSlot(0).id;
    m_profile->Save();
    Goals().ClearSlot(0);
    // This second save marks the slot as inactive and leaves the other keys as the first save
    // wrote them. A reader must look at the active key first, because the id and wishes then
    // describe a goal that is gone.
    m_profile->Save();
    EXPECT_EQ(m_store->GetInt("microgoal_0_active"), 0);
    EXPECT_EQ(m_store->GetInt("microgoal_0_id"), id);
    EXPECT_EQ(m_store->GetInt("microgoal_0_num_wishes_to_complete"), 1);
    // The next start deals the empty daily slot again.
    Start();
    EXPECT_TRUE(Goals().GetSlot(0).active);
}

TEST_F(MicroGoalsTest, TutorialGoalCompletesSilentlyOnceTheTutorialWasViewed) {
    WriteBundleFile("progression/goals.xml",
                    R"(<G><G id="tut" type="CompleteTutorial" target_value="1"/></G>)");
    WriteBundleFile("progression/microgoals.xml", R"(<M><M id="1" enabled="True" goal_id="tut"/></M>)");
    Start();
    QirGoal* tutorial = Goals().GetGoal(0);
    ASSERT_NE(tutorial, nullptr);
    // The start of a run is the moment when the goal looks at the tutorial flag, and the flag
    // isn't set yet.
    m_hub->RunStarted.Fire();
    EXPECT_FALSE(tutorial->GetCompleted());
    Profile().SetTutorialViewed(true);
    // Setting the flag did nothing by itself in this sequence that the test relies on; the next
    // run start picks it up and completes the goal, without any tutorial step being reported.
    m_hub->RunStarted.Fire();
    EXPECT_TRUE(tutorial->GetCompleted());
    EXPECT_FALSE(Goals().GetSlot(0).complete);  // no MicroGoalCompleted
}

}  // namespace
