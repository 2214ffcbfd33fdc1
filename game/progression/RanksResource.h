#pragma once
// The rank table: one row per rank with the stars needed to leave it, the
// coins and unlocks granted on leaving it, its title text key and the costs of
// skipping a daily goal while at it. Row i is the row of rank index i
// (0-based), in file order; lookups past the end read the last row.
//
//   <Ranks>
//     <Rank id="0" string_id="RANK_00" star_requirement="3" currency="250"
//           unlock_0="boost_extra_jump" goal_skip_cost_1="50" .../>
//   </Ranks>
//
// Found by the game profile under the global name "ranks".

#include <vector>

#include "NuvFilePath.h"
#include "NuvResourceBase.h"
#include "NuvString.h"

struct RankDefinition {
    int id = 0;
    NuvString stringId;
    int starRequirement = 0;
    int currency = 0;
    NuvString unlocks[4];
    int goalSkipCosts[3] = {0, 0, 0};  // skip levels 1..3
};

class RanksResource : public NuvResourceBase {
public:
    NUV_RUNTIME_TYPE(RanksResource, NuvResourceBase)

    RanksResource(int heap, const char* name, const char* path);
    ~RanksResource() override;

    // False (no rows) when the file cannot be read.
    bool Allocate(int heap, int flag) override;
    void Deallocate() override;

    int GetCount() const { return int(m_rows.size()); }
    // The row at min(index, count - 1); null only for an empty table.
    const RankDefinition* GetRank(int index) const;
    // The first row naming the id in one of its unlocks; null for "" or none.
    const RankDefinition* FindRankByUnlock(const NuvString& unlockId) const;

private:
    NuvFilePath m_path;
    std::vector<RankDefinition> m_rows;
};

// Registers "RanksResource" ("Ranks resource") and its instancer.
void RegisterRanksResourceType();
