/*
 * Turns a login into an inbox: the login event sends a request, its answer rebuilds the message
 * list, and an entry that parses is announced at once or later, when its payload's closure runs.
 * Read flags live apart from the list, in a database set keyed by message guid, so they outlast a
 * fetch that replaces the message objects. Messages and closures reach the service through a weak
 * pointer and so do not keep it alive.
 */
#include "VantryMessagingService.h"

#include "NuvKeyValueStorage.h"
#include "NuvLog.h"
#include "VantryOnlineServices.h"
#include "VantryPayloadService.h"
#include "VantryRequest.h"
#include "VantryServer.h"

VantryMessagingService::VantryMessagingService(VantryOnlineServices* root)
    : VantryOnlineService("messaging", 0x4001),
      m_root(root),
      m_server(root->GetServer()),
      m_users(root->GetService<VantryUserService>()),
      m_database(root->GetDatabase()),
      m_payloads(root->GetService<VantryPayloadService>()) {
    if (m_users) {
        m_users->LoginStatusChanged.AddMethod(this, &VantryMessagingService::OnLoginStatus);
        m_subscribed = true;
    }
}

VantryMessagingService::~VantryMessagingService() {
    // Does nothing when the root has stopped the service already, because Stop clears
    // m_subscribed.
    Stop(m_root);
    MessageReceived.Clear();
}

void VantryMessagingService::Stop(VantryOnlineServices*) {
    if (!m_subscribed) return;
    m_users->LoginStatusChanged.RemoveMethod(this, &VantryMessagingService::OnLoginStatus);
    m_subscribed = false;
}

void VantryMessagingService::OnLoginStatus(const std::shared_ptr<VantryUser>&,
                                           VantryUserService::LoginStatus status) {
    if (status == VantryUserService::LOGGED_IN) FetchInbox();
}

void VantryMessagingService::FetchInbox() {
    if (!m_users || !m_server) return;
    auto request = std::make_shared<VantryRequest>("/inbox/get", m_users->GetCurrentUser());
    request->SetCompletion([this](VantryRequest& answered) { OnInboxReceived(answered); });
    m_server->Send(request);
}

void VantryMessagingService::OnInboxReceived(VantryRequest& request) {
    if (request.GetError() != 0) return;
    // Cannot be set in the constructor: the shared pointer that owns this service exists only once
    // the root has registered it.
    if (m_self.expired()) m_self = m_root->GetService<VantryMessagingService>();
    if (m_database) m_database->GetOrCreateSet(kReadSetKey);
    const NuvDataTree& messages = request.GetResponse().FindChild("messages");
    // An answer without this node keeps the old list, while a valid node without children empties
    // it.
    if (!messages.IsValid()) return;

    m_messages.clear();
    for (size_t i = 0; i < messages.GetChildCount(); ++i) {
        auto message = std::make_shared<VantryMessage>();
        // A message that nobody holds any more (the list was replaced) is not announced.
        std::weak_ptr<VantryMessagingService> service = m_self;
        // The message holds its payload, which can hold this closure until its transfer ends; a
        // strong pointer would let the message keep itself alive.
        std::weak_ptr<VantryMessage> weakMessage = message;
        auto ready = std::make_shared<NuvClosureFunction>([service, weakMessage] {
            std::shared_ptr<VantryMessagingService> inbox = service.lock();
            std::shared_ptr<VantryMessage> delivered = weakMessage.lock();
            if (inbox && delivered) inbox->OnMessageReady(delivered);
        });
        if (!message->Parse(m_self, messages.GetChild(i), m_payloads, ready)) continue;
        m_messages.push_back(message);
        // With three entries of which the second awaits its payload, the first and third are
        // announced here and the second by its closure.
        if (message->IsReady()) MessageReceived.Fire(message);
    }
}

void VantryMessagingService::OnMessageReady(const std::shared_ptr<VantryMessage>& message) {
    MessageReceived.Fire(message);
}

void VantryMessagingService::StoreReadFlag(const VantryMessage& message, bool read) {
    if (!m_database) return;
    std::shared_ptr<NuvKeySetValue> set = m_database->GetOrCreateSet(kReadSetKey);
    if (!set) return;
    const NuvKeyValueBuffer member(message.GetGuid());
    if (read) {
        set->Add(member);
    } else {
        set->Remove(member);
    }
}

bool VantryMessagingService::IsStoredRead(const VantryMessage& message) {
    if (!m_database) return false;
    // Looks the set up without creating it; no set means unread.
    std::shared_ptr<NuvKeySetValue> set = m_database->GetSet(kReadSetKey);
    return set && set->Contains(NuvKeyValueBuffer(message.GetGuid()));
}
