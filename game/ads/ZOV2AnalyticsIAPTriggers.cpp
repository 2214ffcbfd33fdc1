/*
 * Links a coin purchase to the window that prompted it, and reports a profile's first purchase.
 * Notification windows set one of two flags; the next purchase reads them, logs the trigger if it
 * bought coins, and clears both. The hub is a raw pointer used again in the destructor, so it must
 * outlive this object.
 */
#include "ZOV2AnalyticsIAPTriggers.h"

#include "GameProfile.h"
#include "NuvUINode.h"
#include "QirAnalytics.h"
#include "QirApplication.h"
#include "QirEventsManager.h"
#include "QirStoreManager.h"
#include "QirStoreProduct.h"
#include "QirWindow.h"
#include "QirWindowSystem.h"

namespace {

NuvString WindowName(const QirWindow* window) {
    const NuvUINode* root = window ? window->GetRootNode() : nullptr;
    return root ? root->GetNodeName() : NuvString();
}

}  // namespace

ZOV2AnalyticsIAPTriggers::ZOV2AnalyticsIAPTriggers(QirEventsManager* hub) : m_hub(hub) {
    if (!m_hub) return;
    m_hub->NotificationWindowChanged.AddMethod(this, &ZOV2AnalyticsIAPTriggers::OnNotificationWindow);
    m_hub->ProductPurchased.AddMethod(this, &ZOV2AnalyticsIAPTriggers::OnProductPurchased);
}

ZOV2AnalyticsIAPTriggers::~ZOV2AnalyticsIAPTriggers() {
    if (!m_hub) return;
    m_hub->NotificationWindowChanged.RemoveMethod(this, &ZOV2AnalyticsIAPTriggers::OnNotificationWindow);
    m_hub->ProductPurchased.RemoveMethod(this, &ZOV2AnalyticsIAPTriggers::OnProductPurchased);
}

GameProfile* ZOV2AnalyticsIAPTriggers::Profile() const {
    if (m_profile) return m_profile;
    QirApplication* application = QirApplication::Get();
    return application ? application->m_gameProfile : nullptr;
}

// At most one flag is set at a time. PopupNotEnoughCoins takes over from PopupCurrency, but a
// PopupCurrency that follows it changes nothing, so the upsell keeps the credit. A null root
// clears both, and other windows leave them alone.
void ZOV2AnalyticsIAPTriggers::OnNotificationWindow(const NuvUINode* root) {
    if (!root) {
        m_upsellSeen = m_coinsSeen = false;
        return;
    }
    if (root->GetNodeName() == "PopupNotEnoughCoins") {
        m_upsellSeen = true;
        m_coinsSeen = false;
    } else if (root->GetNodeName() == "PopupCurrency" && !m_upsellSeen) {
        m_coinsSeen = true;
    }
}

void ZOV2AnalyticsIAPTriggers::OnProductPurchased(const NuvStoreProduct* purchased) {
    const QirStoreProduct* product = NuvCast<QirStoreProduct>(const_cast<NuvStoreProduct*>(purchased));
    if (!product) {
        m_upsellSeen = m_coinsSeen = false;
        return;
    }
    GameProfile* profile = Profile();
    // The flag in the profile is what limits this event to one per profile, so it is set and
    // marked dirty straight after logging. Without a profile the event is skipped.
    if (profile && !profile->HasPurchasedProduct()) {
        QirAnalytics::LogEvent(NuvString("first_monetize"), product->m_productId,
                               QirAnalytics::GetProductPriceCents(product->m_productId),
                               QirAnalytics::ANALYTICS_RANK | QirAnalytics::ANALYTICS_HIGHEST_SCORE);
        profile->SetHasPurchasedProduct(true);
        profile->SetDirty();
    }
    const bool coins = product->m_type == "CoinPurchase" || product->m_productId == "feature_fourth_wish";
    if (coins && (m_upsellSeen || m_coinsSeen)) {
        const QirWindowSystem* windows = QirWindowSystem::Get();
        // MainMenu with PopupCurrency in front gives "MainMenu--PopupCurrency"; a missing window
        // leaves its side blank.
        NuvString text = WindowName(windows ? windows->GetCurrentWindow() : nullptr);
        text += "--";
        text += WindowName(windows ? windows->GetForegroundWindow() : nullptr);
        const int current = profile ? profile->GetCurrency() : 0;
        const char* path = m_upsellSeen ? "iap/pre_purchase_actions/upsell_popup_trigger"
                                        : "iap/pre_purchase_actions/coins_button";
        QirAnalytics::LogEvent(NuvString(path), text, current, QirAnalytics::ANALYTICS_RANK);
    }
    // Cleared for non-coin products too, so a trigger is credited with one purchase at most.
    m_upsellSeen = m_coinsSeen = false;
}
