/*
 * Connects the ad adapters to NuvAdvertising, decides whether an interstitial or a rewarded video
 * may run, and turns what the ads report into coins, saved flags and log records. Game code calls
 * the show, preload and request methods; the packages answer later through events that
 * SetupProviders subscribes. Until SetupProviders has run there is no video adapter, and the video
 * methods return false or do nothing. The ad-disabled flag, the video count and the claimed
 * sponsor reward live in the profile store, so they outlast the manager. The sponsor page and the
 * rewarded video share one path for muting and restoring the sound.
 */
#include "QirAdvertisingManager.h"

#include <sys/time.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "ApplicationForegroundedInterstitial.h"
#include "GameProfile.h"
#include "StatusBarRefresh.h"
#include "NuvAnalytics.h"
#include "NuvDataTree.h"
#include "NuvLog.h"
#include "NuvNamedValueList.h"
#include "NuvSandboxAdNetwork.h"
#include "NuvSandboxRewardMoments.h"
#include "NuvSandboxRewardVideo.h"
#include "NuvSandboxStoreConfig.h"
#include "NuvURLOpener.h"
#include "QirAnalytics.h"
#include "QirApplication.h"
#include "QirAudio.h"
#include "QirEventsManager.h"
#include "QirMolloInterstitialProvider.h"
#include "QirProfileStore.h"
#include "QirReachabilityObserver.h"
#include "QirStoreManager.h"
#include "QirStoreProduct.h"
#include "QirSystemEvents.h"
#include "QirWindowSystem.h"
#include "QirZendra.h"
#include "TarvelInterstitialProvider.h"
#include "VantryMessage.h"
#include "VantryMessagingService.h"

namespace {

// Names the manager built last. The destructor clears it only when it still names that object, so
// an older manager destroyed late does not unseat a newer one.
QirAdvertisingManager* g_manager = nullptr;

const NuvString kDisabled("advertising_disabled");
const NuvString kNoAdsPurchased("noads_purchased");
const NuvString kSponsorClaimed("dd_store_reward");
const NuvString kLastId("interstitial_last_id");
const NuvString kLastDate("interstitial_last_date");
const NuvString kVideosToday("vids_watched_today");
const NuvString kDayVideoWatched("day_video_watched");

// With codeName null the code argument is dropped and the record holds just the provider and ad
// type. An interstitial error 3 is logged with error_code 3 beside those two.
void LogAdEvent(const char* event, const NuvString& provider, const char* adType,
                const char* codeName = nullptr, int code = 0) {
    NuvNamedValueList values;
    values.SetValue("provider", provider);
    values.SetValue("ad_type", NuvString(adType));
    if (codeName) values.SetValue(codeName, code);
    NuvAnalytics::LogEvent(event, values, NuvString("ads"));
}

}  // namespace

// A failed read returns before any member is assigned. True means the document was read, not that
// each value was present: the strings are not checked here.
bool QirAdCredentials::Load() {
    NuvDataTreeListener tree;
    if (!NuvSandboxStoreConfig::ReadDocument(kPath, tree)) {
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_WARN,
               "QirAdCredentials: no %s; the ad packages run without accounts", kPath);
        return false;
    }
    auto read = [&](const char* section, const char* name) {
        return tree.FindChild(NuvString(section)).FindChild(NuvString(name)).GetValue();
    };
    networkToken = read("interstitial_network", "application_token");
    networkSecret = read("interstitial_network", "application_secret");
    momentsKey = read("reward_moments", "application_key");
    momentsSecret = read("reward_moments", "application_secret");
    videoApplicationId = read("rewarded_video", "application_id");
    videoSecurityToken = read("rewarded_video", "security_token");
    sponsorPageUrl = read("sponsor", "page_url");
    return true;
}

