#include "BannerMessage.h"

#include <ctime>

#include "AppGameProfile.h"
#include "GameProfile.h"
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

UnlockManager* BannerMessage::Unlocks() const {
    if (m_unlocks) return m_unlocks;
    GameProfile* profile = AppGameProfile();
    return profile ? profile->GetUnlockManager() : nullptr;
}

int64_t BannerMessage::Now() const {
    return m_hooks.now ? m_hooks.now() : int64_t(std::time(nullptr));
}

void BannerMessage::OnMessage(const std::shared_ptr<IBannerInboxMessage>& message) {
    if (!message || message->GetType() != kBannerMessageType) return;
    m_currentMessage = message;
    NuvString text;
    if (message->GetDataText("enable_dd", text) && text == "true" && m_hooks.enableSponsorPromotion)
        m_hooks.enableSponsorPromotion();
    if (!message->IsRead()) {
        if (UnlockManager* unlocks = Unlocks()) {
            NuvVector<NuvString> ids;
            message->GetDataList("unlocks", ids);
            for (const NuvString& id : ids) {
                if (!unlocks->HasUnlock(id) || unlocks->IsUnlocked(id)) continue;
                unlocks->SetUnlocked(id, true);
                unlocks->SetNew(id, true);
            }
        }
        message->SetRead();
    }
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
    if (m_shownMessage && m_shownMessage != m_currentMessage) {
        if (!m_savedTextureName.empty()) image->SetTextureResourceByName(m_savedTextureName);
        button->SetVisible(false);
        m_shownMessage.reset();
        if (!m_currentMessage) return;
    } else if (!m_shownMessage && !m_currentMessage) {
        return;
    }
    if (Now() >= m_currentMessage->GetExpires()) return;
    NuvString name;
    if (!m_currentMessage->HasPayload() || !m_currentMessage->IsPayloadReady() ||
        !m_currentMessage->GetDataText("banner_image", name))
        return;
    NuvString file = m_currentMessage->GetPayloadLocalPath();
    file += name;
    if (!NuvFileSystem::FindFile(file.c_str())) return;
    if (!NuvResourceSet::FindGlobal("banner_override")) {
        NuvTextureResourceFile* texture =
            new NuvTextureResourceFile(-1, "banner_override", file.c_str(), false, false, false, 0);
        NuvResourceSet::AddToGlobal(texture);
        m_savedTextureName = image->GetTextureResourceName();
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
