/*
 * Runs two separate flows. For registration, Start asks the platform, OnDeviceToken stores the
 * token it delivers and marks it unsent, RegisterToken posts it, and OnRegistered marks it sent
 * once the backend accepts it. Login events try again while the mark is missing or 0, which covers
 * a token that arrived before the login or whose request failed. For local notifications,
 * OnLocalNotification builds a record and fires two events with it. The service class owns the
 * implementation and forwards Start and Stop to it.
 */
#include "VantryPushNotificationsService.h"

#include "NuvLog.h"
#include "NuvNotificationCenter.h"
#include "NuvPlatformEvents.h"
#include "NuviOSDeviceIdentifierTools.h"
#include "VantryKeyValueStorage.h"
#include "VantryOnlineServices.h"
#include "VantryRequest.h"
#include "VantryServer.h"

VantryPushNotificationsServiceImp::VantryPushNotificationsServiceImp(VantryPushNotificationsService* owner,
                                                                     VantryOnlineServices* root)
    : m_owner(owner),
      m_storage(root->GetKeyValueStorage()),
      m_users(root->GetService<VantryUserService>()),
      m_server(root->GetServer()) {
    // The platform-event object may be absent, so the flags note which handlers were really added,
    // and removal goes by them.
    if (NuvPlatformEvents* events = NuvPlatformEvents::Get()) {
        events->OnLocalNotification.AddMethod(this, &VantryPushNotificationsServiceImp::OnLocalNotification);
        events->OnRemoteNotificationToken.AddMethod(this, &VantryPushNotificationsServiceImp::OnDeviceToken);
        m_followsLocal = m_followsToken = true;
    }
    if (m_users) {
        m_users->LoginStatusChanged.AddMethod(this, &VantryPushNotificationsServiceImp::OnLoginStatus);
        m_followsLogin = true;
    }
}

VantryPushNotificationsServiceImp::~VantryPushNotificationsServiceImp() {
    // Stop leaves the local-notification handler attached, so that notifications are still relayed
    // after it; only the destructor removes that one.
    Stop();
    NuvPlatformEvents* events = NuvPlatformEvents::Get();
    if (m_followsLocal && events)
        events->OnLocalNotification.RemoveMethod(this,
                                                 &VantryPushNotificationsServiceImp::OnLocalNotification);
    m_followsLocal = false;
}

void VantryPushNotificationsServiceImp::Start() {
    NuvNotificationCenter::RegisterForRemoteNotifications(kNotificationTypes);
}

void VantryPushNotificationsServiceImp::Stop() {
    if (m_followsLogin)
        m_users->LoginStatusChanged.RemoveMethod(this, &VantryPushNotificationsServiceImp::OnLoginStatus);
    NuvPlatformEvents* events = NuvPlatformEvents::Get();
    if (m_followsToken && events)
        events->OnRemoteNotificationToken.RemoveMethod(this,
                                                       &VantryPushNotificationsServiceImp::OnDeviceToken);
    // Clearing the flags lets the destructor call Stop again without removing the handlers twice.
    m_followsLogin = m_followsToken = false;
}

void VantryPushNotificationsServiceImp::OnLoginStatus(const std::shared_ptr<VantryUser>&,
                                                      VantryUserService::LoginStatus status) {
    // Every status but a failed login passes here; RegisterToken itself checks that a user is
    // logged in.
    if (status == VantryUserService::LOGIN_FAILED) return;
    if (m_storage->GetByte(kSentKey, 0) != 1) RegisterToken();
}

// A description "<0a1b 2c3d>" becomes "0a1b2c3d".
NuvString VantryPushNotificationsServiceImp::TokenText(const NuvPlatformData& token) {
    const NuvString description = token.GetDescription();
    NuvString text;
    for (size_t i = 0; i < description.length(); ++i) {
        const char c = description[i];
        if (c != ' ' && c != '<' && c != '>') text += c;
    }
    return text;
}

