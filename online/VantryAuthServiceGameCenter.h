// Game Center accounts, usable only while the platform's local player is
// available (never on this platform: no stored Game Center user is restored
// and a bind sends an empty id and alias).
#pragma once

#include "NuvEvent.h"
#include "VantryAuthService.h"
#include "VantryGameCenterPlayer.h"

class VantryRequest;

class VantryAuthServiceGameCenter : public VantryAuthService {
    NUV_RUNTIME_TYPE(VantryAuthServiceGameCenter, VantryAuthService)
public:
    static constexpr int64_t kPlayerError = 40001;

    explicit VantryAuthServiceGameCenter(VantryOnlineServices* root);
    ~VantryAuthServiceGameCenter() override;

    void Start(VantryOnlineServices* root) override;
    void Stop(VantryOnlineServices* root) override;

    bool LoadCredentials(std::shared_ptr<VantryUser>& out, VantryOnlineServices* root) override;
    uint64_t Login(std::shared_ptr<VantryUser>& user) override;
    uint64_t Bind(std::shared_ptr<VantryUser>& user) override;

    const VantryGameCenterPlayer& GetPlayer() const { return m_player; }

    // Nothing in the game fires the first two.
    NuvEvent<> PlayerAuthenticated;
    NuvEvent<const NuvString&> PlayerChanged;
    NuvEvent<> PlayerError;

private:
    void OnPlayerError(int64_t code, std::shared_ptr<VantryRequest> request);

    VantryGameCenterPlayer m_player;
};
