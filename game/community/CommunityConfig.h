#pragma once
// The community backend's settings, read once from the bundle file
// "definitions/community_backend.json": the backend's address (its host part;
// the services add "/api-v1/ZOV2"), and the salt and scramble key that sign
// every query. Each must match the backend.
//
//     const CommunityConfig& config = CommunityConfig::Get();
//     NuvString base = config.baseAddress + "/api-v1/ZOV2";

#include "NuvString.h"

struct CommunityConfig {
    NuvString baseAddress;
    NuvString salt;
    NuvString key;

    // Read at the first call; a missing file or field leaves the built-in value.
    static const CommunityConfig& Get();
    // Replaces the settings (tests, a backend of their own).
    static void Set(const CommunityConfig& config);
    static constexpr const char* kApiPath = "/api-v1/ZOV2";
};
