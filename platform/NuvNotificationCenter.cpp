/*
 * Stores the latest registration mask in an atomic, so threads can set and read it without a lock,
 * and turns delivered tokens and local notifications into platform events. Registering triggers no
 * delivery, and delivering doesn't look at the mask.
 */
#include "NuvNotificationCenter.h"

#include <atomic>

#include "NuvLog.h"
#include "NuvPlatformEvents.h"

namespace {
std::atomic<int> g_registeredTypes{0};
}

void NuvNotificationCenter::RegisterForRemoteNotifications(int types) {
    // The new mask replaces the old one, not merged with it: 7 and then 1 leaves 1.
    g_registeredTypes = types;
    NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_INFO,
           "NuvNotificationCenter::RegisterForRemoteNotifications() types=%d (no push service here)", types);
}

int NuvNotificationCenter::GetRegisteredTypes() {
    return g_registeredTypes;
}

void NuvNotificationCenter::ResetRegistration() {
    g_registeredTypes = 0;
}

void NuvNotificationCenter::DeliverDeviceToken(const NuvPlatformData& token) {
    if (NuvPlatformEvents* events = NuvPlatformEvents::Get()) events->OnRemoteNotificationToken.Fire(token);
}

void NuvNotificationCenter::DeliverLocalNotification(const NuvLocalNotification& notification) {
    if (NuvPlatformEvents* events = NuvPlatformEvents::Get()) events->OnLocalNotification.Fire(notification);
}
