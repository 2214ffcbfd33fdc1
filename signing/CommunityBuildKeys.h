// The community backend's signing pair (CommunityRequestSigner's salt and
// scramble key), set by the build configuration (CMake cache variables
// ZOV_COMMUNITY_SALT and ZOV_COMMUNITY_KEY): the game signs its community
// queries with it and the game's server checks them with the same pair.
#pragma once

class CommunityBuildKeys {
public:
    static const char* Salt();
    static const char* Key();
};
