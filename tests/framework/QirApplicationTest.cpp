#include <SDL.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "NuvCentralTypeDatabase.h"
#include "NuvCore.h"
#include "NuvFileSystem.h"
#include "NuvFlowControlManager.h"
#include "NuvLuaInterpreter.h"
#include "NuvLuaTypeDatabase.h"
#include "NuvControllerManager.h"
#include "NuvMem.h"
#include "NuvObjectResource.h"
#include "NuvResourceSet.h"
#include "NuvResourceSetResource.h"
#include "NuvUINode.h"
#include "NuvPlatformFolders.h"
#include "NuvResourceFactory.h"
#include "NuvStringPool.h"
#include "NuviOSDeviceIdentifierTools.h"
#include "NuvTypeRegistry.h"
#include "QirApplication.h"
#include "GameProfile.h"
#include "NuvMainRunLoop.h"
#include "QirGameCenter.h"
#include "QirLocalPlayerServices.h"
#include "LeaderboardManager.h"
#include "NuvSandboxRewardMoments.h"
#include "NuvSandboxRewardVideo.h"
#include "NuvStoreProduct.h"
#include "QirAdvertisingManager.h"
#include "QirMolloInterstitialProvider.h"
#include "QirVantryManager.h"
#include "VantryOnlineServices.h"
#include "VantryPayloadService.h"
#include "QirConsoleSettings.h"
#include "QirEventsManager.h"
#include "CountingGameNode.h"
#include "QirMenuLua.h"
#include "QirProfileStore.h"
#include "QirResourceSetLoader.h"
#include "NuvTranslationManager.h"
#include "QirUserSetting.h"
#include "StoreListSupport.h"
#include "ZovTestSupport.h"

namespace {

bool IsFolder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void Send(NuvFramework& framework, int state) {
    NUV_FRAMEWORK_MESSAGE message{NUV_FRAMEWORK_MESSAGE_APPSTATE, &state};
    framework.Notify(message);
}

void WriteFile(const std::string& path, const std::string& text) {
    NuvPlatformFolders::CreateFolderPath(path.substr(0, path.rfind('/')), 0755);
    std::ofstream(path, std::ios::binary) << text;
}

// Runs a shell command from "/": the file system's driver moves the working
// folder into bundles that earlier tests have removed since.
int RunTool(const std::string& command) {
    std::filesystem::current_path("/");
    return std::system(command.c_str());
}

// Threads of this process now.
int ThreadCount() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
    return count;
}

// How many instancers the global resource factory holds under the type name.
int ResourceInstancers(const char* typeName) {
    NuvVector<NuvInstancerInterface*> instancers;
    NuvVector<NuvString> names;
    NuvResourceFactory::Get()->FindInstancersOfType(typeName, instancers, names);
    return int(instancers.size());
}

// The scoped value in force now (read by setting and restoring it).
int32_t CurrentTag() {
    const int32_t value = NuvMemSetScopedValue(0, nullptr);
    NuvMemSetScopedValue(value, nullptr);
    return value;
}

class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override {
        NuvPlatformFolders::SetHomeRoot(m_home.path());
        NuvPlatformFolders::SetBundleFolder(m_home.path() + "/bundle");
        app = new QirApplication();
        app->m_parameters.m_bundlePath = (m_home.path() + "/").c_str();
        app->m_parameters.m_privateDocumentsPath = (m_home.path() + "/private/").c_str();
        app->m_parameters.m_cachesPath = (m_home.path() + "/caches/").c_str();
        NuvPlatformFolders::CreateFolderPath(m_home.path() + "/private", 0755);
        NuvPlatformFolders::CreateFolderPath(m_home.path() + "/caches", 0755);
    }
    void TearDown() override {
        if (app && (app->IsInitialised() || app->m_eventsManager)) app->Shutdown();
        delete app;
        NuvPlatformFolders::Reset();
    }
    // Start and post-start as the shell does.
    void StartUp() {
        ASSERT_EQ(app->Start(), 1);
        app->PostStart();
        ASSERT_TRUE(app->IsInitialised());
    }
    // A counting node takes the place of the main node registered at
    // start-up (which comes back to the test to delete) and is made active.
    fwtest::CountingNode* ActivateCountingMainNode() {
        NuvFlowNode* registered = app->m_flowControlManager->FindNode("MainFlowNode");
        auto* node = new fwtest::CountingNode("MainFlowNode", app->m_appTime, nullptr);
        app->m_flowControlManager->AddNode(node);
        delete registered;
        app->m_flowControlManager->SetActiveNode("MainFlowNode");
        app->m_flowControlManager->ProcessNodeChange(NuvTimeStep{});
        return node;
    }

    zovtest::TempDir m_home{"app"};
    QirApplication* app = nullptr;
};

TEST_F(ApplicationTest, ConstructionPublishesAndRecordsDocuments) {
    EXPECT_EQ(QirApplication::Get(), app);
    EXPECT_EQ(NuvApplicationParameters::GetGlobal(),
              static_cast<NuvApplicationParameters*>(&app->m_parameters));
    EXPECT_NE(NuvStringPool::GetGlobal(), nullptr);
    EXPECT_EQ(std::string(app->m_parameters.m_documentsPath.c_str()), "fs:" + m_home.path() + "/Documents/");
    EXPECT_EQ(std::string(app->m_parameters.m_logFilePath.c_str()),
              "fs:" + m_home.path() + "/Documents/log.txt");
    EXPECT_TRUE(IsFolder(m_home.path() + "/Documents"));
    EXPECT_TRUE(app->IsRenderEnabled());
}

TEST_F(ApplicationTest, FrameDoesNothingBeforeInitialisation) {
    NuvMemSetScopedValue(7, nullptr);
    app->Tick();
    EXPECT_EQ(app->GetFrameCount(), 0);
    EXPECT_EQ(CurrentTag(), 7);
    NuvMemSetScopedValue(0, nullptr);
}

