#include "QirApplication.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <type_traits>

#include "DaxonResources.h"
#include "GameVantryHooks.h"
#include "NuvCentralTypeDatabase.h"
#include "NuvCore.h"
#include "NuvCoreTypes.h"
#include "NuvEVDS.h"
#include "NuvEventLuaBinder.h"
#include "NuvFilePath.h"
#include "NuvFileSystem.h"
#include "NuvFlowControlManager.h"
#include "NuvLog.h"
#include "NuvLuaInterpreter.h"
#include "NuvLuaResource.h"
#include "NuvLuaTypeDatabase.h"
#include "NuvMem.h"
#include "NuvNURBSSplineResource.h"
#include "NuvObjectFactory.h"
#include "NuvResourceFactory.h"
#include "NuvResourceSet.h"
#include "NuvResourceSetResource.h"
#include "NuvStreamMemoryResource.h"
#include "QirUICreditsObject.h"
#include "NuvStreamingPackFileDriver.h"
#include "NuvStringPool.h"
#include "NuvTextureResource.h"
#include "NuvTypeRegistry.h"
#include "NuvUIAnimationLibrary.h"
#include "NuvUIManager.h"
#include "NuvUITypeRegistration.h"
#include "GryContext.h"
#include "GryGL.h"
#include "NuvGLSurface.h"
#include "GryRenderInterfaceOGLES2.h"
#include "GryRenderQueue.h"
#include "GryTextureLoaderPNG.h"
#include "GryTextureLoaderPVRT.h"
#include "GryTextureLoaderRegistry.h"
#include "NuvXDS.h"
#include "DaysActiveCounter.h"
#include "QirAppTime.h"
#include "QirAudio.h"
#include "QirInputActions.h"
#include "NuvControllerManager.h"
#include "NuvSDLKeyboardMouseController.h"
#include "QirAudioResource.h"
#include "QirConsoleSettings.h"
#include "QirEventsManager.h"
#include "QirFontResourceInstancer.h"
#include "QirProfileStore.h"
#include "QirGameFlowNode.h"
#include "QirGameWorld.h"
#include "QirGameSetup.h"
#include "QirGameSettings.h"
#include "QirInputActionSetResource.h"
#include "QirMenuLua.h"
#include "QirMenuLuaScriptResource.h"
#include "QirProxyResource.h"
#include "QirUILuaLibrary.h"
#include "QirAnalytics.h"
#include "CommunityScriptFunctions.h"
#include "CommunityServiceManager.h"
#include "GameScriptFunctions.h"
#include "QirReachabilityObserver.h"
#include "QirResourcePhaseManager.h"
#include "QirResourceSetLoader.h"
#include "QirFacebook.h"
#include "QirFacebookProvider.h"
#include "LeaderboardPopulator.h"
#include "LeaderboardUpdater.h"
#include "QirGooglePlay.h"
#include "QirSocialFacebook.h"
#include "QirSocialGooglePlay.h"
#include "QirServiceConfig.h"
#include "QirServiceEndpoints.h"
#include "NuviOSDeviceIdentifierTools.h"
#include "QirGameServer.h"
#include "QirCommandLine.h"
#include "HuxNewsFeed.h"
#include "HuxNewsWrapper.h"
#include "QirCrossPromo.h"
#include "QirMoreGames.h"
#include "QirTweetComposePage.h"
#include "QirTwitter.h"
#include "QirVantryManager.h"
#include "QirStringTableResource.h"
#include "MusicPlayer.h"
#include "MusicStore.h"
#include "QirStoreManager.h"
#include "QirSystemEvents.h"
#include "QirUIAnimationResource.h"
#include "QirUIPopupDefinitionResource.h"
#include "StoreFlowNode.h"
#include "QirActivitySheet.h"
#include "QirPaymentSheet.h"
#include "QirPlatformNotice.h"
#include "QirSocialShareScore.h"
#include "QirViralityManager.h"
#include "SocialScreenshot.h"
#include "StoreGameLinks.h"
#include "StatusBarPopulator.h"
#include "StatusBarRefresh.h"
#include "WishScorePopulator.h"
#include "UIAnimationSequenceManager.h"
#include "QirStoreProduct.h"
#include "QirUILuaLibrary.h"
#include "PlatformUtilities.h"
#include "NuvStoreProduct.h"
#include "QirWindowResource.h"
#include "QirWindowSystem.h"
#include "CustomisationResource.h"
#include "CustomisationRibbon.h"
#include "GameProfile.h"
#include "QirGameCenter.h"
#include "QirGoal.h"
#include "RanksResource.h"
#include "UnlockableResource.h"
#include "QirAdPageWindow.h"
#include "QirBannerInbox.h"
#include "VantryMessagingService.h"
#include "VantryOnlineServices.h"
#include "QirAdvertisingManager.h"
#include "QirMolloInterstitialProvider.h"
#include "NuvSandboxAdNetwork.h"
#include "NuvSandboxRewardMoments.h"
#include "NuvSandboxRewardVideo.h"

