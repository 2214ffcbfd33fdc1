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

VANTRY_PLACEHOLDER_SERVICE(VantryAuthServiceGUID, "auth_guid", 0x3)
VANTRY_PLACEHOLDER_SERVICE(VantryAuthServiceFacebook, "facebook", 0x800003)
VANTRY_PLACEHOLDER_SERVICE(VantryAuthServiceEmail, "auth_email", 0x1000003)
VANTRY_PLACEHOLDER_SERVICE(VantryAuthServiceGameCenter, "auth_gamecenter", 0x400003)
VANTRY_PLACEHOLDER_SERVICE(VantryAuthServiceGoogle, "google", 0x2000003)
VANTRY_PLACEHOLDER_SERVICE(VantryUserService, "users", 0x3)
VANTRY_PLACEHOLDER_SERVICE(VantryProfileService, "profile", 0x4)
VANTRY_PLACEHOLDER_SERVICE(VantryLeaderboardService, "leaderboard", 0x9)
VANTRY_PLACEHOLDER_SERVICE(VantryPushNotificationsService, "push_notifications", 0x40000001)
VANTRY_PLACEHOLDER_SERVICE(VantryUserStateService, "user_state", 0x100003)
VANTRY_PLACEHOLDER_SERVICE(VantryWalletService, "wallet", 0x80)
VANTRY_PLACEHOLDER_SERVICE(VantrySettingsService, "app_settings", 0x11)
VANTRY_PLACEHOLDER_SERVICE(VantryDeviceInformationService, "device_info", 0x80000001)
VANTRY_PLACEHOLDER_SERVICE(VantryCommunityStateService, "communitystate", 0x101)
VANTRY_PLACEHOLDER_SERVICE(VantryCodeRedemptionService, "redeem_code", 0x1001)
VANTRY_PLACEHOLDER_SERVICE(VantryInventoryService, "inventory", 0x401)
VANTRY_PLACEHOLDER_SERVICE(VantryPayloadService, "payload", 0x2001)
VANTRY_PLACEHOLDER_SERVICE(VantryPublicUserStateService, "public_user_state", 0x801)
VANTRY_PLACEHOLDER_SERVICE(VantryMessagingService, "messaging", 0x4001)
VANTRY_PLACEHOLDER_SERVICE(VantryRewardsService, "rewards", 0x10001)

#undef VANTRY_PLACEHOLDER_SERVICE
