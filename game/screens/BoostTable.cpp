/*
 * Answers boost lookups from one constant table. A boost's id is also its row's position, so rows
 * must stay in id order without gaps.
 */
#include "BoostTable.h"

#include <cstring>
#include <iterator>

namespace {

// An exclusion is written on both rows: 7 names 8 and 8 names 7.
const BoostDefinition kBoosts[] = {
    {0, 1, "boost_auto_dash_star", -1, -1}, {1, 1, "boost_auto_dash_giant", -1, -1},
    {2, 1, "boost_extra_jump", -1, -1},     {3, 1, "boost_flight_always", -1, -1},
    {4, 1, "boost_vacuum", -1, -1},         {5, 1, "boost_super_vacuum", -1, -1},
    {6, 1, "boost_head_start", -1, -1},     {7, 1, "boost_slow_lane", 8, -1},
    {8, 1, "boost_fast_lane", 7, -1},       {9, 1, "boost_past_life_trail", -1, -1},
    {10, 1, "boost_beam_immunity", -1, -1}, {11, 1, "boost_rainbow_saviour", -1, -1},
    {12, 1, "boost_mega_dash", -1, -1},
};

}  // namespace

int GetBoostCount() {
    return int(std::size(kBoosts));
}

const BoostDefinition& GetBoostDefinition(int id) {
    // GetBoostIdByName may give -1, which has to be ruled out before it is used here.
    return kBoosts[id];
}

int GetBoostIdByName(const NuvString& name) {
    for (const BoostDefinition& row : kBoosts) {
        if (std::strcmp(row.name, name.c_str()) == 0) return row.id;
    }
    return -1;
}
