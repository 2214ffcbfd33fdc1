/*
 * Connects the wallets to the user-state sync through one stored dirty flag. A wallet's SetBalance
 * raises it, OnQueryDirty reports it, and OnApply or OnResolveReceived lowers it. OnCollect writes
 * the section that OnApply can read back, matching wallets by name.
 */
#include "VantryWalletService.h"

#include "VantryKeyValueStorage.h"
#include "VantryUserStateService.h"

VantryWalletService::VantryWalletService(std::shared_ptr<VantryKeyValueStorage> storage)
    : VantryOnlineService("wallet", 0x80), m_storage(std::move(storage)) {}

VantryWalletService::~VantryWalletService() {
    if (m_userState) m_userState->RemoveOwner(this);
}

void VantryWalletService::JoinUserState(std::shared_ptr<VantryUserStateService> userState) {
    // A second join is ignored, so the handlers are not added twice.
    if (m_userState || !userState) return;
    m_userState = std::move(userState);
    m_userState->AddOwner(this);
}

std::shared_ptr<VantryWallet> VantryWalletService::FindWallet(const NuvString& name) const {
    for (const std::shared_ptr<VantryWallet>& wallet : m_wallets) {
        if (wallet->GetName() == name) return wallet;
    }
    return nullptr;
}

NuvString VantryWalletService::SectionText(const std::vector<std::shared_ptr<VantryWallet>>& wallets) {
    NuvString text = "[";
    for (size_t i = 0; i < wallets.size(); ++i) {
        if (i > 0) text += ",";
        text += "{\"name\":";
        NuvDataTree::AppendQuoted(text, wallets[i]->GetName());
        text += ",\"balance\":\"";
        // Quoted, so that a reader holding numbers as doubles keeps every digit of a balance such
        // as 9007199254740993.
        text += NuvString(64, "%lld", static_cast<long long>(wallets[i]->GetBalance()));
        text += "\"}";
    }
    text += "]";
    return text;
}

void VantryWalletService::OnQueryDirty(bool& dirty) {
    // The bool is shared with the other owners, so it is raised here but not reset.
    if (!dirty && m_storage->GetByte(kDirtyKey, 0) == 1) dirty = true;
}

void VantryWalletService::OnCollect(VantryUserState& state) {
    if (m_wallets.empty()) return;
    state.Add(kSection, SectionText(m_wallets));
}

void VantryWalletService::OnResolveReceived() {
    m_storage->SetByte(kDirtyKey, 0);
}

void VantryWalletService::OnApply(const NuvDataTree& user) {
    const NuvDataTree& wallets = user.FindChild(kSection);
    for (size_t i = 0; i < wallets.GetChildCount(); ++i) {
        const NuvDataTree& element = wallets.GetChild(i);
        NuvString name;
        int64_t balance = 0;
        if (!element.FindChild("name").GetString(name) || !element.FindChild("balance").GetInt64(balance))
            continue;
        if (std::shared_ptr<VantryWallet> wallet = FindWallet(name)) wallet->SetBalance(balance);
    }
    // Must follow the loop: SetBalance raises the flag, and the server's balances would otherwise
    // count as local changes.
    m_storage->SetByte(kDirtyKey, 0);
}