namespace {
// A rank the player reached is a reward moment.
void SaveRankUpMoment(int rank) {
    // The rank listener is a plain function with no object attached, so it reaches the manager
    // through g_manager. The moment provider is null until SetupProviders has run, and a rank
    // reached before then saves no moment.
    if (g_manager)
        if (QirMolloInterstitialProvider* moments = g_manager->GetMomentProvider())
            moments->SaveMoment(NuvString("rank_up"), rank);
}
}  // namespace

// Subscribes only what works without the ad packages: profile keys and focus changes. The rest
// waits for SetupProviders, which has the credentials, so a manager never set up still declares
// its keys.
QirAdvertisingManager::QirAdvertisingManager(const Services& services) : m_services(services) {
    g_manager = this;
    GameProfile::SetRankUpListener(&SaveRankUpMoment);
    if (m_services.hub) {
        m_services.hub->ProfileDeclareKeys.AddMethod(this, &QirAdvertisingManager::RegisterProfileKeys);
        m_services.hub->ApplicationDidBecomeActive.AddMethod(this, &QirAdvertisingManager::OnBecameActive);
        m_services.hub->ApplicationWillResignActive.AddMethod(this, &QirAdvertisingManager::OnResignedActive);
    }
    m_foreground = std::make_unique<ApplicationForegroundedInterstitial>(this, m_services.hub);
    QirSponsorPromotion::SetSource(this);
}

// Removes hub and class-wide subscriptions, which would otherwise go on pointing at a destroyed
// object. An AddMethod on such an event in the constructor or SetupProviders needs its partner
// here, under the same conditions.
QirAdvertisingManager::~QirAdvertisingManager() {
    // Another object may have become the sponsor source since construction; that one is left in
    // place.
    if (QirSponsorPromotion::GetSource() == this) QirSponsorPromotion::SetSource(nullptr);
    if (m_services.hub) {
        m_services.hub->ProfileDeclareKeys.RemoveMethod(this, &QirAdvertisingManager::RegisterProfileKeys);
        m_services.hub->ApplicationDidBecomeActive.RemoveMethod(this, &QirAdvertisingManager::OnBecameActive);
        m_services.hub->ApplicationWillResignActive.RemoveMethod(this,
                                                                 &QirAdvertisingManager::OnResignedActive);
        // These removals need m_tarvel, so they come before the providers are cleared and the
        // pointer is dropped.
        if (m_setUp) {
            m_services.hub->PurchaseStarted.RemoveMethod(m_tarvel,
                                                         &TarvelInterstitialProvider::OnPurchaseStarted);
            m_services.hub->ProductPurchased.RemoveMethod(m_tarvel,
                                                          &TarvelInterstitialProvider::OnProductPurchased);
            m_services.hub->PurchaseFailed.RemoveMethod(m_tarvel,
                                                        &TarvelInterstitialProvider::OnPurchaseFailed);
            m_services.hub->PurchaseCancelled.RemoveMethod(m_tarvel,
                                                           &TarvelInterstitialProvider::OnPurchaseCancelled);
            m_services.hub->ProductPurchased.RemoveMethod(this, &QirAdvertisingManager::OnProductPurchased);
        }
    }
    if (m_setUp) {
        TarvelInterstitialProvider::PurchaseRequestEvent.RemoveMethod(
            this, &QirAdvertisingManager::OnAdPurchaseRequest);
        TarvelInterstitialProvider::RewardEvent.RemoveMethod(this, &QirAdvertisingManager::OnTarvelReward);
        QirZendra::VideoRewardEvent.RemoveMethod(this, &QirAdvertisingManager::OnVideoReward);
        QirZendra::VideoClosedEvent.RemoveMethod(this, &QirAdvertisingManager::OnVideoClosed);
        QirZendra::VideoAvailabilityEvent.RemoveMethod(this, &QirAdvertisingManager::OnVideoReady);
        if (m_services.messaging)
            m_services.messaging->MessageReceived.RemoveMethod(this,
                                                               &QirAdvertisingManager::OnConfigurationLoaded);
    }
    // This object leaves the handler lists before the providers are cleared, so it is no longer
    // registered for anything the clearing might report.
    NuvAdvertising::RemoveBannerHandler(this);
    NuvAdvertising::RemoveInterstitialHandler(this);
    NuvAdvertising::ClearBannerProviders();
    NuvAdvertising::ClearInterstitialProviders();
    // The two adapters were handed to NuvAdvertising as raw pointers; this class only forgets them
    // and does not delete them itself.
    m_tarvel = nullptr;
    m_mollo = nullptr;
    m_foreground.reset();
    m_video.reset();
    // The rank listener is shared like g_manager. Clearing it for an older manager would stop the
    // newer one from saving rank moments.
    if (g_manager == this) {
        g_manager = nullptr;
        GameProfile::SetRankUpListener(nullptr);
    }
}

