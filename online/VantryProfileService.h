// The "profile" section of the synchronised user state: the table of named
// profile values, sent as one object text ("{}" while the table is empty, as
// it is in this game) and read back from the server's copy. "profile_dirty"
// in the client's storage tells the sync whether the profile has unsent
// changes; every collect stores it as 0.
//
// Takes part through the user-state service's events (main thread); the
// handlers are added when the root joins it to that service and removed at
// destruction.
#pragma once

#include <map>
#include <memory>

#include "NuvDataTree.h"
#include "NuvString.h"
#include "VantryOnlineService.h"
#include "VantryProfileValue.h"

class VantryKeyValueStorage;
class VantryUserState;
class VantryUserStateService;

class VantryProfileService : public VantryOnlineService {
    NUV_RUNTIME_TYPE(VantryProfileService, VantryOnlineService)
public:
    static constexpr const char* kDirtyKey = "profile_dirty";
    static constexpr const char* kSection = "profile";

    explicit VantryProfileService(std::shared_ptr<VantryKeyValueStorage> storage);
    ~VantryProfileService() override;

    // Takes part in the user-state sync from here on (once). The client root
    // joins the owners on its thread while it registers the services, before
    // the worker starts, so their handlers are in place before any event.
    void JoinUserState(std::shared_ptr<VantryUserStateService> userState);

    void OnQueryDirty(bool& dirty);
    void OnCollect(VantryUserState& state);
    void OnApply(const NuvDataTree& user);
    void OnResolveReceived() {}

private:
    std::shared_ptr<VantryKeyValueStorage> m_storage;
    std::shared_ptr<VantryUserStateService> m_userState;
    std::map<NuvString, std::unique_ptr<VantryProfileValue>> m_values;
};
