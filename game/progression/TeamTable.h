#pragma once
// The teams a player may join (the daily community level's sides), by id.
//
//     const TeamDefinition& team = GetTeamDefinition(profile->GetTeam());
//     NuvString name = GetTeamName(1);   // "metal"

#include "NuvString.h"

struct TeamDefinition {
    int id;
    const char* shortName;
    const char* displayKey;
    const char* nodeName;
};

// Rows for 0 rainbow, 1 metal, 2 none; any other id gives the "none" row.
const TeamDefinition& GetTeamDefinition(int team);
// The display key of a team: "rainbow", "metal" or "none".
NuvString GetTeamName(int team);