// Null before a manager exists and after the current one is destroyed, so callers have to test the
// result.
QirAdvertisingManager* QirAdvertisingManager::Get() {
    return g_manager;
}

// Works once per manager. A second call returns before it reads the credentials, so the first
// accounts stay in force and no second set of adapters is created and registered.
void QirAdvertisingManager::SetupProviders(const QirAdCredentials& credentials) {
    if (m_setUp) return;
    m_setUp = true;
    m_sponsorPageUrl = credentials.sponsorPageUrl;
    m_tarvel = new TarvelInterstitialProvider(credentials.networkToken, credentials.networkSecret, 7,
                                              m_services.hub);
    NuvVector<NuvString> networkPlacements;
    for (const char* placement :
         {"game_end_interstitial", "goto_mainmenu_interstitial", "goto_store_interstitial",
          "goto_mainmenu_initial_load", "rank_4_lavaworld"})
        networkPlacements.push_back(NuvString(placement));
    NuvAdvertising::RegisterInterstitialProvider(m_tarvel, networkPlacements);
    // The network adapter hears purchases straight from the hub. With OnAdPurchaseRequest this
    // closes a loop: an ad asks for a product, the manager passes it to the store, and the adapter
    // follows the purchase events.
    if (m_services.hub) {
        m_services.hub->PurchaseStarted.AddMethod(m_tarvel, &TarvelInterstitialProvider::OnPurchaseStarted);
        m_services.hub->ProductPurchased.AddMethod(m_tarvel, &TarvelInterstitialProvider::OnProductPurchased);
        m_services.hub->PurchaseFailed.AddMethod(m_tarvel, &TarvelInterstitialProvider::OnPurchaseFailed);
        m_services.hub->PurchaseCancelled.AddMethod(m_tarvel,
                                                    &TarvelInterstitialProvider::OnPurchaseCancelled);
    }
    // These events belong to the class and not to the m_tarvel object, so they outlive both the
    // adapter and this manager.
    TarvelInterstitialProvider::PurchaseRequestEvent.AddMethod(this,
                                                               &QirAdvertisingManager::OnAdPurchaseRequest);
    TarvelInterstitialProvider::RewardEvent.AddMethod(this, &QirAdvertisingManager::OnTarvelReward);

    m_mollo = new QirMolloInterstitialProvider(credentials.momentsKey, credentials.momentsSecret);
    // The moments adapter gets a placement that is not in the network's list, so the placement
    // name alone decides which of the two serves a request.
    NuvVector<NuvString> momentPlacements;
    momentPlacements.push_back(NuvString("reward_slot"));
    NuvAdvertising::RegisterInterstitialProvider(m_mollo, momentPlacements);
    m_mollo->RewardEvent.AddMethod(this, &QirAdvertisingManager::OnMolloReward);

    m_video = std::make_unique<QirZendra>(credentials.videoApplicationId, credentials.videoSecurityToken,
                                          false, m_services.hub);
    QirZendra::VideoRewardEvent.AddMethod(this, &QirAdvertisingManager::OnVideoReward);
    QirZendra::VideoClosedEvent.AddMethod(this, &QirAdvertisingManager::OnVideoClosed);
    QirZendra::VideoAvailabilityEvent.AddMethod(this, &QirAdvertisingManager::OnVideoReady);

    NuvAdvertising::AddInterstitialHandler(this);
    if (m_services.hub)
        m_services.hub->ProductPurchased.AddMethod(this, &QirAdvertisingManager::OnProductPurchased);
    if (m_services.messaging)
        m_services.messaging->MessageReceived.AddMethod(this, &QirAdvertisingManager::OnConfigurationLoaded);
}

