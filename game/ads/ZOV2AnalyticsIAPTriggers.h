#pragma once
// Which upsell window led to a coin purchase, and the player's first purchase
// ever ("first_monetize", once per profile).
//
//     ZOV2AnalyticsIAPTriggers triggers(hub);
//     // "PopupNotEnoughCoins" shown, then a coin pack bought:
//     // "iap/pre_purchase_actions/upsell_popup_trigger" with "<menu>--<foreground>"
//
// Main thread only.

class GameProfile;
class NuvStoreProduct;
class NuvUINode;
class QirEventsManager;

class ZOV2AnalyticsIAPTriggers {
public:
    // Listens to the hub's notification-window and purchase events (none: to nothing).
    explicit ZOV2AnalyticsIAPTriggers(QirEventsManager* hub);
    ~ZOV2AnalyticsIAPTriggers();
    ZOV2AnalyticsIAPTriggers(const ZOV2AnalyticsIAPTriggers&) = delete;
    ZOV2AnalyticsIAPTriggers& operator=(const ZOV2AnalyticsIAPTriggers&) = delete;

    void SetProfile(GameProfile* profile) { m_profile = profile; }
    bool IsUpsellPopupSeen() const { return m_upsellSeen; }
    bool IsCoinsPopupSeen() const { return m_coinsSeen; }

    void OnNotificationWindow(const NuvUINode* root);
    void OnProductPurchased(const NuvStoreProduct* product);

private:
    GameProfile* Profile() const;

    QirEventsManager* m_hub;
    GameProfile* m_profile = nullptr;
    bool m_upsellSeen = false;
    bool m_coinsSeen = false;
};
