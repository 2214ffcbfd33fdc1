// Push registration: asks the platform for remote notifications (badge,
// sound, alert), keeps the device token in the client's storage
// ("device_apn") and sends it with the device's identifier to the backend
// ("/device/register/apn") whenever a user is logged in and the backend does
// not have the current token yet ("apn_sent_to_server" is not 1). It also
// relays the platform's local notifications that carry an "identifier": the
// user info goes to the platform-event object's OnNotificationUserInfo, the
// whole record to LocalNotificationReceived.
//
//     auto push = client.GetService<VantryPushNotificationsService>();
//     push->LocalNotificationReceived.AddMethod(this, &Game::OnLocalNotification);
//
// Main thread, except Start.
#pragma once

#include <memory>

#include "NuvEvent.h"
#include "NuvLocalNotification.h"
#include "NuvPlatformData.h"
#include "VantryLocalNotification.h"
#include "VantryOnlineService.h"
#include "VantryUserService.h"

class VantryKeyValueStorage;
class VantryPushNotificationsService;
class VantryRequest;
class VantryServer;

class VantryPushNotificationsServiceImp {
public:
    static constexpr const char* kTokenKey = "device_apn";
    static constexpr const char* kSentKey = "apn_sent_to_server";
    // Badge 1, sound 2, alert 4.
    static constexpr int kNotificationTypes = 7;

    // Takes the references and follows local notifications, device tokens
    // and the login status from here (main thread).
    VantryPushNotificationsServiceImp(VantryPushNotificationsService* owner, VantryOnlineServices* root);
    ~VantryPushNotificationsServiceImp();

    // Worker: asks the platform for remote notifications.
    void Start();
    // Stops following device tokens and the login status.
    void Stop();

    // Nothing without a logged-in user.
    void RegisterToken();
    // The token's platform description without " ", "<" and ">".
    static NuvString TokenText(const NuvPlatformData& token);
    // False when the user info has no "identifier".
    static bool ReadLocalNotification(const NuvLocalNotification& notification, VantryLocalNotification& out);

private:
    void OnLoginStatus(const std::shared_ptr<VantryUser>& user, VantryUserService::LoginStatus status);
    void OnDeviceToken(const NuvPlatformData& token);
    void OnLocalNotification(const NuvLocalNotification& notification);
    void OnRegistered(VantryRequest& request);

    VantryPushNotificationsService* m_owner;
    std::shared_ptr<VantryKeyValueStorage> m_storage;
    std::shared_ptr<VantryUserService> m_users;
    std::shared_ptr<VantryServer> m_server;
    bool m_followsLocal = false;
    bool m_followsLogin = false;
    bool m_followsToken = false;
};

class VantryPushNotificationsService : public VantryOnlineService {
    NUV_RUNTIME_TYPE(VantryPushNotificationsService, VantryOnlineService)
public:
    explicit VantryPushNotificationsService(VantryOnlineServices* root);
    ~VantryPushNotificationsService() override;

    void Start(VantryOnlineServices* root) override;
    void Stop(VantryOnlineServices* root) override;

    VantryPushNotificationsServiceImp& GetImplementation() { return *m_imp; }

    NuvEvent<VantryLocalNotification&> LocalNotificationReceived;

private:
    std::unique_ptr<VantryPushNotificationsServiceImp> m_imp;
};
