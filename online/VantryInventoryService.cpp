/*
 * Start looks up the server and the user service through the root and keeps both as members.
 */
#include "VantryInventoryService.h"

#include "VantryOnlineServices.h"
#include "VantryUserService.h"

VantryInventoryService::VantryInventoryService() : VantryOnlineService("inventory", 0x401) {}

void VantryInventoryService::Start(VantryOnlineServices* root) {
    m_server = root->GetServer();
    m_users = root->GetService<VantryUserService>();
}
