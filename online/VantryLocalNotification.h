// A local notification as the push notifications service announces it.
#pragma once

#include <cstdint>

#include "NuvNamedValueList.h"
#include "NuvString.h"

struct VantryLocalNotification {
    NuvString identifier;  // the user info's "identifier"
    int badgeNumber = 0;
    int64_t fireTime = 0;  // whole seconds since 1970
    NuvString alertBody;
    NuvString soundName;
    NuvNamedValueList userInfo;
};
