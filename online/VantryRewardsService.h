// Rewards granted through the inbox: an unread message of type 0 whose data
// names a reward ("reward": its guid) is claimed once with "/reward/award";
// the items the backend grants are announced on RewardsAwarded. The message
// is marked read when the backend accepted the claim, so a failed claim is
// tried again with the next inbox; a reward whose claim is on its way is not
// claimed a second time meanwhile.
//
//     rewards->RewardsAwarded.AddMethod(this, &Game::OnRewards);
//     rewards->OnMessageReceived(message);   // the inbox's new-message event
//
// Main thread.
#pragma once

#include <memory>
#include <set>

#include "NuvEvent.h"
#include "NuvString.h"
#include "VantryOnlineService.h"
#include "VantryRewardMessage.h"
#include "VantryRewardResult.h"

class VantryRequest;
class VantryServer;
class VantryMessage;
class VantryMessagingService;
class VantryUserService;

class VantryRewardsService : public VantryOnlineService {
    NUV_RUNTIME_TYPE(VantryRewardsService, VantryOnlineService)
public:
    static constexpr int kRewardMessageType = 0;

    // Takes the server, the user service and the inbox, whose new messages it
    // hears (main thread).
    explicit VantryRewardsService(VantryOnlineServices* root);
    ~VantryRewardsService() override;

    // A message from the inbox; anything but an unread reward is ignored.
    void OnMessageReceived(const std::shared_ptr<VantryRewardMessage>& message);
    // Claims the reward; the message (may be null) is marked read when the
    // claim succeeds.
    void AwardReward(const NuvString& guid, const std::shared_ptr<VantryRewardMessage>& message = nullptr);

    NuvEvent<const VantryRewardResult&> RewardsAwarded;

private:
    void OnInboxMessage(const std::shared_ptr<VantryMessage>& message);
    void OnAwardResponse(VantryRequest& request, const NuvString& guid,
                         const std::shared_ptr<VantryRewardMessage>& message);

    std::shared_ptr<VantryServer> m_server;
    std::shared_ptr<VantryUserService> m_users;
    std::shared_ptr<VantryMessagingService> m_messaging;
    std::set<NuvString> m_claiming;
};
