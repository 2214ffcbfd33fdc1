// The online client's secrets, set by the build configuration (CMake cache
// variables ZOV_VANTRY_APPLICATION_KEY, ZOV_VANTRY_DIGEST_SOURCE and
// ZOV_VANTRY_STORAGE_PASSWORD), so that a release build carries its own and
// the sources none.
#pragma once

#include <cstdint>

#include "NuvString.h"

class QirVantryBuildKeys {
public:
    // 32 lower-case hexadecimal digits.
    static NuvString ApplicationKey();
    // The 16 bytes of key source; false when the configured text is not 32
    // hexadecimal digits.
    static bool DigestKeySource(uint8_t out[16]);
    // 16 characters.
    static NuvString StoragePassword();
};
