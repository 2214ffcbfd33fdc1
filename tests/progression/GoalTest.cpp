// Goals on their own: the count and completion rules, and what each of the
// 28 types counts of the hub's events.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "GameProfile.h"
#include "GoalDefinition.h"
#include "GoalTypes.h"
#include "NuvStringPool.h"
#include "QirAchievement.h"
#include "QirEventsManager.h"
#include "QirGoal.h"
#include "QirGoalFactory.h"
#include "TranslatedFormat.h"

namespace {

// Fixture that owns a hub, a factory and the goals made from it, and records the three completion
// events. The order of the members matters: they are destroyed in reverse, so the goals go first,
// then the definitions they point to, and the hub last.
class GoalTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The string pool is global and outlives a single test, so the first test to run creates
        // it and later ones find it in place.
        if (!NuvStringPool::GetGlobal()) NuvStringPool::CreateGlobal(1024, 0);
        RegisterGoalInstancers(m_factory);
        m_hub.MicroGoalCompleted.AddMethod(this, &GoalTest::OnMicroGoalCompleted);
        m_hub.GoalCompleted.AddMethod(this, &GoalTest::OnGoalCompleted);
        m_hub.AchievementCompleted.AddMethod(this, &GoalTest::OnAchievementCompleted);
    }
    void TearDown() override {
        // Goals stop listening while the hub is still whole, before any member is destroyed.
        for (auto& goal : m_goals) goal->SetActive(false);
    }

    // An active goal of the type over a definition kept by the test.
    QirGoal* Make(const char* type, int target, const char* scope = "", const char* modifier = "") {
        auto definition = std::make_unique<GoalDefinition>();
        definition->id = type;
        definition->type = type;
        definition->scope = scope;
        definition->typeModifier = modifier;
        definition->targetValue = target;
        definition->textKey = MakeGoalTextKey(definition->type, definition->scope);
        // The 42 is the owner id that MicroGoalCompleted later reports, which is how the tests
        // recognise the source of a completion.
        QirGoal* goal = m_factory.CreateGoal(definition.get(), &m_hub, 42);
        // The definition is kept by the fixture because the goal goes on using it. Moving the
        // unique_ptr leaves the definition at its address, also when the vector grows, so the
        // pointer given to the factory stays valid.
        m_definitions.push_back(std::move(definition));
        // An unknown type ends here, before anything is stored or activated, and the caller gets
        // null.
        if (!goal) return nullptr;
        m_goals.emplace_back(goal);
        goal->SetActive(true);
        return goal;
    }

    // Keeps the ids in order of arrival, so a test can check both who completed and how often.
    void OnMicroGoalCompleted(int id) { m_microCompleted.push_back(id); }
    // Counts completions reached by counting; a goal finished by Complete alone doesn't arrive
    // here.
    void OnGoalCompleted(const QirMicroGoal*) { ++m_countedCompletions; }
    void OnAchievementCompleted(QirAchievement*) { ++m_achievementCompletions; }

    QirEventsManager m_hub{nullptr};
    QirGoalFactory m_factory;
    std::vector<std::unique_ptr<GoalDefinition>> m_definitions;
    std::vector<std::unique_ptr<QirGoal>> m_goals;
    std::vector<int> m_microCompleted;
    int m_countedCompletions = 0;
    int m_achievementCompletions = 0;
};

// One row of the type table: the events to fire, the progress they must give, and whether the type
// counts while blocked and is an achievement.
struct TypeCase {
    const char* type;
    std::function<void(QirEventsManager&)> fire;
    int counted;       // progress after one firing
    bool passesBlock;  // counts through SetProgress, so a blocked goal still advances
    bool achievement;
};

