// The goals screen's sequence over a small goals window: completed goals fly
// their stars into the rank box, pay their rewards, rank the player up (and
// wait for the rank-up popups) and come back as new goals; at the highest rank
// the stars turn into coins. Also the goal cards' faces and skip prices.
#include <string>

#include "../store/StoreManagerFixture.h"
#include "../ui/UITestSupport.h"
#include "GoalsSequence.h"
#include "NuvAny.h"
#include "NuvUIManager.h"
#include "NuvUINode.h"
#include "NuvUITextInterface.h"
#include "QirGoal.h"
#include "QirMicroGoalsManager.h"
#include "SingleMicrogoalPopulator.h"
#include "UIAnimationSequence.h"
#include "UIAnimationSequenceManager.h"
#include "UIAnimationSequenceStep.h"
#include "UIForegroundWindowBlockAnimation.h"
#include "UIMicrogoalStarAnimation.h"
#include "UIUncoveredWindowBlockAnimation.h"

namespace {

const char* const kRanks = R"(<Ranks>
  <Rank id="0" string_id="RANK_00" star_requirement="10" currency="250" goal_skip_cost_1="40" goal_skip_cost_2="80" goal_skip_cost_3="120"/>
  <Rank id="1" string_id="RANK_01" star_requirement="5" currency="500" goal_skip_cost_1="50" goal_skip_cost_2="100" goal_skip_cost_3="150"/>
</Ranks>)";
const char* const kGoals = R"(<Goals>
  <Goal id="play" type="PlayGame" target_value="3"/>
  <Goal id="dash" type="Dash" target_value="5"/>
  <Goal id="hoops" type="JumpHoops" target_value="4"/>
  <Goal id="score" type="Score" target_value="900"/>
  <Goal id="air" type="AirTime" target_value="9"/>
  <Goal id="fairies" type="CollectFairies" target_value="6"/>
</Goals>)";
// Two stars and 50 coins; three stars and no coins; more for the refill at
// load and for new goals (a goal dealt lately is not dealt again).
const char* const kMicroGoals = R"(<MicroGoals>
  <MicroGoal id="1" enabled="True" goal_id="play" star_value="2" currency_value="50"/>
  <MicroGoal id="2" enabled="True" goal_id="dash" star_value="3" currency_value="0"/>
  <MicroGoal id="3" enabled="True" goal_id="hoops" star_value="1" currency_value="0"/>
  <MicroGoal id="4" enabled="True" goal_id="score" star_value="1" currency_value="0"/>
  <MicroGoal id="5" enabled="True" goal_id="air" star_value="1" currency_value="0"/>
  <MicroGoal id="6" enabled="True" goal_id="fairies" star_value="1" currency_value="0"/>
</MicroGoals>)";

std::string Node(const std::string& name, const std::string& tag, const std::string& children = "") {
    return "<NuvUINode><name>" + name + "</name>" + (tag.empty() ? "" : "<tag>" + tag + "</tag>") +
           (children.empty() ? "" : "<children>" + children + "</children>") + "</NuvUINode>";
}
std::string Text(const std::string& name, const std::string& tag) {
    return "<NuvUITextLine><name>" + name + "</name><tag>" + tag + "</tag></NuvUITextLine>";
}
std::string Stars() {
    return Node("stars", "stars_node", Node("star_0", "") + Node("star_1", "") + Node("star_2", ""));
}
std::string Card(const char* name) {
    return Node(name, name,
                Node("incomplete", "IncompleteNode",
                     Stars() + Text("d", "text_description") + Text("c", "text_completion") +
                         Node("skip", "skip_node",
                              Node("holder", "", Node("button", "skip_button")) + Text("v", "value"))) +
                    Node("complete", "CompleteNode", Stars()) +
                    Node("locked", "LockedNode", Text("u", "text_unlock") + Text("e", "text_expired")));
}
std::string GoalsWindow() {
    std::string slots, bursts;
    for (int i = 0; i < 10; ++i) {
        slots += Node("s" + std::to_string(i), "", Node("full", "Full"));
        bursts += Node("b" + std::to_string(i), "", Node("burst", "Burst"));
    }
    return Node("ResultsGoals", "",
                Node("bar", "StatusBar", Text("c", "Currency") + Node("buy", "BuyCurrencyButton")) +
                    Node("rank_node", "rank_node",
                         Node("stars", "Stars", slots) + Node("bursts", "StarBursts", bursts)) +
                    Card("Goal0") + Card("Goal1") + Node("flyer", "AnimatedStar") +
                    Node("next", "NextButton"));
}

