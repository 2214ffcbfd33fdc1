/*
 * Gives the device an identity of its own: LoadCredentials turns the stored GUID, or a newly made
 * one, into a user without a token, and Login sends that GUID as the id.
 */
#include "VantryAuthServiceGUID.h"

#include "NuviOSDeviceIdentifierTools.h"
#include "VantryKeyValueStorage.h"

VantryAuthServiceGUID::VantryAuthServiceGUID(VantryOnlineServices* root)
    : VantryAuthService("auth_guid", 0x3, root) {}

NuvString VantryAuthServiceGUID::CreateDeviceGuid() {
    return NuvMakeUUID();
}

bool VantryAuthServiceGUID::LoadCredentials(std::shared_ptr<VantryUser>& out, VantryOnlineServices*) {
    NuvString guid = CreateDeviceGuid();
    NuvString stored;
    // A stored GUID replaces the one just made. If neither reading nor writing works, the new GUID
    // still serves this login but is not kept.
    if (m_storage->GetString("device_guid", stored))
        guid = stored;
    else if (m_storage->SetString("device_guid", guid))
        m_storage->Flush();  // a stop before the timed write would make the device someone new
    if (guid.empty()) return false;
    out = std::make_shared<VantryUser>(GetName(), guid, NuvString());
    return true;
}

uint64_t VantryAuthServiceGUID::Login(std::shared_ptr<VantryUser>& user) {
    const NuvString id = user->m_authServiceId;
    return SendAuthRequest(false, user, [&id](NuvDataTree& login) {
        login.GetOrAddChild("platform").SetValue("ios");
        login.GetOrAddChild("type").SetValue("guid");
        login.GetOrAddChild("id").SetValue(id);
    });
}

uint64_t VantryAuthServiceGUID::Bind(std::shared_ptr<VantryUser>&) {
    return 0;
}
