#pragma once
// The game's application object: owns every manager, starts them up in a
// fixed order, runs the update, late-update and render phases of each frame
// and reacts to the platform's life-cycle messages.
//
// Where each part of it lives (every manager is a member pointer below, null
// until its start-up step has run, and every use checks it):
//   - start-up steps: QirApplication::InitialiseApplication (QirApplication.cpp)
//     and PostInitialiseApplication (QirApplicationPostInitialise.cpp), both in
//     shell/, in their fixed order (see the top of QirApplication.cpp);
//   - frame calls: UpdatePhase / LateUpdatePhase / RenderPhase
//     (QirApplicationFrames.cpp), in the order the phases list;
//   - life-cycle reactions: OnFrameworkMessage, per state;
//   - shutdown: ShutdownApplication (QirApplicationLifecycle.cpp), in its own
//     fixed teardown order.

#include <pthread.h>

#include <cstring>

#include "NuvFramework.h"
#include "NuvObject.h"
#include "NuvString.h"
#include "NuvStringPool.h"
#include "QirApplicationParameters.h"
#include "QirGameCenter.h"

class QirActivitySheet;
class QirPaymentSheet;
class QirSocialShareScore;
class QirViralityManager;
class SocialScreenshot;
class DaysActiveCounter;
class GryContext;
class NuvGLSurface;
class GryTextureLoader;
class GameProfile;
class QirStoreManager;
class MusicStore;
class MusicPlayer;
class NuvEVDS;
class NuvFlowControlManager;
class NuvLuaInterpreter;
class NuvTypeRegistry;
class QirAppTime;
class QirAudio;
class NuvControllerManager;
class NuvControlActionManager;
class QirConsoleSettings;
class QirEventsManager;
class QirFacebook;
class QirFacebookProvider;
class QirGameFlowNode;
class QirGooglePlay;
class QirSocial;
class QirAdvertisingManager;
class QirAdPageWindow;
class QirGameSettings;
class QirMenuLua;
class QirWindowSystem;
class UIAnimationSequenceManager;
class QirGameSetup;
class QirProfileStore;
class QirResourcePhaseManager;
class QirResourceSetLoader;
class QirTweetComposePage;
class QirTwitter;
class QirVantryManager;
class SharedResourceHolder;
template <class T, int N>
class NuvObjectFactory;

// The platform's share of the application; nothing here on this platform but
// the push-notification manager, which only exists and goes away.
class PushNotificationManager {
public:
    virtual ~PushNotificationManager() = default;
};

class QirGameCenter;
class QirDebugFreeFlyCamera;
class GryCamera;

// A development aid the application keeps from start-up to shutdown (the
// remote script debugger's channel): updated once a frame, deleted at
// shutdown through this base.
class QirDebugObject {
public:
    virtual ~QirDebugObject() = default;
    virtual void Update(float seconds) = 0;
};

struct QirApplicationPlatform {
    int m_reserved = 0;
    // The player-services bridge: created at the end of post-initialisation,
    // deleted at shutdown. (The texture loaders are the application's own
    // members, m_pngLoader and m_pvrLoader.)
    QirGameCenter* m_gameCenter = nullptr;
    PushNotificationManager* m_pushNotificationManager = nullptr;

    bool PostInitialise() const { return true; }
    void Tick() {}
    void LateTick() {}
    // Ends the run loop as closing the window does (a quit event for the
    // shell, which then saves through the life-cycle states and shuts down).
    void RequestExit();
    bool IsExitRequested() const { return m_exitRequested; }

    bool m_exitRequested = false;
};

class QirApplication : public NuvObject, public NuvFramework, public NuvObserver<NUV_FRAMEWORK_MESSAGE> {
    NUV_RUNTIME_TYPE(QirApplication, NuvObject)
public:
    QirApplication();
    // Does not run Shutdown. Shutdown releases the string pool and the player
    // services (a main menu makes them when start-up did not); an application
    // that never shut down lets go of them here.
    ~QirApplication() override {
        delete m_platform.m_gameCenter;
        m_platform.m_gameCenter = nullptr;
        if (NuvStringPool::GetGlobal()) NuvStringPool::DestroyGlobal();
    }
    QirApplication(const QirApplication&) = delete;
    QirApplication& operator=(const QirApplication&) = delete;

