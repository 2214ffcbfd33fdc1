// Google accounts. Nothing in the game creates them: the service acts only on
// credentials stored by an earlier Google login. A rejected token (1210) logs
// the player out and back in with the device account.
#pragma once

#include "VantryAuthService.h"

class VantryRequest;

class VantryAuthServiceGoogle : public VantryAuthService {
    NUV_RUNTIME_TYPE(VantryAuthServiceGoogle, VantryAuthService)
public:
    static constexpr int64_t kTokenRejected = 1210;

    explicit VantryAuthServiceGoogle(VantryOnlineServices* root);
    ~VantryAuthServiceGoogle() override;

    void Start(VantryOnlineServices* root) override;

    // A stored token is enough; the id may be empty.
    bool LoadCredentials(std::shared_ptr<VantryUser>& out, VantryOnlineServices* root) override;
    uint64_t Login(std::shared_ptr<VantryUser>& user) override;
    uint64_t Bind(std::shared_ptr<VantryUser>& user) override;

private:
    void OnTokenRejected(int64_t code, std::shared_ptr<VantryRequest> request);
};
