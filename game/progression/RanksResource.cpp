/*
 * Reads the rank file into a vector, one row per record, and answers lookups by clamped index or
 * by unlock id. Both lookups return pointers into that vector, so a pointer a caller keeps goes
 * stale once Allocate or Deallocate runs.
 */
#include "RanksResource.h"

#include <algorithm>

#include "ProgressionDataFile.h"

RanksResource::RanksResource(int heap, const char* name, const char* path)
    : NuvResourceBase(heap, name, false), m_path(path) {}

RanksResource::~RanksResource() = default;

bool RanksResource::Allocate(int, int) {
    // Cleared first so that a repeated load replaces the rows instead of adding to them.
    m_rows.clear();
    return ReadProgressionRecords(m_path, "RanksResource", [this](const NuvParseTreeNode& node) {
        RankDefinition row;
        row.id = node.GetAttributeInt("id");
        row.stringId = node.GetAttributeString("string_id");
        row.starRequirement = node.GetAttributeInt("star_requirement");
        row.currency = node.GetAttributeInt("currency");
        static const char* const kUnlocks[4] = {"unlock_0", "unlock_1", "unlock_2", "unlock_3"};
        for (int i = 0; i < 4; ++i) row.unlocks[i] = node.GetAttributeString(kUnlocks[i]);
        static const char* const kSkips[3] = {"goal_skip_cost_1", "goal_skip_cost_2", "goal_skip_cost_3"};
        for (int i = 0; i < 3; ++i) row.goalSkipCosts[i] = node.GetAttributeInt(kSkips[i]);
        m_rows.push_back(row);
    });
}

void RanksResource::Deallocate() {
    m_rows.clear();
}

const RankDefinition* RanksResource::GetRank(int index) const {
    if (m_rows.empty()) return nullptr;
    // With 10 rows, index 12 gives row 9 and index -1 gives row 0. The empty check has to come
    // first, because clamp needs an upper bound that is not below the lower one.
    index = std::clamp(index, 0, int(m_rows.size()) - 1);
    return &m_rows[size_t(index)];
}

const RankDefinition* RanksResource::FindRankByUnlock(const NuvString& unlockId) const {
    // An empty id would otherwise match the first row that leaves one of its unlock slots empty.
    if (unlockId.empty()) return nullptr;
    for (const RankDefinition& row : m_rows) {
        for (const NuvString& unlock : row.unlocks) {
            if (unlock == unlockId) return &row;
        }
    }
    return nullptr;
}

void RegisterRanksResourceType() {
    RegisterProgressionResourceType("RanksResource", "Ranks resource",
                                    new ProgressionFileResourceInstancer<RanksResource>(
                                        0, "RanksResourceInstancer",
                                        "name*,String,The internal name of the resource|path*,String,The "
                                        "file path to the goals resource"));
}