// How the start-up is laid out: Initialise, InitialiseRenderer,
// InitialiseInput and PostInitialise run their steps in one fixed order (later
// steps use what earlier ones made: the file system before the pack mount, the
// registries before the resource types, the hub before anything that
// subscribes to it, every key declarer before the profile's first load). A
// step whose subsystem is not in the tree yet is a "LATER:" line in its place.
//
// Where a subsystem that lands adds itself, each at the "LATER:" line that
// names it:
//   - start-up position: Initialise (registrations and managers the others
//     need: online manager after the registry, menu script host before the
//     hub, UI and progression resource types around the framework ones),
//     InitialiseRenderer (renderer, sort keys, texture loaders) or
//     PostInitialise (window system, store, advertising, game profile, social
//     and cross-promotion objects, music);
//   - frame call: UpdatePhase / LateUpdatePhase / RenderPhase, in the order
//     the phases list;
//   - life-cycle reaction: OnFrameworkMessage, per state;
//   - shutdown position: ShutdownApplication, at its "LATER:" line (the
//     documented teardown order, not simply the reverse of creation); the
//     game profile, cross promotion, news wrapper and unicorn animation cache
//     are deliberately left alive there, so their allocations get a line in
//     tests/lsan.supp saying why;
//   - its member pointer in QirApplication.h, null until created, checked at
//     every use.
// Identifiers of outside services come from QirServiceConfig.h; the game's
// server, which every outside service the game calls lives on, from
// QirServiceEndpoints (started in-process first when it is the embedded one:
// one process starts and stops with the game, nothing is left running, and it
// is the same code as zovrun2-server).

// The outside pages: news, more games, cross-promotion (post-initialisation
// to shutdown).
struct OutsidePages {
    std::unique_ptr<HuxNewsWrapper> news;
    std::unique_ptr<QirMoreGames> moreGames;
    std::unique_ptr<QirCrossPromo> crossPromo;
};
static OutsidePages g_outsidePages;

namespace {
// Phase tags of the memory layer's scoped value.
enum {
    TAG_INITIALISE = 13,
    TAG_POST_INITIALISE = 14,
    TAG_INITIALISE_RENDERER = 15,
    TAG_INITIALISE_INPUT = 16,
    TAG_INITIALISE_REACHABILITY = 17,
    TAG_SETUP_GAME = 18,
    TAG_TWITTER = 19,
    TAG_UPDATE = 20,
    TAG_TICK = 21,
    TAG_RENDER = 22,
    TAG_LATE_UPDATE = 23,
};

// Whether the developer switch opened the log.
bool g_developerLog = false;

// The script binder of the events hub's "ProductPurchased" over the store's
// product class (none when that class is no engine object).
NuvEventLuaBinder* MakeProductBinder(NuvLuaInterpreter* state, NuvEvent<const NuvStoreProduct*>* event) {
    if constexpr (std::is_base_of_v<NuvRuntimeType, NuvStoreProduct>)
        return new NuvEventLuaBinder(state, event);
    else
        return nullptr;
}

// Hands a resource instancer to the global resource factory under its type
// name. A name the factory already knows (the engine's own registration of
// the same type) keeps its first instancer, and the new one is dropped.
void RegisterResourceInstancer(NuvResourceInstancerBase* instancer) {
    NuvResourceFactory* resources = NuvResourceFactory::Get();
    const char* name = instancer->GetTypeName();
    if (!resources || resources->FindInstancer(name) || !resources->RegisterInstancer(name, instancer))
        delete instancer;
}

// A resource class description in the central type database, once.
void RegisterResourceDescription(const char* name, const char* description) {
    NuvCentralTypeDatabase* database = NuvCentralTypeDatabase::Get();
    if (database && !database->FindType(name))
        database->RegisterType(name, description, "NuvResourceBase", nullptr);
}
}  // namespace

QirApplication::QirApplication() {
    NuvStringPool::CreateGlobal(1024, 0);
}

// ---------------------------------------------------------------------------
// Start-up

