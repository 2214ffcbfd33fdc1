// A service of the registry that sends no request and offers no operation: it
// takes the server and the user service at Start.
#pragma once

#include <memory>

#include "VantryOnlineService.h"

class VantryKeyValueStorage;
class VantryServer;
class VantryUserService;

class VantryCommunityStateService : public VantryOnlineService {
    NUV_RUNTIME_TYPE(VantryCommunityStateService, VantryOnlineService)
public:
    VantryCommunityStateService();

    void Start(VantryOnlineServices* root) override;

private:
    std::shared_ptr<VantryServer> m_server;
    std::shared_ptr<VantryUserService> m_users;
};