// Moves the subscription from the old inbox to the new one; the removal needs the old pointer and
// so comes before the assignment. Before SetupProviders the inbox is only stored, because
// SetupProviders subscribes to whatever it finds there. Null is accepted and ends the
// configuration messages.
void QirAdvertisingManager::SetMessaging(const std::shared_ptr<VantryMessagingService>& messaging) {
    if (m_setUp && m_services.messaging)
        m_services.messaging->MessageReceived.RemoveMethod(this,
                                                           &QirAdvertisingManager::OnConfigurationLoaded);
    m_services.messaging = messaging;
    if (m_setUp && m_services.messaging)
        m_services.messaging->MessageReceived.AddMethod(this, &QirAdvertisingManager::OnConfigurationLoaded);
}

// Looked up on each call and not kept, so a profile the application creates or replaces later is
// picked up. Null when neither source has one, which the paying methods test for.
GameProfile* QirAdvertisingManager::Profile() const {
    if (m_services.profile) return m_services.profile;
    QirApplication* application = QirApplication::Get();
    return application ? application->m_gameProfile : nullptr;
}

// Runs from the hub's ProfileDeclareKeys event. The keys are declared before the preloads below,
// since PreloadInterstitial reads the disabled flag.
void QirAdvertisingManager::RegisterProfileKeys() {
    if (QirProfileStore* store = m_services.store) {
        store->RegisterBool(kDisabled, false, 2);
        store->RegisterBool(kSponsorClaimed, false, 2);
        store->RegisterBool(kNoAdsPurchased, false, 2);
        store->RegisterInt(kLastId, 0, 4);
        store->RegisterInt64(kLastDate, 0, 4);
        store->RegisterInt(kVideosToday, 0, 4);
    }
    // Three of the network's five placements are requested in advance; the initial-load and
    // lava-world ones are not. Going through the manager's own method keeps the disabled flag in
    // force.
    for (const char* placement :
         {"game_end_interstitial", "goto_mainmenu_interstitial", "goto_store_interstitial"})
        PreloadInterstitial(NuvString(placement), 0);
}

void QirAdvertisingManager::Update(float seconds) {
    NuvSandboxAdNetwork::Get().Tick(seconds);
    NuvSandboxRewardVideo::Get().Tick(seconds);
    if (m_foreground) m_foreground->Update();
    // Covers a page that opened without taking the focus, where no activation event would lift the
    // mute. With steps of 0.5 seconds the tenth brings the wait to 5.0 and ends the page as if the
    // game had become active. Once the focus is lost the count stops and the real event does this.
    if (m_sponsorPageOpen && !m_sponsorPageFocused) {
        m_sponsorPageWait += seconds;
        if (m_sponsorPageWait >= kSponsorFocusWait) OnBecameActive();
    }
}

// The seconds are widened to 64 bits before the multiplication, which would overflow a 32-bit
// value. 1700000000 seconds and 250000 microseconds give 1700000000250000. It is calendar time, as
// the day count in CanShowRewardVideo needs.
int64_t QirAdvertisingManager::NowMicros() const {
    if (m_services.nowMicros) return m_services.nowMicros();
    timeval now{};
    gettimeofday(&now, nullptr);
    return int64_t(now.tv_sec) * 1000000 + now.tv_usec;
}

