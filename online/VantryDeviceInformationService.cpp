/*
 * Sends a description of the device to the backend when a login status arrives. The implementation
 * object subscribes to the user service's event in its constructor; the event leads through
 * OnLoginStatus to SendDeviceInformation, which fills a request body and gives it to the server.
 * Stop ends the subscription, and the destructor calls it again in case the service was not
 * stopped.
 */
#include "VantryDeviceInformationService.h"

#include "NuvDeviceInfo.h"
#include "NuviOSDeviceIdentifierTools.h"
#include "VantryOnlineServices.h"
#include "VantryRequest.h"
#include "VantryServer.h"

namespace {
NuvString NamedText(const NuvNamedValueList& parameters, const char* name) {
    // A parameter that was not configured gives empty text.
    const NuvNamedValue* value = parameters.GetNamedValue(name);
    return value ? value->GetAsString() : NuvString();
}
}  // namespace

VantryDeviceInformationServiceImp::VantryDeviceInformationServiceImp(VantryDeviceInformationService* owner,
                                                                     VantryOnlineServices* root)
    : m_owner(owner),
      m_root(root),
      m_storage(root->GetKeyValueStorage()),
      m_users(root->GetService<VantryUserService>()),
      m_server(root->GetServer()) {
    if (m_users) {
        m_users->LoginStatusChanged.AddMethod(this, &VantryDeviceInformationServiceImp::OnLoginStatus);
        // Set only when there is a user service, so Stop can use m_users without testing it.
        m_subscribed = true;
    }
}

VantryDeviceInformationServiceImp::~VantryDeviceInformationServiceImp() {
    Stop();
}

void VantryDeviceInformationServiceImp::Stop() {
    // Makes a second call harmless, as when the service's Stop is followed by the destructor.
    if (!m_subscribed) return;
    m_users->LoginStatusChanged.RemoveMethod(this, &VantryDeviceInformationServiceImp::OnLoginStatus);
    m_subscribed = false;
}

void VantryDeviceInformationServiceImp::OnLoginStatus(const std::shared_ptr<VantryUser>&,
                                                      VantryUserService::LoginStatus status) {
    if (status != VantryUserService::LOGIN_FAILED) SendDeviceInformation();
}

void VantryDeviceInformationServiceImp::FillBody(NuvDataTree& body, const NuvNamedValueList& parameters) {
    const NuvString vendor = NuvGetIdentifierForVendor();
    // The type tells the backend which identifier the next member holds, so both lines must choose
    // by the same test. A vendor identifier "AB12" gives "vendor_udid" and "AB12"; an empty one
    // gives "odin1_id" and the MAC address hash.
    body.GetOrAddChild("device_id_type").SetValue(vendor.empty() ? "odin1_id" : "vendor_udid");
    body.GetOrAddChild("device_identifier").SetValue(vendor.empty() ? NuvGetMacAddressHash() : vendor);
    // This platform reports no pad idiom.
    body.GetOrAddChild("device_type").SetValue("iphone");
    body.GetOrAddChild("device").SetValue(NuvDeviceInfo::GetMachineName().c_str());
    body.GetOrAddChild("os_version").SetValue(NuvDeviceInfo::GetSystemVersion().c_str());
    body.GetOrAddChild("standard_odin1_id").SetValue(NuvGetOdin1());
    body.GetOrAddChild("vendor_udid").SetValue(vendor);
    body.GetOrAddChild("openudid").SetValue(NuvGetOpenUdid());
    body.GetOrAddChild("apple_advertiserudid").SetValue(NuvGetAdvertisingIdentifier());
    // Sent as empty text when not configured, whereas "carrier" is left out entirely.
    body.GetOrAddChild("locale").SetValue(NamedText(parameters, "locale"));
    if (parameters.GetNamedValue("carrier"))
        body.GetOrAddChild("carrier").SetValue(NamedText(parameters, "carrier"));
}

void VantryDeviceInformationServiceImp::SendDeviceInformation() {
    // Statuses other than a failure also get here without a user, and the request needs one.
    if (!m_users || !m_users->IsLoggedIn()) return;
    auto request = std::make_shared<VantryRequest>("/device/set", m_users->GetCurrentUser());
    // The root's parameters do not change after construction; they are read
    // here on the main thread (their names live in a pool of that thread).
    FillBody(request->GetBody(), m_root->GetApplicationParameters());
    request->SetCompletion([](VantryRequest&) {});
    m_server->Send(request);
}

VantryDeviceInformationService::VantryDeviceInformationService(VantryOnlineServices* root)
    : VantryOnlineService("device_info", 0x80000001),
      m_imp(new VantryDeviceInformationServiceImp(this, root)) {}

VantryDeviceInformationService::~VantryDeviceInformationService() = default;

void VantryDeviceInformationService::Stop(VantryOnlineServices*) {
    m_imp->Stop();
}