TEST_F(ApplicationTest, StartUpFrameAndShutdown) {
    StartUp();
    EXPECT_STREQ(app->m_parameters.m_applicationName.c_str(), "Zovrun 2");
    EXPECT_STREQ(app->m_parameters.m_shortCode.c_str(), "zov2");
    EXPECT_EQ(app->m_parameters.m_colourDepth, 32);
    EXPECT_EQ(app->m_parameters.m_logFlags, 5);
    EXPECT_NE(app->m_parameters.m_sessionParameters.GetNamedValue("memused"), nullptr);
    const char* rest = nullptr;
    for (const char* mount : {"fs:x", "storage:x", "cache:x"})
        EXPECT_NE(NuvFileSystem::GetDriver(mount, &rest), nullptr) << mount;
    // No common pack in the bundle: its mount is absent.
    EXPECT_EQ(NuvFileSystem::GetDriver("qlcmn:x", &rest), nullptr);
    ASSERT_NE(app->m_eventsManager, nullptr);
    ASSERT_NE(app->m_typeRegistry, nullptr);
    ASSERT_NE(app->m_flowControlManager, nullptr);
    NuvTypeRecord* record = app->m_typeRegistry->FindType("QirApplication");
    ASSERT_NE(record, nullptr);
    EXPECT_NE(record->FindAttribute("EventsManager"), nullptr);
    EXPECT_NE(record->FindAttribute("ApplicationParameters"), nullptr);
    for (const char* name : {"VantryManager", "GooglePlay"}) {
        const NuvTypeAttribute* attribute = record->FindAttribute(name);
        ASSERT_NE(attribute, nullptr) << name;
        EXPECT_EQ(attribute->pointer, 1) << name;
    }
    EXPECT_NE(app->m_typeRegistry->FindType("QirEventsManager"), nullptr);

    // The application observes first, then the online client's database and
    // its payload catalogue (made with the online manager), the controller
    // manager and the hub.
    ASSERT_EQ(app->GetObserverCount(), 5u);
    EXPECT_EQ(app->GetObserverAt(0), static_cast<NuvObserver<NUV_FRAMEWORK_MESSAGE>*>(app));
    ASSERT_NE(app->m_vantryManager, nullptr);
    EXPECT_EQ(app->GetObserverAt(1), static_cast<NuvObserver<NUV_FRAMEWORK_MESSAGE>*>(
                                         app->m_vantryManager->GetClient()->GetDatabase().get()));
    // Borrowed: the client owns its services until the application shuts down.
    VantryPayloadService* payloads =
        app->m_vantryManager->GetClient()->GetService<VantryPayloadService>().get();
    ASSERT_NE(payloads, nullptr);
    EXPECT_EQ(app->GetObserverAt(2),
              static_cast<NuvObserver<NUV_FRAMEWORK_MESSAGE>*>(&payloads->GetDatabase()));
    EXPECT_EQ(app->GetObserverAt(3),
              static_cast<NuvObserver<NUV_FRAMEWORK_MESSAGE>*>(app->m_controllerManager));
    EXPECT_EQ(app->GetObserverAt(4), static_cast<NuvObserver<NUV_FRAMEWORK_MESSAGE>*>(app->m_eventsManager));

    // A second Initialise returns 1 and creates nothing.
    QirEventsManager* hub = app->m_eventsManager;
    EXPECT_EQ(app->Initialise(), 1);
    EXPECT_EQ(app->m_eventsManager, hub);
    EXPECT_EQ(app->GetObserverCount(), 5u);

    // Post-initialisation: console settings registered, metrics computed.
    ASSERT_NE(app->m_consoleSettings, nullptr);
    EXPECT_EQ(QirUserSetting::FindUserSetting("resolution"), app->m_consoleSettings);
    EXPECT_FLOAT_EQ(app->m_parameters.m_uiScaleX, 480.0f / 768.0f);

    NuvMemSetScopedValue(5, nullptr);
    app->Tick();
    app->Tick();
    EXPECT_EQ(app->GetFrameCount(), 2);
    EXPECT_EQ(CurrentTag(), 5);
    NuvMemSetScopedValue(0, nullptr);

    app->Shutdown();
    EXPECT_EQ(app->m_eventsManager, nullptr);
    EXPECT_EQ(app->m_consoleSettings, nullptr);
    EXPECT_EQ(app->m_typeRegistry, nullptr);
    EXPECT_EQ(app->m_flowControlManager, nullptr);
    EXPECT_EQ(QirUserSetting::GetUserSettingCount(), 0);
    EXPECT_EQ(NuvFileSystem::GetDriver("storage:x", &rest), nullptr);
    EXPECT_EQ(app->m_parameters.m_sessionParameters.GetCount(), 0);
}

TEST_F(ApplicationTest, MessageReactionsAndObserverOrder) {
    StartUp();
    // When the hub's event fires, the application has already reacted.
    static bool s_renderSeenByHub;
    s_renderSeenByHub = true;
    struct Probe {
        static void OnBackground() { s_renderSeenByHub = QirApplication::Get()->IsRenderEnabled(); }
    };
    app->m_eventsManager->ApplicationDidEnterBackground.AddFunction(&Probe::OnBackground);

    struct Step {
        int state;
        bool render;
    };
    const Step steps[] = {{3, true}, {2, false}, {4, false}, {3, false},
                          {1, true}, {4, true},  {2, false}, {1, true}};
    for (const Step& s : steps) {
        Send(*app, s.state);
        EXPECT_EQ(app->IsRenderEnabled(), s.render) << "state " << s.state;
    }
    EXPECT_FALSE(s_renderSeenByHub);

    // Termination and unknown states change nothing.
    NUV_FRAMEWORK_MESSAGE terminate{NUV_FRAMEWORK_MESSAGE_TERMINATE, nullptr};
    app->Notify(terminate);
    Send(*app, 9);
    EXPECT_TRUE(app->IsRenderEnabled());

    // With rendering off the frame still runs its update phases.
    Send(*app, 2);
    const int frames = app->GetFrameCount();
    app->Tick();
    EXPECT_EQ(app->GetFrameCount(), frames + 1);
    app->m_eventsManager->ApplicationDidEnterBackground.RemoveFunction(&Probe::OnBackground);
}

