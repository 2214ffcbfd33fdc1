#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "NuvCore.h"
#include "NuvFileSystem.h"
#include "NuvFlowControlManager.h"
#include "NuvControllerManager.h"
#include "NuvMem.h"
#include "NuvPlatformFolders.h"
#include "NuvStringPool.h"
#include "NuvTypeRegistry.h"
#include "QirApplication.h"
#include "QirConsoleSettings.h"
#include "QirEventsManager.h"
#include "QirUserSetting.h"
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
        if (app->IsInitialised() || app->m_eventsManager)
            app->Shutdown();
        delete app;
        NuvPlatformFolders::Reset();
    }
    // Start and post-start as the shell does.
    void StartUp() {
        ASSERT_EQ(app->Start(), 1);
        app->PostStart();
        ASSERT_TRUE(app->IsInitialised());
    }

    zovtest::TempDir m_home{"app"};
    QirApplication* app = nullptr;
};

TEST_F(ApplicationTest, ConstructionPublishesAndRecordsDocuments) {
    EXPECT_EQ(QirApplication::Get(), app);
    EXPECT_EQ(NuvApplicationParameters::GetGlobal(), static_cast<NuvApplicationParameters*>(&app->m_parameters));
    EXPECT_NE(NuvStringPool::GetGlobal(), nullptr);
    EXPECT_EQ(std::string(app->m_parameters.m_documentsPath.c_str()), "fs:" + m_home.path() + "/Documents/");
    EXPECT_EQ(std::string(app->m_parameters.m_logFilePath.c_str()), "fs:" + m_home.path() + "/Documents/log.txt");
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
    EXPECT_NE(app->m_typeRegistry->FindType("QirEventsManager"), nullptr);

    // The application observes first, then the controller manager, then the hub.
    ASSERT_EQ(app->GetObserverCount(), 3u);
    EXPECT_EQ(app->GetObserverAt(0), static_cast<NuvObserver<NUV_FRAMEWORK_MESSAGE>*>(app));
    EXPECT_EQ(app->GetObserverAt(1), static_cast<NuvObserver<NUV_FRAMEWORK_MESSAGE>*>(app->m_controllerManager));
    EXPECT_EQ(app->GetObserverAt(2), static_cast<NuvObserver<NUV_FRAMEWORK_MESSAGE>*>(app->m_eventsManager));

    // A second Initialise returns 1 and creates nothing.
    QirEventsManager* hub = app->m_eventsManager;
    EXPECT_EQ(app->Initialise(), 1);
    EXPECT_EQ(app->m_eventsManager, hub);
    EXPECT_EQ(app->GetObserverCount(), 3u);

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

    struct Step { int state; bool render; };
    const Step steps[] = {{3, true}, {2, false}, {4, false}, {3, false}, {1, true}, {4, true}, {2, false}, {1, true}};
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

TEST_F(ApplicationTest, DeviceInformationInOrderWithWideMemoryFigures) {
    app->m_parameters.m_applicationName = "Zovrun 2";
    app->m_parameters.FillDeviceInfo();
    const char* keys[] = {"os", "osversion", "device", "device_type", "locale", "appname", "bundleversion",
                          "bundleversionlong", "memused", "memfree", "totalmemused", "uptime", "udid",
                          "app_version", "carrier"};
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

TEST_F(ApplicationTest, DeviceLanguageCodeAndConsoleLanguage) {
    const char* cases[][2] = {{"en", "uk"}, {"fr", "fr"}, {"de", "de"}, {"it", "it"}, {"pt", "pr"},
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

}  // namespace