    // The process-wide application (the framework pointer, converted), or null.
    static QirApplication* Get();

    // The steps reach every layer, so the shell at the top defines them (the
    // ...Application functions below); the overrides here only forward, which
    // keeps this class's type information with its header in every layer.
    // One display frame: update, late update, render. Nothing before the
    // initialised flag is set.
    void Tick() override { TickApplication(); }
    int Initialise() override { return InitialiseApplication(); }
    int InitialiseRenderer() override { return InitialiseApplicationRenderer(); }
    int PostInitialise() override { return PostInitialiseApplication(); }
    virtual int InitialiseInput() { return InitialiseApplicationInput(); }
    virtual int ShutdownInput() { return ShutdownApplicationInput(); }
    virtual int InitialiseReachability() { return InitialiseApplicationReachability(); }
    virtual int ShutdownOnline() { return ShutdownApplicationOnline(); }
    // Releases everything the start-up built; returns 0.
    int ShutdownApplication();
    void Shutdown() override { ShutdownApplication(); }
    virtual int OnFrameworkMessage(NuvObservable<NUV_FRAMEWORK_MESSAGE>* sender,
                                   const NUV_FRAMEWORK_MESSAGE& message) {
        return OnApplicationMessage(sender, message);
    }
    void OnNotify(NuvObservable<NUV_FRAMEWORK_MESSAGE>* sender,
                  const NUV_FRAMEWORK_MESSAGE& message) override {
        OnFrameworkMessage(sender, message);
    }

    // The game's language code for the device language ("uk" when unknown).
    const char* GetDeviceLanguageCode() const;
    // Scale, virtual and safe screen rectangles from the framebuffer size and
    // the console settings' resolution.
    void ComputeScreenMetrics();
    // The main GL surface was laid out again (its frame buffer rebuilt at a new
    // size): the screen metrics and the window system's layout follow.
    void OnScreenLayout();
    // The exit flow node's request: the platform's exit hook, and the
    // framework is no longer post-started.
    void RequestExit();
    // The player services' object, made on first use; a local player not
    // signed in is asked to sign in (each time the main menu is shown).
    void InitialiseGameCenter();
    // Set when a closed reward popup asks for a game in the first world while
    // another world is current: the main menu, shown again in the first
    // world, clears it and starts the game.
    bool IsKiipMomentPending() const { return m_rewardMomentPending; }
    void ClearKiipMomentPending() { m_rewardMomentPending = false; }
    void OnScoreEvent(int score);
    // The reward-moment provider's reward popup was closed: the player is
    // taken into a game in the first world (after a change of world, through
    // the flag above), as a restart on the results screens and a new game
    // elsewhere. The reward's text is not read.
    void OnKiipRewardClosed(const NuvString& reward);

    // While a rewarded video plays the game stands still: the frames go on
    // (input, windows, the ad page, sound, drawing) but the flow nodes, their
    // worlds and the animation containers are not updated and no flow-node
    // switch happens. A flow node's own pause is left as it is.
    void SetGameUpdatePaused(bool paused) { m_gameUpdatePaused = paused; }
    bool IsGameUpdatePaused() const { return m_gameUpdatePaused; }

    bool IsRenderEnabled() const { return m_renderEnabled; }
    // Frames that ran their phases (for the shell and the tests).
    int GetFrameCount() const { return m_frameCount; }

    // Start-up pieces (Initialise). The two pack steps use only the file
    // system: whatever reads the bundle without the whole start-up (tests,
    // benchmarks) mounts the common pack through them after "fs".
    static int MountPacks();
    int MountPaths();
    static int MountCommonPack();
    int SetupGame();
    void StartAdvertising();
    // The opened-URL handler of the quick start: the link "zov2://play" (its
    // scheme and host in any case) sets m_quickStart and answers handled.
    void OnOpenURL(const char* url, const char* sourceApplication, const char* annotation, bool& handled);

