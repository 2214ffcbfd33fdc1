#pragma once
// The notification source of this platform. The application asks it to
// register for remote notifications; the platform answers with a device token
// and later delivers local notifications, each through the platform-event
// object (OnRemoteNotificationToken, OnLocalNotification).
//
// This platform has no push service: a registration is recorded and never
// answered, and no local notification is ever scheduled or delivered by the
// system. Tests play the platform through the Deliver functions.
//
//     NuvNotificationCenter::RegisterForRemoteNotifications(7);   // badge, sound, alert
//     NuvNotificationCenter::DeliverDeviceToken(NuvPlatformData(bytes, 32));  // tests

#include "NuvLocalNotification.h"
#include "NuvPlatformData.h"

class NuvNotificationCenter {
public:
    enum Types { BADGE = 1, SOUND = 2, ALERT = 4 };

    // Any thread. Records the types of the latest registration.
    static void RegisterForRemoteNotifications(int types);
    // The types of the latest registration, 0 before any (or after a reset).
    static int GetRegisteredTypes();
    static void ResetRegistration();

    // Main thread: what the platform does when a token arrives or a local
    // notification fires. Nothing happens without the platform-event object.
    static void DeliverDeviceToken(const NuvPlatformData& token);
    static void DeliverLocalNotification(const NuvLocalNotification& notification);
};
