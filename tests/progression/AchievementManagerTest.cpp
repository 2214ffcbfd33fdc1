// Achievements: which rows become achievements, and their progress across
// starts, kept by list position.
#include <gtest/gtest.h>

#include "ProgressionFixture.h"
#include "QirAchievement.h"
#include "QirAchievementManager.h"
#include "QirAchievementsResource.h"
#include "QirGameCenter.h"
#include "QirGameCenterAchievements.h"
#include "NuvMainRunLoop.h"

namespace {

// Plays the achievement manager against a profile fixture. A test starts the profile, fires
// gameplay events on the hub or writes the numbered achievement keys into the store, then starts
// again and checks what the load made of them. The fixture's two counters are fed by handlers put
// in place through the before-load hook, so CountLoadEvents has to come before the Start it is to
// observe. The remaining tests read the row resource on its own and follow progress out to a
// reporting callback and the game services.
class AchievementsTest : public progtest::ProfileTest {
protected:
    QirAchievementManager& Achievements() { return *Profile().GetAchievementManager(); }

    // Counts the completion and progress events of the next loads.
    void CountLoadEvents() {
        // The events fire during the load itself, so handlers added after Start would miss them.
        // Zeroing here makes the counts those of one load; otherwise the second load would bring
        // m_progress to 4 instead of 2.
        m_beforeLoad = [this] {
            m_hub->AchievementCompleted.AddMethod(this, &AchievementsTest::OnCompleted);
            Achievements().AchievementProgress.AddMethod(this, &AchievementsTest::OnProgress);
            m_completed = m_progress = 0;
        };
    }
    void OnCompleted(QirAchievement*) { ++m_completed; }
    void OnProgress(QirAchievement*) { ++m_progress; }

    int m_completed = 0;
    int m_progress = 0;
};

TEST_F(AchievementsTest, OnlyAchievementTypesBecomeAchievements) {
    Start();
    // Row 12 names a micro-goal type: dropped, and row 13 moves up.
    ASSERT_EQ(Achievements().GetAchievementCount(), 2);
    EXPECT_EQ(Achievements().GetAchievement(0)->GetOwnerId(), 11);
    EXPECT_EQ(Achievements().GetAchievement(1)->GetOwnerId(), 13);
    EXPECT_STREQ(Achievements().GetAchievement(1)->GetGameCenterId().c_str(), "gc.distance");
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(Achievements().GetAchievement(i)->IsActive());
    EXPECT_FALSE(m_store->GetBool("achievement_2_complete"));
}

TEST_F(AchievementsTest, ProgressBelongsToListPositions) {
    Start();
    // Different counts, 3 and 40, so that values landing at the wrong position would show.
    for (int i = 0; i < 3; ++i) m_hub->StarDashed.Fire();
    m_hub->DistanceMiddle.Fire(40);
    Restart();
    EXPECT_EQ(Achievements().GetAchievement(0)->GetProgress(), 3);
    EXPECT_EQ(Achievements().GetAchievement(1)->GetProgress(), 40);
    EXPECT_EQ(m_store->GetInt("achievement_1_id"), 13);

    // Rows reordered in the file: the saved counts stay with the positions.
    m_profile->Save();
    // The same two ids in reverse order: id 13 now loads the 3 that was counted for id 11.
    WriteBundleFile("progression/achievements.xml", R"(<A><A id="13" goal_id="ach_distance"/>
      <A id="11" goal_id="ach_stars"/></A>)");
    Start();
    EXPECT_EQ(Achievements().GetAchievement(0)->GetOwnerId(), 13);
    EXPECT_EQ(Achievements().GetAchievement(0)->GetProgress(), 3);
    EXPECT_EQ(Achievements().GetAchievement(1)->GetProgress(), 40);
}

TEST_F(AchievementsTest, LoadRestoresCompletionAndAnnouncesProgress) {
    Start();
    struct Case {
        bool storedComplete;
        int storedValue;
        bool completed, listening;
        int completionEvents;
    };
    // The target is 10. The event follows the count and not the flag: 4 with the flag set fires
    // nothing, 12 with it set fires once.
    const Case cases[] = {
        {false, 4, false, true, 0},
        {true, 4, true, false, 0},    // the flag alone completes silently
        {false, 10, true, false, 1},  // at the target: the event fires on every load
        {true, 12, true, false, 1},
    };
    CountLoadEvents();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.storedValue);
        m_store->SetBool("achievement_0_complete", c.storedComplete);
        m_store->SetInt("achievement_0_value", c.storedValue);
        // The second achievement is kept at zero and unfinished, so a completion event can only
        // come from the first.
        m_store->SetInt("achievement_1_value", 0);
        m_store->SetBool("achievement_1_complete", false);
        m_store->Save();
        Start();
        QirAchievement* stars = Achievements().GetAchievement(0);
        // The stored count is not cut to the target: 12 of 10 loads as 12.
        EXPECT_EQ(stars->GetProgress(), c.storedValue);
        EXPECT_EQ(stars->GetCompleted(), c.completed);
        EXPECT_EQ(stars->IsActive(), c.listening);
        EXPECT_EQ(m_completed, c.completionEvents);
        EXPECT_EQ(m_progress, 2);  // every achievement, every load
    }
}

