#include "QirApplication.h"

#include <cstring>
#include <memory>

#include <strings.h>

#include "GameVantryHooks.h"
#include "NuvEVDS.h"
#include "NuvFlowControlManager.h"
#include "NuvLog.h"
#include "NuvLuaInterpreter.h"
#include "NuvMem.h"
#include "NuvResourceSet.h"
#include "NuvStoreProduct.h"
#include "NuvUIManager.h"
#include "QirUICreditsObject.h"
#include "CommunityServiceManager.h"
#include "DaysActiveCounter.h"
#include "QirAudio.h"
#include "QirConsoleSettings.h"
#include "QirProfileStore.h"
#include "QirGameSetup.h"
#include "QirGameSettings.h"
#include "QirMenuLua.h"
#include "QirUILuaLibrary.h"
#include "QirAnalytics.h"
#include "GameScriptFunctions.h"
#include "QirResourcePhaseManager.h"
#include "QirResourceSetLoader.h"
#include "QirEventsManager.h"
#include "QirFacebook.h"
#include "QirFacebookProvider.h"
#include "LeaderboardManager.h"
#include "LeaderboardUpdater.h"
#include "QirGooglePlay.h"
#include "QirSocialFacebook.h"
#include "QirSocialGooglePlay.h"
#include "QirServiceConfig.h"
#include "QirServiceEndpoints.h"
#include "QirTweetComposePage.h"
#include "QirTwitter.h"
#include "QirVantryManager.h"
#include "MusicPlayer.h"
#include "NuvPlatformEvents.h"
#include "MusicStore.h"
#include "QirStoreManager.h"
#include "QirStoreProduct.h"
#include "QirSystemEvents.h"
#include "QirActivitySheet.h"
#include "QirPaymentSheet.h"
#include "QirPlatformAlert.h"
#include "QirPlatformNotice.h"
#include "QirSocialShareScore.h"
#include "QirViralityManager.h"
#include "SocialScreenshot.h"
#include "StoreGameLinks.h"
#include "StatusBarRefresh.h"
#include "UIAnimationSequenceManager.h"
#include "QirWindowSystem.h"
#include "GameProfile.h"
#include "QirGameCenter.h"
#include "QirAdPageWindow.h"
#include "QirBannerInbox.h"
#include "VantryMessagingService.h"
#include "VantryOnlineServices.h"
#include "QirAdvertisingManager.h"
#include "QirMolloInterstitialProvider.h"
#include "NuvSandboxAdNetwork.h"
#include "NuvSandboxRewardMoments.h"
#include "NuvSandboxRewardVideo.h"
#include "QirApplicationShared.h"
#include "SharedResourceHolder.h"

using namespace qirapp;

