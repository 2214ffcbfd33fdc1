/*
 * Serves team rows from a constant table indexed by id, so each row's position must equal its id.
 */
#include "TeamTable.h"

namespace {

const TeamDefinition kTeams[3] = {
    {0, "camp", "rainbow", "TeamRainbow"},
    {1, "metal", "metal", "TeamInferno"},
    {2, "none", "none", "NoTeamChosen"},
};

}  // namespace

const TeamDefinition& GetTeamDefinition(int team) {
    // Ids -1 and 3 both land on row 2.
    return kTeams[(team >= 0 && team < 3) ? team : 2];
}

NuvString GetTeamName(int team) {
    return NuvString(GetTeamDefinition(team).displayKey);
}
