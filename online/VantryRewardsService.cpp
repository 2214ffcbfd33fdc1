/*
 * Turns an unread inbox message into one claim request and its answer into one announcement. The
 * messaging event enters through OnInboxMessage, AwardReward sends the claim, and OnAwardResponse
 * collects the items and fires RewardsAwarded. A guid stays in m_claiming from the sending until
 * the answer, which ties these two steps together.
 */
#include "VantryRewardsService.h"

#include <cstdlib>

#include "VantryMessage.h"
#include "VantryMessagingService.h"
#include "VantryOnlineServices.h"
#include "VantryRequest.h"
#include "VantryServer.h"
#include "VantryUserService.h"

namespace {
// atoll of the member's text: the leading number, 0 when missing or none.
int64_t LeadingNumber(const NuvDataTree& node) {
    // For example "25 gold" gives 25 and "gold" gives 0.
    NuvString text;
    return node.GetString(text) ? atoll(text.c_str()) : 0;
}
}  // namespace

VantryRewardsService::VantryRewardsService(VantryOnlineServices* root)
    : VantryOnlineService("rewards", 0x10001),
      m_server(root->GetServer()),
      m_users(root->GetService<VantryUserService>()),
      m_messaging(root->GetService<VantryMessagingService>()) {
    if (m_messaging) m_messaging->MessageReceived.AddMethod(this, &VantryRewardsService::OnInboxMessage);
}

VantryRewardsService::~VantryRewardsService() {
    // The event holds a method bound to this object, so it must be taken off before the object
    // goes.
    if (m_messaging) m_messaging->MessageReceived.RemoveMethod(this, &VantryRewardsService::OnInboxMessage);
    RewardsAwarded.Clear();
}

void VantryRewardsService::OnInboxMessage(const std::shared_ptr<VantryMessage>& message) {
    OnMessageReceived(message);
}

void VantryRewardsService::OnMessageReceived(const std::shared_ptr<VantryRewardMessage>& message) {
    if (!message || message->GetType() != kRewardMessageType || message->IsRead()) return;
    NuvString guid;
    if (!message->GetData().FindChild("reward").GetString(guid)) return;
    AwardReward(guid, message);
}

void VantryRewardsService::AwardReward(const NuvString& guid,
                                       const std::shared_ptr<VantryRewardMessage>& message) {
    // The insert reports false when the guid is already there, which ends a repeated claim before
    // a request is built.
    if (!m_claiming.insert(guid).second) return;
    auto request = std::make_shared<VantryRequest>(
        "/reward/award", m_users ? m_users->GetCurrentUser() : std::shared_ptr<VantryUser>());
    request->GetBody().GetOrAddChild("guid").SetValue(guid);
    request->SetCompletion([this, guid, message](VantryRequest& r) { OnAwardResponse(r, guid, message); });
    m_server->Send(request);
}

void VantryRewardsService::OnAwardResponse(VantryRequest& request, const NuvString& guid,
                                           const std::shared_ptr<VantryRewardMessage>& message) {
    // Released before the error check: after a failure the guid would otherwise block each later
    // claim of the same reward.
    m_claiming.erase(guid);
    if (request.GetError() != 0) return;
    if (message) message->SetRead(true);
    VantryRewardResult result;
    const NuvDataTree& items = request.GetResponse().FindChild("items");
    for (size_t i = 0; i < items.GetChildCount(); ++i) {
        const NuvDataTree& element = items.GetChild(i);
        VantryRewardItem item;
        item.type = LeadingNumber(element.FindChild("type"));
        item.amount = LeadingNumber(element.FindChild("amount"));
        const NuvDataTree& data = element.FindChild("data");
        // Copies the subtree, since the response belongs to the request and listeners may keep the
        // item longer.
        if (data.IsValid()) item.data = std::make_shared<NuvDataTree>(data);
        result.items.push_back(item);
    }
    // Fires for each accepted claim, even if no items were read.
    RewardsAwarded.Fire(result);
}
