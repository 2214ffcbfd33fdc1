// One named currency balance of the wallet service, kept in the client's
// storage under "<name>_balance" (8 bytes, little-endian; 0 when missing).
// Setting it marks the wallets dirty for the next sync.
#pragma once

#include <cstdint>
#include <memory>

#include "NuvString.h"

class VantryKeyValueStorage;
class VantryWalletService;

class VantryWallet {
public:
    // The service is borrowed.
    VantryWallet(const NuvString& name, VantryWalletService* service,
                 std::shared_ptr<VantryKeyValueStorage> storage);

    const NuvString& GetName() const { return m_name; }
    int64_t GetBalance() const;
    void SetBalance(int64_t balance);
    NuvString GetBalanceKey() const;

private:
    NuvString m_name;
    [[maybe_unused]] VantryWalletService* m_service;
    std::shared_ptr<VantryKeyValueStorage> m_storage;
};
