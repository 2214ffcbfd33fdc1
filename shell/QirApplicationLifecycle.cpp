#include "QirApplication.h"

#include <algorithm>
#include <cstdint>

#include "NuvCoreTypes.h"
#include "NuvEVDS.h"
#include "NuvFlowControlManager.h"
#include "NuvLog.h"
#include "NuvPlatformEvents.h"
#include "NuvLuaTypeDatabase.h"
#include "NuvObjectFactory.h"
#include "NuvStringPool.h"
#include "NuvTypeRegistry.h"
#include "NuvUIManager.h"
#include "NuvGLSurface.h"
#include "GryCamera.h"
#include "GryContext.h"
#include "GryTextureLoaderPNG.h"
#include "GryTextureLoaderPVRT.h"
#include "GryTextureLoaderRegistry.h"
#include "DaysActiveCounter.h"
#include "QirAppTime.h"
#include "QirAudio.h"
#include "QirConsoleSettings.h"
#include "QirDebugFreeFlyCamera.h"
#include "QirEventsManager.h"
#include "QirProfileStore.h"
#include "QirGameFlowNode.h"
#include "QirGameSetup.h"
#include "QirGameSettings.h"
#include "QirInputActionSetResource.h"
#include "QirMenuLua.h"
#include "QirAnalytics.h"
#include "QirResourcePhaseManager.h"
#include "QirResourceSetLoader.h"
#include "QirFacebook.h"
#include "QirFacebookProvider.h"
#include "QirGooglePlay.h"
#include "QirSocial.h"
#include "QirGameServer.h"
#include "HuxNewsFeed.h"
#include "QirTweetComposePage.h"
#include "QirTwitter.h"
#include "QirVantryManager.h"
#include "MusicPlayer.h"
#include "MusicStore.h"
#include "QirStoreManager.h"
#include "QirSystemEvents.h"
#include "UIAnimationSequenceManager.h"
#include "QirActivitySheet.h"
#include "QirPaymentSheet.h"
#include "QirSocialShareScore.h"
#include "QirViralityManager.h"
#include "SocialScreenshot.h"
#include "QirWindowSystem.h"
#include "GameProfile.h"
#include "LeaderboardManager.h"
#include "QirGameCenter.h"
#include "QirAdPageWindow.h"
#include "QirAdvertisingManager.h"
#include "QirMolloInterstitialProvider.h"
#include "GameScriptFunctions.h"
#include "QirApplicationShared.h"
#include "SharedResourceHolder.h"
#include "QirWindow.h"

using namespace qirapp;

// ---------------------------------------------------------------------------
// Messages and events

int QirApplication::OnApplicationMessage(NuvObservable<NUV_FRAMEWORK_MESSAGE>*,
                                         const NUV_FRAMEWORK_MESSAGE& message) {
    if (message.type != NUV_FRAMEWORK_MESSAGE_APPSTATE || !message.data) return 0;
    const int state = *static_cast<const int*>(message.data);
    NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_INFO, "QirApplication: application state %d", state);
    switch (state) {
        case NUV_APPSTATE_DID_ENTER_BACKGROUND:
            QirAnalytics::LogQuit();
            m_renderEnabled = false;
            break;
        case NUV_APPSTATE_DID_BECOME_ACTIVE:
            if (m_daysActiveCounter) m_daysActiveCounter->OnBecomeActive();
            if (m_audio && !m_audio->IsInitialised()) m_audio->Initialise(0, kQirAudioInitParams);
            break;
        case NUV_APPSTATE_WILL_ENTER_FOREGROUND:
            QirAnalytics::StartSession();
            m_renderEnabled = true;
            break;
        default:
            break;
    }
    if (m_profileStore && m_profileStore->IsLoaded()) {
        if (state == NUV_APPSTATE_DID_ENTER_BACKGROUND)
            m_profileStore->Save();
        else if (state == NUV_APPSTATE_WILL_ENTER_FOREGROUND) {
            m_profileStore->SetInt("sessions_count", m_profileStore->GetInt("sessions_count") + 1);
            m_profileStore->Save();
        }
    }
    if (state == NUV_APPSTATE_DID_ENTER_BACKGROUND || state == NUV_APPSTATE_WILL_RESIGN_ACTIVE) {
        if (QirGameFlowNode* node = FindMainFlowNode()) node->SetPaused(1);
        if (state == NUV_APPSTATE_WILL_RESIGN_ACTIVE && m_daysActiveCounter)
            m_daysActiveCounter->OnResignActive();
        if (m_gameProfile) m_gameProfile->Save();
    } else if (state == NUV_APPSTATE_WILL_ENTER_FOREGROUND) {
        if (QirGameFlowNode* node = FindMainFlowNode()) node->SetPaused(0);
    }
    return 0;
}