TEST_F(GoalTest, EveryTypeCountsItsEventsWhileActiveOnly) {
    // Of the three boosts fired in the BuyBoost row, just the one named by the goal's type
    // modifier may count.
    const int vacuum = GameProfile::BOOST_VACUUM;
    const std::vector<TypeCase> cases = {
        {"PlayGame", [](QirEventsManager& h) { h.GameEnded.Fire(1, 2); }, 1, false, false},
        {"EnterScreen",
         [](QirEventsManager& h) {
             // Neither event moves this goal, so 0 is expected. CompletionRules shows the type
             // being finished by a direct call to Complete.
             h.UnicornDashed.Fire();
             h.RunStarted.Fire();
         },
         0, false, false},
        {"Dash", [](QirEventsManager& h) { h.UnicornDashed.Fire(); }, 1, false, false},
        {"DashStars", [](QirEventsManager& h) { h.StarDashed.Fire(); }, 1, true, false},
        {"AirTime", [](QirEventsManager& h) { h.AirTime.Fire(7); }, 7, false, false},
        {"DashGiants", [](QirEventsManager& h) { h.GiantDashed.Fire(); }, 1, false, false},
        {"CollectCurrency", [](QirEventsManager& h) { h.CurrencyCollected.Fire(7); }, 7, false, false},
        {"CollectFairies", [](QirEventsManager& h) { h.FairyCollected.Fire(); }, 1, false, false},
        {"JumpHoops", [](QirEventsManager& h) { h.HoopJumped.Fire(); }, 1, false, false},
        {"StayTop",
         [](QirEventsManager& h) {
             // Only the high band belongs to this type: 7 is counted and the 5 of the low band is
             // left out, where a sum of both would give 12.
             h.DistanceHigh.Fire(7);
             h.DistanceLow.Fire(5);
         },
         7, false, false},
        {"StayMiddle", [](QirEventsManager& h) { h.DistanceMiddle.Fire(7); }, 7, false, false},
        {"StayBottom", [](QirEventsManager& h) { h.DistanceLow.Fire(7); }, 7, false, false},
        {"BuyPart", [](QirEventsManager& h) { h.PartBought.Fire(); }, 1, false, false},
        {"BuyBoost",
         [](QirEventsManager& h) {
             // One of these three matches the goal's modifier "boost_vacuum", so the count is 1.
             // The 99 checks that an id far from the others is passed over without harm to the
             // count.
             h.BoostBought.Fire(vacuum);
             h.BoostBought.Fire(0);
             h.BoostBought.Fire(99);
         },
         1, false, false},
        {"CompleteTutorial",
         [](QirEventsManager& h) {
             // Two steps are reported and one of them counts, so a goal that counted each reported
             // step would show 2.
             h.TutorialStep.Fire(8);
             h.TutorialStep.Fire(9);
         },
         1, false, false},
        {"Score", [](QirEventsManager& h) { h.ScoreChanged.Fire(107, 100, 2, false); }, 7, false, false},
        {"Multiplier", [](QirEventsManager& h) { h.MultiplierChanged.Fire(7, 1, true); }, 7, true, false},
        {"DashHangingStars", [](QirEventsManager& h) { h.HangingStarDashed.Fire(); }, 1, true, false},
        {"DashEruptor", [](QirEventsManager& h) { h.EruptorDashed.Fire(); }, 1, true, false},
        {"DashCaveEntrance", [](QirEventsManager& h) { h.CaveEntranceDashed.Fire(); }, 1, true, false},
        {"AchievementMakeWishes", [](QirEventsManager& h) { h.WishEnded.Fire(2); }, 1, false, true},
        {"AchievementAirTime", [](QirEventsManager& h) { h.AirTime.Fire(7); }, 7, false, true},
        {"AchievementCollectCurrency", [](QirEventsManager& h) { h.CurrencyCollected.Fire(7); }, 7, false,
         true},
        {"AchievementCollectFairies", [](QirEventsManager& h) { h.FairyCollected.Fire(); }, 1, false, true},
        {"AchievementDashGiants", [](QirEventsManager& h) { h.GiantDashed.Fire(); }, 1, false, true},
        {"AchievementDashStars", [](QirEventsManager& h) { h.StarDashed.Fire(); }, 1, false, true},
        {"AchievementJumpHoops", [](QirEventsManager& h) { h.HoopJumped.Fire(); }, 1, false, true},
        {"AchievementRunDistance",
         [](QirEventsManager& h) {
             // Unlike the Stay types, the run distance adds up all three height bands: 7 + 7 + 7 =
             // 21.
             h.DistanceHigh.Fire(7);
             h.DistanceMiddle.Fire(7);
             h.DistanceLow.Fire(7);
         },
         21, false, true},
    };
    // Guards the table itself, so that a row lost in an edit can't pass unnoticed.
    ASSERT_EQ(cases.size(), 28u);
    for (const TypeCase& c : cases) {
        SCOPED_TRACE(c.type);
        // A target of 1000 is far above the largest count in the table, 21, so no goal completes
        // and the progress can be read undisturbed. The modifier is passed for each type, though
        // it is there for the BuyBoost row.
        QirGoal* goal = Make(c.type, 1000, "", "boost_vacuum");
        ASSERT_NE(goal, nullptr);
        EXPECT_EQ(NuvCast<QirAchievement>(goal) != nullptr, c.achievement);
        // A goal is either a micro-goal or an achievement, so the two casts must give opposite
        // answers.
        EXPECT_EQ(NuvCast<QirMicroGoal>(goal) != nullptr, !c.achievement);
        c.fire(m_hub);
        EXPECT_EQ(goal->GetProgress(), c.counted);
        // Without this the goal would hear the second firing below and the rows after it, which
        // share events with this one; AirTime and AchievementAirTime are such a pair.
        goal->SetActive(false);  // stops listening

        // A second goal of the same type starts from 0, so what the blocked one counts isn't mixed
        // up with the first one's progress.
        QirGoal* blocked = Make(c.type, 1000, "", "boost_vacuum");
        blocked->SetBlocked(true);
        c.fire(m_hub);
        // Blocking stops the ordinary counting, but types that go through SetProgress pass it by:
        // DashStars reaches 1 while blocked and Dash stays at 0. AchievementDashStars hears the
        // same event as DashStars and yet does stand still.
        EXPECT_EQ(blocked->GetProgress(), c.passesBlock ? c.counted : 0);
        // The first goal was deactivated, so the second firing must have left it where it was.
        EXPECT_EQ(goal->GetProgress(), c.counted);
        blocked->SetActive(false);
    }
    // All counts stayed below 1000, so no completion may have been announced by any row.
    EXPECT_EQ(m_microCompleted.size(), 0u);
}

