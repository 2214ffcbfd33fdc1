#pragma once
// The built-in table of the thirteen boosts (id, store product and unlock id,
// the boost it cannot be combined with). The customisation slot numbers by
// slot name are GetCustomisationSlotIndex (CustomisationResource.h).
//
//     GetBoostIdByName(NuvString("boost_fast_lane"))   // 8
//     GetBoostDefinition(8).excluded                   // 7, the slow lane

#include "NuvString.h"

struct BoostDefinition {
    int id;
    int count;  // 1 in every row
    const char* name;
    int excluded;  // -1: none
    int reserved;  // -1 in every row
};

int GetBoostCount();
// Row id (0 .. GetBoostCount() - 1; not range-checked).
const BoostDefinition& GetBoostDefinition(int id);
// The id of the row named name, else -1.
int GetBoostIdByName(const NuvString& name);
