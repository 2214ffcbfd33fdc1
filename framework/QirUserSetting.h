#pragma once
// An application setting that answers whether a condition value ("1024x768",
// "high", "en") fits the device, and the registry through which resource
// definitions find the setting for a condition name.

#include "NuvString.h"

class QirUserSetting {
public:
    virtual ~QirUserSetting() = default;
    virtual bool Matches(const NuvString& key, const NuvString& value) = 0;

    // Enters the setting under the name, replacing an earlier one. Not owned.
    static void RegisterUserSetting(const NuvString& name, QirUserSetting* setting);
    // The setting registered under the name, or null.
    static QirUserSetting* FindUserSetting(const NuvString& name);
    // Names in sorted order, for inspection.
    static int GetUserSettingCount();
    // Empties the whole registry.
    static void ClearUserSettings();
};
