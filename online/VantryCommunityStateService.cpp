/*
 * Keeps the server and the user service alive from Start on and does nothing further with them.
 */
#include "VantryCommunityStateService.h"

#include "VantryOnlineServices.h"
#include "VantryUserService.h"

VantryCommunityStateService::VantryCommunityStateService() : VantryOnlineService("communitystate", 0x101) {}

void VantryCommunityStateService::Start(VantryOnlineServices* root) {
    m_server = root->GetServer();
    m_users = root->GetService<VantryUserService>();
}
