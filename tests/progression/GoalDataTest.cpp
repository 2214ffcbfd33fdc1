// The goal and micro-goal definition files: attribute reading rules, and
// the content that ships with the game.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "GoalTypes.h"
#include "ProgressionFixture.h"
#include "QirAchievement.h"
#include "QirAchievementsResource.h"
#include "QirGoalFactory.h"
#include "QirGoalsResource.h"
#include "QirMicroGoalsResource.h"

namespace {

using GoalDataTest = progtest::ProfileTest;

TEST_F(GoalDataTest, GoalDefinitionsTakeTheirAttributesAsWritten) {
    // Element names play no part in loading: a Goal and an Other element under a root called
    // Anything all become definitions, so the attributes alone carry the data.
    WriteBundleFile("progression/g.xml", R"(<Anything>
      <Goal id="a" type="Dash" scope="SinglePlay" target_value=" 12abc" icon_name="i" extra="1"/>
      <Other id="b" type="Dash" target_value="x"/>
      <Goal id="c" type="Dash" scope="Wish" type_modifier="boost_vacuum" target_value="-3"/>
      <Goal id="a" type="Score" target_value="7"/>
    </Anything>)");
    QirGoalsResource goals(0, "g", "progression/g.xml");
    goals.AddReference();
    // Four elements give three definitions, because the second "a" takes the place of the first
    // instead of standing beside it.
    ASSERT_EQ(goals.GetCount(), 3);

    const GoalDefinition* b = goals.FindDefinition("b");
    ASSERT_NE(b, nullptr);
    // The key is built as GOAL_, the type, an underscore, the scope and _X, with letters raised to
    // upper case. An empty scope leaves its two underscores next to each other.
    EXPECT_STREQ(b->textKey.c_str(), "GOAL_DASH__X");  // no scope: never restarts
    // The text "x" holds no number, so the target reads as 0 and the definition still loads.
    EXPECT_EQ(b->targetValue, 0);

    const GoalDefinition* c = goals.FindDefinition("c");
    EXPECT_STREQ(c->textKey.c_str(), "GOAL_DASH_WISH_X");
    // Text inside square brackets or between tildes keeps its case while the rest is raised: "Da"
    // becomes "DA", but "[sh]" and "~x~" pass through as they are.
    EXPECT_STREQ(MakeGoalTextKey("Da[sh]~x~", "Wish").c_str(), "GOAL_DA[sh]~x~_WISH_X");
    EXPECT_STREQ(c->typeModifier.c_str(), "boost_vacuum");
    EXPECT_EQ(c->targetValue, -3);

    // The later "a" replaced the earlier one entirely, attributes included.
    const GoalDefinition* a = goals.FindDefinition("a");
    EXPECT_STREQ(a->type.c_str(), "Score");
    EXPECT_EQ(a->targetValue, 7);
    EXPECT_TRUE(a->scope.empty());
    EXPECT_EQ(a->attributes.count("extra"), 0u);
    // The three are id, type and target_value, just what the second element wrote. A merge with
    // the first element would also have left scope, icon_name and extra here.
    EXPECT_EQ(a->attributes.size(), 3u);
    EXPECT_EQ(goals.FindDefinition("missing"), nullptr);

    goals.RemoveReference();
    // Giving back the one reference taken above empties the lookup, so the pointers a, b and c
    // must not be used from here on.
    EXPECT_EQ(goals.FindDefinition("a"), nullptr);
}

TEST_F(GoalDataTest, MicroGoalDefinitionsReadDefaultsAndNumbersLikeAtoi) {
    WriteBundleFile("progression/m.xml", R"(<M>
      <M id="1" enabled="True" goal_id="g1" star_value="2" currency_value="30" exclusive_rank="4" min_rank="2"
         exclude_0="x" exclude_2="z" requires_unlock="u" prereq_script="p"/>
      <M id="2" enabled="true"/>
      <M id="3" enabled="TRUE" currency_value="" exclusive_rank="" min_rank=""/>
      <M id="4" exclusive_rank="abc" min_rank="-1" star_value="+3"/>
      <M id="1" enabled="True" goal_id="second"/>
    </M>)");
    QirMicroGoalsResource micro(0, "m", "progression/m.xml");
    micro.AddReference();
    ASSERT_EQ(micro.GetCount(), 5);
    // GetDefinition takes a position in the file, counted from 0, and not an id; FindById is the
    // lookup by id.
    const MicroGoalDefinition* first = micro.GetDefinition(0);
    EXPECT_TRUE(first->enabled);
    EXPECT_EQ(first->currencyValue, 30);
    EXPECT_EQ(first->exclusiveRank, 4);
    EXPECT_EQ(first->minRank, 2);
    EXPECT_STREQ(first->excludes[0].c_str(), "x");
    // The digit in the attribute name picks the place in the array, so a file with exclude_0 and
    // exclude_2 leaves place 1 empty and doesn't close the gap.
    EXPECT_TRUE(first->excludes[1].empty());
    EXPECT_STREQ(first->prereqScript.c_str(), "p");

    struct Case {
        int index;
        bool enabled;
        int currency, exclusiveRank, minRank, stars;
    };
    // The index is a file position, so the row with index 3 is the element with id 4: "abc" gives
    // exclusive rank 0, which differs from the -1 of a missing one, "+3" gives 3 stars, and the
    // written "-1" equals the default for the minimum rank.
    const Case cases[] = {
        {1, false, 0, -1, -1, 0},  // "true" is not "True"; missing numbers
        {2, false, 0, -1, -1, 0},  // empty texts read as missing
        {3, false, 0, 0, -1, 3},   // non-numeric text reads as 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        const MicroGoalDefinition* d = micro.GetDefinition(c.index);
        EXPECT_EQ(d->enabled, c.enabled);
        EXPECT_EQ(d->currencyValue, c.currency);
        EXPECT_EQ(d->exclusiveRank, c.exclusiveRank);
        EXPECT_EQ(d->minRank, c.minRank);
        EXPECT_EQ(d->starValue, c.stars);
    }
    // Equal ids stay; lookups find the first.
    EXPECT_EQ(micro.FindById(1), first);
    EXPECT_STREQ(micro.FindByGoalId("second")->goalId.c_str(), "second");
    EXPECT_EQ(micro.FindByGoalId("none"), nullptr);

    // Unloading keeps the records; loading again does not repeat them.
    micro.RemoveReference();
    EXPECT_EQ(micro.GetCount(), 5);
    micro.AddReference();
    EXPECT_EQ(micro.GetCount(), 5);
    micro.RemoveReference();
}

TEST_F(GoalDataTest, EmptyAndUnreadableFiles) {
    WriteBundleFile("progression/empty.xml", "<Goals/>");
    QirGoalsResource empty(0, "empty", "progression/empty.xml");
    // A well-formed file without records is a successful load with a count of 0. The missing file
    // below has the same count, so the return value is what tells the two apart.
    EXPECT_TRUE(empty.Allocate(0, 0));
    EXPECT_EQ(empty.GetCount(), 0);
    QirMicroGoalsResource missing(0, "missing", "progression/no_such_file.xml");
    EXPECT_FALSE(missing.Allocate(0, 0));
    EXPECT_EQ(missing.GetCount(), 0);
}

TEST_F(GoalDataTest, ShippedContentLoadsAndCoversEveryGoalType) {
    for (const char* name : {"goals.xml", "microgoals.xml", "achievements.xml"}) {
        std::ifstream in(zovtest::SourcePath(std::string("data/progression/") + name), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        // A stream that failed to open also leaves the text empty, so this stops the test before
        // an empty file is copied into the bundle and blamed on the parser.
        ASSERT_FALSE(text.str().empty()) << name;
        WriteBundleFile(std::string("progression/shipped_") + name, text.str());
    }
    QirGoalsResource goals(0, "shipped_goals", "progression/shipped_goals.xml");
    QirMicroGoalsResource micro(0, "shipped_micro", "progression/shipped_microgoals.xml");
    QirAchievementsResource achievements(0, "shipped_ach", "progression/shipped_achievements.xml");
    ASSERT_TRUE(goals.Allocate(0, 0));
    ASSERT_TRUE(micro.Allocate(0, 0));
    ASSERT_TRUE(achievements.Allocate(0, 0));
    QirGoalFactory factory;
    RegisterGoalInstancers(factory);
    QirEventsManager hub(nullptr);

    std::set<std::string> types;
    std::set<int> microIds;
    for (int i = 0; i < micro.GetCount(); ++i) {
        const MicroGoalDefinition* d = micro.GetDefinition(i);
        SCOPED_TRACE(d->id);
        // insert reports false for an id already in the set, so a repeated micro-goal id fails
        // here; FindById would reach just the first of such a pair.
        EXPECT_TRUE(microIds.insert(d->id).second);
        const GoalDefinition* goal = goals.FindDefinition(d->goalId);
        // This has to end the test on failure, since the target and type are read through the
        // pointer below.
        ASSERT_NE(goal, nullptr);
        std::unique_ptr<QirGoal> made(factory.CreateGoal(goal, &hub, d->id));
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(NuvCast<QirAchievement>(made.get()), nullptr);
        // A target of 0 would be reached by a scoped goal at its first restart, without the player
        // doing anything.
        EXPECT_GT(goal->targetValue, 0);
        types.insert(goal->type.c_str());
    }
    for (int i = 0; i < achievements.GetCount(); ++i) {
        const AchievementDefinition* d = achievements.GetDefinition(i);
        SCOPED_TRACE(d->id);
        // Achievement ids run 1, 2, 3 in file order without gaps, so an entry inserted in the
        // middle means renumbering those after it.
        EXPECT_EQ(d->id, i + 1);
        EXPECT_FALSE(d->gameCenterId.empty());
        std::unique_ptr<QirGoal> made(factory.CreateGoal(goals.FindDefinition(d->goalId), &hub, d->id));
        // This also catches a goal_id without a definition: the lookup then gives null, and the
        // factory makes nothing from null.
        ASSERT_NE(made, nullptr);
        EXPECT_NE(NuvCast<QirAchievement>(made.get()), nullptr);
        types.insert(made->GetDefinition()->type.c_str());
    }
    // Both loops feed one set, so a type may be covered by a micro-goal or by an achievement. The
    // number must change together with the table in GoalTest.cpp when a type is added.
    EXPECT_EQ(types.size(), 28u);
}

}  // namespace
