/*
 * Holds the fixed table of worlds with its lookup by index, and a helper that puts a short name
 * into a name pattern. The rows last for the whole program, so callers keep plain pointers and
 * free nothing.
 */
#include "WorldEnvironment.h"

#include <cstring>
#include <string>

namespace {

// clang-format off
const WorldEnvironment kWorlds[kWorldEnvironmentCount] = {
    {0, "resourcesets/qirenvironment_sky.xml", "resourcesets/qirmenu_sky.xml", "QirMenuResourceSet_Sky",
     "environments/env_01_low", "environments/env_01", "bg_camera", "[ID_SKY_LEVEL_NAME_%d]", "sky",
     false, true, true, 7,
     {"bg_layer_01", "bg_layer_02", "bg_layer_03", "bg_layer_04", "bg_layer_05", "bg_layer_06", "bg_layer_07"},
     {true, true, true, true, true, true, true},
     {true, true, true, true, true, true, false},
     15.0f, -12.0f, -1000.0f},
    {1, "resourcesets/qirenvironment_ice.xml", "resourcesets/qirmenu_ice.xml", "QirMenuResourceSet_Ice",
     "environments/env_02_low", "environments/env_02", "bg_camera", "[ID_ICE_LEVEL_NAME_%d]", "ice",
     true, true, true, 3,
     {"bg_layer_01", "bg_layer_02", "bg_layer_03"},
     {false, false, true},
     {true, true, false},
     20.0f, 0.0f, -1000.0f},
    {2, "resourcesets/qirenvironment_lava.xml", "resourcesets/qirmenu_lava.xml", "QirMenuResourceSet_Lava",
     "environments/env_03_low", "environments/env_03", "bg_camera", "[ID_LAVA_LEVEL_NAME_%d]", "lava",
     true, false, true, 7,
     {"bg_layer_01", "bg_layer_02", "bg_layer_03", "bg_layer_04", "bg_layer_05", "bg_layer_06", "bg_layer_07"},
     {false, false, false, false, false, true, false},
     {true, true, true, true, true, true, false},
     20.0f, 0.0f, 0.0f},
};
// clang-format on

}  // namespace

// Rows are found by position, so a row's place in the table has to match its index field. Callers
// must handle the null that an index such as -1 or 3 gives.
const WorldEnvironment* GetWorldEnvironment(int worldIndex) {
    return (worldIndex >= 0 && worldIndex < kWorldEnvironmentCount) ? &kWorlds[worldIndex] : nullptr;
}

NuvString FormatWorldName(const char* format, const char* shortName) {
    std::string text = format ? format : "";
    const size_t at = text.find("%s");
    // Plain text replacement, not printf formatting: other markers such as %d survive, and a null
    // short name just removes the %s.
    if (at != std::string::npos) text.replace(at, 2, shortName ? shortName : "");
    return NuvString(text.c_str());
}
