// The "wallets" section of the synchronised user state: named currency
// balances kept in the client's storage. Local balance changes mark the
// wallets dirty ("wallets_dirty") so that the next sync sends them; balances
// from the server's copy replace the local ones. No wallet is registered in
// this game, so no section is sent, but the dirty flag follows every sync.
//
// Takes part through the user-state service's events (main thread); the
// handlers are added when the root joins it to that service and removed at
// destruction.
#pragma once

#include <memory>
#include <vector>

#include "NuvDataTree.h"
#include "NuvString.h"
#include "VantryOnlineService.h"
#include "VantryWallet.h"

class VantryKeyValueStorage;
class VantryUserState;
class VantryUserStateService;

class VantryWalletService : public VantryOnlineService {
    NUV_RUNTIME_TYPE(VantryWalletService, VantryOnlineService)
public:
    static constexpr const char* kDirtyKey = "wallets_dirty";
    static constexpr const char* kSection = "wallets";

    explicit VantryWalletService(std::shared_ptr<VantryKeyValueStorage> storage);
    ~VantryWalletService() override;

    // Takes part in the user-state sync from here on (once). The client root
    // joins the owners on its thread while it registers the services, before
    // the worker starts, so their handlers are in place before any event.
    void JoinUserState(std::shared_ptr<VantryUserStateService> userState);

    std::shared_ptr<VantryWallet> FindWallet(const NuvString& name) const;
    // [{"name":"...","balance":"..."},...] with each wallet's stored balance.
    static NuvString SectionText(const std::vector<std::shared_ptr<VantryWallet>>& wallets);

    void OnQueryDirty(bool& dirty);
    void OnCollect(VantryUserState& state);
    void OnApply(const NuvDataTree& user);
    void OnResolveReceived();

private:
    std::shared_ptr<VantryKeyValueStorage> m_storage;
    std::shared_ptr<VantryUserStateService> m_userState;
    std::vector<std::shared_ptr<VantryWallet>> m_wallets;
};
