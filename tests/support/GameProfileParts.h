#pragma once
// The makers of the game profile's leaderboards and community services, as
// the application's start-up registers them: a test that makes a GameProfile
// of its own registers them first, so that its profile owns what the game's
// does.

#include "CommunityServiceManager.h"
#include "LeaderboardManager.h"

namespace zovtest {

inline void RegisterGameProfileParts() {
    LeaderboardManager::RegisterWithProfile();
    CommunityServiceManager::RegisterWithProfile();
}

}  // namespace zovtest