int QirApplication::InitialiseApplication() {
    if (IsInitialised()) return 1;
    NuvMemScopedTag tag(TAG_INITIALISE);

    m_parameters.m_applicationName = "Zovrun 2";
    m_parameters.m_shortCode = QIR_SERVICE_SHORT_CODE;
    m_parameters.m_buildDate = "Jun 16 2015";
    m_parameters.m_buildTime = "16:16:17";
    m_parameters.m_colourDepth = 32;
    m_parameters.m_logFlags = 5;
    m_parameters.FillDeviceInfo();
    m_parameters.m_textNodeValue = 1;
    m_parameters.ResetScreenMetrics();

    if (NuvFramework::Initialise() != 1) return 0;

    NuvFilePath::InitialisePool(256, 0);
    if (!InitialiseCore()) return 0;

    m_appTime = new QirAppTime(60.0f, false);
    // Messages stay off unless the developer switch turned the log on.
    if (!g_developerLog) NuvLogSetAllChannels(0);
    AddObserver(this);
    m_appTime->GetLockStepSource()->SetDeltaLimits(0.1f, 0.1f);
    NuvXDS::Initialise(0);
    // The game's server before reachability takes its first status and
    // before the online manager is made.
    QirGameServer::Start(QirCommandLine::Get());
    InitialiseReachability();
    NuvXDS::SetReadMode(1);
    NuvXDS::SetReadMode(3);
    NuvLuaBindingInitialise(0);
    NuvLuaRegisterNamedValueListConverter();
    MountPacks();

    NuvRegisterCentralTypes(0, 2, 0, 512);
    m_typeRegistry = new NuvTypeRegistry(1);
    NuvRegisterCoreTypes(m_typeRegistry);
    RegisterResourceInstancer(new NuvResourceSetInstancer(0));
    RegisterResourceInstancer(new NuvResourceSetResourceInstancer(0));
    NuvLuaRegisterObjectConverter(m_typeRegistry);
    NuvEventLuaBinder::RegisterClass(m_typeRegistry);
    QirApplicationParameters::RegisterClass(m_typeRegistry);

    m_vantryManager = new QirVantryManager(QirServiceEndpoints::GetBaseAddress(), QIR_SERVICE_SHORT_CODE,
                                           &m_parameters.m_sessionParameters);
    QirAnalytics::Initialise();
    QirAnalytics::StartSession();
    if (MountPaths() != 1) return 0;
    MountCommonPack();
    InitialiseInput();
    // Input action set resources bind to these: "GAME" to the gameplay set.
    QirInputActionSetResourceInstancer::SetActionManagers(m_gameActions, m_menuActions);
    m_audio = new QirAudio();
    QirMenuLua::SetLanguage(GetDeviceLanguageCode());
    QirMenuLua::RegisterTranslatorFunctions();
    RegisterResourceDescription("NuvLuaResource", "LuaScript Resource");
    RegisterResourceDescription("NuvStreamMemoryResource", "File Memory buffer Resource");
    RegisterResourceDescription("NuvTextureResourceFile", "Texture Resource");
    RegisterResourceDescription("NuvNURBSSplineResource", "NURBS Spline Resource");
    DaxonModelResource::RegisterResourceType(m_typeRegistry);
    DaxonAnimationDataResource::RegisterResourceType(m_typeRegistry);
    RegisterCustomisationResourceTypes();
    RegisterRanksResourceType();
    RegisterUnlockableResourceType();

    m_objectFactory = new NuvObjectFactory<NuvObject, 40>();
    if (NuvCentralTypeDatabase* database = NuvCentralTypeDatabase::Get())
        database->AddObjectFactory(m_objectFactory);
    m_typeRegistry->AddObjectFactory(m_objectFactory);

    QirWindowRegisterResourceType(0, m_typeRegistry);
    QirUIAnimationRegisterResourceType(0, m_typeRegistry);
    QirInputActionSetRegisterResourceType(0);
    QirStringTableRegisterResourceType(0);
    QirProxyRegisterTypes(0, m_objectFactory);
    QirAudioRegisterResourceTypes(0);
    RegisterResourceDescription("NuvFontResource", "Font Resource");
    QirUIPopupDefinitionRegisterResourceType(0);
    // LATER: "QirSettings".
    RegisterCustomisationRibbonTypes(m_typeRegistry, m_objectFactory);
    QirMenuLuaScriptRegisterResourceType(0);

    RegisterResourceInstancer(new NuvStreamMemoryResourceInstancer(0));
    RegisterResourceInstancer(new NuvTextureResourceFileInstancer(0));
    RegisterResourceInstancer(new QirFontResourceInstancer(0));
    if (NuvResourceFactory* resources = NuvResourceFactory::Get()) {
        if (!resources->FindInstancer("NuvNURBSSplineResource")) NuvRegisterNURBSSplineResource(resources, 0);
    }
    // UI value types and node classes (images and nine-grids among them),
    // before the framework's UI classes.
    NuvUIRegisterValueTypes(m_typeRegistry);
    NuvUIRegisterNodeTypes(m_typeRegistry, m_objectFactory);
    NuvUIAnimationLibrary::RegisterType(m_typeRegistry, m_objectFactory);
    // (The list box, buttons, sliders, panes and text field are among the node
    // classes above; the framework's UI classes register with the window
    // system.)
    RegisterGoalTypes(m_typeRegistry);
    NuvStoreProduct::RegisterFields(m_typeRegistry);
    QirStoreProduct::RegisterFields(m_typeRegistry);
    QirStoreManager::RegisterScriptFunctions(m_typeRegistry);
    StoreFlowNode::RegisterStoreScriptFunctions();
    QirVantryManager::RegisterLuaMethods(m_typeRegistry);
    QirGooglePlay::RegisterClass(m_typeRegistry);
    QirEventsManager::RegisterClass(m_typeRegistry);

    NuvLuaTypeDatabase::RegisterAlias("QirApplication", "NuvObject");
    NuvLuaTypeDatabase::RegisterAlias("QirApplicationParameters", "NuvObject");
    NuvLuaClassBinder::Begin<QirApplication>(m_typeRegistry, "NuvObject")
        .AddVariable("EventsManager", &QirApplication::m_eventsManager,
                     static_cast<uint32_t>(NuvTypeIdOfToken(QirEventsManager::GetStaticTypeToken())),
                     QirEventsManager::GetStaticClassName())
        .AddObjectVariable("ApplicationParameters", &QirApplication::m_parameters);
    if (NuvTypeRecord* record = m_typeRegistry->FindType("QirApplication")) {
        if (NuvTypeAttribute* a = record->FindAttribute("EventsManager")) a->pointer = 1;
    }
    NuvLuaClassBinder(m_typeRegistry, m_typeRegistry->FindType("QirApplication"))
        .AddVariable("GooglePlay", &QirApplication::m_googlePlay,
                     static_cast<uint32_t>(NuvTypeIdOfToken(QirGooglePlay::GetStaticTypeToken())),
                     QirGooglePlay::GetStaticClassName())
        .AddVariable("VantryManager", &QirApplication::m_vantryManager,
                     static_cast<uint32_t>(NuvTypeIdOfToken(QirVantryManager::GetStaticTypeToken())),
                     QirVantryManager::GetStaticClassName());
    if (NuvTypeRecord* record = m_typeRegistry->FindType("QirApplication")) {
        for (const char* name : {"GooglePlay", "VantryManager"}) {
            if (NuvTypeAttribute* a = record->FindAttribute(name)) a->pointer = 1;
        }
    }
    QirSocialShareScore::RegisterLuaMethods(m_typeRegistry);
    QirViralityManager::RegisterLuaMethods(m_typeRegistry);
    NuvLuaClassBinder(m_typeRegistry, m_typeRegistry->FindType("QirApplication"))
        .AddVariable("Virality", &QirApplication::m_virality,
                     static_cast<uint32_t>(NuvTypeIdOfToken(QirViralityManager::GetStaticTypeToken())),
                     QirViralityManager::GetStaticClassName())
        .AddVariable("SocialShareScore", &QirApplication::m_socialShareScore,
                     static_cast<uint32_t>(NuvTypeIdOfToken(QirSocialShareScore::GetStaticTypeToken())),
                     QirSocialShareScore::GetStaticClassName());
    if (NuvTypeRecord* record = m_typeRegistry->FindType("QirApplication")) {
        for (const char* name : {"Virality", "SocialShareScore"})
            if (NuvTypeAttribute* a = record->FindAttribute(name)) a->pointer = 1;
    }
    // LATER: attribute "StoreManager" with its manager.

    m_menuLua = new QirMenuLua(0);
    // The game's parts of the framework and UI services, before their users.
    QirEventsManager::SetProductBinderFactory(&MakeProductBinder);
    QirWindowSystem::AddPopulatorRegistrar(&StoreGameLinks::RegisterPopulators);
    QirWindowSystem::AddPopulatorRegistrar(&LeaderboardPopulator::RegisterWith);
    QirWindowSystem::AddPopulatorRegistrar(&RegisterScreenPopulators);
    QirWindowSystem::AddPopulatorRegistrar(&WishScorePopulator::RegisterPopulators);
    QirWindowSystem::AddPopulatorRegistrar(&RegisterCommunityPopulators);
    SetWebBrowserOpener(&OpenURL);
    m_eventsManager = new QirEventsManager(m_menuLua->GetInterpreter());
    m_facebookProvider = new QirFacebookProvider();
    // The social network of this platform is the game's server's local
    // accounts: this installation signs in with an account of its own.
    if (!QirServiceEndpoints::GetBaseAddress().empty())
        m_facebookProvider->SetServer(QirServiceEndpoints::GetBaseAddress(),
                                      QirServiceEndpoints::GetTrustFile(), NuvGetIdentifierForVendor(),
                                      "Player");
    m_facebook = new QirFacebook(QIR_SOCIAL_APPLICATION_ID, m_facebookProvider, m_eventsManager);
    QirFacebook::RegisterLuaFunctions();

    SetInitialised(true);
    return 1;
}