// The main game node, once the game world's flow has added it (null before,
// and when a node of that name is not a game node).
QirGameFlowNode* QirApplication::FindMainFlowNode() const {
    if (!m_flowControlManager) return nullptr;
    return NuvCast<QirGameFlowNode>(m_flowControlManager->FindNode("MainFlowNode"));
}

namespace {

// The score as a whole percentage of the best one. With no best score yet the
// run is the best there is: 100.
int PercentOfBest(int score, int best) {
    if (best <= 0) return 100;
    return int(int64_t(score) * 100 / best);
}

}  // namespace

// A finished run's score goes to the reward-moment package: a swarm waiting
// for its moment gets it (a "high_score" swarm as a share of the single-wish
// board's best), else the score and its share of the best local score are
// reported as moments of their own. A player still in the tutorial reports
// nothing.
void QirApplication::OnScoreEvent(int score) {
    if (!m_gameProfile || !m_gameProfile->IsTutorialViewed()) return;
    QirMolloInterstitialProvider* moments = m_advertising ? m_advertising->GetMomentProvider() : nullptr;
    if (!moments) return;
    LeaderboardManager* boards = m_gameProfile->GetLeaderboardManager();
    if (moments->IsSwarmPending()) {
        if (moments->GetSwarmMomentId() == "high_score") {
            const int best = boards ? boards->GetBestScore(LeaderboardManager::SCORE_SINGLE_WISH) : 0;
            moments->SaveScoreMoment(PercentOfBest(score, best));
        } else {
            moments->SaveScoreMoment(score);
        }
        return;
    }
    int best = 0;
    for (int type = 0; boards && type < LeaderboardManager::SCORE_TYPE_COUNT; ++type)
        best = std::max(best, boards->GetBestScore(type));
    moments->SaveMoment(NuvString("large_score"), score);
    moments->SaveMoment(NuvString("high_score"), PercentOfBest(score, best));
}

// A reward popup closed takes the player into a game in the first world. In
// another world the world changes first and the flag stays set: the main
// menu, shown again in the first world, clears it and starts the game. A
// start or restart not offered where the player is is refused (and logged)
// by the main flow node; none is made while a popup is in front (the daily
// reward, a notice), which would leave the run going on under it.
void QirApplication::OnKiipRewardClosed(const NuvString&) {
    m_rewardMomentPending = true;
    if (m_gameProfile && m_gameProfile->GetWorld() != 0) {
        GAChangeLevel(0);
        return;
    }
    m_rewardMomentPending = false;
    if (m_windowSystem && (m_windowSystem->GetForegroundWindow() || m_windowSystem->GetNotificationWindow() ||
                           m_windowSystem->GetCurrentPopUp())) {
        NuvLog(LOGCHANNEL_GAME, LOGTYPE_INFO, "QirApplication: reward closed, no game started under a popup");
        return;
    }
    QirWindow* window = m_windowSystem ? m_windowSystem->GetCurrentWindow() : nullptr;
    NuvUINode* root = window ? window->GetRootNode() : nullptr;
    const NuvString name = root ? root->GetNodeName() : NuvString();
    if (name == "ResultsCommunity" || name == "ResultsGoals")
        GARestartGame();
    else
        GAStartGame();
}

// ---------------------------------------------------------------------------
// Shutdown