TEST_F(AchievementsTest, ResourceReadsItsRowsAndRefusesBadIndices) {
    // Element names do not matter, " 7x" reads as 7, and an is_secret of 2 counts as true.
    WriteBundleFile("progression/ach_rows.xml", R"(<Rows>
      <X id=" 7x" goal_id="g" name_string_id="N" game_center_id="gc" google_plus_id="gp" currency_blue="5" currency_red="-2" is_secret="2"/>
      <Y goal_id="h" is_secret="0"/>
      <Z/>
    </Rows>)");
    QirAchievementsResource rows(0, "ach_rows", "progression/ach_rows.xml");
    // The first reference loads the rows; dropping it below empties them again.
    rows.AddReference();
    ASSERT_EQ(rows.GetCount(), 3);
    const AchievementDefinition* first = rows.GetDefinition(0);
    EXPECT_EQ(first->id, 7);
    EXPECT_STREQ(first->googlePlusId.c_str(), "gp");
    EXPECT_EQ(first->currencyBlue, 5);
    EXPECT_EQ(first->currencyRed, -2);
    EXPECT_TRUE(first->isSecret);
    EXPECT_FALSE(rows.GetDefinition(1)->isSecret);
    EXPECT_EQ(rows.GetDefinition(2)->id, 0);
    // One past the last row, then one before the first: both give null.
    EXPECT_EQ(rows.GetDefinition(3), nullptr);
    EXPECT_EQ(rows.GetDefinition(-1), nullptr);
    rows.RemoveReference();
    EXPECT_EQ(rows.GetCount(), 0);
}

}  // namespace

TEST_F(AchievementsTest, EveryGameEndReportsEachAchievementOnceToSignedInServices) {
    Start();
    for (int i = 0; i < 3; ++i) m_hub->StarDashed.Fire();
    m_hub->DistanceMiddle.Fire(40);
    std::vector<std::pair<std::string, double>> reports;
    Achievements().ReportProgress(
        [&](const NuvString& id, double fraction) { reports.emplace_back(id.c_str(), fraction); });
    // The division is done in float and then widened, because the comparison is exact: a plain 0.3
    // would not equal double(3.0f / 10.0f).
    const std::vector<std::pair<std::string, double>> expected = {{"gc.stars", double(3.0f / 10.0f)},
                                                                  {"gc.distance", double(40.0f / 100.0f)}};
    EXPECT_EQ(reports, expected);

    QirGameCenter services;
    Achievements().SetGameCenter(&services);
    m_hub->GameEnded.Fire(10, 20);  // not signed in: nothing goes out
    // An id that has had no report reads as -1, which tells it apart from a reported 0.
    EXPECT_EQ(services.GetAchievements()->GetCompletion(NuvString("gc.stars")), -1.0);
    services.Authenticate();
    // Sign-in finishes through the main run loop, so the loop is turned by hand, at most 100
    // times, to keep a sign-in that never finishes from hanging the test.
    for (int i = 0; i < 100 && !services.IsAuthenticated(); ++i) NuvMainRunLoop::RunOnce();
    ASSERT_TRUE(services.IsAuthenticated());
    // Adds to the 40 from before: 50 of 100 is reported, while the stars stay at 3 of 10.
    m_hub->DistanceMiddle.Fire(10);
    m_hub->GameEnded.Fire(10, 20);
    EXPECT_EQ(services.GetAchievements()->GetCompletion(NuvString("gc.stars")), double(3.0f / 10.0f));
    EXPECT_EQ(services.GetAchievements()->GetCompletion(NuvString("gc.distance")), double(50.0f / 100.0f));
    // The services object is a local, while the manager belongs to the fixture's profile and
    // outlives it, so the pointer is taken back first.
    Achievements().SetGameCenter(nullptr);
}
