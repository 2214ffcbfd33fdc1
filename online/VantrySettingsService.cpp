/*
 * Fetches the backend's settings and writes them into the client's key-value storage, next to the
 * keys the client keeps there itself. A network report or the root's Refresh event starts
 * FetchSettings, and the answer arrives in OnSettingsReceived. m_received decides whether network
 * reports still fetch: a good answer sets it and a refresh clears it.
 */
#include "VantrySettingsService.h"

#include "NuvLog.h"
#include "VantryKeyValueStorage.h"
#include "VantryOnlineServices.h"
#include "VantryRequest.h"
#include "VantryServer.h"

namespace {
// Every key the client writes for itself; "us_f_" starts the friend cache.
const char* const kReservedKeys[] = {
    "user_id",
    "user_alias",
    "user_name",
    "auth_service_name",
    "auth_service_id",
    "auth_service_token",
    "device_guid",
    "change_alias",
    "device_apn",
    "apn_sent_to_server",
    "userstate_version",
    "user_state_user",
    "profile_dirty",
    "wallets_dirty",
    VantrySettingsService::kVersionKey,
};
const char* const kReservedPrefix = "us_f_";
}  // namespace

VantrySettingsService::VantrySettingsService(VantryOnlineServices* root)
    : VantryOnlineService("app_settings", 0x11),
      m_root(root),
      m_server(root->GetServer()),
      m_storage(root->GetKeyValueStorage()),
      m_networkState(root->GetService<VantryNetworkStateService>()) {
    if (m_networkState)
        m_networkState->NetworkStateChanged.AddMethod(this, &VantrySettingsService::OnNetworkState);
    m_root->Refresh.AddMethod(this, &VantrySettingsService::OnRefresh);
}

VantrySettingsService::~VantrySettingsService() {
    if (m_networkState)
        m_networkState->NetworkStateChanged.RemoveMethod(this, &VantrySettingsService::OnNetworkState);
    m_root->Refresh.RemoveMethod(this, &VantrySettingsService::OnRefresh);
}

bool VantrySettingsService::IsReservedKey(const NuvString& key) {
    // Listed keys must match whole, so "user_id" is reserved but "user_id2" is not; the friend
    // cache is matched by its prefix.
    for (const char* reserved : kReservedKeys) {
        if (key == reserved) return true;
    }
    return NuvString::StartsWith(key, kReservedPrefix, 1);
}

// The state itself is not looked at. A request sent while offline completes with an error, leaves
// m_received false, and the next report tries again.
void VantrySettingsService::OnNetworkState(VantryNetworkStateService::NetworkState) {
    // Every report until the first answer asks again.
    if (!m_received) FetchSettings();
}

void VantrySettingsService::OnRefresh() {
    // Cleared before the fetch, so that if it fails the next network report repeats it.
    m_received = false;
    FetchSettings();
}

void VantrySettingsService::FetchSettings() {
    auto request = std::make_shared<VantryRequest>("/settings/get");
    NuvString version;
    m_storage->GetString(kVersionKey, version);
    request->GetBody().GetOrAddChild("configuration_version_num").SetValue(version);
    request->GetBody().GetOrAddChild("settings_version").SetValue(kSettingsVersion);
    request->SetCompletion([this](VantryRequest& r) { OnSettingsReceived(r); });
    m_server->Send(request);
}

void VantrySettingsService::OnSettingsReceived(VantryRequest& request) {
    const NuvDataTree& response = request.GetResponse();
    // A failed answer changes neither the storage nor m_received.
    if (request.GetError() != 0 || !response.IsValid()) return;
    NuvString version;
    // The version is taken only from this field. Its storage key is reserved, so a pair of the
    // same name below cannot replace it.
    if (response.FindChild("configuration_version_num").GetString(version))
        m_storage->SetString(kVersionKey, version);
    const NuvDataTree& values = response.FindChild("key_values");
    for (size_t i = 0; i < values.GetChildCount(); ++i) {
        const NuvDataTree& value = values.GetChild(i);
        const NuvString name = value.GetName();
        if (IsReservedKey(name)) {
            NuvLog(
                LOGCHANNEL_NETWORK, LOGTYPE_WARN,
                "VantrySettingsService::OnSettingsReceived() setting '%s' ignored: the client keeps that key",
                name.c_str());
            continue;
        }
        // Overwrites the stored value of the same name; settings the answer does not mention keep
        // theirs.
        m_storage->SetString(name, value.GetValue());
    }
    // Set even when pairs were skipped or none came, which ends the fetching on network reports
    // until the next refresh.
    m_received = true;
}