int QirApplication::PostInitialiseApplication() {
    NuvMemScopedTag tag(TAG_POST_INITIALISE);
    m_mainThread = pthread_self();
    if (!m_platform.PostInitialise()) return 0;
    m_googlePlay = new QirGooglePlay();
    CreateProfileStore();
    CreateConsoleSettings();
    ComputeScreenMetrics();
    NuvUIManager::InitialiseTextSystem(nullptr);
    QirAnalytics::Start();
    CreateWindowSystem();
    if (m_eventsManager) m_eventsManager->RunScore.AddMethod(this, &QirApplication::OnScoreEvent);
    if (m_audio) m_audio->Initialise(0, kQirAudioInitParams);
    m_resourceSetLoader = new QirResourceSetLoader();
    m_resourcePhaseManager = new QirResourcePhaseManager(m_resourceSetLoader);
    CreateStoreManager();
    CreatePlatformSheets();
    m_socialScreenshot = new SocialScreenshot(m_activitySheet, m_windowSystem);
    CreateTwitter();
    NuvObject* self = this;
    m_menuLua->GetInterpreter()->SetGlobal("QirApplication", "NuvObject", &self);
    StartAdvertising();
    SetupGame();
    // The game's bundle ships the common menu script (scripts/zov_common.lua);
    // a bundle without it (a test's) runs none.
    if (NuvResourceSet::FindGlobal("LuaCommon")) m_windowSystem->RunLuaCommon();
    m_evds = new NuvEVDS(m_typeRegistry, nullptr, 0, 5);
    m_gameSettings = new QirGameSettings(m_evds);
    m_animationSequenceManager = new UIAnimationSequenceManager();
    CreateMusic();
    CreateGameProfile();
    CreateSharing();
    g_outsidePages.crossPromo = std::make_unique<QirCrossPromo>(m_eventsManager, m_profileStore,
                                                                QirServiceEndpoints::GetBaseAddress());
    LoadProfile();
    if (m_advertising) {
        for (const char* placement : {"game_end_interstitial", "goto_mainmenu_interstitial",
                                      "goto_store_interstitial", "rank_4_lavaworld"})
            m_advertising->PreloadInterstitial(NuvString(placement), 0);
    }
    // No interstitial interrupts a player's first tutorial: the main flow
    // node clears the key once the tutorial is done.
    if (m_gameProfile && m_profileStore && !m_gameProfile->IsTutorialViewed())
        m_profileStore->SetBool(NuvString("advertising_disabled"), true);
    ListenForRewardMoments();
    if (m_gameSetup) m_gameSetup->Start();
    OpenOutsidePages();
    m_sharedResourceHolder = new SharedResourceHolder();
    m_platform.m_pushNotificationManager = new PushNotificationManager();
    if (m_advertising) m_advertising->PreloadInterstitial(NuvString("goto_mainmenu_initial_load"), 0);
    InitialiseOnlineManager();
    CreateSocialPlatforms();
    if (m_musicStore && m_gameProfile) m_musicStore->EquipMusic(m_gameProfile->GetMusic(), true);
    // The player services sign the local player in (answered on a later turn).
    InitialiseGameCenter();
    return 1;
}

// The profile store, synchronised with its platform storage. The language the
// player chose at an earlier start comes from the stored profile: the
// resource sets loaded before the profile's first load pick their texts by it.
void QirApplication::CreateProfileStore() {
    m_profileStore = new QirProfileStore();
    m_profileStore->Synchronise();
    QirMenuLua::UseStoredLanguage(GetDeviceLanguageCode());
}

// The console settings, which take their language from the menu scripts'.
void QirApplication::CreateConsoleSettings() {
    m_consoleSettings = new QirConsoleSettings();
    QirConsoleSettings::SetLanguageSource(&QirMenuLua::GetLanguagePrefix);
    m_consoleSettings->Register();
}

// The window system, with the script function groups and the credits class it
// registers as it is made; the system events of the store and the online glue
// reach the menu scripts through it.
void QirApplication::CreateWindowSystem() {
    SetLuaFunctionGroup("GA", &RegisterGameScriptFunctions);
    SetCreditsClassRegistrar(&QirUICreditsObject::Register);
    SetLuaFunctionGroup("analytics", &QirAnalytics::RegisterLuaFunctions);
    m_windowSystem = new QirWindowSystem(m_menuLua, m_typeRegistry);
    QirSystemEvents::SetReceiver([](const NuvNamedValueList& event) {
        NuvNamedValueList copy(event);
        if (QirWindowSystem* windows = QirWindowSystem::Get()) windows->OnSystemEvent(&copy);
    });
}

// The store manager, linked to the game, and the status bar's refresher.
void QirApplication::CreateStoreManager() {
    m_storeManager = new QirStoreManager(nullptr, m_eventsManager);
    StoreGameLinks::Install(m_storeManager);
    if (m_storeManager) {
        // The store changes worlds and refreshes coin displays as the menu scripts do.
        m_storeManager->GetHooks().changeLevel = &GAChangeLevel;
        m_storeManager->GetHooks().updateStatusBar = &GAUpdateStatusBar;
    }
    SetStatusBarRefresher(&GAUpdateStatusBar);
}

