#pragma once
// The process-wide platform-event object: touches, life-cycle changes, opened
// URLs, notifications and launch options from the shell to the engine.

#include "NuvEvent.h"
#include "NuvLocalNotification.h"
#include "NuvNamedValueList.h"
#include "NuvPlatform.h"
#include "NuvPlatformData.h"
#include "NuvString.h"
#include "NuvVector.h"

class NuvSensors;

class NuvPlatformEvents {
public:
    typedef NuvVector<NuvPlatform::Touch> TouchList;

    // Creates the object when none exists; a second call does nothing.
    static NuvPlatformEvents* Create();
    static void Destroy();
    static NuvPlatformEvents* Get();

    NuvEvent<const TouchList&> OnTouchesBegan;
    NuvEvent<const TouchList&> OnTouchesMoved;
    NuvEvent<const TouchList&> OnTouchesEnded;
    NuvEvent<const TouchList&> OnTouchesCancelled;
    NuvEvent<const NuvPlatform::Graphics&> OnEnterBackground;
    NuvEvent<const NuvPlatform::Graphics&> OnEnterForeground;
    NuvEvent<const NuvPlatform::Attitude&> OnDeviceMotion;
    // URL, source application (may be null), annotation (may be null), handled.
    NuvEvent<const char*, const char*, const char*, bool&> OnOpenURL;
    NuvEvent<const NuvPlatformData&> OnRemoteNotificationToken;
    NuvEvent<const NuvNamedValueList&> OnNotificationUserInfo;
    NuvEvent<const NuvLocalNotification&> OnLocalNotification;
    NuvEvent<const NuvNamedValueList&> OnRemoteNotification;
    NuvEvent<const NuvNamedValueList*> OnLaunchOptions;
    // The motion source that feeds OnDeviceMotion.
    NuvSensors* GetSensors() const { return m_sensors; }

private:
    NuvPlatformEvents();
    ~NuvPlatformEvents();

    NuvSensors* m_sensors = nullptr;
};
