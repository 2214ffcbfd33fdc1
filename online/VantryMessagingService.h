// The player's inbox: fetched after every successful login, each entry turned
// into a VantryMessage and announced through MessageReceived once it is usable
// (its payload, if any, delivered). Which messages were read is remembered in
// the client's database as the set "msgs:r".
//
//     auto inbox = client.GetService<VantryMessagingService>();
//     inbox->MessageReceived.AddMethod(this, &Game::OnMessage);
//
// Everything but Start runs on the main thread. The service follows the user
// service's login status from its construction on the main thread, like the
// device report, so that the event is never touched from two threads.
#pragma once

#include <memory>
#include <vector>

#include "NuvEvent.h"
#include "VantryMessage.h"
#include "VantryOnlineService.h"
#include "VantryUserService.h"

class NuvKeyValueStorage;
class VantryPayloadService;
class VantryRequest;
class VantryServer;

class VantryMessagingService : public VantryOnlineService {
    NUV_RUNTIME_TYPE(VantryMessagingService, VantryOnlineService)
public:
    static constexpr const char* kReadSetKey = "msgs:r";

    // The user and payload services are registered before this one.
    explicit VantryMessagingService(VantryOnlineServices* root);
    ~VantryMessagingService() override;

    void Stop(VantryOnlineServices* root) override;

    // Sends "/inbox/get" for the current user.
    void FetchInbox();
    // The read set: holds the guid of every message known to be read.
    void StoreReadFlag(const VantryMessage& message, bool read);
    bool IsStoredRead(const VantryMessage& message);

    // The messages of the last successful fetch, in the server's order.
    const std::vector<std::shared_ptr<VantryMessage>>& GetMessages() const { return m_messages; }

    NuvEvent<const std::shared_ptr<VantryMessage>&> MessageReceived;

private:
    void OnLoginStatus(const std::shared_ptr<VantryUser>& user, VantryUserService::LoginStatus status);
    void OnInboxReceived(VantryRequest& request);
    void OnMessageReady(const std::shared_ptr<VantryMessage>& message);

    VantryOnlineServices* m_root;
    std::shared_ptr<VantryServer> m_server;
    std::shared_ptr<VantryUserService> m_users;
    std::shared_ptr<NuvKeyValueStorage> m_database;
    std::shared_ptr<VantryPayloadService> m_payloads;
    std::weak_ptr<VantryMessagingService> m_self;
    bool m_subscribed = false;
    std::vector<std::shared_ptr<VantryMessage>> m_messages;
};
