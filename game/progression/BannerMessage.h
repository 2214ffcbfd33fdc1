#pragma once
// Turns inbox messages of type 100 into the main menu's banner: the message
// may unlock items (once, when first read: the profile is saved with them
// before the message is marked read), switch the sponsor promotion on, and
// carry a banner image in its payload that replaces the texture of the
// menu's "banner_image" until the message expires. The replacement is the
// global texture "banner_override", made from the shown message's picture
// (made anew when a message with another picture is shown).
//
//     banner->OnMessage(message);                    // from the inbox, main thread
//     banner->ShowBanner(buttonNode, imageNode);     // "GAUpdateBannerButton"
//     banner->OnClick();                             // "GABannerButtonClicked"
//
// The inbox hands its messages over through IBannerInboxMessage
// (QirBannerInbox, game/online); the game's server gives every player one
// such message, whose payload holds the banner picture. A banner without a
// "click_url" takes no taps.

#include <cstdint>
#include <functional>
#include <memory>

#include "NuvString.h"
#include "NuvVector.h"

class GameProfile;
class NuvTextureResource;
class NuvUINode;
class UnlockManager;

// An inbox message as the banner reads it.
class IBannerInboxMessage {
public:
    virtual ~IBannerInboxMessage() = default;
    // The same for every delivery of one message.
    virtual NuvString GetId() const = 0;
    virtual int GetType() const = 0;
    // Wall-clock seconds.
    virtual int64_t GetExpires() const = 0;
    virtual bool IsRead() const = 0;
    // Marks the message read and stores that.
    virtual void SetRead() = 0;
    // A text of the message's data; false when absent.
    virtual bool GetDataText(const char* key, NuvString& out) const = 0;
    // The texts of a list of the message's data (none when absent).
    virtual void GetDataList(const char* key, NuvVector<NuvString>& out) const = 0;
    virtual bool HasPayload() const = 0;
    virtual bool IsPayloadReady() const = 0;
    // The payload's local folder, ending in '/'.
    virtual NuvString GetPayloadLocalPath() const = 0;
};

class BannerMessage {
public:
    static constexpr int kBannerMessageType = 100;

    // Seams to services that join later; an empty hook does nothing.
    struct Hooks {
        std::function<void()> enableSponsorPromotion;
        std::function<int64_t()> now;  // wall-clock seconds; empty: the system clock
    };

    static constexpr const char* kTextureName = "banner_override";

    // profile: borrowed (its unlocks are granted, and it is saved); null: the
    // application's.
    explicit BannerMessage(GameProfile* profile = nullptr) : m_profile(profile) {}
    virtual ~BannerMessage() = default;
    BannerMessage(const BannerMessage&) = delete;
    BannerMessage& operator=(const BannerMessage&) = delete;

    void OnMessage(const std::shared_ptr<IBannerInboxMessage>& message);
    void ShowBanner(NuvUINode* button, NuvUINode* image);
    void OnClick();

    Hooks& GetHooks() { return m_hooks; }
    const std::shared_ptr<IBannerInboxMessage>& GetCurrentMessage() const { return m_currentMessage; }
    const std::shared_ptr<IBannerInboxMessage>& GetShownMessage() const { return m_shownMessage; }

private:
    GameProfile* Profile() const;
    int64_t Now() const;
    // Both absent, or the same message.
    static bool SameMessage(const std::shared_ptr<IBannerInboxMessage>& a,
                            const std::shared_ptr<IBannerInboxMessage>& b);
    // The global "banner_override" texture of that file: the one there when
    // it was made from the file, else a new one in its place; null when the
    // one there is still shown by another node.
    static NuvTextureResource* BannerTexture(const NuvString& file);

    std::shared_ptr<IBannerInboxMessage> m_currentMessage;
    std::shared_ptr<IBannerInboxMessage> m_shownMessage;
    NuvString m_savedTextureName;
    GameProfile* m_profile;
    Hooks m_hooks;
};