bool QirAdvertisingManager::IsReachable() const {
    return m_services.reachable ? m_services.reachable() : QirIsNetworkReachable();
}

// ---- interstitials ----------------------------------------------------------

void QirAdvertisingManager::PreloadInterstitial(const NuvString& placement, uint32_t flags) {
    // Drops the request without telling the caller when either rule below applies. Without a
    // profile store neither rule can be checked and the request goes through.
    if (QirProfileStore* store = m_services.store) {
        const NuvString lava("unlock_lavaworld");
        // An unlocked lava world needs no more promotion. The match is on part of the name:
        // rank_4_lavaworld is skipped, game_end_interstitial is not. HasKey comes first so that an
        // absent key counts as false.
        if (store->HasKey(lava) && store->GetBool(lava) && placement.find("lavaworld") != NuvString::npos)
            return;
        if (store->HasKey(kDisabled) && store->GetBool(kDisabled)) return;
    }
    NuvAdvertising::PreloadInterstitial(placement, flags);
}

// Never waits for an ad. A placement that is not ready is requested and the call returns false, so
// a later call for the same placement can succeed.
bool QirAdvertisingManager::ShowInterstitial(const NuvString& placement, uint32_t flags) {
    if (!IsReachable()) return false;
    if (!IsInterstitialReady(placement, flags)) {
        NuvAdvertising::PreloadInterstitial(placement, flags);
        return false;
    }
    if (!NuvAdvertising::ShowInterstitial(placement, flags)) return false;
    // Reached only after the show was accepted, so a refused one keeps the earlier time. This date
    // is in microseconds, while kDayVideoWatched holds seconds.
    if (QirProfileStore* store = m_services.store) {
        store->SetInt64(kLastDate, NowMicros());
        store->Save();
    }
    return true;
}

// The disabled flag outranks a loaded ad. ShowInterstitial asks here first, which is how the
// tutorial pause and the bought product stop a show.
bool QirAdvertisingManager::IsInterstitialReady(const NuvString& placement, uint32_t flags) {
    if (QirProfileStore* store = m_services.store)
        if (store->HasKey(kDisabled) && store->GetBool(kDisabled)) return false;
    return NuvAdvertising::IsInterstitialReady(placement, flags);
}

// ---- rewarded video ---------------------------------------------------------

void QirAdvertisingManager::RequestRewardVideo() {
    if (m_video) m_video->RequestVideo();
}

// Not a plain query: on the first call of a new day it also resets the count of watched videos.
// The reset stays unsaved until the next Save, such as the one in ShowRewardVideo.
bool QirAdvertisingManager::CanShowRewardVideo() {
    if (!m_video) return false;
    if (QirProfileStore* store = m_services.store) {
        const int64_t now = NowMicros() / 1000000;
        const int64_t last = store->HasKey(kDayVideoWatched) ? store->GetInt64(kDayVideoWatched) : 0;
        // Day number since 1970 in UTC, rounded down on both sides of zero. 86399 gives day 0 and
        // 86400 day 1; -1 gives (-1 - 86399) / 86400 = -1, where plain division would give 0 and
        // merge two days.
        auto day = [](int64_t seconds) { return seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400; };
        // Only a later day resets the count. A clock set back leaves the count and the stored day
        // as they were.
        if (day(now) > day(last)) {
            store->SetInt(kVideosToday, 0);
            store->SetInt64(kDayVideoWatched, now);
        }
        // With the default limit of 10, counts 0 to 9 pass and 10 is refused. A limit of 0 refuses
        // each video.
        if (store->GetInt(kVideosToday) >= m_videoLimit) return false;
    }
    return m_video->IsVideoReady();
}

// Leaves the daily cap out. True here while CanShowRewardVideo is false means a video is loaded
// but the player has used up today's share.
bool QirAdvertisingManager::IsRewardVideoAvailable() {
    return m_video && m_video->IsVideoReady();
}