// This platform's share and purchase sheets, the player services' view and
// the native alerts' script functions.
void QirApplication::CreatePlatformSheets() {
    m_activitySheet = new QirActivitySheet(m_windowSystem);
    QirActivitySheet::RegisterLuaFunctions();
    // After the store, so that the store answers a payment before the sheet
    // says what came of it.
    m_paymentSheet = new QirPaymentSheet(m_windowSystem);
    QirPaymentSheet::RegisterLuaFunctions();
    g_outsidePages.playerServicesView = std::make_unique<QirPlayerServicesView>(m_windowSystem);
    QirPlayerServicesView::RegisterLuaFunctions();
    QirPlatformAlert::RegisterScriptFunctions();
    // A notice left by an earlier application of this process is not this one's.
    QirPlatformNotice::Get().Drop();
}

// The Twitter glue over this platform's compose page, under its own phase tag.
void QirApplication::CreateTwitter() {
    NuvMemScopedTag twitterTag(TAG_TWITTER);
    m_tweetComposePage = new QirTweetComposePage();
    m_twitter = new QirTwitter(m_tweetComposePage);
    QirTwitter::RegisterLuaFunctions();
}

// The music player and the music store (which hears of installed tracks from
// the store manager); the quick-start link's handler goes in between.
void QirApplication::CreateMusic() {
    m_musicPlayer = new MusicPlayer(m_audio);
    GameMusic::SetCurrent(m_musicPlayer);
    if (NuvPlatformEvents* events = NuvPlatformEvents::Get())
        events->OnOpenURL.AddMethod(this, &QirApplication::OnOpenURL);
    m_musicStore = new MusicStore();
    if (m_storeManager) {
        MusicStore* musicStore = m_musicStore;
        m_storeManager->GetHooks().trackInstalled = [musicStore](NuvStoreProduct* product) {
            musicStore->OnTrackInstalled(NuvCast<QirStoreProduct>(product));
        };
    }
}

// The player's record, with the leaderboards and community services it owns,
// the store's catalogue and the rating popup's qualifier.
void QirApplication::CreateGameProfile() {
    LeaderboardManager::RegisterWithProfile();
    CommunityServiceManager::RegisterWithProfile();
    m_gameProfile = GameProfile::Create();
    if (m_gameProfile && m_storeManager) m_gameProfile->SetProductCatalogue(m_storeManager->GetCatalogue());
    if (m_gameProfile) m_gameProfile->SetRatePopupQualifier(&LeaderboardUpdater::GameQualifiesForRating);
}

// The virality manager (known to the player's record) and the score sharing.
void QirApplication::CreateSharing() {
    m_virality =
        new QirViralityManager(m_eventsManager, m_facebook, m_twitter, m_profileStore, m_gameProfile);
    if (m_gameProfile) m_gameProfile->SetVirality(m_virality);
    m_socialShareScore = new QirSocialShareScore(m_eventsManager, m_facebook, m_twitter);
}

// Every declarer exists and has subscribed: the days-active counter, then the
// profile's first load; the loaded (or reset) profile's language is the
// locale's; then the counter's start-up step.
void QirApplication::LoadProfile() {
    m_daysActiveCounter = new DaysActiveCounter();
    m_daysActiveCounter->Initialise();
    m_profileStore->Load();
    QirMenuLua::UseStoredLanguage(GetDeviceLanguageCode());
    m_daysActiveCounter->OnStart();
}

// The reward-moment provider tells the application when a reward popup closes;
// the first moment is saved at once.
void QirApplication::ListenForRewardMoments() {
    m_rewardMomentPending = false;
    if (m_advertising && m_advertising->GetMomentProvider()) {
        QirMolloInterstitialProvider* moments = m_advertising->GetMomentProvider();
        moments->RewardClosedEvent.AddMethod(this, &QirApplication::OnKiipRewardClosed);
        moments->SaveMoment(NuvString("swarm_large_score"), 0);
    }
}

