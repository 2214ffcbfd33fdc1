/*
 * Loads the rank table by taking a reference and checks its lookups, then checks that a resource
 * instancer refuses parameters lacking a name or a path.
 */
#include <gtest/gtest.h>

#include "ProgressionFixture.h"
#include "ProgressionDataFile.h"
#include "UnlockableResource.h"

using progtest::ProfileTest;

TEST_F(ProfileTest, RankTableLookups) {
    RanksResource ranks(0, "ranks_test", "progression/ranks.xml");
    ASSERT_EQ(ranks.AddReference(), 1);
    ASSERT_EQ(ranks.GetCount(), 3);
    // An index past the end gives the last rank, so 7 yields the third row.
    EXPECT_EQ(ranks.GetRank(7)->stringId, "RANK_C");
    EXPECT_EQ(ranks.GetRank(0)->goalSkipCosts[2], 7);
    // Row 1 fills only unlock_1; its slot 0 stays empty, yet an empty id must not find it below.
    EXPECT_EQ(ranks.GetRank(1)->unlocks[0], "");
    EXPECT_EQ(ranks.FindRankByUnlock("community")->id, 1);  // the earlier of two rows
    EXPECT_EQ(ranks.FindRankByUnlock(""), nullptr);
    EXPECT_EQ(ranks.FindRankByUnlock("moonworld"), nullptr);
    ranks.RemoveReference();
    // Dropping the last reference empties the table, and the next one loads it again.
    EXPECT_EQ(ranks.GetCount(), 0);
    ranks.AddReference();
    EXPECT_EQ(ranks.GetCount(), 3);
    ranks.RemoveReference();

    RanksResource missing(0, "ranks_missing", "progression/none.xml");
    missing.AddReference();
    EXPECT_EQ(missing.GetCount(), 0);
    // With no rows there is no last rank to fall back on.
    EXPECT_EQ(missing.GetRank(0), nullptr);
}

TEST_F(ProfileTest, ResourceTypesNeedNameAndPath) {
    ProgressionFileResourceInstancer<UnlockableResource> instancer(0, "UnlockableResourceInstancer", "");
    NuvResourceBase* made = instancer.Instance(0, 0, "name=unlockables|path=progression/unlockables.xml|");
    ASSERT_NE(made, nullptr);
    delete made;
    EXPECT_EQ(instancer.Instance(0, 0, "name=unlockables|"), nullptr);
    EXPECT_EQ(instancer.Instance(0, 0, "path=progression/unlockables.xml|"), nullptr);
}
