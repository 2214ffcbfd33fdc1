#include "ObjectKindDefinition.h"

#include <cstring>

#include "WorldEnvironment.h"

namespace {

// The pool column is how many objects of a kind are made in advance. A
// section's objects are taken when it is placed and given back as they fall
// behind the view (about 50 units wide, narrower than any section), so at
// most two sections hold objects at once. A pool that runs dry places
// nothing more of its kind until objects come back; the shipped sections
// each hold at most half of a pool, so none does (the level data test checks
// it). The pools together stay within one chunk (512) of the world's
// PropComponent pool.
// clang-format off
const ObjectKindDefinition kKinds[kObjectKindCount] = {
    // id count pool cat  name                      model                        metal model            world radius  offset       value vac  animation           hit
    {0,  1, 16,  1, "obstacle",              "prop_star_%s",              nullptr,               true,  3.8f,  0.5f,  1.0f,  0,   false, "anim",             "smash"},
    {1,  1, 32,  0, "pickup",                "prop_fairy",                nullptr,               false, 3.0f,  0.0f,  0.0f,  100, true,  "anim",             nullptr},
    {2,  1, 128, 0, "crystal",               "prop_crystal_blue",         nullptr,               false, 3.0f,  0.0f,  0.0f,  1,   true,  "anim",             nullptr},
    {3,  1, 8,   2, "giant_small",           "giant_%s_small",            nullptr,               true,  3.0f,  0.0f,  0.0f,  0,   false, "giant_large_idle", nullptr},
    {4,  1, 8,   2, "giant_medium",          "giant_%s_medium",           nullptr,               true,  6.0f,  0.0f,  0.0f,  0,   false, "giant_large_idle", nullptr},
    {5,  1, 8,   2, "giant_large",           "giant_%s_large",            nullptr,               true,  9.0f,  0.0f,  0.0f,  0,   false, "giant_large_idle", nullptr},
    {6,  1, 16,  0, "hoop",                  "prop_hoop_camp",            "prop_hoop_metal",     false, 1.85f, 0.0f,  0.75f, 0,   false, "anim",             "out"},
    {7,  1, 1,   3, "barrier",               "prop_barrier_camp",         "prop_barrier_metal",  false, 10.0f, 0.0f,  0.0f,  0,   false, "loop_anim",        "smash_anim"},
    {8,  1, 1,   4, "tutorial_start",        nullptr,                     nullptr,               false, 0.0f,  0.0f,  0.0f,  0,   false, nullptr,            nullptr},
    {9,  1, 1,   4, "tutorial_complete",     nullptr,                     nullptr,               false, 0.0f,  0.0f,  0.0f,  0,   false, nullptr,            nullptr},
    {10, 1, 1,   4, "tutorial_jump",         nullptr,                     nullptr,               false, 0.0f,  0.0f,  0.0f,  0,   false, nullptr,            nullptr},
    {11, 1, 4,   4, "tutorial_hold_to_jump", nullptr,                     nullptr,               false, 0.0f,  0.0f,  0.0f,  0,   false, nullptr,            nullptr},
    {12, 1, 1,   4, "tutorial_dash",         nullptr,                     nullptr,               false, 0.0f,  0.0f,  0.0f,  0,   false, nullptr,            nullptr},
    {13, 1, 1,   4, "tutorial_double_jump",  nullptr,                     nullptr,               false, 0.0f,  0.0f,  0.0f,  0,   false, nullptr,            nullptr},
    {14, 1, 1,   4, "tutorial_jump_dash",    nullptr,                     nullptr,               false, 0.0f,  0.0f,  0.0f,  0,   false, nullptr,            nullptr},
    {15, 1, 1,   4, "tutorial_fly",          nullptr,                     nullptr,               false, 0.0f,  0.0f,  0.0f,  0,   false, nullptr,            nullptr},
    {16, 1, 1,   4, "tutorial_collect",      nullptr,                     nullptr,               false, 0.0f,  0.0f,  0.0f,  0,   false, nullptr,            nullptr},
    {17, 1, 64,  6, "spawn_point",           nullptr,                     nullptr,               false, 0.0f,  0.0f,  0.0f,  0,   false, nullptr,            nullptr},
    {18, 1, 16,  1, "obstacle_overhang",     "prop_star_%s_overhanging",  nullptr,               true,  5.0f,  0.5f, -3.0f,  0,   false, "anim",             "smash"},
    {19, 1, 8,   7, "eruptor",               "prop_eruptor_%s",           nullptr,               true,  1.0f,  0.0f,  0.0f,  0,   false, nullptr,            nullptr},
    {20, 1, 64,  0, "premium_crystal",       "prop_premium_currency",     nullptr,               false, 3.0f,  0.0f,  0.0f,  1,   true,  "anim",             nullptr},
};
// clang-format on

}  // namespace

int GetObjectKindCount() {
    return kObjectKindCount;
}

const ObjectKindDefinition* GetObjectKindDefinition(int id) {
    return (id >= 0 && id < kObjectKindCount) ? &kKinds[id] : nullptr;
}

int FindObjectKindByName(const char* name) {
    if (!name) return -1;
    for (const ObjectKindDefinition& kind : kKinds) {
        if (std::strncmp(kind.name, name, 64) == 0) return kind.id;
    }
    return -1;
}

NuvString GetKindModelName(int id, int team, int worldIndex) {
    const ObjectKindDefinition* kind = GetObjectKindDefinition(id);
    if (!kind || (!kind->model && !kind->metalModel)) return NuvString();
    const char* model = (team == 1 && kind->metalModel) ? kind->metalModel : kind->model;
    if (!model) model = kind->metalModel;
    if (!kind->worldFlag) return NuvString(model);
    const WorldEnvironment* world = GetWorldEnvironment(worldIndex);
    return FormatWorldName(model, world ? world->shortName : GetWorldEnvironment(0)->shortName);
}