int QirApplication::InitialiseApplicationRenderer() {
    NuvMemScopedTag tag(TAG_INITIALISE_RENDERER);
    if (NuvFramework::InitialiseRenderer() != 1) return 0;
    const GryResourcePoolSizes sizes{{8000, 100, 500, 8000, 500, 500}};
    m_renderer = new GryContext(&sizes);
    if (GryRenderQueue* queue = m_renderer->GetRenderQueue())
        queue->SetKeyCallbacks(&EncodeSortKey, &DecodeSortKey);
    m_pngLoader = new GryTextureLoaderPNG();
    m_pvrLoader = new GryTextureLoaderPVRT();
    m_renderer->GetTextureLoaders()->Register("png", m_pngLoader);
    m_renderer->GetTextureLoaders()->Register("pvr", m_pvrLoader);
    // Runs after the renderer's own layout handler has rebuilt the frame buffer.
    m_layoutSurface = NuvGLSurface::GetMain();
    if (m_layoutSurface) m_layoutSurface->OnLayout.AddMethod(this, &QirApplication::OnScreenLayout);
    return 1;
}

int QirApplication::InitialiseApplicationInput() {
    NuvMemScopedTag tag(TAG_INITIALISE_INPUT);
    const int result =
        QirInputActions::Initialise(m_parameters.m_framebufferWidth, m_parameters.m_framebufferHeight,
                                    m_controllerManager, m_menuActions, m_gameActions);
    // Keyboard and mouse stand in for the on-screen game controls.
    (new NuvSDLKeyboardMouseController())
        ->Attach(m_controllerManager ? m_controllerManager->GetController(0) : nullptr, m_gameActions);
    return result;
}