// Does not test the cap, so CanShowRewardVideo has to be asked first; that call also starts the
// new day's count. The video is counted when it is started and not when it pays, so one closed
// early still uses a turn.
bool QirAdvertisingManager::ShowRewardVideo() {
    if (!m_video) return false;
    if (QirProfileStore* store = m_services.store) {
        store->SetInt(kVideosToday, store->GetInt(kVideosToday) + 1);
        store->Save();
    }
    // Muted ahead of the video so the game's music does not play over it. OnVideoClosed brings the
    // sound back.
    SetMutes(true, true);
    return m_video->ShowVideo();
}

// Changes the audio categories but not the saved settings, which is what lets RestoreMuteSettings
// return to the player's own choice.
void QirAdvertisingManager::SetMutes(bool music, bool sfx) {
    if (!m_services.audio) return;
    m_services.audio->SetCategoryMute("music", music);
    m_services.audio->SetCategoryMute("sfx", sfx);
}

// Rebuilds the mutes from the saved settings; a missing store or key counts as not muted. With
// mute_music true and mute_sfx absent, the music stays silent and the effects return.
void QirAdvertisingManager::RestoreMuteSettings() {
    QirProfileStore* store = m_services.store;
    const NuvString music("mute_music"), sfx("mute_sfx");
    SetMutes(store && store->HasKey(music) && store->GetBool(music),
             store && store->HasKey(sfx) && store->GetBool(sfx));
    QirSystemEvents::Offer("store_updated");
}

// Pays when the reward name contains "default" in any letter case and no window declines. The
// amount is the coin payload of the product cash_offer_fixed, not something the video package
// sends, so without that product nothing is paid.
void QirAdvertisingManager::OnVideoReward(const NuvString& rewardName) {
    std::string name(rewardName.c_str());
    // The lambda takes an unsigned char because tolower is undefined for negative values other
    // than EOF, which a plain char can hold.
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (name.find("default") == std::string::npos) return;
    NuvNamedValueList event;
    event.SetValue("system_event", NuvString("video_reward"));
    // Starts as consent. The windows get the event by pointer, and one that sets this to false
    // stops the payment below. With no window system, or with the value gone, the reward is paid.
    event.SetValue("reward", true);
    if (QirWindowSystem* windows = QirWindowSystem::Get()) windows->OnSystemEvent(&event);
    NuvNamedValue* reward = event.GetNamedValue("reward");
    if (reward && !reward->GetBool()) return;
    QirStoreProduct* product = m_services.storeManager
                                   ? m_services.storeManager->GetProduct(NuvString("cash_offer_fixed"))
                                   : nullptr;
    if (!product) return;
    PayCoins(product->m_payloadCurrencyValue, true);
}

// The sound is restored before video_closed is offered. The next video is requested straight away
// so that it has time to load before the player asks again.
void QirAdvertisingManager::OnVideoClosed() {
    RestoreMuteSettings();
    QirSystemEvents::Offer("video_closed");
    if (m_video) RequestRewardVideo();
}

// Only the arrival of a video is announced; losing one raises no event.
void QirAdvertisingManager::OnVideoReady(bool available) {
    if (available) QirSystemEvents::Offer("video_ready");
}

// ---- rewards ----------------------------------------------------------------

void QirAdvertisingManager::SaveProfile() {
    if (Profile()) Profile()->Save();
}

// The coins are added before the save so that the saved profile includes them. Without a profile
// nothing is paid, but the status bars are still refreshed.
void QirAdvertisingManager::PayCoins(int amount, bool save) {
    if (Profile()) Profile()->AddCurrency(amount);
    if (save) SaveProfile();
    RefreshStatusBars();
}