    // Members, in declaration order; managers are null until created.
    QirApplicationParameters m_parameters;
    NuvFlowControlManager* m_flowControlManager = nullptr;
    QirConsoleSettings* m_consoleSettings = nullptr;
    QirAudio* m_audio = nullptr;
    NuvControllerManager* m_controllerManager = nullptr;
    NuvControlActionManager* m_menuActions = nullptr;  // the 17-action set
    NuvControlActionManager* m_gameActions = nullptr;  // the 6-action set
    NuvTypeRegistry* m_typeRegistry = nullptr;
    NuvObjectFactory<NuvObject, 40>* m_objectFactory = nullptr;
    QirProfileStore* m_profileStore = nullptr;  // its loaded flag: finished loading
    pthread_t m_mainThread{};
    bool m_renderEnabled = true;
    QirAppTime* m_appTime = nullptr;
    NuvEVDS* m_evds = nullptr;
    QirApplicationPlatform m_platform;
    QirEventsManager* m_eventsManager = nullptr;
    DaysActiveCounter* m_daysActiveCounter = nullptr;
    QirResourceSetLoader* m_resourceSetLoader = nullptr;
    QirResourcePhaseManager* m_resourcePhaseManager = nullptr;
    QirGameSetup* m_gameSetup = nullptr;
    QirGameSettings* m_gameSettings = nullptr;
    UIAnimationSequenceManager* m_animationSequenceManager = nullptr;
    bool m_rewardMomentPending = false;
    // Set by the "zov2://play" link: the main menu, entered in the first
    // world, clears it and starts a game.
    bool m_quickStart = false;
    GryContext* m_renderer = nullptr;         // the renderer root, deleted at shutdown
    NuvGLSurface* m_layoutSurface = nullptr;  // borrowed: the surface whose layouts the screen follows
    GryTextureLoader* m_pngLoader = nullptr;  // registered under "png", deleted at shutdown
    GryTextureLoader* m_pvrLoader = nullptr;  // registered under "pvr", deleted at shutdown
    // The player's record; created before the profile store's first load and
    // deleted at shutdown before the hub.
    GameProfile* m_gameProfile = nullptr;
    // Shared resource references kept for the game; the main flow node
    // empties it when it exits. From post-initialisation to shutdown.
    SharedResourceHolder* m_sharedResourceHolder = nullptr;
    QirStoreManager* m_storeManager = nullptr;
    MusicStore* m_musicStore = nullptr;
    MusicPlayer* m_musicPlayer = nullptr;
    // The menu scripts' host, created before the hub (which takes its script
    // state) and deleted after the window system.
    QirMenuLua* m_menuLua = nullptr;
    // The user interface, from post-initialisation to shutdown.
    QirWindowSystem* m_windowSystem = nullptr;
    QirVantryManager* m_vantryManager = nullptr;        // the online client's owner
    QirFacebookProvider* m_facebookProvider = nullptr;  // this platform's Facebook package
    QirFacebook* m_facebook = nullptr;
    QirTweetComposePage* m_tweetComposePage = nullptr;  // this platform's compose sheet
    QirTwitter* m_twitter = nullptr;
    QirGooglePlay* m_googlePlay = nullptr;
    // Friends and their pictures per network: Facebook first, then Google;
    // from post-initialisation (after the online manager) to shutdown.
    QirSocial* m_socialNetworks[2] = {nullptr, nullptr};
    QirAdvertisingManager* m_advertising = nullptr;
    QirAdPageWindow* m_adPage = nullptr;          // what the ad packages draw their pages with
    QirActivitySheet* m_activitySheet = nullptr;  // this platform's share sheet
    QirPaymentSheet* m_paymentSheet = nullptr;    // this platform's purchase sheet
    SocialScreenshot* m_socialScreenshot = nullptr;
    QirSocialShareScore* m_socialShareScore = nullptr;
    QirViralityManager* m_virality = nullptr;
    // Development aids, each deleted at shutdown when set: the free-fly
    // camera that the debug menu turns on, the renderer camera it steers
    // (while it is set the world is drawn from that camera's eye), and the
    // remote script debugger's channel (--script-debugger).
    QirDebugFreeFlyCamera* m_debugFreeFlyCamera = nullptr;
    GryCamera* m_debugCamera = nullptr;
    QirDebugObject* m_debugObject = nullptr;

private:
    void TickApplication();
    int InitialiseApplication();
    // InitialiseApplication's steps, in the order it runs them.
    void SetApplicationParameters();
    void CreateApplicationClock();
    void InitialiseDataStreams();
    void CreateTypeRegistry();
    void CreateOnlineManager();
    void RegisterContentResourceTypes();
    void CreateObjectFactory();
    void RegisterFrameworkResourceTypes();
    void RegisterResourceInstancers();
    void RegisterUITypes();
    void RegisterSubsystemScriptClasses();
    void RegisterApplicationClass();
    void CreateMenuScriptHost();
    void InstallGameServices();
    void CreateFacebook();
    int InitialiseApplicationRenderer();
    int PostInitialiseApplication();
    // PostInitialiseApplication's steps, in the order it runs them.
    void CreateProfileStore();
    void CreateConsoleSettings();
    void CreateWindowSystem();
    void CreateStoreManager();
    void CreatePlatformSheets();
    void CreateTwitter();
    void CreateMusic();
    void CreateGameProfile();
    void CreateSharing();
    void LoadProfile();
    void ListenForRewardMoments();
    void OpenOutsidePages();
    void InitialiseOnlineManager();
    void CreateSocialPlatforms();
    int InitialiseApplicationInput();
    int ShutdownApplicationInput();
    int InitialiseApplicationReachability();
    int ShutdownApplicationOnline();
    // ShutdownApplication's steps, in the order it runs them.
    void RemoveApplicationSubscriptions();
    void ReleaseDaysActiveCounter();
    void ReleaseGameFlow();
    void ReleaseAdvertisingAndOutsidePages();
    void ReleaseSettings();
    void ReleaseMusic();
    void ReleaseStoreManager();
    void ReleaseSharing();
    void ReleaseOnlineAndSocialGlue();
    void ReleaseProfileAndHub();
    void ReleaseResourceLoaders();
    void ReleaseDevelopmentAids();
    void ReleaseWindowSystem();
    void ReleasePlatformPart();
    void ReleaseTypeRegistries();
    void ReleaseClockAndAudio();
    void ReleaseRenderer();
    int OnApplicationMessage(NuvObservable<NUV_FRAMEWORK_MESSAGE>* sender,
                             const NUV_FRAMEWORK_MESSAGE& message);
    void UpdatePhase();
    void LateUpdatePhase();
    void RenderPhase();
    QirGameFlowNode* FindMainFlowNode() const;
    // The engine core: mounts "fs", "storage" and "cache", the global resource set.
    bool InitialiseCore();
    void ShutdownCore();

    int m_frameCount = 0;
    bool m_coreInitialised = false;
    bool m_gameUpdatePaused = false;
};

inline QirApplication* QirApplication::Get() {
    return static_cast<QirApplication*>(NuvFramework::GetGlobal());
}

inline const char* QirApplication::GetDeviceLanguageCode() const {
    struct LanguageCode {
        const char* device;
        const char* game;
    };
    static const LanguageCode kLanguageCodes[] = {{"en", "uk"}, {"fr", "fr"},    {"de", "de"}, {"it", "it"},
                                                  {"pt", "pr"}, {"pt-PT", "pr"}, {"es", "sp"}};
    const char* language = m_parameters.m_language.c_str();
    for (const LanguageCode& code : kLanguageCodes) {
        if (std::strcmp(language, code.device) == 0) return code.game;
    }
    return "uk";
}

inline void QirApplication::RequestExit() {
    m_platform.RequestExit();
    SetPostStarted(false);
}
