/*
 * Runs the whole application against a temporary home folder and a fixed clock, and checks what
 * its profile store counts in memory and what reaches the preferences file. The fixture sets clock
 * and folders first, then starts the application in two steps, with the test's own keys hooked in
 * between. Tests drive it with application-state messages and compare the store's values with a
 * fresh read of the file.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "DaysActiveCounter.h"
#include "NuvPlatformFolders.h"
#include "QirApplication.h"
#include "QirEventsManager.h"
#include "QirLinuxKeyValueFile.h"
#include "QirProfileStore.h"
#include "ZovTestSupport.h"

namespace {

time_t g_now = 0;
time_t Now() {
    return g_now;
}
const time_t kDay = 24 * 60 * 60;

void Send(NuvFramework& framework, int state) {
    // The message carries the address of the local parameter, so it is valid only until this call
    // returns.
    NUV_FRAMEWORK_MESSAGE message{NUV_FRAMEWORK_MESSAGE_APPSTATE, &state};
    framework.Notify(message);
}

// The keys of the subsystems that are not in this test's application.
struct OtherDeclarers {
    void Declare() {
        // The store is looked up when the event fires, so one declarer object serves each
        // application a test starts.
        QirProfileStore* store = QirApplication::Get()->m_profileStore;
        store->RegisterInt("sessions_count", 0, 4);
        store->RegisterInt("vids_watched_today", 0, 4);
    }
};

class ApplicationProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        struct tm noon = {};
        // Years count from 1900 and months from 0, so 115, 5 and 16 give 16 June 2015. From noon,
        // adding 24 hours lands on the next calendar day even across a clock change.
        noon.tm_year = 115;
        noon.tm_mon = 5;
        noon.tm_mday = 16;
        noon.tm_hour = 12;
        noon.tm_isdst = -1;
        g_now = mktime(&noon);
        DaysActiveCounter::SetTimeFunction(Now);
        NuvPlatformFolders::SetHomeRoot(m_home.path());
        NuvPlatformFolders::SetBundleFolder(m_home.path() + "/bundle");
    }
    void TearDown() override {
        // The application goes down while its home folder and clock are still in place.
        Stop();
        NuvPlatformFolders::Reset();
        DaysActiveCounter::SetTimeFunction(nullptr);
    }

    void Start() {
        app = new QirApplication();
        app->m_parameters.m_bundlePath = (m_home.path() + "/").c_str();
        app->m_parameters.m_privateDocumentsPath = (m_home.path() + "/private/").c_str();
        app->m_parameters.m_cachesPath = (m_home.path() + "/caches/").c_str();
        NuvPlatformFolders::CreateFolderPath(m_home.path() + "/private", 0755);
        NuvPlatformFolders::CreateFolderPath(m_home.path() + "/caches", 0755);
        ASSERT_EQ(app->Start(), 1);
        // The hub exists only after Start, and the keys must be hooked in before PostStart.
        app->m_eventsManager->ProfileDeclareKeys.AddMethod(&m_declarers, &OtherDeclarers::Declare);
        app->PostStart();
        ASSERT_TRUE(app->IsInitialised());
    }
    void Stop() {
        // A test may have stopped the application itself, so TearDown's second call must do
        // nothing.
        if (!app) return;
        app->Shutdown();
        delete app;
        app = nullptr;
    }
    int64_t OnDisk(const char* key) {
        QirLinuxStoredValueMap values;
        QirLinuxKeyValueStamp stamp;
        QirLinuxKeyValueFile::Read(m_home.path() + "/Library/Preferences/zovrun2.prefs", values, stamp);
        auto found = values.find(key);
        // A missing file entry gives -1, which keeps "never saved" apart from a saved 0.
        return found == values.end() ? -1 : found->second.AsInteger();
    }

    zovtest::TempDir m_home{"app"};
    OtherDeclarers m_declarers;
    QirApplication* app = nullptr;
};

TEST_F(ApplicationProfileTest, StartUpLoadsTheProfileAndRecordsTheDay) {
    Start();
    QirProfileStore* store = app->m_profileStore;
    ASSERT_NE(store, nullptr);
    ASSERT_NE(app->m_daysActiveCounter, nullptr);
    EXPECT_TRUE(store->IsLoaded());
    EXPECT_EQ(store->GetInt("days_active"), 1);
    // The day is stored as its midnight, although the clock stands at noon.
    EXPECT_STREQ(store->GetString("last_shutdown_day").c_str(), "2015-06-16 00:00:00");
    EXPECT_EQ(OnDisk("MOBILE_PROFILE_VERSION"), 21);
}

TEST_F(ApplicationProfileTest, LifeCycleMessagesCountAndSave) {
    Start();
    QirProfileStore* store = app->m_profileStore;

    // The start counted the first session (the cross-promotion's request).
    EXPECT_EQ(store->GetInt("sessions_count"), 1);
    Send(*app, 1);  // entering the foreground: one more session, saved
    EXPECT_EQ(store->GetInt("sessions_count"), 2);
    EXPECT_EQ(OnDisk("sessions_count"), 2);

    g_now += kDay;
    store->SetInt("vids_watched_today", 4);
    Send(*app, 4);  // active on a later day
    EXPECT_EQ(store->GetInt("vids_watched_today"), 0);
    Send(*app, 3);  // resigning counts the day; the game profile's save writes the store
    EXPECT_EQ(store->GetInt("days_active"), 2);
    EXPECT_EQ(OnDisk("days_active"), 2);
    store->SetInt("vids_watched_today", 1);
    Send(*app, 2);  // the background saves
    EXPECT_EQ(OnDisk("vids_watched_today"), 1);
    store->SetInt("vids_watched_today", 0);
    Send(*app, 2);
    EXPECT_EQ(OnDisk("vids_watched_today"), 0);

    // The next run reads it all back.
    Stop();
    Start();
    // The clock has not moved since the stop, so this start adds a session (2 + 1 = 3) but no day.
    EXPECT_EQ(app->m_profileStore->GetInt("days_active"), 2);
    EXPECT_EQ(app->m_profileStore->GetInt("sessions_count"), 3);
}

}  // namespace
