/*
 * Holds the effect table as constant data and answers three lookups on it: a row by id, an id by
 * camp model name, and a model name by team. A caller that has only a name goes through
 * FindEffectIdByName, checks for -1, and then fetches the row with GetEffectDefinition. Nothing
 * here changes at run time, so the returned references and name pointers stay valid for the whole
 * run.
 */
#include "EffectDefinition.h"

#include <cstring>

namespace {

// id, count, camp model, metal model, sky, ice, lava, destroys itself,
// follows the unicorn, UI camera, enabled.
const EffectDefinition kEffects[kEffectCount] = {
    {0, 1, "death_explosion_camp", "death_explosion_metal", true, true, true, true, false, false, true},
    {1, 1, "death_falling_camp", "death_falling_metal", true, true, true, true, false, false, true},
    {2, 1, "gear_change_effect_camp", "gear_change_effect_metal", true, true, true, true, true, false, true},
    {3, 1, "run_effect_camp", "run_effect_metal", true, true, true, false, true, false, true},
    {4, 1, "jump_effect_camp", "jump_effect_metal", true, true, true, true, false, false, true},
    {5, 2, "jump_effect_particles_camp", "jump_effect_particles_metal", true, true, true, true, true, false,
     true},
    {6, 3, "double_jump_effect_camp", "double_jump_effect_metal", true, true, true, true, false, false, true},
    {7, 3, "double_jump_effect_particles_camp", "double_jump_effect_particles_metal", true, true, true, true,
     true, false, true},
    {8, 2, "land_effect_camp", "land_effect_metal", true, true, true, true, false, false, true},
    {9, 1, "dash_effect_camp", "dash_effect_metal", true, true, true, false, true, false, true},
    {10, 1, "mega_dash_effect", "mega_dash_effect", true, true, true, false, true, false, true},
    {11, 1, "ceiling_nudge_camp", "ceiling_nudge_metal", true, true, true, true, false, false, true},
    {12, 1, "wing_unfurl_camp", "wing_unfurl_metal", true, true, true, true, true, false, true},
    {13, 1, "barrier_smash_effect_camp", "barrier_smash_effect_metal", true, true, true, true, false, false,
     true},
    {14, 2, "smash_effect_camp", "smash_effect_metal", true, true, true, true, false, false, true},
    {15, 2, "platform_cave_smash", nullptr, true, true, true, true, false, false, true},
    {16, 2, "giant_death_effect_small", nullptr, true, true, true, true, false, false, true},
    {17, 2, "giant_death_effect_medium", nullptr, true, true, true, true, false, false, true},
    {18, 2, "giant_death_effect_large", nullptr, true, true, true, true, false, false, true},
    {19, 16, "currency_effect_blue", nullptr, true, true, true, true, false, false, true},
    {20, 2, "hud_score_burst", nullptr, true, true, true, true, false, true, true},
    {21, 1, "auto_dash_effect", nullptr, true, true, true, true, false, false, true},
    {22, 16, "vacuum_effect", nullptr, true, true, true, true, false, false, true},
    {23, 2, "extra_jump_effect", nullptr, true, true, true, true, true, false, true},
    {24, 1, "head_start_effect", nullptr, true, true, true, false, true, false, true},
    {25, 1, "first_flight_effect", nullptr, true, true, true, true, true, false, true},
    {26, 4, "beam_immunity_effect", nullptr, true, true, true, true, true, false, true},
    {27, 1, "past_life_trail_effect", nullptr, true, true, true, true, true, false, true},
    {28, 1, "slow_lane_effect", nullptr, true, true, true, true, true, false, true},
    {29, 1, "fast_lane_effect", nullptr, true, true, true, true, true, false, true},
    {30, 1, "rainbow_saviour_death_effect", nullptr, true, true, true, true, false, false, true},
    {31, 1, "rainbow_saviour_respawn_effect", nullptr, true, true, true, true, false, false, true},
    {32, 1, "auto_dash_star_used_effect", nullptr, true, true, true, true, true, false, true},
    {33, 1, "auto_dash_giant_used_effect", nullptr, true, true, true, true, true, false, true},
    {34, 3, "ui_collect_star_trail", nullptr, true, true, true, true, false, true, true},
    {35, 2, "ui_point_stars", nullptr, true, true, true, true, false, true, true},
    {36, 1, "ui_ring_burst_expand", nullptr, true, true, true, true, false, true, true},
    {37, 3, "ui_tap_star_burst", nullptr, true, true, true, true, false, true, true},
    {38, 1, "score_lightning", nullptr, true, true, true, true, false, true, true},
    {39, 1, "score_flash", nullptr, true, true, true, true, false, true, true},
    {40, 3, "score_sparkles", nullptr, true, true, true, false, false, true, true},
};

}  // namespace

// The id is used directly as the array index, with no search and no range check. This works
// because each row stands at the index equal to its id; inserting or reordering rows without
// renumbering would return the wrong effect. If kEffectCount grows without a new row, the last
// entry is zero-filled and has a null camp model.
const EffectDefinition& GetEffectDefinition(int id) {
    return kEffects[id];
}

// Scans the rows in order with an exact, case-sensitive comparison. Only camp names are looked at:
// "dash_effect_camp" gives 9, but "dash_effect_metal" gives -1. "mega_dash_effect" gives 10
// because that row uses one name for both teams. Each row needs a non-null camp model, since
// strcmp is called on it unchecked.
int FindEffectIdByName(const char* name) {
    // A null name counts as not found and must be stopped here, before it reaches strcmp.
    if (!name) return -1;
    for (const EffectDefinition& effect : kEffects)
        if (std::strcmp(effect.campModel, name) == 0) return effect.id;
    // No row has this id, so callers must test for it before calling GetEffectDefinition, which
    // would index outside the table.
    return -1;
}

// For the metal team, row 9 gives "dash_effect_metal", while row 15 has no metal model and falls
// back to "platform_cave_smash". For the camp team the metal name is never considered.
const char* GetEffectModelName(const EffectDefinition& effect, bool camp) {
    return !camp && effect.metalModel ? effect.metalModel : effect.campModel;
}