TEST_F(ApplicationTest, LifeCycleMessagesPauseAndResumeTheMainNode) {
    StartUp();
    // Before the main node is active, the messages are safe.
    for (int state : {3, 2, 1, 4}) Send(*app, state);

    fwtest::CountingNode* node = ActivateCountingMainNode();
    ASSERT_EQ(app->m_flowControlManager->GetActiveNode(), node);

    // Leaving the game (resign, background) pauses; coming back resumes on
    // entering the foreground; becoming active does nothing more.
    for (int state : {3, 2, 1, 4, 3, 4}) Send(*app, state);
    EXPECT_EQ(node->calls, (std::vector<std::string>{"pause", "pause", "resume", "pause"}));
}

namespace {
// The ad packages' screen, opening a page or refusing it.
class VideoScreen : public NuvSandboxAdScreen {
public:
    bool Open(const NuvSandboxAdPage&, Closed, void*) override { return shows; }
    void Close() override {}
    bool shows = true;
};
}  // namespace

// While a rewarded video plays the game stands still under its page: the
// game flow node gets no update, and a run the player had paused stays
// paused. However the video ends (watched, closed early, its page never
// shown) the updates come back.
TEST_F(ApplicationTest, ARewardedVideoHoldsTheGameUntilItEnds) {
    StartUp();
    ASSERT_NE(app->m_advertising, nullptr);
    fwtest::CountingNode* node = ActivateCountingMainNode();
    ASSERT_EQ(app->m_flowControlManager->GetActiveNode(), node);
    VideoScreen screen;
    NuvSandboxRewardVideo& video = NuvSandboxRewardVideo::Get();
    // The game's own screen and the package's set-up come back however the test ends.
    struct Restore {
        NuvSandboxAdScreen* screen = NuvSandboxAdScreen::Get();
        NuvSandboxAdConfig config = NuvSandboxRewardVideo::Get().GetConfig();
        ~Restore() {
            NuvSandboxAdScreen::Set(screen);
            NuvSandboxRewardVideo::Get().GetConfig() = config;
        }
    } restore;
    NuvSandboxAdScreen::Set(&screen);
    video.GetConfig().videoOffers = true;
    // The package outlives the applications of this program: it starts
    // afresh, as on a return to the foreground, so that this application's
    // glue is the one it answers.
    video.Reset();
    Send(*app, 1);
    struct Case {
        const char* ending;
        bool pausedBefore;
        int end;  // 1 watched, 0 closed early, -1 the page is not shown
    };
    const Case cases[] = {
        {"watched", false, 1}, {"closed early, run paused", true, 0}, {"no page", false, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ending);
        node->SetFlags(c.pausedBefore ? 1 : 0, 1);
        app->m_advertising->RequestRewardVideo();
        video.Tick(video.GetConfig().offerSeconds);  // the package's wait for its offers
        app->Tick();
        ASSERT_TRUE(app->m_advertising->CanShowRewardVideo());
        ASSERT_EQ(node->GetAppliedFlags(), c.pausedBefore ? 1 : 0);
        screen.shows = c.end >= 0;
        const int updates = node->updates;
        ASSERT_TRUE(app->m_advertising->ShowRewardVideo());
        if (c.end >= 0) {
            EXPECT_TRUE(video.IsPlaying());
            EXPECT_TRUE(app->IsGameUpdatePaused());
            for (int frame = 0; frame < 3; ++frame) app->Tick();
            EXPECT_EQ(node->updates, updates);
            video.EndOffer(c.end == 1);
        }
        EXPECT_FALSE(video.IsPlaying());
        EXPECT_FALSE(app->IsGameUpdatePaused());
        app->Tick();
        EXPECT_EQ(node->updates, updates + 1);
        EXPECT_EQ(node->GetAppliedFlags(), c.pausedBefore ? 1 : 0);
    }
}

// A finished run's score reaches the reward-moment package: nothing while
// the tutorial is unseen, a waiting swarm takes it (as a share of the
// single-wish board's best for a "high_score" swarm), otherwise the score
// and its share of the best local score are two moments.
TEST_F(ApplicationTest, RunScoresBecomeRewardMoments) {
    StartUp();
    ASSERT_NE(app->m_gameProfile, nullptr);
    ASSERT_NE(app->m_advertising, nullptr);
    QirMolloInterstitialProvider* mollo = app->m_advertising->GetMomentProvider();
    ASSERT_NE(mollo, nullptr);
    LeaderboardManager* boards = app->m_gameProfile->GetLeaderboardManager();
    ASSERT_NE(boards, nullptr);
    NuvSandboxRewardMoments& package = NuvSandboxRewardMoments::Get();
    using Reports = std::vector<std::pair<std::string, double>>;
    auto reportsOf = [&](int score) {
        const size_t before = package.GetMomentReports().size();
        app->m_eventsManager->RunScore.Fire(score);
        Reports reports;
        for (size_t i = before; i < package.GetMomentReports().size(); ++i)
            reports.emplace_back(package.GetMomentReports()[i].first.c_str(),
                                 package.GetMomentReports()[i].second);
        return reports;
    };

    app->m_gameProfile->SetTutorialViewed(false);
    EXPECT_EQ(reportsOf(200), Reports{});
    app->m_gameProfile->SetTutorialViewed(true);

    // No best score yet: the run is the best there is.
    boards->ClearScores();
    EXPECT_EQ(reportsOf(200), (Reports{{"large_score", 200}, {"high_score", 100}}));

    boards->SubmitScore(LeaderboardManager::SCORE_SINGLE_WISH, 400);
    boards->SubmitScore(LeaderboardManager::SCORE_THREE_WISHES, 800);
    EXPECT_EQ(reportsOf(200), (Reports{{"large_score", 200}, {"high_score", 25}}));

    package.StartSwarm(NuvString("high_score"));
    EXPECT_EQ(reportsOf(200), (Reports{{"high_score", 50}}));
    EXPECT_FALSE(mollo->IsSwarmPending());
    package.StartSwarm(NuvString("swarm_large_score"));
    EXPECT_EQ(reportsOf(300), (Reports{{"swarm_large_score", 300}}));
    EXPECT_FALSE(mollo->IsSwarmPending());
    boards->ClearScores();
}

