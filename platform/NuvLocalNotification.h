#pragma once
// A local notification as the platform delivers it to the application.

#include "NuvPlatformDictionary.h"
#include "NuvString.h"

struct NuvLocalNotification {
    int applicationIconBadgeNumber = 0;
    double fireDate = 0.0;  // seconds since 1970
    NuvString alertBody;
    NuvString soundName;
    NuvPlatformDictionary userInfo;
};
