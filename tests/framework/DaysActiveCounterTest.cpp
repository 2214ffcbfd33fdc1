#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <string>

#include "DaysActiveCounter.h"
#include "QirApplication.h"
#include "QirEventsManager.h"
#include "QirLinuxRemoteNamedValueStorage.h"
#include "QirProfileStore.h"
#include "ZovTestSupport.h"

namespace {

// The counter takes its clock as a plain function, so the fake time has to be a global. SetUp puts
// it back to 16 June 2015 for each test.
time_t g_now = 0;
time_t Now() {
    return g_now;
}

// Noon, local time, of the given day.
time_t LocalNoon(int year, int month, int day) {
    // tm_year counts from 1900 and tm_mon from 0, so 2015, 6, 16 is stored as 115, 5, 16. A
    // tm_isdst of -1 lets mktime work out daylight saving itself, which keeps the result at 12:00
    // local time in summer and winter.
    struct tm t = {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = 12;
    t.tm_isdst = -1;
    return mktime(&t);
}

// Stands in for the advertising manager, which owns "vids_watched_today".
struct AdvertisingKeys {
    QirProfileStore* store;
    void Declare() { store->RegisterInt("vids_watched_today", 0, 4); }
};

class DaysActiveCounterTest : public ::testing::Test {
protected:
    void SetUp() override {
        DaysActiveCounter::SetTimeFunction(Now);
        g_now = LocalNoon(2015, 6, 16);
        m_store.SetEventsManager(&m_hub);
        // Load raises ProfileDeclareKeys, so the store's events manager and both declaring
        // handlers must be in place before it runs.
        m_hub.ProfileDeclareKeys.AddMethod(&m_ads, &AdvertisingKeys::Declare);
        m_counter.Initialise();
        m_store.Load();  // first start: the defaults
    }
    // The time function is static state of the class and would otherwise carry over into later
    // tests.
    void TearDown() override { DaysActiveCounter::SetTimeFunction(nullptr); }

    int Days() { return m_store.GetInt("days_active"); }
    std::string LastDay() { return m_store.GetString("last_shutdown_day").c_str(); }

    zovtest::TempDir m_home{"home"};
    // Member order matters: the store needs the path from m_home, and the counter takes pointers
    // to the store and the hub. Destruction runs in reverse, so the counter goes before both.
    QirEventsManager m_hub{nullptr};
    QirProfileStore m_store{new QirLinuxRemoteNamedValueStorage(
        (m_home.path() + "/Library/Preferences/zovrun2.prefs").c_str(), nullptr)};
    AdvertisingKeys m_ads{&m_store};
    DaysActiveCounter m_counter{&m_store, &m_hub};
};

TEST_F(DaysActiveCounterTest, DeclaresItsKeysWithTheirDefaults) {
    EXPECT_EQ(Days(), 1);
    EXPECT_EQ(LastDay(), "");
    EXPECT_STREQ(m_counter.GetTodayString().c_str(), "2015-06-16 00:00:00");
    g_now = LocalNoon(2016, 1, 2);
    EXPECT_STREQ(m_counter.GetTodayString().c_str(), "2016-01-02 00:00:00");
}

TEST_F(DaysActiveCounterTest, ResigningOnLaterDaysCountsEachDayOnce) {
    m_counter.OnStart();
    EXPECT_EQ(LastDay(), "2015-06-16 00:00:00");
    EXPECT_EQ(Days(), 1);

    struct Step {
        time_t when;
        int days;
        const char* last;
    };
    const Step steps[] = {
        {LocalNoon(2015, 6, 16), 1, "2015-06-16 00:00:00"},  // same day
        {LocalNoon(2015, 6, 17), 2, "2015-06-17 00:00:00"},
        {LocalNoon(2015, 6, 17), 2, "2015-06-17 00:00:00"},
        {LocalNoon(2015, 7, 1), 3, "2015-07-01 00:00:00"},
        {LocalNoon(2015, 6, 30), 4, "2015-06-30 00:00:00"},  // any other day counts
    };
    for (const Step& s : steps) {
        g_now = s.when;
        m_counter.OnResignActive();
        EXPECT_EQ(Days(), s.days) << s.last;
        EXPECT_EQ(LastDay(), s.last);
    }
    // A start on a later day records nothing new: only resigning counts.
    g_now = LocalNoon(2015, 8, 1);
    m_counter.OnStart();
    EXPECT_EQ(Days(), 4);
    EXPECT_EQ(LastDay(), "2015-06-30 00:00:00");
}

// Activation compares today with last_shutdown_day and, when they differ, zeroes the video count
// without recording the new day. A second activation on the 18th therefore zeroes it again (2 to
// 0), until OnResignActive records the 18th.
TEST_F(DaysActiveCounterTest, BecomingActiveOnALaterDayResetsTheVideoCount) {
    m_counter.OnBecomeActive();  // no day recorded yet: nothing
    m_store.SetInt("vids_watched_today", 3);
    m_counter.OnStart();
    m_counter.OnBecomeActive();  // same day
    EXPECT_EQ(m_store.GetInt("vids_watched_today"), 3);

    g_now = LocalNoon(2015, 6, 18);
    m_counter.OnBecomeActive();
    EXPECT_EQ(m_store.GetInt("vids_watched_today"), 0);
    EXPECT_EQ(LastDay(), "2015-06-16 00:00:00");  // the day is left for resigning
    m_store.SetInt("vids_watched_today", 2);
    m_counter.OnBecomeActive();
    EXPECT_EQ(m_store.GetInt("vids_watched_today"), 0);
    m_counter.OnResignActive();
    m_store.SetInt("vids_watched_today", 2);
    m_counter.OnBecomeActive();
    EXPECT_EQ(m_store.GetInt("vids_watched_today"), 2);
}

TEST_F(DaysActiveCounterTest, CounterChangesReachStorageOnlyWithTheNextSave) {
    m_counter.OnStart();
    {
        QirLinuxNamedValueStorage disk((m_home.path() + "/Library/Preferences/zovrun2.prefs").c_str());
        EXPECT_STREQ(disk.GetString("last_shutdown_day").c_str(), "");
    }
    m_store.Save();
    // A new reader is opened after the save, so the check does not depend on an already open one
    // noticing that the file changed.
    QirLinuxNamedValueStorage disk((m_home.path() + "/Library/Preferences/zovrun2.prefs").c_str());
    EXPECT_STREQ(disk.GetString("last_shutdown_day").c_str(), "2015-06-16 00:00:00");
}

// A counter on an application whose profile store does not exist yet: its
// calls and its declaration handler leave every value of another store as it
// was, a day later too.
TEST_F(DaysActiveCounterTest, WithoutAStoreNothingIsTouched) {
    // These values would show any interference: with the 15th recorded and the clock at the 17th,
    // a working counter would raise 7 to 8 and zero the 3.
    m_store.SetString("last_shutdown_day", NuvString("2015-06-15 00:00:00"));
    m_store.SetInt("vids_watched_today", 3);
    m_store.SetInt("days_active", 7);
    g_now = LocalNoon(2015, 6, 17);
    QirApplication application;
    application.m_eventsManager = &m_hub;
    {
        DaysActiveCounter alone;
        alone.Initialise();
        alone.OnDeclareKeys();
        alone.OnStart();
        alone.OnResignActive();
        alone.OnBecomeActive();
        alone.Shutdown();
    }
    // The hub belongs to the fixture, so it is taken back before the application is destroyed.
    application.m_eventsManager = nullptr;
    EXPECT_EQ(Days(), 7);
    EXPECT_EQ(LastDay(), "2015-06-15 00:00:00");
    EXPECT_EQ(m_store.GetInt("vids_watched_today"), 3);
}

// The second Load builds the keys afresh from the handlers still attached. Shutdown has removed
// the counter's, so days_active is gone although SetUp's Load had declared it.
TEST_F(DaysActiveCounterTest, ShutdownStopsDeclaring) {
    m_counter.Shutdown();
    m_store.Load();
    EXPECT_FALSE(m_store.HasKey("days_active"));
    EXPECT_TRUE(m_store.HasKey("vids_watched_today"));
}

}  // namespace