// A player who has not seen the tutorial starts with the interstitials
// disabled; one who has keeps what his profile says.
TEST_F(ApplicationTest, InterstitialsWaitForTheFirstTutorial) {
    StartUp();
    ASSERT_NE(app->m_profileStore, nullptr);
    EXPECT_TRUE(app->m_profileStore->GetBool(NuvString("advertising_disabled")));
    EXPECT_FALSE(app->m_advertising->IsInterstitialReady(NuvString("game_end_interstitial"), 0));

    app->m_gameProfile->SetTutorialViewed(true);
    app->m_profileStore->SetBool(NuvString("advertising_disabled"), false);
    app->m_profileStore->Save();
    app->Shutdown();
    delete app;
    SetUp();
    StartUp();
    EXPECT_TRUE(app->m_gameProfile->IsTutorialViewed());
    EXPECT_FALSE(app->m_profileStore->GetBool(NuvString("advertising_disabled")));
}

// A bought "no ads" outlasts the end of the first tutorial's pause and a
// restart; without it the pause ends for good once the tutorial is seen.
TEST_F(ApplicationTest, ABoughtNoAdsOutlastsTheTutorialsPauseAndARestart) {
    const NuvString disabled("advertising_disabled");
    for (const bool bought : {false, true}) {
        for (const bool viewed : {false, true}) {
            SCOPED_TRACE(testing::Message() << "bought " << bought << " viewed " << viewed);
            StartUp();
            ASSERT_TRUE(app->m_profileStore->GetBool(disabled));
            if (bought) {
                NuvStoreProduct noAds(nullptr, NuvString("zov2_noads"));
                app->m_eventsManager->ProductPurchased.Fire(&noAds);
            }
            app->m_gameProfile->SetTutorialViewed(viewed);
            // What the main menu does once the tutorial is seen.
            if (viewed) QirAdvertisingManager::EndTutorialPause(*app->m_profileStore);
            EXPECT_EQ(app->m_profileStore->GetBool(disabled), bought || !viewed);
            app->m_gameProfile->Save();
            app->m_profileStore->Save();
            app->Shutdown();
            delete app;
            SetUp();
            StartUp();
            EXPECT_EQ(app->m_gameProfile->IsTutorialViewed(), viewed);
            EXPECT_EQ(app->m_profileStore->GetBool(disabled), bought || !viewed);
            QirAdvertisingManager::EndTutorialPause(*app->m_profileStore);
            EXPECT_EQ(app->m_profileStore->GetBool(disabled), bought);
            app->Shutdown();
            delete app;
            // The next case starts from a fresh home.
            for (const auto& entry : std::filesystem::directory_iterator(m_home.path()))
                std::filesystem::remove_all(entry.path());
            NuvPlatformFolders::Reset();
            SetUp();
        }
    }
}

// The main menu asks the player services again: their object is made once,
// and a player whose sign-in was refused is asked again.
TEST_F(ApplicationTest, GameCenterAsksAPlayerNotSignedInAgain) {
    WriteFile(m_home.path() + "/sandbox/player_services_config.json", R"({"authenticated": "false"})");
    QirLocalPlayerServices::Default().Reset();
    StartUp();
    QirGameCenter* center = app->m_platform.m_gameCenter;
    ASSERT_NE(center, nullptr);
    static int s_answers;
    s_answers = 0;
    struct Probe {
        static void OnAnswer() { ++s_answers; }
    };
    center->Authenticated.AddFunction(&Probe::OnAnswer);
    NuvMainRunLoop::RunOnce();
    ASSERT_FALSE(center->IsAuthenticated());
    const int answered = s_answers;
    app->InitialiseGameCenter();
    EXPECT_EQ(app->m_platform.m_gameCenter, center);
    EXPECT_EQ(s_answers, answered + 1);
    center->Authenticated.RemoveFunction(&Probe::OnAnswer);
    QirLocalPlayerServices::Default().Reset();
}

TEST_F(ApplicationTest, RequestExitClearsThePostStartedFlag) {
    StartUp();
    ASSERT_TRUE(app->IsPostStarted());
    app->RequestExit();
    EXPECT_FALSE(app->IsPostStarted());
    EXPECT_TRUE(app->IsInitialised());
}

TEST_F(ApplicationTest, LeavingTheGameGoesThroughTheExitNodeToAQuitEvent) {
    StartUp();
    ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    NuvLuaTypeDatabase::Function* exitApp = NuvLuaTypeDatabase::FindFunction("GAExitApp");
    ASSERT_NE(exitApp, nullptr);
    exitApp->Invoke(0, nullptr, nullptr, 0, nullptr);
    app->m_flowControlManager->ProcessNodeChange(NuvTimeStep{});
    NuvFlowNode* active = app->m_flowControlManager->GetActiveNode();
    ASSERT_NE(active, nullptr);
    EXPECT_STREQ(active->GetClassName(), "QirExitFlowNode");
    EXPECT_TRUE(app->m_platform.IsExitRequested());
    EXPECT_FALSE(app->IsPostStarted());
    // The shell's run loop sees the same event as a closed window.
    SDL_Event event;
    EXPECT_EQ(SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_QUIT, SDL_QUIT), 1);
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