// The more-games page, the cross-promotion session (started and paused at
// once) and the news.
void QirApplication::OpenOutsidePages() {
    g_outsidePages.moreGames = std::make_unique<QirMoreGames>();
    g_outsidePages.moreGames->SetPageData(
        QirMoreGames::MakeParameters(QirServiceEndpoints::GetBaseAddress(), QIR_SERVICE_SHORT_CODE));
    g_outsidePages.crossPromo->SetDevice(&m_parameters.m_sessionParameters, m_parameters.m_framebufferWidth,
                                         m_parameters.m_framebufferHeight);
    g_outsidePages.crossPromo->OnSessionStart();
    g_outsidePages.crossPromo->Pause();
    g_outsidePages.news = std::make_unique<HuxNewsWrapper>(
        m_eventsManager, QirServiceEndpoints::GetBaseAddress() + QIR_NEWS_FEED_PATH);
}

// The online manager with the game's hooks, the advertising's messaging over
// its client, and the banner inbox's way to the sponsor promotion.
void QirApplication::InitialiseOnlineManager() {
    if (m_vantryManager) {
        m_vantryManager->SetGameHooks(&GameVantryHooks::Instance());
        m_vantryManager->Initialise(m_eventsManager, m_gameProfile);
        if (m_advertising && m_vantryManager->GetClient())
            m_advertising->SetMessaging(m_vantryManager->GetClient()->GetService<VantryMessagingService>());
    }
    if (QirBannerInbox* inbox = QirBannerInbox::Get()) {
        QirAdvertisingManager* ads = m_advertising;
        inbox->GetBanner().GetHooks().enableSponsorPromotion = [ads] {
            if (ads) ads->SetSponsorPromotionEnabled(true);
        };
    }
}

// Friends and their pictures per network, after the online manager whose
// storage they keep them in.
void QirApplication::CreateSocialPlatforms() {
    std::shared_ptr<VantryKeyValueStorage> storage =
        m_vantryManager ? m_vantryManager->GetKeyValueStorage() : nullptr;
    QirFacebookProvider* provider = m_facebookProvider;
    // Friends' pictures come from the game's server unless a script of the
    // stand-in names a host of its own.
    m_socialNetworks[0] = new QirSocialFacebook(m_facebook, storage, [provider] {
        const NuvString scripted = provider ? provider->GetScript().pictureHost : NuvString();
        return scripted.empty() ? QirServiceEndpoints::GetBaseAddress() : scripted;
    });
    m_socialNetworks[1] = new QirSocialGooglePlay(m_googlePlay, storage);
}

void QirApplication::InitialiseGameCenter() {
    if (!m_platform.m_gameCenter) m_platform.m_gameCenter = new QirGameCenter();
    if (!m_platform.m_gameCenter->IsAuthenticated()) m_platform.m_gameCenter->Authenticate();
}

int QirApplication::SetupGame() {
    NuvMemScopedTag tag(TAG_SETUP_GAME);
    m_flowControlManager = new NuvFlowControlManager();
    m_gameSetup =
        new QirGameSetup(m_appTime, m_resourcePhaseManager, m_flowControlManager, m_resourceSetLoader);
    m_gameSetup->RegisterFlow(m_consoleSettings ? m_consoleSettings->GetQuality() : -1);
    return 1;
}

// The advertising manager with the three local ad packages (answering as the
// bundle's sandbox configuration says) and the page they draw with.
void QirApplication::StartAdvertising() {
    NuvSandboxAdConfig config;
    config.Load();
    NuvSandboxAdNetwork::Get().GetConfig() = config;
    NuvSandboxRewardMoments::Get().GetConfig() = config;
    NuvSandboxRewardVideo::Get().GetConfig() = config;
    m_adPage = new QirAdPageWindow();
    QirAdvertisingManager::Services services;
    services.hub = m_eventsManager;
    services.store = m_profileStore;
    services.storeManager = m_storeManager;
    services.audio = m_audio;
    m_advertising = new QirAdvertisingManager(services);
    QirAdCredentials credentials;
    credentials.Load();
    m_advertising->SetupProviders(credentials);
    m_advertising->RequestRewardVideo();
}

void QirApplication::OnOpenURL(const char* url, const char*, const char*, bool& handled) {
    // The scheme and the host ("play") in any case, as a link's are read.
    if (!url || strcasecmp(url, "zov2://play") != 0) return;
    NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_INFO, "QirApplication: quick start asked by %s", url);
    m_quickStart = true;
    handled = true;
}
