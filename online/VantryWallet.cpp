/*
 * Holds no copy of the balance, so a read reaches the storage and sees what was last written under
 * the key.
 */
#include "VantryWallet.h"

#include "VantryKeyValueStorage.h"
#include "VantryWalletService.h"

VantryWallet::VantryWallet(const NuvString& name, VantryWalletService* service,
                           std::shared_ptr<VantryKeyValueStorage> storage)
    : m_name(name), m_service(service), m_storage(std::move(storage)) {}

NuvString VantryWallet::GetBalanceKey() const {
    return NuvString(256, "%s_balance", m_name.c_str());
}

int64_t VantryWallet::GetBalance() const {
    return m_storage->GetInt64(GetBalanceKey(), 0);
}

void VantryWallet::SetBalance(int64_t balance) {
    m_storage->SetInt64(GetBalanceKey(), balance);
    // Set even for an unchanged balance; VantryWalletService::OnApply lowers it after writing the
    // server's values.
    m_storage->SetByte(VantryWalletService::kDirtyKey, 1);
}
