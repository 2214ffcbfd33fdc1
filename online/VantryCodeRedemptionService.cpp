/*
 * Holds its shared objects from Start on and does nothing further with them.
 */
#include "VantryCodeRedemptionService.h"

#include "VantryOnlineServices.h"
#include "VantryUserService.h"

VantryCodeRedemptionService::VantryCodeRedemptionService(std::shared_ptr<VantryKeyValueStorage> storage)
    : VantryOnlineService("redeem_code", 0x1001), m_storage(std::move(storage)) {}

void VantryCodeRedemptionService::Start(VantryOnlineServices* root) {
    m_server = root->GetServer();
    m_users = root->GetService<VantryUserService>();
    // Replaces the storage given to the constructor with the root's.
    m_storage = root->GetKeyValueStorage();
}