TEST_F(ApplicationTest, DeviceInformationInOrderWithWideMemoryFigures) {
    app->m_parameters.m_applicationName = "Zovrun 2";
    app->m_parameters.FillDeviceInfo();
    const char* keys[] = {"os",      "osversion",   "device",        "device_type",
                          "locale",  "appname",     "bundleversion", "bundleversionlong",
                          "memused", "memfree",     "totalmemused",  "uptime",
                          "udid",    "app_version", "carrier"};
    NuvNamedValueList& p = app->m_parameters.m_sessionParameters;
    ASSERT_EQ(p.GetCount(), 15);
    for (int i = 0; i < 15; ++i) {
        EXPECT_STREQ(p.GetByIndex(i).GetName(), keys[i]);
        EXPECT_NE(p.GetByIndex(i).GetText(), nullptr) << keys[i];
    }
    EXPECT_STREQ(p.GetNamedValue("appname")->GetText(), "Zovrun 2");
    // Memory figures are printed in 64 bits: machines have more than 2 GiB, and a
    // 32-bit figure would come out negative or wrapped.
    for (const char* key : {"memused", "memfree", "totalmemused"}) {
        const std::string text = p.GetNamedValue(key)->GetText();
        ASSERT_FALSE(text.empty()) << key;
        EXPECT_EQ(text.find_first_not_of("0123456789"), std::string::npos) << key << "=" << text;
    }
    // Versions are the project's own (CMakeLists.txt), the identifier the
    // hashed interface address.
    std::ifstream cmake(zovtest::SourcePath("CMakeLists.txt"));
    const std::string lists((std::istreambuf_iterator<char>(cmake)), std::istreambuf_iterator<char>());
    const std::string marker = "project(Zovrun2 VERSION ";
    const size_t at = lists.find(marker);
    ASSERT_NE(at, std::string::npos);
    const size_t from = at + marker.size();
    const std::string full = lists.substr(from, lists.find_first_not_of("0123456789.", from) - from);
    EXPECT_EQ(std::string(p.GetNamedValue("bundleversionlong")->GetText()), full);
    const std::string shortVersion = full.substr(0, full.find('.', full.find('.') + 1));
    EXPECT_EQ(std::string(p.GetNamedValue("bundleversion")->GetText()), shortVersion);
    EXPECT_EQ(std::string(p.GetNamedValue("app_version")->GetText()), shortVersion);
    EXPECT_STREQ(p.GetNamedValue("udid")->GetText(), NuvGetMacAddressHash().c_str());
    EXPECT_EQ(std::string(p.GetNamedValue("udid")->GetText()).size(), 40u);
    const double used = double(std::stoll(p.GetNamedValue("totalmemused")->GetText()));
    const double system = double(NuvPlatformGetUsedMemory());
    EXPECT_NEAR(used, system, system * 0.25);
}

TEST_F(ApplicationTest, ScreenMetrics) {
    struct Case {
        int w, h;
        float scale, reference;
        int virtualW, virtualH, safeLeft, safeRight;
        float offsetX;
    };
    const Case cases[] = {
        {1136, 640, 640.0f / 768.0f, 1.0f, 1363, 768, 170, 1194, 142.0f},
        {1024, 768, 1.0f, 1.0f, 1024, 768, 0, 1024, 0.0f},
        {1920, 1080, 1080.0f / 768.0f, 0.5f, 1365, 768, 171, 1195, 240.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        app->m_parameters.m_framebufferWidth = c.w;
        app->m_parameters.m_framebufferHeight = c.h;
        app->m_consoleSettings = new QirConsoleSettings(c.h, "x86_64");
        app->ComputeScreenMetrics();
        const QirApplicationParameters& p = app->m_parameters;
        EXPECT_FLOAT_EQ(p.m_aspectRatio, float(c.w) / float(c.h));
        EXPECT_FLOAT_EQ(p.m_uiScaleX, c.scale);
        EXPECT_FLOAT_EQ(p.m_uiScaleY, c.scale);
        EXPECT_FLOAT_EQ(p.m_referenceFactorX, c.reference);
        EXPECT_EQ(p.m_virtualScreen.right, c.virtualW);
        EXPECT_EQ(p.m_virtualScreen.bottom, c.virtualH);
        EXPECT_EQ(p.m_virtualScreen.left, 0);
        EXPECT_EQ(p.m_safeRect.left, c.safeLeft);
        EXPECT_EQ(p.m_safeRect.right, c.safeRight);
        EXPECT_EQ(p.m_safeRect.bottom, c.virtualH);
        EXPECT_FLOAT_EQ(p.m_pixelOffsetX, c.offsetX);
        EXPECT_FLOAT_EQ(p.m_pixelOffsetY, 0.0f);
        delete app->m_consoleSettings;
        app->m_consoleSettings = nullptr;
    }
}

// A window narrower than 4:3 shows the whole 1024 x 768 safe zone at its
// width, centred with room above and below (the interface is letterboxed).
TEST_F(ApplicationTest, NarrowWindowsLetterboxTheSafeZone) {
    struct Case {
        int w, h;
        int virtualH, safeTop;
        float offsetY;
    };
    const Case cases[] = {
        {640, 720, 1152, 192, 120.0f}, {640, 900, 1440, 336, 210.0f}, {768, 768, 1024, 128, 96.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        app->m_parameters.m_framebufferWidth = c.w;
        app->m_parameters.m_framebufferHeight = c.h;
        app->ComputeScreenMetrics();
        const QirApplicationParameters& p = app->m_parameters;
        const float scale = float(c.w) / 1024.0f;
        EXPECT_FLOAT_EQ(p.m_uiScaleX, scale);
        EXPECT_FLOAT_EQ(p.m_uiScaleY, scale);
        EXPECT_EQ(p.m_virtualScreen.right, 1024);
        EXPECT_EQ(p.m_virtualScreen.bottom, c.virtualH);
        EXPECT_EQ(p.m_safeRect.left, 0);
        EXPECT_EQ(p.m_safeRect.right, 1024);
        EXPECT_EQ(p.m_safeRect.top, c.safeTop);
        EXPECT_EQ(p.m_safeRect.bottom - p.m_safeRect.top, 768);
        EXPECT_FLOAT_EQ(p.m_pixelOffsetX, 0.0f);
        EXPECT_FLOAT_EQ(p.m_pixelOffsetY, c.offsetY);
        // The safe zone lies inside the window.
        EXPECT_LE(p.m_pixelOffsetY + 768.0f * scale, float(c.h));
    }
}

TEST_F(ApplicationTest, DeviceLanguageCodeAndConsoleLanguage) {
    const char* cases[][2] = {{"en", "uk"},    {"fr", "fr"},    {"de", "de"}, {"it", "it"},    {"pt", "pr"},
                              {"pt-PT", "pr"}, {"pt-BR", "uk"}, {"es", "sp"}, {"en-GB", "uk"}, {"ja", "uk"}};
    for (const auto& c : cases) {
        app->m_parameters.m_language = c[0];
        EXPECT_STREQ(app->GetDeviceLanguageCode(), c[1]) << c[0];
    }
    app->m_parameters.m_language = "fr";
    QirConsoleSettings settings(640, "x86_64");
    EXPECT_TRUE(settings.Matches("language", "FR-ca"));
    EXPECT_FALSE(settings.Matches("language", "uk"));
}

// From the environment's locale to the string table the language proxy of the
// shipped bundle picks.
TEST_F(ApplicationTest, LocaleChoosesTheStringTable) {
    const struct {
        const char* lang;
        const char* cancel;  // "[ID_POPUP_CANCEL]" in the table chosen
    } cases[] = {{"fr_FR.UTF-8", "Annuler"},
                 {"de_DE.UTF-8", "Abbrechen"},
                 {"en_GB.UTF-8", "Cancel"},
                 {"ja_JP.UTF-8", "Cancel"},
                 {"C", "Cancel"}};
    zovtest::LocaleVariablesCleared cleared;
    delete app;
    app = nullptr;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lang);
        setenv("LANG", c.lang, 1);
        app = new QirApplication();
        app->m_parameters.m_bundlePath = (std::string(zovtest::BundleDir()) + "/").c_str();
        app->m_parameters.m_privateDocumentsPath = (m_home.path() + "/private/").c_str();
        app->m_parameters.m_cachesPath = (m_home.path() + "/caches/").c_str();
        StartUp();
        ASSERT_NE(app->m_resourceSetLoader, nullptr);
        const NuvString set = app->m_resourceSetLoader->Load(0, 2, "resourcesets/qirglobal_langdep.xml", 1);
        EXPECT_FALSE(set.empty());
        NuvString text;
        NuvTranslationManager::Translate(text, NuvTranslationManager::GetGlobal(), "[ID_POPUP_CANCEL]");
        EXPECT_STREQ(text.c_str(), c.cancel);
        if (!set.empty()) app->m_resourceSetLoader->Unload(set.c_str());
        app->Shutdown();
        delete app;
        app = nullptr;
    }
    app = new QirApplication();
}