// The request goes to the store even for a product it does not know; the popup then tells the
// player. Without a store manager only the popup appears.
void QirAdvertisingManager::OnAdPurchaseRequest(const NuvString& productId) {
    QirStoreManager* store = m_services.storeManager;
    const bool known = store && store->GetProduct(productId);
    if (store) store->PurchaseProduct(productId);
    if (!known)
        if (QirWindowSystem* windows = QirWindowSystem::Get()) windows->LaunchPopUp("popup_iap_unavailable");
}

// Rewards under other names are ignored. The amount is logged as virtual currency under the
// provider's name, so the two sources of coins stay apart in the records.
void QirAdvertisingManager::OnTarvelReward(const NuvString& rewardName, int quantity) {
    if (rewardName != "reward_tears") return;
    PayCoins(quantity, true);
    QirAnalytics::LogEvent(NuvString("virtual_currency"), NuvString("tarvel"), quantity,
                           QirAnalytics::ANALYTICS_RANK);
}

// The content id is ignored and the quantity is paid whatever was shown. Unlike OnTarvelReward
// this does not save the profile, so the coins are written with a later save.
void QirAdvertisingManager::OnMolloReward(const NuvString&, int quantity) {
    if (Profile()) Profile()->AddCurrency(quantity);
    QirAnalytics::LogEvent(NuvString("virtual_currency"), NuvString("mollo"), quantity,
                           QirAnalytics::ANALYTICS_RANK);
    RefreshStatusBars();
}

// Sets two flags for one purchase: kDisabled stops interstitials from now on, and kNoAdsPurchased
// keeps EndTutorialPause from lifting that later. Rewarded videos go on, since their checks read
// neither flag.
void QirAdvertisingManager::OnProductPurchased(const NuvStoreProduct* product) {
    if (!product || product->m_productId != "zov2_noads" || !m_services.store) return;
    m_services.store->SetBool(kDisabled, true);
    m_services.store->SetBool(kNoAdsPurchased, true);
    m_services.store->Save();
}

bool QirAdvertisingManager::EndTutorialPause(QirProfileStore& store) {
    // "advertising_disabled" is both the tutorial's pause and the bought
    // "no ads": only the pause ends here.
    if (store.HasKey(kNoAdsPurchased) && store.GetBool(kNoAdsPurchased)) return false;
    // Read before the flag is cleared, or the result would be false each time. A second call in a
    // row returns false. Saving the store is left to the caller.
    const bool paused = store.HasKey(kDisabled) && store.GetBool(kDisabled);
    store.SetBool(kDisabled, false);
    return paused;
}

// A message without a readable video_limit leaves the present limit alone. The limit is held only
// in this object, so a new manager starts at 10 until a message arrives.
void QirAdvertisingManager::OnConfigurationLoaded(const std::shared_ptr<VantryMessage>& message) {
    if (!message || message->GetType() != kConfigurationMessageType) return;
    const NuvDataTree& limit = message->GetData().FindChild(NuvString("video_limit"));
    int value = 0;
    if (limit.IsValid() && limit.GetInt(value)) m_videoLimit = value;
}

// ---- sponsor ----------------------------------------------------------------

void QirAdvertisingManager::SetSponsorPromotionEnabled(bool enabled) {
    // The flag is set before the event fires, so a listener that asks back sees the new value. It
    // fires even when nothing changed, and listeners have to bear repeats.
    m_sponsorPromotion = enabled;
    SponsorPromotionChangedEvent.Fire(enabled);
}

// No store counts as claimed, so the reward is not offered where the claim could not be recorded.
bool QirAdvertisingManager::IsSponsorRewardClaimed() {
    QirProfileStore* store = m_services.store;
    return !store || (store->HasKey(kSponsorClaimed) && store->GetBool(kSponsorClaimed));
}

