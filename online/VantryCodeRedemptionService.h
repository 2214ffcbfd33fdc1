// A service of the registry that sends no request and offers no operation: it
// takes the server, the client's storage and the user service at Start.
#pragma once

#include <memory>

#include "VantryOnlineService.h"

class VantryKeyValueStorage;
class VantryServer;
class VantryUserService;

class VantryCodeRedemptionService : public VantryOnlineService {
    NUV_RUNTIME_TYPE(VantryCodeRedemptionService, VantryOnlineService)
public:
    explicit VantryCodeRedemptionService(std::shared_ptr<VantryKeyValueStorage> storage);

    void Start(VantryOnlineServices* root) override;

private:
    std::shared_ptr<VantryServer> m_server;
    std::shared_ptr<VantryUserService> m_users;
    std::shared_ptr<VantryKeyValueStorage> m_storage;
};