// The language chosen in the settings is kept in the profile and wins over
// the device's language at the next start; without a choice the device's
// language holds, and a language without tables of its own reads English.
TEST_F(ApplicationTest, TheProfilesLanguageChoiceChoosesTheStringTable) {
    zovtest::LocaleVariablesCleared cleared;
    setenv("LANG", "fr_FR.UTF-8", 1);
    delete app;
    app = nullptr;
    auto start = [&] {
        app = new QirApplication();
        app->m_parameters.m_bundlePath = (std::string(zovtest::BundleDir()) + "/").c_str();
        app->m_parameters.m_privateDocumentsPath = (m_home.path() + "/private/").c_str();
        app->m_parameters.m_cachesPath = (m_home.path() + "/caches/").c_str();
        StartUp();
    };
    auto stop = [&] {
        app->Shutdown();
        delete app;
        app = nullptr;
    };
    const struct {
        const char* choice;
        const char* cancel;
    } cases[] = {{"", "Annuler"}, {"de", "Abbrechen"}, {"en", "Cancel"}, {"it", "Cancel"}, {"fr", "Annuler"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.choice);
        start();
        ASSERT_NE(app->m_profileStore, nullptr);
        ASSERT_TRUE(app->m_profileStore->HasKey("language"));
        app->m_profileStore->SetString("language", c.choice);
        app->m_profileStore->Save();
        stop();
        start();
        const NuvString set = app->m_resourceSetLoader->Load(0, 2, "resourcesets/qirglobal_langdep.xml", 1);
        EXPECT_FALSE(set.empty());
        NuvString text;
        NuvTranslationManager::Translate(text, NuvTranslationManager::GetGlobal(), "[ID_POPUP_CANCEL]");
        EXPECT_STREQ(text.c_str(), c.cancel);
        if (!set.empty()) app->m_resourceSetLoader->Unload(set.c_str());
        stop();
    }
    app = new QirApplication();
}

// Start-up through what it leaves behind, checkpoint by checkpoint.
TEST_F(ApplicationTest, StartUpCheckpoints) {
    StartUp();
    {
        SCOPED_TRACE("checkpoint: resource types and class descriptions");
        NuvCentralTypeDatabase* database = NuvCentralTypeDatabase::Get();
        ASSERT_NE(database, nullptr);
        const char* descriptions[][2] = {{"NuvLuaResource", "LuaScript Resource"},
                                         {"NuvStreamMemoryResource", "File Memory buffer Resource"},
                                         {"NuvTextureResourceFile", "Texture Resource"},
                                         {"NuvNURBSSplineResource", "NURBS Spline Resource"}};
        for (const auto& d : descriptions) {
            NuvCentralTypeRecord* record = database->FindType(d[0]);
            ASSERT_NE(record, nullptr) << d[0];
            EXPECT_STREQ(record->GetDescription(), d[1]);
        }
        // Each resource type has exactly one instancer, also where the engine
        // registered the same type before the application.
        for (const char* type : {"NuvResourceSet", "NuvResourceSetResource", "NuvStreamMemoryResource",
                                 "NuvTextureResourceFile", "NuvNURBSSplineResource", "NuvLuaResource"})
            EXPECT_EQ(ResourceInstancers(type), 1) << type;
        for (const char* type : {"NuvEventLuaBinder", "QirApplicationParameters", "NuvEVDSContainer"})
            EXPECT_NE(app->m_typeRegistry->FindType(type), nullptr) << type;
    }
    {
        SCOPED_TRACE("checkpoint: post-initialise");
        ASSERT_NE(app->m_evds, nullptr);
        ASSERT_NE(app->m_gameSettings, nullptr);
        ASSERT_NE(app->m_profileStore, nullptr);
        EXPECT_TRUE(app->m_profileStore->IsLoaded());
        // The audio layer declared its keys before the profile's first load.
        for (const char* key : {"volume_music", "mute_music", "volume_sfx", "mute_sfx"})
            EXPECT_TRUE(app->m_profileStore->HasKey(key)) << key;
        EXPECT_FLOAT_EQ(app->m_profileStore->GetFloat("volume_music"), 1.0f);
    }
    {
        SCOPED_TRACE("checkpoint: a second Initialise creates nothing");
        NuvTypeRegistry* registry = app->m_typeRegistry;
        QirAudio* audio = app->m_audio;
        NuvControllerManager* controllers = app->m_controllerManager;
        const int types = NuvCentralTypeDatabase::Get()->GetTypeCount();
        EXPECT_EQ(app->Initialise(), 1);
        EXPECT_EQ(app->m_typeRegistry, registry);
        EXPECT_EQ(app->m_audio, audio);
        EXPECT_EQ(app->m_controllerManager, controllers);
        EXPECT_EQ(NuvCentralTypeDatabase::Get()->GetTypeCount(), types);
        EXPECT_EQ(ResourceInstancers("NuvNURBSSplineResource"), 1);
    }
    {
        SCOPED_TRACE("checkpoint: the boot flow starts at the next late update");
        EXPECT_EQ(app->m_flowControlManager->GetActiveNode(), nullptr);
        app->Tick();
        EXPECT_NE(app->m_flowControlManager->GetActiveNode(), nullptr);
    }
}