void QirAdvertisingManager::OpenSponsorPage() {
    QirProfileStore* store = m_services.store;
    if (!store || !m_sponsorPromotion) return;
    // Taken before the flag is set just below; read afterwards it would be true each time and the
    // premium currency would never be paid.
    const bool claimed = IsSponsorRewardClaimed();
    store->SetBool(kSponsorClaimed, true);
    store->Save();
    if (m_sponsorPageUrl.empty() || !CanOpenURL(m_sponsorPageUrl)) return;
    if (!claimed && Profile()) {
        Profile()->AddPremiumCurrency(2);
        SaveProfile();
        RefreshStatusBars();
    }
    // The browser takes the player away: silence until the game is active
    // again. Where the address is only recorded nothing leaves the game.
    if (!OpenURL(m_sponsorPageUrl)) return;
    SetMutes(true, true);
    // Starts the wait that ends in OnBecameActive. The count has to begin at zero, or time left
    // from an earlier page would shorten this one.
    m_sponsorPageOpen = true;
    m_sponsorPageFocused = false;
    m_sponsorPageWait = 0.0f;
}

// Marks that the browser really took over, which stops the countdown in Update. Without it the
// countdown could go on after the player came back.
void QirAdvertisingManager::OnResignedActive() {
    if (m_sponsorPageOpen) m_sponsorPageFocused = true;
}

// Called by the hub and by the countdown in Update. Clearing the open flag makes it act once per
// page, and other activations leave the sound alone, so a mute set for a rewarded video stays.
void QirAdvertisingManager::OnBecameActive() {
    if (!m_sponsorPageOpen) return;
    m_sponsorPageOpen = false;
    RestoreMuteSettings();
}

// ---- handler interfaces -----------------------------------------------------

void QirAdvertisingManager::OnInterstitialReady(const NuvString& provider) {
    LogAdEvent("ad_supplied", provider, "Interstitial");
}
void QirAdvertisingManager::OnInterstitialStarted(const NuvString& provider) {
    LogAdEvent("ad_display_started", provider, "Interstitial");
}
void QirAdvertisingManager::OnInterstitialFinished(const NuvString& provider, int finishCode) {
    // A finished reward moment is logged but not announced, so listeners hear only of other
    // providers' interstitials.
    if (provider != "mollo") InterstitialFinishedEvent.Fire();
    LogAdEvent("ad_display_finished", provider, "Interstitial", "finish_code", finishCode);
}
void QirAdvertisingManager::OnInterstitialNotFilled(const NuvString& provider) {
    LogAdEvent("ad_not_filled", provider, "Interstitial");
}
void QirAdvertisingManager::OnInterstitialError(const NuvString& provider, int errorCode) {
    LogAdEvent("ad_error", provider, "Interstitial", "error_code", errorCode);
}
void QirAdvertisingManager::OnInterstitialClickThrough(const NuvString& provider) {
    LogAdEvent("ad_click", provider, "Interstitial");
}
void QirAdvertisingManager::OnInterstitialRequested(const NuvString& provider) {
    LogAdEvent("ad_requested", provider, "Interstitial");
}
// Banners use the same event names as interstitials; the ad_type value tells the records apart.
void QirAdvertisingManager::OnBannerReady(const NuvString& provider) {
    LogAdEvent("ad_supplied", provider, "Banner");
}
void QirAdvertisingManager::OnBannerShown(const NuvString& provider) {
    LogAdEvent("ad_display_started", provider, "Banner");
}
void QirAdvertisingManager::OnBannerHidden(const NuvString& provider) {
    LogAdEvent("ad_display_finished", provider, "Banner");
}
void QirAdvertisingManager::OnBannerNotFilled(const NuvString& provider) {
    LogAdEvent("ad_not_filled", provider, "Banner");
}
void QirAdvertisingManager::OnBannerError(const NuvString& provider, int errorCode) {
    LogAdEvent("ad_error", provider, "Banner", "error_code", errorCode);
}
void QirAdvertisingManager::OnBannerClickThrough(const NuvString& provider) {
    LogAdEvent("ad_click", provider, "Banner");
}
