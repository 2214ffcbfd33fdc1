/*
 * Holds one constant row per giant size and finds it by kind with a linear search; the returned
 * pointer refers to the table itself, so callers must not free it.
 */
#include "GiantDefinition.h"

#include "ObjectKindDefinition.h"

namespace {
// Rows are positional, height before width: the medium body is 11 high and 4 wide.
const GiantDefinition kGiants[] = {
    {kKindGiantSmall,
     "small",
     "giant_large_idle",
     "giant_large_aim",
     2.0f,
     6.0f,
     2.0f,
     {0.0f, 3.0f, 0.0f},
     16,
     "ZOV2Audio/master/sfx/game/giant_hit_level1"},
    {kKindGiantMedium,
     "medium",
     "giant_large_idle",
     "giant_large_aim",
     2.0f,
     11.0f,
     4.0f,
     {0.0f, 4.5f, 0.0f},
     17,
     "ZOV2Audio/master/sfx/game/giant_hit_level2"},
    {kKindGiantLarge,
     "large",
     "giant_large_idle",
     "giant_large_aim",
     2.0f,
     17.0f,
     6.0f,
     {0.0f, 6.0f, 0.0f},
     18,
     "ZOV2Audio/master/sfx/game/giant_hit_level3"},
};
}  // namespace

const GiantDefinition* GetGiantDefinition(int kind) {
    for (const GiantDefinition& giant : kGiants)
        if (giant.kind == kind) return &giant;
    return nullptr;
}