void VantryPushNotificationsServiceImp::OnDeviceToken(const NuvPlatformData& token) {
    m_storage->SetString(kTokenKey, TokenText(token));
    // The mark is reset before the attempt: if nobody is logged in or the request fails, it stays
    // 0 and a later login event sends the new token.
    m_storage->SetByte(kSentKey, 0);
    RegisterToken();
}

void VantryPushNotificationsServiceImp::RegisterToken() {
    if (!m_users || !m_users->IsLoggedIn()) return;
    NuvString token;
    m_storage->GetString(kTokenKey, token);
    const NuvString vendor = NuvGetIdentifierForVendor();
    auto request = std::make_shared<VantryRequest>("/device/register/apn", m_users->GetCurrentUser());
    NuvDataTree& body = request->GetBody();
    // The type and the identifier hang on the same test and must stay paired: the vendor
    // identifier when there is one, otherwise the hash of the MAC address.
    body.GetOrAddChild("device_id_type").SetValue(vendor.empty() ? "odin1_id" : "vendor_udid");
    body.GetOrAddChild("device_identifier").SetValue(vendor.empty() ? NuvGetMacAddressHash() : vendor);
    body.GetOrAddChild("push_token").SetValue(token);
    request->SetCompletion([this](VantryRequest& r) { OnRegistered(r); });
    m_server->Send(request);
}

void VantryPushNotificationsServiceImp::OnRegistered(VantryRequest& request) {
    const bool ok = request.GetError() == 0;
    NuvLog(LOGCHANNEL_NETWORK, ok ? LOGTYPE_INFO : LOGTYPE_WARN,
           "VantryPushNotificationsService - Device Registration %s", ok ? "successful" : "failed");
    // A failure leaves the mark alone, so the next login event registers again.
    if (ok) m_storage->SetByte(kSentKey, 1);
}

bool VantryPushNotificationsServiceImp::ReadLocalNotification(const NuvLocalNotification& notification,
                                                              VantryLocalNotification& out) {
    NuvNamedValueList userInfo;
    NuvNamedValueListFromDictionary(notification.userInfo, userInfo);
    const NuvNamedValue* identifier = userInfo.GetNamedValue("identifier");
    // Returns before anything is written to out, so the caller's record is untouched on false.
    if (!identifier) return false;
    out.identifier = identifier->GetAsString();
    out.badgeNumber = notification.applicationIconBadgeNumber;
    // Whole seconds, exactly: a single-precision step here would move the
    // time by up to a minute.
    out.fireTime = int64_t(notification.fireDate);
    out.alertBody = notification.alertBody;
    out.soundName = notification.soundName;
    out.userInfo = userInfo;
    return true;
}

void VantryPushNotificationsServiceImp::OnLocalNotification(const NuvLocalNotification& notification) {
    VantryLocalNotification record;
    if (!ReadLocalNotification(notification, record)) return;
    // The user info is sent out first, then the whole record. The second event passes the record
    // by non-const reference, so a handler that changes it changes what later handlers see.
    if (NuvPlatformEvents* events = NuvPlatformEvents::Get())
        events->OnNotificationUserInfo.Fire(record.userInfo);
    m_owner->LocalNotificationReceived.Fire(record);
}

// The implementation gets a raw pointer to this service and fires LocalNotificationReceived
// through it. The event is declared before m_imp and so already exists when the handlers are
// attached.
VantryPushNotificationsService::VantryPushNotificationsService(VantryOnlineServices* root)
    : VantryOnlineService("push_notifications", 0x40000001),
      m_imp(new VantryPushNotificationsServiceImp(this, root)) {}

VantryPushNotificationsService::~VantryPushNotificationsService() {
    // The implementation goes first, which detaches it from the platform before the event it fires
    // is cleared.
    m_imp.reset();
    LocalNotificationReceived.Clear();
}

void VantryPushNotificationsService::Start(VantryOnlineServices*) {
    m_imp->Start();
}

void VantryPushNotificationsService::Stop(VantryOnlineServices*) {
    m_imp->Stop();
}