int QirApplication::ShutdownApplication() {
    RemoveApplicationSubscriptions();
    ReleaseDaysActiveCounter();
    ReleaseGameFlow();
    delete m_animationSequenceManager;
    m_animationSequenceManager = nullptr;
    QirAnalytics::Shutdown();
    ReleaseAdvertisingAndOutsidePages();
    ReleaseSettings();
    ReleaseMusic();
    delete m_consoleSettings;
    m_consoleSettings = nullptr;
    ReleaseStoreManager();
    ReleaseSharing();
    ReleaseOnlineAndSocialGlue();
    ReleaseProfileAndHub();
    if (m_windowSystem) {
        m_windowSystem->RemoveAllPopUps();
        m_windowSystem->Shutdown();
    }
    ReleaseResourceLoaders();
    ReleaseDevelopmentAids();
    ReleaseWindowSystem();
    QirInputActionSetResourceInstancer::SetActionManagers(nullptr, nullptr);
    ShutdownInput();
    ReleasePlatformPart();
    ReleaseTypeRegistries();
    ShutdownOnline();
    ReleaseClockAndAudio();
    NuvFramework::Shutdown();
    ReleaseRenderer();
    // Every owner of a request to the server has gone.
    QirGameServer::Stop();
    ShutdownCore();
    m_parameters.m_sessionParameters.Clear();
    // The profile store goes last: everything before may still save through it.
    delete m_profileStore;
    m_profileStore = nullptr;
    NuvStringPool::DestroyGlobal();
    SetInitialised(false);
    return 0;
}

// The reward-closed and score handlers the post-initialisation added.
void QirApplication::RemoveApplicationSubscriptions() {
    if (m_advertising && m_advertising->GetMomentProvider())
        m_advertising->GetMomentProvider()->RewardClosedEvent.RemoveMethod(
            this, &QirApplication::OnKiipRewardClosed);
    if (m_eventsManager) m_eventsManager->RunScore.RemoveMethod(this, &QirApplication::OnScoreEvent);
}

void QirApplication::ReleaseDaysActiveCounter() {
    if (m_daysActiveCounter) {
        m_daysActiveCounter->Shutdown();
        delete m_daysActiveCounter;
        m_daysActiveCounter = nullptr;
    }
}

// The game set-up and the flow-control manager (which exits and deletes every
// flow node), then the shared resource holder.
void QirApplication::ReleaseGameFlow() {
    if (m_gameSetup) m_gameSetup->Shutdown();
    delete m_flowControlManager;
    m_flowControlManager = nullptr;
    delete m_gameSetup;
    m_gameSetup = nullptr;
    // The main flow node, which empties the holder, has gone with the manager.
    delete m_sharedResourceHolder;
    m_sharedResourceHolder = nullptr;
}

// The advertising manager and its page, then the news, more games, cross
// promotion and player services' pages.
void QirApplication::ReleaseAdvertisingAndOutsidePages() {
    delete m_advertising;
    m_advertising = nullptr;
    delete m_adPage;
    m_adPage = nullptr;
    g_outsidePages = OutsidePages();
    HuxNewsFeed::Release();
}

// The game settings and the EVDS manager: the settings give their container
// back to the EVDS manager first.
void QirApplication::ReleaseSettings() {
    delete m_gameSettings;
    m_gameSettings = nullptr;
    delete m_evds;
    m_evds = nullptr;
}

// The music store and the music player, with the quick-start link's handler
// that was added along with them.
void QirApplication::ReleaseMusic() {
    delete m_musicStore;
    m_musicStore = nullptr;
    if (NuvPlatformEvents* events = NuvPlatformEvents::Get())
        events->OnOpenURL.RemoveMethod(this, &QirApplication::OnOpenURL);
    delete m_musicPlayer;
    m_musicPlayer = nullptr;
}

// The store manager, once the player's record no longer reads its catalogue.
void QirApplication::ReleaseStoreManager() {
    if (m_gameProfile) m_gameProfile->SetProductCatalogue(nullptr);
    delete m_storeManager;
    m_storeManager = nullptr;
}