class GoalsSequenceTest : public storetest::StoreManagerTest {
protected:
    void SetUp() override {
        StoreManagerTest::SetUp();
        filetest::WriteText(bundle + "/progression/ranks.xml", kRanks);
        filetest::WriteText(bundle + "/progression/goals.xml", kGoals);
        filetest::WriteText(bundle + "/progression/microgoals.xml", kMicroGoals);
        Open();
        app = new QirApplication();
        app->m_typeRegistry = ui.registry;
        app->m_storeManager = manager.get();
        app->m_gameProfile = profile.get();
        app->m_eventsManager = hub.get();
        hub->CoinsAwarded.AddMethod(&counts, &Counts::OnCoins);
        hub->RankUp.AddMethod(&counts, &Counts::OnRankUp);
        window = ui.ReadNode(GoalsWindow());
        ASSERT_TRUE(window);
        // The sequence's steps hold their nodes by handle: the window is in a UI.
        uiManager.AddRoot(window);
        Card(0)->SetProperty("index", NuvAny(NuvString("0")));
        Card(1)->SetProperty("index", NuvAny(NuvString("1")));
        uiManager.SyncUpdate();
        NuvUINode* stars = Tagged("Stars");
        for (int i = 0; i < stars->GetNumChildren(); ++i)
            Tagged("Full", stars->GetChildByIndex(i))->SetVisible(false);
    }
    void TearDown() override {
        hub->CoinsAwarded.RemoveMethod(&counts, &Counts::OnCoins);
        hub->RankUp.RemoveMethod(&counts, &Counts::OnRankUp);
        app->m_eventsManager = nullptr;
        storetest::ReleaseTestApplication(app);
        StoreManagerTest::TearDown();
    }
    QirMicroGoalsManager* Goals() { return profile->GetMicroGoalsManager(); }
    // Slot 0 holds the two-star goal and slot 1 the three-star one.
    void DealGoals(bool firstDone, bool secondDone) {
        for (int slot = 0; slot < 3; ++slot) Goals()->ClearSlot(slot);
        Goals()->AssignGoal(1, 0);
        Goals()->AssignGoal(2, 1);
        ASSERT_TRUE(Goals()->GetGoal(0) && Goals()->GetGoal(1));
        if (firstDone) Goals()->CompleteGoal(0);
        if (secondDone) Goals()->CompleteGoal(1);
        FillGoalCard(Card(0));
        FillGoalCard(Card(1));
    }
    NuvUINode* Card(int slot) { return Tagged(slot ? "Goal1" : "Goal0"); }
    NuvUINode* Tagged(const char* tag, NuvUINode* under = nullptr) {
        return (under ? under : window)->GetFirstChildWithTag(NuvString(tag));
    }
    // Which star slots of the rank box show their full star: "F" or ".".
    std::string FullSlots() {
        std::string seen;
        NuvUINode* stars = Tagged("Stars");
        for (int i = 0; i < stars->GetNumChildren(); ++i)
            seen += Tagged("Full", stars->GetChildByIndex(i))->IsVisible() ? 'F' : '.';
        return seen;
    }
    void Run() {
        for (int frame = 0; frame < 400 && sequences.GetSequenceCount() > 0; ++frame) sequences.Update(0.05f);
        ASSERT_EQ(sequences.GetSequenceCount(), 0) << "the sequence did not finish";
        EXPECT_FALSE(GoalsSequence::IsRunning());
    }
    // The steps that fly a star: "b" a bump on the card's star, ">" a flight
    // into the rank box, "$" a flight to the coins, "R" the rank-up's wait
    // for the popups to close, "W" the show's first wait for nothing to
    // cover the screen.
    std::string FlightSteps(UIAnimationSequence* sequence) {
        std::string steps;
        for (int i = 0; i < sequence->GetStepCount(); ++i) {
            const UIAnimationSequenceStep* step = sequence->GetStep(i);
            if (step->m_kind == UIAnimationSequenceStep::KIND_ANIMATION &&
                step->m_animationName == "star_microgoal_bump")
                steps += 'b';
            if (step->m_kind != UIAnimationSequenceStep::KIND_CUSTOM) continue;
            if (dynamic_cast<UIUncoveredWindowBlockAnimation*>(step->m_customAnimation))
                steps += 'W';
            else if (dynamic_cast<UIForegroundWindowBlockAnimation*>(step->m_customAnimation))
                steps += 'R';
            if (dynamic_cast<UIMicrogoalStarAnimation*>(step->m_customAnimation)) steps += '>';
        }
        return steps;
    }