// What the start-up registers for scripts and object readers, as the type
// registry holds it: the settings class (after the popup definitions, which
// only the resource factory holds) right before the ribbon types, and the
// application's manager attributes in their order, each reaching its manager.
TEST_F(ApplicationTest, TypeRegistryHoldsTheSettingsClassAndTheManagerAttributes) {
    StartUp();
    NuvTypeRegistry* registry = app->m_typeRegistry;
    auto indexOf = [registry](const char* name) {
        for (int i = 0; i < registry->GetTypeCount(); ++i)
            if (std::string(registry->GetType(i)->GetName()) == name) return i;
        return -1;
    };
    const int settings = indexOf("QirSettings");
    ASSERT_GE(settings, 0);
    ASSERT_NE(registry->GetType(settings)->GetBase(), nullptr);
    EXPECT_STREQ(registry->GetType(settings)->GetBase()->GetName(), "NuvObject");
    // The renderer's resource classes come before the framework's resource
    // types, the ribbon types right after the settings class.
    EXPECT_GE(indexOf("DaxonAnimationDataResource"), 0);
    EXPECT_LT(indexOf("DaxonAnimationDataResource"), settings);
    EXPECT_EQ(indexOf("CustomisationRibbonBit"), settings + 1);

    NuvTypeRecord* record = registry->FindType("QirApplication");
    ASSERT_NE(record, nullptr);
    std::vector<std::string> names;
    for (int i = 0; i < record->GetAttributeCount(); ++i) names.push_back(record->GetAttribute(i)->name);
    EXPECT_EQ(names, (std::vector<std::string>{"EventsManager", "Virality", "SocialShareScore", "GooglePlay",
                                               "VantryManager", "StoreManager", "ApplicationParameters"}));
    NuvObject* object = app;
    const void* managers[] = {app->m_eventsManager, app->m_virality,      app->m_socialShareScore,
                              app->m_googlePlay,    app->m_vantryManager, app->m_storeManager};
    for (int i = 0; i < 6 && i < record->GetAttributeCount(); ++i) {
        const NuvTypeAttribute* attribute = record->GetAttribute(i);
        SCOPED_TRACE(attribute->name);
        EXPECT_EQ(attribute->pointer, 1);
        ASSERT_NE(managers[i], nullptr);
        EXPECT_EQ(*static_cast<void**>(attribute->GetMemberAddress(object)), managers[i]);
        EXPECT_EQ(attribute->classRecord, registry->FindType(attribute->typeName));
    }
    // The menu scripts reach the store manager through the application.
    EXPECT_TRUE(
        app->m_menuLua->GetInterpreter()->RunString("assert(QirApplication.StoreManager ~= nil and "
                                                    "QirApplication.StoreManager.RestorePurchases ~= nil)"));

    ASSERT_NE(app->m_sharedResourceHolder, nullptr);
    app->Shutdown();
    EXPECT_EQ(app->m_sharedResourceHolder, nullptr);
}

// A bare name resolves through the search paths in their order: the common
// pack's mount first (when the pack is in the bundle), then "fs:data/ios/",
// then "fs:".
TEST_F(ApplicationTest, BareNamesFollowTheSearchOrder) {
    const std::string bundle = m_home.path();
    WriteFile(bundle + "/data/ios/both.txt", "ios");
    WriteFile(bundle + "/both.txt", "root");
    WriteFile(bundle + "/root.txt", "root");
    struct Case {
        const char* name;
        const char* withoutPack;
        const char* withPack;
    };
    const Case cases[] = {
        {"both.txt", "fs:data/ios/both.txt", "qlcmn:both.txt"},
        {"root.txt", "fs:root.txt", "fs:root.txt"},
        {"packed.txt", nullptr, "qlcmn:packed.txt"},
    };

    StartUp();
    const char* rest = nullptr;
    EXPECT_EQ(NuvFileSystem::GetDriver("qlcmn:x", &rest), nullptr);
    for (const Case& c : cases) {
        const char* found = NuvFileSystem::FindFile(c.name);
        if (c.withoutPack)
            EXPECT_STREQ(found ? found : "(none)", c.withoutPack) << c.name;
        else
            EXPECT_EQ(found, nullptr) << c.name;
    }
    app->Shutdown();
    delete app;

    // The same bundle with a common pack built by the pack tool.
    const std::string src = bundle + "/packsrc";
    WriteFile(src + "/both.txt", "pack");
    WriteFile(src + "/packed.txt", "pack");
    const std::string command = zovtest::ToolPath("zovpack") + " " + src + " " + bundle + "/qlcmn.pak";
    ASSERT_EQ(RunTool(command), 0) << command;
    SetUp();
    StartUp();
    ASSERT_NE(NuvFileSystem::GetDriver("qlcmn:x", &rest), nullptr);
    for (const Case& c : cases) {
        const char* found = NuvFileSystem::FindFile(c.name);
        EXPECT_STREQ(found ? found : "(none)", c.withPack) << c.name;
    }
    NuvFileHandle* file = NuvFileSystem::Open("both.txt", "rb");
    ASSERT_NE(file, nullptr);
    char text[8] = {};
    EXPECT_EQ(NuvFileSystem::Read(text, 1, sizeof(text) - 1, file), 4u);
    EXPECT_STREQ(text, "pack");
    NuvFileSystem::Close(file);
}