TEST_F(GoalTest, CompletionRules) {
    // Counting to the target completes once, with both notifications, and
    // stops the listening.
    QirGoal* dash = Make("Dash", 2);
    // Progress goes 1, then 2, which meets the target on the second dash.
    m_hub.UnicornDashed.Fire();
    m_hub.UnicornDashed.Fire();
    EXPECT_TRUE(dash->GetCompleted());
    EXPECT_FALSE(dash->IsActive());
    // The third dash finds no listener, so the count stays at 2 and no second completion follows.
    m_hub.UnicornDashed.Fire();
    EXPECT_EQ(dash->GetProgress(), 2);
    EXPECT_EQ(m_microCompleted, std::vector<int>{42});
    EXPECT_EQ(m_countedCompletions, 1);

    // SetProgress ignores the completed flag: it completes and notifies again.
    dash->SetProgress(5, false);
    // Five is past the target of 2, and the goal was already complete, yet both events fire once
    // more. Callers that restore a finished goal therefore pass true as the second argument, as
    // the restored goal below does.
    EXPECT_EQ(m_microCompleted.size(), 2u);
    EXPECT_EQ(m_countedCompletions, 2);

    // A negative amount lowers the count; completion looks at the new count.
    QirGoal* coins = Make("CollectCurrency", 5);
    m_hub.CurrencyCollected.Fire(3);
    m_hub.CurrencyCollected.Fire(-10);
    // 3 - 10 gives -7: the count isn't held at 0, so the goal would need 12 more to reach its
    // target of 5.
    EXPECT_EQ(coins->GetProgress(), -7);
    EXPECT_FALSE(coins->GetCompleted());

    // Restoring at the target completes silently and stops the listening.
    QirGoal* restored = Make("Dash", 3);
    // The true marks a restore. The saved 4 is past the target of 3, so the goal becomes complete
    // without either event, and the list of ids stays at two entries.
    restored->SetProgress(4, true);
    EXPECT_TRUE(restored->GetCompleted());
    EXPECT_FALSE(restored->IsActive());
    EXPECT_EQ(m_microCompleted.size(), 2u);

    // A skip (Complete alone) fires MicroGoalCompleted but not GoalCompleted.
    QirGoal* screen = Make("EnterScreen", 1);
    // Nothing is counted here: the call finishes the goal directly, so listeners that must also
    // see skips need MicroGoalCompleted.
    screen->Complete();
    EXPECT_TRUE(screen->GetCompleted());
    EXPECT_EQ(m_microCompleted.size(), 3u);
    EXPECT_EQ(m_countedCompletions, 2);

    // An achievement's completion goes to AchievementCompleted.
    Make("AchievementDashStars", 1);
    m_hub.StarDashed.Fire();
    EXPECT_EQ(m_achievementCompletions, 1);
    // The achievement left the micro-goal list as it was, so its id can't be mistaken for a
    // micro-goal with the same number.
    EXPECT_EQ(m_microCompleted.size(), 3u);
}