    uitest::UIRegistry ui;
    QirApplication* app = nullptr;
    NuvUIManager uiManager{0, 4};
    NuvUINode* window = nullptr;  // the manager's
    UIAnimationSequenceManager sequences;
    struct Counts {
        int coins = 0, ranksUp = 0;
        void OnCoins(int amount) { coins += amount; }
        void OnRankUp() { ++ranksUp; }
    } counts;
};

}  // namespace

TEST_F(GoalsSequenceTest, TwoAndThreeStarsAtEightOfTenRankUpBetweenTheCards) {
    profile->AddStars(8);
    DealGoals(true, true);
    const int coins = profile->GetCurrency();
    ASSERT_TRUE(GoalsSequence::Start(window, nullptr, &sequences));
    EXPECT_FALSE(Tagged("NextButton")->IsVisible());
    EXPECT_FALSE(Tagged("BuyCurrencyButton")->IsVisible());
    // The first card fills slots 8 and 9 and ranks up (the sequence waits for
    // the popups); the second flies all three stars into the new rank.
    EXPECT_EQ(FlightSteps(GoalsSequence::RunningSequence()), "Wb>b>Rb>b>b>");
    Run();
    EXPECT_EQ(counts.ranksUp, 1);
    EXPECT_EQ(profile->GetRank(), 1);
    EXPECT_EQ(profile->GetStars(), 3);
    EXPECT_EQ(FullSlots(), "FFF.....FF");
    EXPECT_EQ(profile->GetCurrency(), coins + 50 + 250);  // the goal's coins and the rank left's
    EXPECT_EQ(counts.coins, 50);
    // New goals were dealt and the record was saved.
    EXPECT_TRUE(Goals()->GetGoal(0) && !Goals()->GetGoal(0)->GetCompleted());
    EXPECT_TRUE(Goals()->GetGoal(1) && !Goals()->GetGoal(1)->GetCompleted());
    EXPECT_EQ(profileStore->GetInt(NuvString("rank")), 1);
    EXPECT_EQ(profileStore->GetInt(NuvString("stars")), 3);
    EXPECT_TRUE(Tagged("NextButton")->IsVisible());
    EXPECT_TRUE(Tagged("BuyCurrencyButton")->IsVisible());
}

