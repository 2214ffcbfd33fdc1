/*
 * Finds rows of a constant table by name or index; the returned pointers stay valid while the
 * program runs.
 */
#include "QirWorldDefinition.h"

#include <cstring>

#include "MusicTrackIds.h"

namespace {
const QirWorldDefinition kWorlds[3] = {
    {"sky_world", "feature_sky_world", nullptr, nullptr, 0},
    {"ice_world", "feature_ice_world", "iceworld", kMusicTrackIds[kIceWorldMusicRow], 1},
    {"lava_world", "feature_lava_world", "lavaworld", kMusicTrackIds[kLavaWorldMusicRow], 2},
};
}  // namespace

const QirWorldDefinition* GetWorldDefinitionByName(const char* name) {
    if (!name) return nullptr;
    for (const QirWorldDefinition& row : kWorlds) {
        if (std::strcmp(row.name, name) == 0) return &row;
    }
    return nullptr;
}

const QirWorldDefinition* GetWorldDefinition(int index) {
    // The cast turns a negative index into a large one (-1 becomes 4294967295), so one comparison
    // rejects both ends.
    return uint32_t(index) < 3u ? &kWorlds[index] : nullptr;
}
