/*
 * Takes in a delivered message, grants its unlocks, and puts its picture on a menu image node,
 * remembering the node's former texture name so that it can be put back. OnMessage stores an
 * accepted message as current, then calls ShowBanner itself if the main menu is the current
 * window; otherwise a later ShowBanner call works from the stored message. ShowBanner copies
 * current to shown only once the picture is in place. OnClick reads the shown message, so a tap
 * follows the banner on screen even when a newer message has arrived.
 */
#include "BannerMessage.h"

#include <ctime>

#include "AppGameProfile.h"
#include "GameProfile.h"
#include "NuvFilePath.h"
#include "NuvFileSystem.h"
#include "NuvResourceSet.h"
#include "NuvTextureResource.h"
#include "NuvUIImage.h"
#include "NuvUINode.h"
#include "PlatformUtilities.h"
#include "QirApplication.h"
#include "QirWindow.h"
#include "QirWindowSystem.h"
#include "UnlockManager.h"

namespace {
// True for the banner texture made from that file.
bool MadeFrom(const NuvTextureResource* texture, const NuvString& file) {
    const auto* fromFile = NuvCast<NuvTextureResourceFile>(texture);
    return fromFile && fromFile->GetPath().GetFullPath() == NuvFilePath(file).GetFullPath();
}
}  // namespace

GameProfile* BannerMessage::Profile() const {
    return AppGameProfile(m_profile);
}

bool BannerMessage::SameMessage(const std::shared_ptr<IBannerInboxMessage>& a,
                                const std::shared_ptr<IBannerInboxMessage>& b) {
    // Each delivery wraps the message anew: the id tells them apart.
    if (!a || !b) return !a && !b;
    return a == b || a->GetId() == b->GetId();
}

NuvTextureResource* BannerMessage::BannerTexture(const NuvString& file) {
    // Every banner picture shares one global name, so finding the name is not enough: the file
    // behind it must match too.
    NuvResourceBase* kept = NuvResourceSet::FindGlobal(kTextureName);
    if (auto* texture = NuvCast<NuvTextureResource>(kept); texture && MadeFrom(texture, file)) return texture;
    if (kept) {
        // Loaded under the same name, the new texture would share the one
        // still shown.
        if (kept->GetReferenceCount() > 0) return nullptr;
        NuvResourceSet::RemoveFromGlobal(kept);
    }
    auto* texture = new NuvTextureResourceFile(-1, kTextureName, file.c_str(), false, false, false, 0);
    NuvResourceSet::AddToGlobal(texture);
    return texture;
}

int64_t BannerMessage::Now() const {
    return m_hooks.now ? m_hooks.now() : int64_t(std::time(nullptr));
}

void BannerMessage::OnMessage(const std::shared_ptr<IBannerInboxMessage>& message) {
    if (!message || message->GetType() != kBannerMessageType) return;
    m_currentMessage = message;
    NuvString text;
    // This stands outside the unread test, so a message that was already read switches the
    // promotion on again at each delivery.
    if (message->GetDataText("enable_dd", text) && text == "true" && m_hooks.enableSponsorPromotion)
        m_hooks.enableSponsorPromotion();
    if (!message->IsRead()) {
        GameProfile* profile = Profile();
        if (UnlockManager* unlocks = profile ? profile->GetUnlockManager() : nullptr) {
            NuvVector<NuvString> ids;
            message->GetDataList("unlocks", ids);
            bool granted = false;
            for (const NuvString& id : ids) {
                // Unknown ids are passed over, and so are items already unlocked: the list "a",
                // "a" grants "a" once, and a list with nothing new leads to no save.
                if (!unlocks->HasUnlock(id) || unlocks->IsUnlocked(id)) continue;
                unlocks->SetUnlocked(id, true);
                unlocks->SetNew(id, true);
                granted = true;
            }
            // Kept before the message counts as read: a read message is
            // never granted again.
            if (granted) profile->Save();
        }
        message->SetRead();
    }
    // The picture is tried now only if the payload has arrived. The name read here is just a
    // presence test; ShowBanner reads it again.
    if (!message->HasPayload() || !message->IsPayloadReady() || !message->GetDataText("banner_image", text))
        return;
    QirWindowSystem* windows = QirWindowSystem::Get();
    QirWindow* window = windows ? windows->GetCurrentWindow() : nullptr;
    NuvUINode* root = window ? window->GetRootNode() : nullptr;
    if (!root || root->GetNodeName() != "MainMenu") return;
    ShowBanner(root->GetFirstChildWithTag(NuvString("adbanner_button")),
               root->GetFirstChildWithTag(NuvString("banner_image")));
}

void BannerMessage::ShowBanner(NuvUINode* button, NuvUINode* imageNode) {
    NuvUIImage* image = NuvCast<NuvUIImage>(imageNode);
    if (!image || !button) return;
    // A change of message first undoes the old banner, even if the new one then fails a check
    // below. Past this block the current message is never null.
    if (m_shownMessage && !SameMessage(m_shownMessage, m_currentMessage)) {
        if (!m_savedTextureName.empty()) image->SetTextureResourceByName(m_savedTextureName);
        button->SetVisible(false);
        m_shownMessage.reset();
        if (!m_currentMessage) return;
    } else if (!m_shownMessage && !m_currentMessage) {
        return;
    }
    // The expiry second itself is too late: a message expiring at 1000 passes at 999 and is
    // refused at 1000.
    if (Now() >= m_currentMessage->GetExpires()) return;
    NuvString name;
    if (!m_currentMessage->HasPayload() || !m_currentMessage->IsPayloadReady() ||
        !m_currentMessage->GetDataText("banner_image", name))
        return;
    // The folder ends in '/', so "inbox/7/" and "ad.png" join to "inbox/7/ad.png".
    NuvString file = m_currentMessage->GetPayloadLocalPath();
    file += name;
    if (!NuvFileSystem::FindFile(file.c_str())) return;
    // Another message's picture lets go of the name first.
    NuvTextureResource* held = image->GetTextureResource();
    if (held && image->GetTextureResourceName() == kTextureName && !MadeFrom(held, file))
        image->SetTextureResourceByName(m_savedTextureName);
    NuvTextureResource* texture = BannerTexture(file);
    // The message is not recorded as shown on this path, so the next call tries again.
    if (!texture) return;
    if (image->GetTextureResource() != texture) {
        const NuvString current = image->GetTextureResourceName();
        // The banner's own name is never saved, or restoring would bring back the banner instead
        // of the menu's picture.
        if (current != kTextureName) m_savedTextureName = current;
        image->SetTextureResource(texture);
    }
    button->SetVisible(true);
    // A banner without a page to open takes no taps.
    NuvString url;
    button->SetTouchable(m_currentMessage->GetDataText("click_url", url));
    m_shownMessage = m_currentMessage;
}

void BannerMessage::OnClick() {
    NuvString url;
    if (m_shownMessage && m_shownMessage->GetDataText("click_url", url)) OpenURL(url);
}