TEST_F(GoalsSequenceTest, AtTheHighestRankEachStarBecomesCoins) {
    profileStore->SetInt(NuvString("rank"), 9999);
    profile->OnProfileLoaded();
    ASSERT_TRUE(profile->IsMaxRank());
    DealGoals(true, false);
    const int coins = profile->GetCurrency();
    ASSERT_TRUE(GoalsSequence::Start(window, nullptr, &sequences));
    EXPECT_EQ(FlightSteps(GoalsSequence::RunningSequence()), "W>>");  // to the coins, no bump
    EXPECT_FALSE(GoalsSequence::Start(window, nullptr, &sequences)) << "one show at a time";
    Run();
    EXPECT_EQ(profile->GetCurrency(), coins + 2 * GoalsSequence::kCoinsPerStarAtTopRank + 50);
    EXPECT_EQ(profile->GetRank(), 9999);
    EXPECT_EQ(FullSlots(), "..........");
    // The goal left uncompleted stays; the paid one was dealt anew.
    EXPECT_TRUE(Goals()->GetGoal(1) && !Goals()->GetGoal(1)->GetCompleted());
    EXPECT_TRUE(Goals()->GetGoal(0) && !Goals()->GetGoal(0)->GetCompleted());
}

TEST_F(GoalsSequenceTest, NoCompletedGoalOnlySavesAndShowsNext) {
    DealGoals(false, false);
    ASSERT_TRUE(GoalsSequence::Start(window, nullptr, &sequences));
    EXPECT_EQ(FlightSteps(GoalsSequence::RunningSequence()), "W");
    const QirGoal* before = Goals()->GetGoal(0);
    Run();
    EXPECT_EQ(Goals()->GetGoal(0), before) << "an open goal is not replaced";
    EXPECT_EQ(profile->GetStars(), 0);
    EXPECT_TRUE(Tagged("NextButton")->IsVisible());
}

TEST_F(GoalsSequenceTest, CardFacesAndSkipPrices) {
    profile->AddCurrency(1000);
    DealGoals(true, false);
    struct Case {
        int slot;
        const char* allowSkip;  // null: no property
        bool complete, skipShown;
        const char* price;
    };
    for (const Case& c : std::vector<Case>{{1, nullptr, false, true, "120"},  // three stars at rank 1
                                           {1, "0", false, false, ""},
                                           {0, nullptr, true, false, ""}}) {
        NuvUINode* card = Card(c.slot);
        if (c.allowSkip) card->SetProperty("allow_skip", NuvAny(NuvString(c.allowSkip)));
        FillGoalCard(card);
        EXPECT_EQ(Tagged("CompleteNode", card)->IsVisible(), c.complete) << c.slot;
        EXPECT_EQ(Tagged("IncompleteNode", card)->IsVisible(), !c.complete) << c.slot;
        EXPECT_EQ(*card->GetProperty("state")->Get<NuvString>(), "unlocked");
        NuvUINode* skip = Tagged("skip_node", card);
        EXPECT_EQ(skip->IsVisible(), c.skipShown) << c.slot << " " << (c.allowSkip ? c.allowSkip : "-");
        if (c.skipShown) {
            EXPECT_EQ(NuvCast<NuvUITextInterface>(Tagged("value", skip))->GetText(), NuvString(c.price));
        }
    }
    // An empty slot is locked and names the next rank.
    Goals()->ClearSlot(1);
    Card(1)->SetProperty("allow_skip", NuvAny(NuvString("1")));
    FillGoalCard(Card(1));
    EXPECT_EQ(*Card(1)->GetProperty("state")->Get<NuvString>(), "locked");
    EXPECT_TRUE(Tagged("LockedNode", Card(1))->IsVisible());
    EXPECT_FALSE(Tagged("text_expired", Card(1))->IsVisible());
}

TEST_F(GoalsSequenceTest, FillingTheRankBringsInTheLockedPartnerWithANewGoal) {
    profile->AddStars(8);
    DealGoals(true, false);
    Goals()->ClearSlot(1);
    FillGoalCard(Card(1));
    ASSERT_EQ(*Card(1)->GetProperty("state")->Get<NuvString>(), "locked");
    ASSERT_TRUE(GoalsSequence::Start(window, nullptr, &sequences));
    Run();
    EXPECT_EQ(profile->GetRank(), 1);
    ASSERT_TRUE(Goals()->GetGoal(1));
    EXPECT_EQ(*Card(1)->GetProperty("state")->Get<NuvString>(), "unlocked");
    EXPECT_TRUE(Tagged("IncompleteNode", Card(1))->IsVisible());
}
