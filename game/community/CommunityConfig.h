#pragma once
// The community backend's settings: the backend's address (the game's server,
// QirServiceEndpoints; the services add "/api-v1/ZOV2"), and the salt and
// scramble key that sign every query (the build's, CommunityRequestSigner::kBuildSalt
// and kBuildKey, which the server checks with).
//
//     const CommunityConfig& config = CommunityConfig::Get();
//     NuvString base = config.baseAddress + "/api-v1/ZOV2";

#include "NuvString.h"

struct CommunityConfig {
    NuvString baseAddress;
    NuvString salt;
    NuvString key;

    // The settings given to Set, else the server's current address and the
    // build's pair.
    static const CommunityConfig& Get();
    // Replaces the settings (tests, a backend of their own).
    static void Set(const CommunityConfig& config);
    static constexpr const char* kApiPath = "/api-v1/ZOV2";
};
