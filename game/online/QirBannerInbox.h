// The main menu's banner fed by the player's inbox: every message the
// messaging service announces goes to the game's BannerMessage, which keeps
// the newest one of the banner kind (type 100), grants its unlocks once and
// shows its image on the menu's banner button while it has not expired.
//
//     auto banner = std::make_unique<QirBannerInbox>(client->GetService<VantryMessagingService>());
//     banner->GetBanner().ShowBanner(button, image);   // "GAUpdateBannerButton"
//
// Without a messaging service (the client runs without an inbox) nothing
// arrives and no banner shows. Main thread only.
#pragma once

#include <memory>

#include "BannerMessage.h"

class GameProfile;
class VantryMessage;
class VantryMessagingService;

class QirBannerInbox {
public:
    // messaging may be null; profile borrowed (null: the application's).
    explicit QirBannerInbox(std::shared_ptr<VantryMessagingService> messaging,
                            GameProfile* profile = nullptr);
    ~QirBannerInbox();
    QirBannerInbox(const QirBannerInbox&) = delete;
    QirBannerInbox& operator=(const QirBannerInbox&) = delete;

    // The process's banner inbox (the online manager's), or null.
    static QirBannerInbox* Get();
    // "GAUpdateBannerButton" (button, image) and "GABannerButtonClicked".
    static void RegisterScriptFunctions();

    void OnMessage(const std::shared_ptr<VantryMessage>& message);
    BannerMessage& GetBanner() { return m_banner; }

private:
    std::shared_ptr<VantryMessagingService> m_messaging;
    BannerMessage m_banner;
};