int QirApplication::ShutdownApplicationInput() {
    const int result = QirInputActions::Shutdown(m_controllerManager, m_menuActions, m_gameActions);
    delete NuvSDLKeyboardMouseController::Get();  // after the action sets that bind it
    return result;
}

int QirApplication::InitialiseApplicationReachability() {
    NuvMemScopedTag tag(TAG_INITIALISE_REACHABILITY);
    QirCreateReachabilityObserver();
    return 1;
}

int QirApplication::ShutdownApplicationOnline() {
    // (The online manager and the social platforms go earlier, in
    // ShutdownApplication.)
    QirReleaseReachabilityObserver();
    return 0;
}

int QirApplication::PostInitialiseApplication() {
    NuvMemScopedTag tag(TAG_POST_INITIALISE);
    m_mainThread = pthread_self();
    if (!m_platform.PostInitialise()) return 0;
    m_googlePlay = new QirGooglePlay();
    m_profileStore = new QirProfileStore();
    m_profileStore->Synchronise();
    m_consoleSettings = new QirConsoleSettings();
    m_consoleSettings->Register();
    ComputeScreenMetrics();
    NuvUIManager::InitialiseTextSystem(nullptr);
    QirAnalytics::Start();
    SetLuaFunctionGroup("GA", &RegisterGameScriptFunctions);
    SetCreditsClassRegistrar(&QirUICreditsObject::Register);
    SetLuaFunctionGroup("analytics", &QirAnalytics::RegisterLuaFunctions);
    m_windowSystem = new QirWindowSystem(m_menuLua, m_typeRegistry);
    // System events of the store and the online glue reach the menu scripts.
    QirSystemEvents::SetReceiver([](const NuvNamedValueList& event) {
        NuvNamedValueList copy(event);
        if (QirWindowSystem* windows = QirWindowSystem::Get()) windows->OnSystemEvent(&copy);
    });
    if (m_eventsManager) m_eventsManager->RunScore.AddMethod(this, &QirApplication::OnScoreEvent);
    if (m_audio) m_audio->Initialise(0, kQirAudioInitParams);
    m_resourceSetLoader = new QirResourceSetLoader();
    m_resourcePhaseManager = new QirResourcePhaseManager(m_resourceSetLoader);
    m_storeManager = new QirStoreManager(nullptr, m_eventsManager);
    StoreGameLinks::Install(m_storeManager);
    if (m_storeManager) {
        // The store changes worlds and refreshes coin displays as the menu scripts do.
        m_storeManager->GetHooks().changeLevel = &GAChangeLevel;
        m_storeManager->GetHooks().updateStatusBar = &GAUpdateStatusBar;
    }
    SetStatusBarRefresher(&GAUpdateStatusBar);
    m_activitySheet = new QirActivitySheet(m_windowSystem);
    QirActivitySheet::RegisterLuaFunctions();
    // After the store, so that the store answers a payment before the sheet
    // says what came of it.
    m_paymentSheet = new QirPaymentSheet(m_windowSystem);
    QirPaymentSheet::RegisterLuaFunctions();
    // A notice left by an earlier application of this process is not this one's.
    QirPlatformNotice::Get().Drop();
    m_socialScreenshot = new SocialScreenshot(m_activitySheet, m_windowSystem);
    {
        NuvMemScopedTag twitterTag(TAG_TWITTER);
        m_tweetComposePage = new QirTweetComposePage();
        m_twitter = new QirTwitter(m_tweetComposePage);
        QirTwitter::RegisterLuaFunctions();
    }
    NuvObject* self = this;
    m_menuLua->GetInterpreter()->SetGlobal("QirApplication", "NuvObject", &self);
    StartAdvertising();
    SetupGame();
    // No bundle is required to carry the common menu script.
    if (NuvResourceSet::FindGlobal("LuaCommon")) m_windowSystem->RunLuaCommon();
    m_evds = new NuvEVDS(m_typeRegistry, nullptr, 0, 5);
    m_gameSettings = new QirGameSettings(m_evds);
    m_animationSequenceManager = new UIAnimationSequenceManager();
    m_musicPlayer = new MusicPlayer(m_audio);
    GameMusic::SetCurrent(m_musicPlayer);
    m_musicStore = new MusicStore();
    if (m_storeManager) {
        MusicStore* musicStore = m_musicStore;
        m_storeManager->GetHooks().trackInstalled = [musicStore](NuvStoreProduct* product) {
            musicStore->OnTrackInstalled(NuvCast<QirStoreProduct>(product));
        };
    }
    m_gameProfile = GameProfile::Create();
    if (m_gameProfile && m_storeManager) m_gameProfile->SetProductStore(m_storeManager->GetStore());
    if (m_gameProfile) m_gameProfile->SetRatePopupQualifier(&LeaderboardUpdater::GameQualifiesForRating);
    m_virality =
        new QirViralityManager(m_eventsManager, m_facebook, m_twitter, m_profileStore, m_gameProfile);
    if (m_gameProfile) m_gameProfile->SetVirality(m_virality);
    m_socialShareScore = new QirSocialShareScore(m_eventsManager, m_facebook, m_twitter);
    g_outsidePages.crossPromo = std::make_unique<QirCrossPromo>(m_eventsManager, m_profileStore,
                                                                QirServiceEndpoints::GetBaseAddress());
    // Every declarer exists and has subscribed: the profile's first load.
    m_daysActiveCounter = new DaysActiveCounter();
    m_daysActiveCounter->Initialise();
    m_profileStore->Load();
    m_daysActiveCounter->OnStart();
    if (m_advertising) {
        for (const char* placement : {"game_end_interstitial", "goto_mainmenu_interstitial",
                                      "goto_store_interstitial", "rank_4_lavaworld"})
            m_advertising->PreloadInterstitial(NuvString(placement), 0);
    }
    // "advertising_disabled" is the advertising manager's own (no preload
    // while it is set); the social platforms were made above.
    m_rewardMomentPending = false;
    if (m_advertising && m_advertising->GetMomentProvider())
        m_advertising->GetMomentProvider()->SaveMoment(NuvString("swarm_large_score"), 0);
    if (m_gameSetup) m_gameSetup->Start();
    // LATER: unicorn animation cache.
    g_outsidePages.moreGames = std::make_unique<QirMoreGames>();
    g_outsidePages.moreGames->SetPageData(
        QirMoreGames::MakeParameters(QirServiceEndpoints::GetBaseAddress(), QIR_SERVICE_SHORT_CODE));
    g_outsidePages.crossPromo->SetDevice(&m_parameters.m_sessionParameters, m_parameters.m_framebufferWidth,
                                         m_parameters.m_framebufferHeight);
    g_outsidePages.crossPromo->OnSessionStart();
    g_outsidePages.crossPromo->Pause();
    g_outsidePages.news = std::make_unique<HuxNewsWrapper>(
        m_eventsManager, QirServiceEndpoints::GetBaseAddress() + QIR_NEWS_FEED_PATH);
    m_platform.m_pushNotificationManager = new PushNotificationManager();
    if (m_advertising) m_advertising->PreloadInterstitial(NuvString("goto_mainmenu_initial_load"), 0);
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
    {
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
    if (m_musicStore && m_gameProfile) m_musicStore->EquipMusic(m_gameProfile->GetMusic(), true);
    // The player services sign the local player in (answered on a later turn).
    m_platform.m_gameCenter = new QirGameCenter();
    if (!m_platform.m_gameCenter->IsAuthenticated()) m_platform.m_gameCenter->Authenticate();
    return 1;
}

int QirApplication::SetupGame() {
    NuvMemScopedTag tag(TAG_SETUP_GAME);
    m_flowControlManager = new NuvFlowControlManager();
    m_gameSetup =
        new QirGameSetup(m_appTime, m_resourcePhaseManager, m_flowControlManager, m_resourceSetLoader);
    m_gameSetup->RegisterFlow(m_consoleSettings ? m_consoleSettings->GetQuality() : -1);
    return 1;
}

int QirApplication::MountPacks() {
    NuvString common;
    NuvString::Format(common, "%s:", "qlcmn");
    NuvFileSystem::AddSearchPath(common.c_str());
    NuvFileSystem::AddSearchPath("fs:data/ios/");
    NuvFileSystem::AddSearchPath("fs:");
    return 1;
}

int QirApplication::MountPaths() {
    for (const NuvString* path :
         {&m_parameters.m_bundlePath, &m_parameters.m_privateDocumentsPath, &m_parameters.m_cachesPath}) {
        NuvString prefix;
        NuvString::Format(prefix, "fs:%s", path->c_str());
        NuvFileSystem::AddSearchPath(prefix.c_str());
    }
    return 1;
}

int QirApplication::MountCommonPack() {
    NuvString path;
    NuvString::Format(path, "fs:%s", "qlcmn.pak");
    const char* rest = nullptr;
    if (!NuvFileSystem::GetDriver("fs:", &rest)) return 1;
    NuvFileInfo info;
    if (NuvFileSystem::GetFileInfo(path.c_str(), &info)) {
        auto* driver = new NuvStreamingPackFileDriver(path.c_str(), 2, true);
        if (!NuvFileSystem::Mount("qlcmn", driver)) delete driver;
    }
    return 1;
}

// The engine core: the three folder mounts and the global resource set. The
// log stays closed (the developer switch ZOV_LOG opens it on stderr).
bool QirApplication::InitialiseCore() {
    g_developerLog = NuvLogInitFromEnvironment();
    if (NuvCore::Initialise(0, 0) != 1) return false;
    m_coreInitialised = true;
    return true;
}

void QirApplication::ShutdownCore() {
    if (!m_coreInitialised) return;
    NuvCore::Shutdown();
    NuvResourceFactory::Destroy();
    g_developerLog = false;
    m_coreInitialised = false;
}

// ---------------------------------------------------------------------------
// Screen metrics

void QirApplication::OnScreenLayout() {
    ComputeScreenMetrics();
    if (m_windowSystem) m_windowSystem->LayOutScreen();
}

void QirApplication::ComputeScreenMetrics() {
    QirApplicationParameters& p = m_parameters;
    const float w = float(p.m_framebufferWidth);
    const float h = float(p.m_framebufferHeight);
    if (w <= 0.0f || h <= 0.0f) return;
    p.m_aspectRatio = w / h;
    // The interface is laid out on a 1024 x 768 safe zone: a wide window
    // shows it at the window's height with room at the sides, a window
    // narrower than 4:3 at the window's width with room above and below, so
    // a window of any shape shows all of it.
    const float scale = std::min(h / 768.0f, w / 1024.0f);
    p.m_uiScaleX = p.m_uiScaleY = scale;

    float resolutionWidth = 1024.0f, resolutionHeight = 768.0f;
    if (m_consoleSettings) m_consoleSettings->GetResolution(resolutionWidth, resolutionHeight);
    p.m_referenceFactorX = p.m_referenceFactorY = 768.0f / resolutionHeight;

    p.m_virtualScreen.bottom = int(std::ceil(h / scale));
    p.m_virtualScreen.right = int(std::floor(w / scale));
    const int virtualHeight = p.m_virtualScreen.bottom;
    const int virtualWidth = p.m_virtualScreen.right;
    const int virtualLeft = p.m_virtualScreen.left;
    const int virtualTop = p.m_virtualScreen.top;

    const float margin = std::max(0.0f, float(virtualWidth - virtualLeft - 1024) * 0.5f);
    const float marginY = std::max(0.0f, float(virtualHeight - virtualTop - 768) * 0.5f);
    p.m_safeRect.top = virtualTop + int(std::ceil(marginY));
    p.m_safeRect.bottom = virtualHeight - int(std::floor(marginY));
    p.m_safeRect.left = virtualLeft + int(std::ceil(margin));
    p.m_safeRect.right = virtualWidth - int(std::floor(margin));
    p.m_pixelOffsetX = std::ceil(scale * margin);
    p.m_pixelOffsetY = std::ceil(scale * marginY);
}

// ---------------------------------------------------------------------------
// Frames

void QirApplication::TickApplication() {
    // Before start-up has finished there is nothing to run a frame over.
    if (!IsInitialised()) return;
    NuvMemScopedTag tag(TAG_TICK);
    UpdatePhase();
    LateUpdatePhase();
    RenderPhase();
    ++m_frameCount;
}

void QirApplication::UpdatePhase() {
    NuvMemScopedTag tag(TAG_UPDATE);
    NuvTimeStep step{};
    if (m_appTime) {
        m_appTime->Tick();
        m_appTime->GetRealTimeSource()->NextStep();
        m_appTime->GetRealTimeSource()->GetStep(step);
    }
    m_platform.Tick();
    QirPollReachabilityObserver();
    if (m_controllerManager) m_controllerManager->Update();
    if (m_windowSystem) m_windowSystem->Update(step);
    if (m_flowControlManager) m_flowControlManager->Update(step);
    if (m_animationSequenceManager) m_animationSequenceManager->Update(step);
    if (m_audio) m_audio->Update(step.delta.ToSeconds());
    if (m_evds) m_evds->Update(step, 0);
    NuvFramework::Tick();
}

void QirApplication::LateUpdatePhase() {
    NuvMemScopedTag tag(TAG_LATE_UPDATE);
    NuvTimeStep step{};
    if (m_appTime) m_appTime->GetRealTimeSource()->GetStep(step);
    if (m_vantryManager) m_vantryManager->Update();
    for (QirSocial* social : m_socialNetworks) {
        if (social) social->Update();
    }
    if (m_facebookProvider) m_facebookProvider->Pump();
    if (m_tweetComposePage) m_tweetComposePage->Pump();
    if (m_flowControlManager) m_flowControlManager->ProcessNodeChange(step);
    if (m_windowSystem) m_windowSystem->LateUpdate();
    // The ad packages' clocks, their page and the foreground interstitial.
    if (m_advertising) m_advertising->Update(step.delta.ToSeconds());
    if (m_adPage) m_adPage->Update(step.delta.ToSeconds());
    if (m_gameProfile && m_gameProfile->GetCommunityServices())
        m_gameProfile->GetCommunityServices()->DeleteFinishedRequests();
    if (g_outsidePages.crossPromo) g_outsidePages.crossPromo->LateUpdate();
    m_platform.LateTick();
}

void QirApplication::RenderPhase() {
    NuvMemScopedTag tag(TAG_RENDER);
    if (!m_renderEnabled) return;
    GryRenderInterfaceOGLES2* renderInterface = m_renderer ? m_renderer->GetRenderInterface() : nullptr;
    GryRenderQueue* queue = m_renderer ? m_renderer->GetRenderQueue() : nullptr;
    if (renderInterface) {
        renderInterface->BeginFrame();
        renderInterface->Clear();
    }
    // The main flow node's world draws the models it queued once, off screen
    // (a store preview's world is left alone).
    if (NuvFlowNode* node = m_flowControlManager ? m_flowControlManager->GetActiveNode() : nullptr) {
        auto* gameNode = NuvCast<QirGameFlowNode>(node);
        if (gameNode && gameNode->GetWorld() && node->CastByName("MainFlowNode"))
            gameNode->GetWorld()->WarmUpQueuedModels();
    }
    // A requested screenshot draws its own window this frame and reads the
    // frame back before it is presented.
    const bool capture = m_socialScreenshot && m_socialScreenshot->IsCaptureRequested();
    // The world is drawn whole before the UI, which lies over all of it: not
    // at all while a window covers the whole screen opaquely.
    const bool covered = !capture && m_windowSystem && m_windowSystem->GetUIManager()->CoversScreen();
    auto scene = [&] {
        if (m_flowControlManager && !covered) m_flowControlManager->Render();
    };
    auto overlay = [&] {
        if (capture) m_socialScreenshot->PrepareCapture();
        if (m_windowSystem) m_windowSystem->Render();
    };
    if (queue) {
        queue->DrawSceneThenOverlay(scene, overlay);
    } else {
        scene();
        overlay();
    }
    if (capture) {
        m_socialScreenshot->OnFrameRendered(true, 0);
        m_socialScreenshot->ClearRequest();
    }
    if (renderInterface) renderInterface->EndFrame();
    // The developer log reports the GL work of every 60th frame.
    if (g_developerLog && m_frameCount % 60 == 0) {
        const GryGL::FrameCounts& counts = GryGL::GetFrameCounts();
        NuvLog(LOGCHANNEL_GFX, LOGTYPE_INFO,
               "Frame %d: %u draws, %u program switches, %u texture binds, %u states", m_frameCount,
               counts.draws, counts.programSwitches, counts.textureBinds, counts.stateApplications);
    }
    GryGL::ResetFrameCounts();
}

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

void QirApplication::OnScoreEvent(int score) {
    if (QirMolloInterstitialProvider* moments = m_advertising ? m_advertising->GetMomentProvider() : nullptr)
        moments->SaveScoreMoment(score);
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
    if (credentials.sponsorPromotion) m_advertising->SetSponsorPromotionEnabled(true);
    m_advertising->RequestRewardVideo();
}

// ---------------------------------------------------------------------------
// Shutdown

int QirApplication::ShutdownApplication() {
    if (m_eventsManager) m_eventsManager->RunScore.RemoveMethod(this, &QirApplication::OnScoreEvent);
    if (m_daysActiveCounter) {
        m_daysActiveCounter->Shutdown();
        delete m_daysActiveCounter;
        m_daysActiveCounter = nullptr;
    }
    if (m_gameSetup) m_gameSetup->Shutdown();
    delete m_flowControlManager;
    m_flowControlManager = nullptr;
    delete m_gameSetup;
    m_gameSetup = nullptr;
    delete m_animationSequenceManager;
    m_animationSequenceManager = nullptr;
    QirAnalytics::Shutdown();
    delete m_advertising;
    m_advertising = nullptr;
    delete m_adPage;
    m_adPage = nullptr;
    g_outsidePages = OutsidePages();
    HuxNewsFeed::Release();
    // The settings give their container back to the EVDS manager first.
    delete m_gameSettings;
    m_gameSettings = nullptr;
    delete m_evds;
    m_evds = nullptr;
    delete m_musicStore;
    m_musicStore = nullptr;
    delete m_musicPlayer;
    m_musicPlayer = nullptr;
    delete m_consoleSettings;
    m_consoleSettings = nullptr;
    if (m_gameProfile) m_gameProfile->SetProductStore(nullptr);
    delete m_storeManager;
    m_storeManager = nullptr;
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
    // The online manager goes with the glue it listens to, before the hub
    // and the player's record it uses.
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
    // The player's record leaves the hub before the hub goes.
    delete m_gameProfile;
    m_gameProfile = nullptr;
    delete m_eventsManager;
    m_eventsManager = nullptr;
    if (m_windowSystem) {
        m_windowSystem->RemoveAllPopUps();
        m_windowSystem->Shutdown();
    }
    delete m_resourcePhaseManager;
    m_resourcePhaseManager = nullptr;
    delete m_resourceSetLoader;
    m_resourceSetLoader = nullptr;
    // LATER: debug camera.
    NuvUIManager::ShutdownTextSystem();
    QirSystemEvents::SetReceiver(nullptr);
    delete m_windowSystem;
    m_windowSystem = nullptr;
    delete m_menuLua;
    m_menuLua = nullptr;
    QirInputActionSetResourceInstancer::SetActionManagers(nullptr, nullptr);
    ShutdownInput();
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

    if (m_typeRegistry) {
        NuvUnregisterCentralTypes();
        delete m_typeRegistry;
        m_typeRegistry = nullptr;
    }
    delete m_objectFactory;
    m_objectFactory = nullptr;
    NuvLuaBindingShutdown();
    ShutdownOnline();
    delete m_appTime;
    m_appTime = nullptr;
    if (m_audio) {
        m_audio->Shutdown();
        delete m_audio;
        m_audio = nullptr;
    }
    NuvFramework::Shutdown();
    if (m_layoutSurface && NuvGLSurface::GetMain() == m_layoutSurface)
        m_layoutSurface->OnLayout.RemoveMethod(this, &QirApplication::OnScreenLayout);
    m_layoutSurface = nullptr;
    delete m_renderer;
    m_renderer = nullptr;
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