TEST_F(GoalTest, ScopesRestartTheCountByExactName) {
    // Three goals hear the same dashes and differ just in scope, so any difference in their counts
    // comes from the restart events.
    QirGoal* perGame = Make("Dash", 10, "SinglePlay");
    QirGoal* perWish = Make("Dash", 10, "SingleWish");
    QirGoal* lowerCase = Make("Dash", 10, "singleplay");
    for (int i = 0; i < 3; ++i) m_hub.UnicornDashed.Fire();
    // The end of a wish restarts SingleWish and leaves SinglePlay alone, hence 0 beside 3.
    m_hub.WishEnded.Fire(1);
    EXPECT_EQ(perGame->GetProgress(), 3);
    EXPECT_EQ(perWish->GetProgress(), 0);
    m_hub.UnicornDashed.Fire();
    // The start of a run does the reverse: SinglePlay falls from 4 to 0, while SingleWish keeps
    // the one dash made since the last wish ended.
    m_hub.RunStarted.Fire();
    EXPECT_EQ(perGame->GetProgress(), 0);
    EXPECT_EQ(perWish->GetProgress(), 1);
    EXPECT_EQ(lowerCase->GetProgress(), 4);  // never restarts

    // With target 0 the first restart reaches the target.
    QirGoal* zeroGame = Make("Dash", 0, "SinglePlay");
    QirGoal* zeroWish = Make("Dash", 0, "SingleWish");
    m_hub.RunStarted.Fire();
    EXPECT_TRUE(zeroGame->GetCompleted());
    EXPECT_FALSE(zeroWish->GetCompleted());
    // The run start above didn't touch this goal, so it needs its own restart event before the
    // target of 0 is noticed. A target of 0 alone doesn't complete a goal when it is made.
    m_hub.WishEnded.Fire(0);
    EXPECT_TRUE(zeroWish->GetCompleted());
}

TEST_F(GoalTest, ScoreMultiplierAndBoostBodies) {
    // A retried wish's score is withdrawn, also while blocked, and may take
    // the count below 0.
    QirGoal* score = Make("Score", 1000);
    // The arguments begin with the new score and the old one, and the difference is counted: 50 -
    // 0 = 50.
    m_hub.ScoreChanged.Fire(50, 0, 1, true);
    score->SetBlocked(true);
    m_hub.ScoreChanged.Fire(80, 50, 1, true);
    // The step from 50 to 80 wasn't counted because the goal was blocked, but the whole 80 is
    // withdrawn: 50 - 80 = -30.
    m_hub.WishRetried.Fire(80);
    EXPECT_EQ(score->GetProgress(), -30);

    QirGoal* multiplier = Make("Multiplier", 5);
    // The values are not added up: 3 + 2 + 3 would be 8 and pass the target of 5, while the goal
    // stands at 3 and stays open.
    for (int value : {3, 2, 3}) m_hub.MultiplierChanged.Fire(value, 1, true);
    EXPECT_EQ(multiplier->GetProgress(), 3);
    EXPECT_FALSE(multiplier->GetCompleted());
    m_hub.MultiplierChanged.Fire(6, 3, true);
    EXPECT_TRUE(multiplier->GetCompleted());
    // The value that passed the target is kept as it came, 6, and not cut down to 5.
    EXPECT_EQ(multiplier->GetProgress(), 6);

    QirGoal* unknownBoost = Make("BuyBoost", 1, "", "no_such_boost");
    // The range runs one past both ends, from -1 to BOOST_COUNT, so a modifier that names no boost
    // mustn't match an invalid id either.
    for (int boost = -1; boost <= GameProfile::BOOST_COUNT; ++boost) m_hub.BoostBought.Fire(boost);
    EXPECT_EQ(unknownBoost->GetProgress(), 0);
}

TEST_F(GoalTest, FactoryMakesNothingForUnknownTypesOrNoDefinition) {
    EXPECT_EQ(Make("dash", 1), nullptr);  // names match exactly
    EXPECT_EQ(Make("NoSuchType", 1), nullptr);
    EXPECT_EQ(m_factory.CreateGoal(nullptr, &m_hub, 1), nullptr);
    QirGoal* goal = Make("Dash", 1);
    // The two refused goals above were not stored, so this one is the first entry.
    EXPECT_FALSE(m_goals.empty());
    EXPECT_EQ(goal->GetOwnerId(), 42);
}

