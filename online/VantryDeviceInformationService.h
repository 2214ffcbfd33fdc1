// Reports the device to the backend ("/device/set") after every login-status
// report other than a failure: its kind, model, system version, the
// identifiers the platform offers, and the locale and carrier the game
// configured. The answer is ignored.
#pragma once

#include <memory>

#include "NuvDataTree.h"
#include "NuvNamedValueList.h"
#include "VantryOnlineService.h"
#include "VantryUserService.h"

class VantryDeviceInformationService;
class VantryKeyValueStorage;
class VantryServer;

class VantryDeviceInformationServiceImp {
public:
    // Takes the references and follows the login status from here, on the
    // main thread where the status event fires (a report is never missed for
    // a login answered before the worker started).
    VantryDeviceInformationServiceImp(VantryDeviceInformationService* owner, VantryOnlineServices* root);
    ~VantryDeviceInformationServiceImp();

    void Stop();
    // Main thread; nothing without a logged-in user.
    void SendDeviceInformation();

    // The "/device/set" members, in order ("carrier" only when configured).
    static void FillBody(NuvDataTree& body, const NuvNamedValueList& parameters);

private:
    void OnLoginStatus(const std::shared_ptr<VantryUser>& user, VantryUserService::LoginStatus status);

    [[maybe_unused]] VantryDeviceInformationService* m_owner;
    VantryOnlineServices* m_root;
    std::shared_ptr<VantryKeyValueStorage> m_storage;
    std::shared_ptr<VantryUserService> m_users;
    std::shared_ptr<VantryServer> m_server;
    bool m_subscribed = false;
};

class VantryDeviceInformationService : public VantryOnlineService {
    NUV_RUNTIME_TYPE(VantryDeviceInformationService, VantryOnlineService)
public:
    explicit VantryDeviceInformationService(VantryOnlineServices* root);
    ~VantryDeviceInformationService() override;

    void Stop(VantryOnlineServices* root) override;

    VantryDeviceInformationServiceImp& GetImplementation() { return *m_imp; }

private:
    std::unique_ptr<VantryDeviceInformationServiceImp> m_imp;
};
