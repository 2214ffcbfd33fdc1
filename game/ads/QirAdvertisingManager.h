#pragma once
// The game's owner of advertising: creates the three ad packages' adapters and
// registers them for the game's placements, gates interstitial preloads and
// shows (network, "advertising_disabled", the lava-world promotion,
// readiness), pays what ads grant (network rewards, reward moments, rewarded
// videos up to a daily cap), keeps the sponsor promotion and logs every ad
// event under "ads".
//
//     QirAdvertisingManager ads(services);   // declares its profile keys on each load
//     ads.SetupProviders(credentials);
//     if (ads.ShowInterstitial("game_end_interstitial", 0)) ... InterstitialFinishedEvent ...
//     ads.Update(seconds);                   // every late update
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>

#include "NuvAdvertising.h"
#include "NuvEvent.h"
#include "NuvString.h"
#include "QirSponsorPromotion.h"

class ApplicationForegroundedInterstitial;
class GameProfile;
class NuvStoreProduct;
class QirAudio;
class QirEventsManager;
class QirMolloInterstitialProvider;
class QirProfileStore;
class QirStoreManager;
class QirZendra;
class TarvelInterstitialProvider;
class VantryMessage;
class VantryMessagingService;

// The packages' accounts, read from the bundle's "definitions/advertising.json",
// and the sponsor's page. Whether the sponsor's promotion runs is the online
// banner message's to say (SetSponsorPromotionEnabled).
struct QirAdCredentials {
    static constexpr const char* kPath = "definitions/advertising.json";
    NuvString networkToken, networkSecret;
    NuvString momentsKey, momentsSecret;
    NuvString videoApplicationId, videoSecurityToken;
    NuvString sponsorPageUrl;
    // False (values left empty, logged) without the file.
    bool Load();
};

class QirAdvertisingManager : public NuvInterstitialHandler,
                              public NuvBannerHandler,
                              public QirSponsorPromotion {
public:
    struct Services {
        QirEventsManager* hub = nullptr;
        QirProfileStore* store = nullptr;
        GameProfile* profile = nullptr;
        QirStoreManager* storeManager = nullptr;
        QirAudio* audio = nullptr;
        std::shared_ptr<VantryMessagingService> messaging;
        // Microseconds since 1970; empty: the system clock.
        std::function<int64_t()> nowMicros;
        // Empty: QirIsNetworkReachable.
        std::function<bool()> reachable;
    };

    static constexpr int kDefaultVideoLimit = 10;
    static constexpr int kConfigurationMessageType = 110;
    static constexpr float kSponsorFocusWait = 5.0f;

    explicit QirAdvertisingManager(const Services& services);
    ~QirAdvertisingManager() override;
    QirAdvertisingManager(const QirAdvertisingManager&) = delete;
    QirAdvertisingManager& operator=(const QirAdvertisingManager&) = delete;

    static QirAdvertisingManager* Get();

    void SetupProviders(const QirAdCredentials& credentials);
    // The online inbox whose configuration messages (type 110) set the video
    // limit; may come after SetupProviders.
    void SetMessaging(const std::shared_ptr<VantryMessagingService>& messaging);
    void RegisterProfileKeys();
    // Ends the pause of interstitials kept around the first tutorial: clears
    // "advertising_disabled" unless the player bought "zov2_noads", whose
    // purchase the store's "noads_purchased" records for good. True when a
    // pause was ended (the key was set and is now cleared).
    static bool EndTutorialPause(QirProfileStore& store);
    // The packages' clocks and the foreground interstitial's step.
    void Update(float seconds);

    void PreloadInterstitial(const NuvString& placement, uint32_t flags);
    bool ShowInterstitial(const NuvString& placement, uint32_t flags);
    bool IsInterstitialReady(const NuvString& placement, uint32_t flags);

    void RequestRewardVideo();
    bool CanShowRewardVideo();
    bool IsRewardVideoAvailable();
    bool ShowRewardVideo();
    int GetVideoLimit() const { return m_videoLimit; }

    bool IsSponsorPromotionEnabled() const override { return m_sponsorPromotion; }
    void SetSponsorPromotionEnabled(bool enabled);
    bool IsSponsorRewardClaimed();
    // Mutes music and effects only while the page is really open in a
    // browser (not where the address is only recorded); the settings come
    // back when the game is active again, or after kSponsorFocusWait seconds
    // of play when the browser never took the focus.
    void OpenSponsorPage();
    bool IsSponsorPageOpen() const { return m_sponsorPageOpen; }
    void RestoreMuteSettings();

    bool IsInitialLoad() const { return m_initialLoad; }
    void SetInitialLoad(bool initialLoad) { m_initialLoad = initialLoad; }

    TarvelInterstitialProvider* GetNetworkProvider() const { return m_tarvel; }
    QirMolloInterstitialProvider* GetMomentProvider() const { return m_mollo; }
    QirZendra* GetVideo() const { return m_video.get(); }
    ApplicationForegroundedInterstitial* GetForegroundInterstitial() const { return m_foreground.get(); }

    // Event handlers (public for the packages' events and the tests).
    void OnAdPurchaseRequest(const NuvString& productId);
    void OnTarvelReward(const NuvString& rewardName, int quantity);
    void OnMolloReward(const NuvString& contentId, int quantity);
    void OnVideoReward(const NuvString& rewardName);
    void OnVideoClosed();
    void OnVideoReady(bool available);
    void OnProductPurchased(const NuvStoreProduct* product);
    void OnConfigurationLoaded(const std::shared_ptr<VantryMessage>& message);
    // The game lost the focus / has it again (a page it opened was left).
    void OnResignedActive();
    void OnBecameActive();

    NuvEvent<> InterstitialFinishedEvent;
    // The sponsor source's change event under the advertising name.
    NuvEvent<bool>& SponsorPromotionChangedEvent = SponsorPromotionChanged;

    void OnInterstitialReady(const NuvString& provider) override;
    void OnInterstitialStarted(const NuvString& provider) override;
    void OnInterstitialFinished(const NuvString& provider, int finishCode) override;
    void OnInterstitialNotFilled(const NuvString& provider) override;
    void OnInterstitialError(const NuvString& provider, int errorCode) override;
    void OnInterstitialClickThrough(const NuvString& provider) override;
    void OnInterstitialRequested(const NuvString& provider) override;
    void OnBannerReady(const NuvString& provider) override;
    void OnBannerShown(const NuvString& provider) override;
    void OnBannerHidden(const NuvString& provider) override;
    void OnBannerNotFilled(const NuvString& provider) override;
    void OnBannerError(const NuvString& provider, int errorCode) override;
    void OnBannerClickThrough(const NuvString& provider) override;

private:
    int64_t NowMicros() const;
    bool IsReachable() const;
    void SetMutes(bool music, bool sfx);
    void PayCoins(int amount, bool save);
    void SaveProfile();
    // The given game profile, else the application's.
    GameProfile* Profile() const;

    Services m_services;
    int m_videoLimit = kDefaultVideoLimit;
    bool m_initialLoad = true;
    bool m_sponsorPromotion = false;
    std::unique_ptr<ApplicationForegroundedInterstitial> m_foreground;
    TarvelInterstitialProvider* m_tarvel = nullptr;
    QirMolloInterstitialProvider* m_mollo = nullptr;
    std::unique_ptr<QirZendra> m_video;
    NuvString m_sponsorPageUrl;
    bool m_sponsorPageOpen = false;
    bool m_sponsorPageFocused = false;  // the browser took the focus
    float m_sponsorPageWait = 0.0f;
    bool m_setUp = false;
};