// Shutdown releases what was built and skips what is absent: after a run, on
// a second call, and on an application that never started. No thread the
// start-up made (file reads, the common pack's streams, audio) is left
// running, and the application starts again in the same process.
TEST_F(ApplicationTest, ShutdownSkipsAbsentMembersAndAllowsAFreshStart) {
    app->Shutdown();  // never started
    EXPECT_EQ(NuvStringPool::GetGlobal(), nullptr);
    delete app;
    SetUp();

    WriteFile(m_home.path() + "/packsrc/a.txt", "a");
    const std::string command =
        zovtest::ToolPath("zovpack") + " " + m_home.path() + "/packsrc " + m_home.path() + "/qlcmn.pak";
    ASSERT_EQ(RunTool(command), 0) << command;
    const int threadsBefore = ThreadCount();
    StartUp();
    const char* rest = nullptr;
    ASSERT_NE(NuvFileSystem::GetDriver("qlcmn:x", &rest), nullptr);
    app->Tick();
    EXPECT_GT(ThreadCount(), threadsBefore);
    app->Shutdown();
    EXPECT_EQ(ThreadCount(), threadsBefore);
    for (const void* member :
         {(const void*)app->m_audio, (const void*)app->m_appTime, (const void*)app->m_evds,
          (const void*)app->m_gameSettings, (const void*)app->m_controllerManager,
          (const void*)app->m_menuActions, (const void*)app->m_gameActions, (const void*)app->m_objectFactory,
          (const void*)app->m_profileStore, (const void*)app->m_daysActiveCounter,
          (const void*)app->m_resourceSetLoader, (const void*)app->m_resourcePhaseManager,
          (const void*)app->m_gameSetup, (const void*)app->m_platform.m_pushNotificationManager})
        EXPECT_EQ(member, nullptr);
    EXPECT_FALSE(app->IsInitialised());
    EXPECT_EQ(NuvCentralTypeDatabase::Get(), nullptr);
    EXPECT_EQ(NuvResourceFactory::Get(), nullptr);
    // Only the application itself still observes the framework.
    EXPECT_EQ(app->GetObserverCount(), 1u);
    app->Shutdown();  // twice
    NUV_FRAMEWORK_MESSAGE terminate{NUV_FRAMEWORK_MESSAGE_TERMINATE, nullptr};
    app->Notify(terminate);
    delete app;

    SetUp();
    StartUp();
    // The fresh script type database holds the platform alert's button
    // before any frame has run.
    EXPECT_NE(NuvLuaTypeDatabase::FindFunction("ZovPlatformAlertClick"), nullptr);
    app->Tick();
    EXPECT_EQ(app->GetFrameCount(), 1);
}

// The shipped sets that hold other resources than files to load: the
// leaderboards' row template is an object resource read once as its set
// loads (its rows are cloned from the tree it holds), and each world's menu
// set holds the shared menu set as a set resource, loaded with it.
TEST_F(ApplicationTest, ShippedSetsHoldAnObjectAndASetResource) {
    delete app;
    app = new QirApplication();
    app->m_parameters.m_bundlePath = (std::string(zovtest::BundleDir()) + "/").c_str();
    app->m_parameters.m_privateDocumentsPath = (m_home.path() + "/private/").c_str();
    app->m_parameters.m_cachesPath = (m_home.path() + "/caches/").c_str();
    StartUp();
    {
        SCOPED_TRACE("leaderboards: the row template");
        const NuvString set = app->m_resourceSetLoader->Load(0, 2, "resourcesets/zov2leaderboards.xml", 1);
        ASSERT_FALSE(set.empty());
        auto* row = NuvCast<NuvObjectResource>(NuvResourceSet::FindGlobal("leaderboard_template"));
        ASSERT_NE(row, nullptr);
        auto* tree = NuvCast<NuvUINode>(row->GetObject());
        ASSERT_NE(tree, nullptr);
        std::vector<NuvUINode*> rows;
        EXPECT_TRUE(CloneTemplateRows(NuvString("leaderboard_template"), 3,
                                      [&](NuvUINode* clone, int) { rows.push_back(clone); }));
        ASSERT_EQ(rows.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(rows[size_t(i)]->GetNodeName(),
                      tree->GetNodeName() + NuvString(std::to_string(i).c_str()));
            for (const char* tag : {"PlayerMe", "PlayerGeneric", "ItemScore", "ItemRank"})
                EXPECT_NE(rows[size_t(i)]->GetFirstChildWithTag(NuvString(tag)), nullptr) << tag;
            delete rows[size_t(i)];
        }
        app->m_resourceSetLoader->Unload(set.c_str());
        EXPECT_EQ(NuvResourceSet::FindGlobal("leaderboard_template"), nullptr);
    }
    {
        SCOPED_TRACE("a world's menu: the shared menu set");
        const NuvString set = app->m_resourceSetLoader->Load(0, 2, "resourcesets/qirmenu_sky.xml", 1);
        ASSERT_FALSE(set.empty());
        auto* shared = NuvCast<NuvResourceSetResource>(NuvResourceSet::FindGlobal("qirmenu_shared_sky"));
        ASSERT_NE(shared, nullptr);
        EXPECT_TRUE(shared->IsLoaded());
        EXPECT_NE(NuvResourceSet::FindGlobal("starry_sky"), nullptr);
        app->m_resourceSetLoader->Unload(set.c_str());
    }
}

}  // namespace
