/*
 * Returns the pair straight from two build macros; compilation stops if either is undefined.
 */
#include "CommunityBuildKeys.h"

#if !defined(ZOV_COMMUNITY_SALT) || !defined(ZOV_COMMUNITY_KEY)
#error "the build configuration gives the community signing pair"
#endif

const char* CommunityBuildKeys::Salt() {
    return ZOV_COMMUNITY_SALT;
}

const char* CommunityBuildKeys::Key() {
    return ZOV_COMMUNITY_KEY;
}
