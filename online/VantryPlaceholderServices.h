// The client's services whose requests are not part of this library yet: each
// holds its name and feature bits, so that the registry, the enabled-services
// mask and GetService behave as they will once the service's behaviour lands.
// A service that lands replaces its line here with its own class file.
#pragma once

#include "VantryOnlineService.h"

#define VANTRY_PLACEHOLDER_SERVICE(Class, NameText, Bits) \
    class Class : public VantryOnlineService {            \
        NUV_RUNTIME_TYPE(Class, VantryOnlineService)      \
    public:                                               \
        Class() : VantryOnlineService(NameText, Bits) {}  \
    };

VANTRY_PLACEHOLDER_SERVICE(VantryLeaderboardService, "leaderboard", 0x9)

#undef VANTRY_PLACEHOLDER_SERVICE