TEST(TranslatedFormatTest, OnlyTheExpectedConversionsAreFilled) {
    struct Case {
        const char* format;
        std::vector<int> numbers;
        const char* expected;
    };
    // Conversions take the values in order. Those that can't be filled stay in the text as written
    // and use up no value, which is why "%x %d" with 5 gives "%x 5".
    const Case cases[] = {
        {"Dash %d stars, %d to go", {10, 4}, "Dash 10 stars, 4 to go"},
        {"%d%% done", {80}, "80% done"},
        {"[%5d|%-3i|%03d]", {7, 8, 9}, "[    7|8  |009]"},
        {"%d %d %d", {1, 2}, "1 2 %d"},      // more conversions than values
        {"%s%s%n%x %d", {5}, "%s%s%n%x 5"},  // texts, counts and hex are not filled
        {"%lld %*d %d", {5}, "%lld %*d 5"},  // length modifiers and '*'
        {"%99999d|%d", {1}, "%99999d|1"},    // widths past three digits
        {"100%", {}, "100%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        NuvString out;
        // The values go in as a braced list, whose length is fixed where it is written, so each
        // number of values needs its own call.
        if (c.numbers.size() == 0)
            out = FormatTranslatedText(c.format, {});
        else if (c.numbers.size() == 1)
            out = FormatTranslatedText(c.format, {c.numbers[0]});
        else if (c.numbers.size() == 2)
            out = FormatTranslatedText(c.format, {c.numbers[0], c.numbers[1]});
        else
            out = FormatTranslatedText(c.format, {c.numbers[0], c.numbers[1], c.numbers[2]});
        EXPECT_STREQ(out.c_str(), c.expected);
    }
    // Texts honour width and alignment too: "ab" in %-4s gets two spaces on its right.
    EXPECT_STREQ(FormatTranslatedText("Buy %s (%-4s|)", {"[ID_X]", "ab"}).c_str(), "Buy [ID_X] (ab  |)");
    // A text isn't put into %d, and the conversion that was passed over doesn't use it up, so %s
    // still receives it.
    EXPECT_STREQ(FormatTranslatedText("%d and %s", {"text"}).c_str(), "%d and text");
    // A number's width or precision is honoured up to three digits, however
    // long the piece it gives.
    EXPECT_EQ(std::string(FormatTranslatedText("[%100d]", {7}).c_str()), "[" + std::string(99, ' ') + "7]");
    // The two characters of -5 and 997 spaces make up the width of 999, the largest that three
    // digits can ask for.
    EXPECT_EQ(std::string(FormatTranslatedText("%-999i|", {-5}).c_str()), "-5" + std::string(997, ' ') + "|");
    // A precision sets the least number of digits, so 42 is led by 118 zeros to make 120.
    EXPECT_EQ(std::string(FormatTranslatedText("%.120d", {42}).c_str()), std::string(118, '0').append("42"));
}

// "%{one|other}" picks by the count filled just before it: a number, or a
// filled text's digits (a localised "1,000" is many).
TEST(TranslatedFormatTest, PluralPicksByTheCountBeforeIt) {
    // One row gives either a text or a number to fill; the number is used when value is null.
    struct Case {
        const char* format;
        const char* value;  // filled as a text; null: the number
        int number;
        const char* expected;
    };
    // The digits decide, and a lone 1 picks the first form: "1,000" reads as 1000 and takes the
    // second, as do 0 and a text without digits. A choice that can't be resolved stays visible in
    // the output, braces included.
    const Case cases[] = {
        {"%s %{gem|gems}", "1", 0, "1 gem"},
        {"%s %{gem|gems}", "2", 0, "2 gems"},
        {"%s %{gem|gems}", "1,000", 0, "1,000 gems"},
        {"%s %{gem|gems}", "0", 0, "0 gems"},
        {"%s %{gem|gems}", "many", 0, "many gems"},  // no digits: not one
        {"%d %{coin|coins}", nullptr, 1, "1 coin"},
        {"%d %{coin|coins}", nullptr, 5, "5 coins"},
        {"%d %{Münze|Münzen}, %{x|y}", nullptr, 1, "1 Münze, x"},  // the same count again
        {"%{gem|gems} %d", nullptr, 1, "%{gem|gems} 1"},           // nothing filled before it
        {"%d %{gem|gems", nullptr, 1, "1 %{gem|gems"},             // unclosed
        {"%d %{gem}", nullptr, 1, "1 %{gem}"},                     // no choice
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const NuvString out =
            c.value ? FormatTranslatedText(c.format, {c.value}) : FormatTranslatedText(c.format, {c.number});
        EXPECT_STREQ(out.c_str(), c.expected);
    }
}

}  // namespace