// The friend lists, the screenshot and score sharing, the virality manager and
// this platform's payment and share sheets.
void QirApplication::ReleaseSharing() {
    // The friend lists go before the glue they listen to.
    for (QirSocial*& social : m_socialNetworks) {
        delete social;
        social = nullptr;
    }
    delete m_socialScreenshot;
    m_socialScreenshot = nullptr;
    delete m_socialShareScore;
    m_socialShareScore = nullptr;
    if (m_gameProfile) m_gameProfile->SetVirality(nullptr);
    delete m_virality;
    m_virality = nullptr;
    delete m_paymentSheet;
    m_paymentSheet = nullptr;
    delete m_activitySheet;
    m_activitySheet = nullptr;
}

// The online manager goes with the glue it listens to (Facebook, Twitter,
// Google Play and this platform's packages under them), before the hub and
// the player's record it uses.
void QirApplication::ReleaseOnlineAndSocialGlue() {
    delete m_vantryManager;
    m_vantryManager = nullptr;
    delete m_facebook;
    m_facebook = nullptr;
    delete m_facebookProvider;
    m_facebookProvider = nullptr;
    delete m_twitter;
    m_twitter = nullptr;
    delete m_tweetComposePage;
    m_tweetComposePage = nullptr;
    delete m_googlePlay;
    m_googlePlay = nullptr;
}

// The player's record leaves the hub before the hub goes.
void QirApplication::ReleaseProfileAndHub() {
    delete m_gameProfile;
    m_gameProfile = nullptr;
    delete m_eventsManager;
    m_eventsManager = nullptr;
}

void QirApplication::ReleaseResourceLoaders() {
    delete m_resourcePhaseManager;
    m_resourcePhaseManager = nullptr;
    delete m_resourceSetLoader;
    m_resourceSetLoader = nullptr;
}

// The development aids: the free-fly camera leaves the touch controller
// before its renderer camera goes; the script debugger's channel before the
// script state it reads.
void QirApplication::ReleaseDevelopmentAids() {
    delete m_debugFreeFlyCamera;
    m_debugFreeFlyCamera = nullptr;
    delete m_debugCamera;
    m_debugCamera = nullptr;
    delete m_debugObject;
    m_debugObject = nullptr;
}

// The UI text system, the system events' way to the scripts, the window
// system and then the menu scripts' host.
void QirApplication::ReleaseWindowSystem() {
    NuvUIManager::ShutdownTextSystem();
    QirSystemEvents::SetReceiver(nullptr);
    delete m_windowSystem;
    m_windowSystem = nullptr;
    delete m_menuLua;
    m_menuLua = nullptr;
}

// The platform's share: the player services' bridge, both texture loaders
// (out of the renderer's registry first) and the push-notification manager.
void QirApplication::ReleasePlatformPart() {
    delete m_platform.m_gameCenter;
    m_platform.m_gameCenter = nullptr;
    if (m_renderer && m_renderer->GetTextureLoaders()) {
        m_renderer->GetTextureLoaders()->Unregister("png");
        m_renderer->GetTextureLoaders()->Unregister("pvr");
    }
    delete m_pngLoader;
    m_pngLoader = nullptr;
    delete m_pvrLoader;
    m_pvrLoader = nullptr;
    delete m_platform.m_pushNotificationManager;
    m_platform.m_pushNotificationManager = nullptr;
}

// The central type database's entries, the type registry, the object factory
// and the script value converters.
void QirApplication::ReleaseTypeRegistries() {
    if (m_typeRegistry) {
        NuvUnregisterCentralTypes();
        delete m_typeRegistry;
        m_typeRegistry = nullptr;
    }
    delete m_objectFactory;
    m_objectFactory = nullptr;
    NuvLuaBindingShutdown();
}

void QirApplication::ReleaseClockAndAudio() {
    delete m_appTime;
    m_appTime = nullptr;
    if (m_audio) {
        m_audio->Shutdown();
        delete m_audio;
        m_audio = nullptr;
    }
}

// The renderer, once the screen no longer follows its surface's layouts.
void QirApplication::ReleaseRenderer() {
    if (m_layoutSurface && NuvGLSurface::GetMain() == m_layoutSurface)
        m_layoutSurface->OnLayout.RemoveMethod(this, &QirApplication::OnScreenLayout);
    m_layoutSurface = nullptr;
    delete m_renderer;
    m_renderer = nullptr;
}
