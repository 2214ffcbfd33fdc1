// Facebook accounts: a user made from the access token the Facebook glue
// obtained; the backend tells the Facebook id in its answer. A token the
// backend rejects (1201) logs the player out and back in with the device
// account.
#pragma once

#include "NuvEvent.h"
#include "VantryAuthService.h"

class VantryRequest;

class VantryAuthServiceFacebook : public VantryAuthService {
    NUV_RUNTIME_TYPE(VantryAuthServiceFacebook, VantryAuthService)
public:
    static constexpr int64_t kTokenRejected = 1201;

    explicit VantryAuthServiceFacebook(VantryOnlineServices* root);
    ~VantryAuthServiceFacebook() override;

    // Worker thread: registers the 1201 handler.
    void Start(VantryOnlineServices* root) override;

    bool LoadCredentials(std::shared_ptr<VantryUser>& out, VantryOnlineServices* root) override;
    uint64_t Login(std::shared_ptr<VantryUser>& user) override;
    uint64_t Bind(std::shared_ptr<VantryUser>& user) override;

    // ("facebook", no id yet, token).
    std::shared_ptr<VantryUser> MakeUser(const NuvString& token) const;

    // Fired with the user of the rejected request (may be empty).
    NuvEvent<const std::shared_ptr<VantryUser>&> TokenRejected;

private:
    void OnTokenRejected(int64_t code, std::shared_ptr<VantryRequest> request);
};
