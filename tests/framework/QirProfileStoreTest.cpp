#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "QirEventsManager.h"
#include "QirLinuxCloudKeyValueStore.h"
#include "QirLinuxKeyValueFile.h"
#include "QirLinuxRemoteNamedValueStorage.h"
#include "QirProfileStore.h"
#include "ZovLogCapture.h"
#include "ZovTestSupport.h"

namespace {

std::string PrefsPath(const std::string& home) {
    return home + "/Library/Preferences/zovrun2.prefs";
}

int g_callbackCalls = 0;
void CountingCallback(const NuvString&, NuvVariant& result, const NuvVariant&, const NuvVariant&) {
    ++g_callbackCalls;
    result.SetString("from callback");
}

// A subsystem with one key of each type, as the game's declarers do it.
struct Declarer {
    QirProfileStore* store = nullptr;
    int loaded = 0, reset = 0;
    bool withLateKey = false;

    void Declare() {
        store->RegisterBool("tutorial_viewed", true, 2);
        store->RegisterInt("coins", 100, 0);
        store->RegisterFloat("volume_music", 0.8f, 4);
        store->RegisterInt64("best_time", INT64_C(6000000000), 4);
        store->RegisterString("player_name", "Sparkle", 6, CountingCallback);
        if (withLateKey) store->RegisterInt("added_later", 55, 4);
    }
    void Loaded() { ++loaded; }
    void Reset() { ++reset; }
};

class ProfileStoreTest : public ::testing::Test {
protected:
    struct Device {
        std::unique_ptr<QirEventsManager> hub{new QirEventsManager(nullptr)};
        std::unique_ptr<QirProfileStore> store;
        Declarer declarer;
    };

    // A store over the home (and the shared cloud folder when asked), with a
    // declarer subscribed as the game's subsystems are.
    std::unique_ptr<Device> Open(const std::string& home, const char* device, bool cloud = false) {
        std::unique_ptr<Device> d(new Device());
        d->store.reset(new QirProfileStore(new QirLinuxRemoteNamedValueStorage(
            PrefsPath(home).c_str(), cloud ? m_cloud.path().c_str() : nullptr, device)));
        d->store->SetEventsManager(d->hub.get());
        d->declarer.store = d->store.get();
        d->hub->ProfileDeclareKeys.AddMethod(&d->declarer, &Declarer::Declare);
        d->hub->ProfileLoaded.AddMethod(&d->declarer, &Declarer::Loaded);
        d->hub->ProfileReset.AddMethod(&d->declarer, &Declarer::Reset);
        return d;
    }

    static QirLinuxStoredValueMap OnDisk(const std::string& path) {
        QirLinuxStoredValueMap values;
        QirLinuxKeyValueStamp stamp;
        EXPECT_EQ(QirLinuxKeyValueFile::Read(path, values, stamp), QirLinuxKeyValueFile::READ_OK) << path;
        return values;
    }

    zovtest::TempDir m_home{"home"};
    zovtest::TempDir m_cloud{"cloud"};
};

TEST_F(ProfileStoreTest, FirstStartResetsToDefaultsAndWritesThem) {
    auto d = Open(m_home.path(), "a");
    d->store->Load();
    EXPECT_TRUE(d->store->IsLoaded());
    EXPECT_EQ(d->declarer.reset, 1);
    EXPECT_EQ(d->declarer.loaded, 0);
    EXPECT_TRUE(d->store->GetBool("tutorial_viewed"));
    EXPECT_EQ(d->store->GetInt("coins"), 100);
    EXPECT_EQ(d->store->GetFloat("volume_music"), 0.8f);
    EXPECT_EQ(d->store->GetInt64("best_time"), INT64_C(6000000000));
    EXPECT_STREQ(d->store->GetString("player_name").c_str(), "Sparkle");

    const QirLinuxStoredValueMap disk = OnDisk(PrefsPath(m_home.path()));
    EXPECT_EQ(disk.size(), 7u);  // the five keys, the version and the save generation
    EXPECT_EQ(disk.at("MOBILE_PROFILE_VERSION").integer, 21);
    EXPECT_EQ(disk.at("coins").integer, 100);
    EXPECT_EQ(disk.at("player_name").text, "Sparkle");
}

TEST_F(ProfileStoreTest, RestartReadsBackWhatWasSaved) {
    {
        auto d = Open(m_home.path(), "a");
        d->store->Load();
        d->store->SetInt("coins", 7);
        d->store->SetBool("tutorial_viewed", false);
        d->store->SetString("player_name", "Glimmer");
        d->store->SetFloat("volume_music", 0.25f);
        d->store->Save();
    }
    auto d = Open(m_home.path(), "a");
    d->declarer.withLateKey = true;
    d->store->Load();
    EXPECT_EQ(d->declarer.loaded, 1);
    EXPECT_EQ(d->declarer.reset, 0);
    EXPECT_EQ(d->store->GetInt("coins"), 7);
    EXPECT_FALSE(d->store->GetBool("tutorial_viewed"));
    EXPECT_STREQ(d->store->GetString("player_name").c_str(), "Glimmer");
    EXPECT_EQ(d->store->GetFloat("volume_music"), 0.25f);
    // A key declared after the profile was saved reads zero, not its default.
    EXPECT_EQ(d->store->GetInt("added_later"), 0);
}

// An update of the game keeps the player's progress: a profile of another
// version keeps every value stored with its declared type.
TEST_F(ProfileStoreTest, OtherStoredVersionIsMigrated) {
    {
        QirLinuxRemoteNamedValueStorage storage(PrefsPath(m_home.path()).c_str(), m_cloud.path().c_str(),
                                                "a");
        storage.SetInt("MOBILE_PROFILE_VERSION", 20);
        storage.SetInt("coins", 999);
        storage.SetString("player_name", "Old");
        storage.SetString("volume_music", "loud");  // another type then
        storage.Synchronise();
    }
    auto d = Open(m_home.path(), "a", true);
    zovtest::LogCapture log;
    d->store->Load();
    EXPECT_EQ(d->declarer.reset, 0);
    EXPECT_EQ(d->declarer.loaded, 1);
    EXPECT_EQ(d->store->GetInt("coins"), 999);
    EXPECT_STREQ(d->store->GetString("player_name").c_str(), "Old");
    EXPECT_EQ(d->store->GetFloat("volume_music"), 0.8f);
    EXPECT_TRUE(d->store->GetBool("tutorial_viewed"));  // not stored: its default
    EXPECT_EQ(d->store->GetInt64("best_time"), INT64_C(6000000000));
    EXPECT_TRUE(
        log.Has("QirProfileStore: profile of version 20 migrated to version 21: 2 values kept, 3 "
                "reset to defaults"));
    EXPECT_TRUE(log.Has("QirProfileStore: 'volume_music' stored with another type, reset to its default"));
    EXPECT_TRUE(log.Has("QirProfileStore: 'best_time' not stored, reset to its default"));
    for (const std::string& file :
         {PrefsPath(m_home.path()), m_cloud.path() + "/" + QirLinuxCloudKeyValueStore::kFileName}) {
        const QirLinuxStoredValueMap disk = OnDisk(file);
        EXPECT_EQ(disk.at("MOBILE_PROFILE_VERSION").integer, 21) << file;
        EXPECT_EQ(disk.at("coins").integer, 999) << file;
        EXPECT_EQ(disk.at("player_name").text, "Old") << file;
        EXPECT_EQ(disk.at("volume_music").real, 0.8f) << file;
    }
}

TEST_F(ProfileStoreTest, DeclarationsAndUndeclaredKeys) {
    auto d = Open(m_home.path(), "a");
    d->store->Load();
    d->store->RegisterInt("coins", 5, 4);  // declared twice: the second stands
    EXPECT_EQ(d->store->GetInt("coins"), 5);

    // A key declared outside the declaration event lasts until the next load.
    ASSERT_FALSE(d->store->HasKey("language"));
    d->store->RegisterString("language", "uk", 4);
    EXPECT_TRUE(d->store->HasKey("language"));
    EXPECT_STREQ(d->store->GetDefaultString("language").c_str(), "uk");

    // Undeclared keys read zero and take no writes.
    d->store->SetInt("nobody", 3);
    EXPECT_FALSE(d->store->HasKey("nobody"));
    EXPECT_EQ(d->store->GetInt("nobody"), 0);
    EXPECT_STREQ(d->store->GetString("nobody").c_str(), "");
    EXPECT_EQ(d->store->GetDefaultFloat("nobody"), 0.0f);

    d->store->Save();
    d->store->Load();
    EXPECT_FALSE(d->store->HasKey("language"));
    EXPECT_FALSE(OnDisk(PrefsPath(m_home.path())).count("nobody"));
}

// Every declared key reaches storage on Save, changed or not.
TEST_F(ProfileStoreTest, SaveWritesUnchangedKeysToo) {
    auto d = Open(m_home.path(), "a");
    d->store->Load();
    {
        QirLinuxNamedValueStorage direct(PrefsPath(m_home.path()).c_str());
        direct.SetInt("coins", -1);  // behind the store's back
        direct.Synchronise();
    }
    ASSERT_EQ(OnDisk(PrefsPath(m_home.path())).at("coins").integer, -1);
    d->store->Save();
    EXPECT_EQ(OnDisk(PrefsPath(m_home.path())).at("coins").integer, 100);
}

// Two homes share one cloud folder: the second adopts the first's profile;
// a change it makes reaches the first through the frame loop's poll.
TEST_F(ProfileStoreTest, TwoHomesOverOneCloudConverge) {
    zovtest::TempDir otherHome("home");
    auto a = Open(m_home.path(), "device-a", true);
    a->store->Load();
    a->store->SetInt("coins", 40);
    a->store->SetString("player_name", "Aurora");
    a->store->Save();

    auto b = Open(otherHome.path(), "device-b", true);
    int merges = 0;
    struct Counter {
        int* count;
        void On(const NuvString&, const NuvVariant&, const NuvVariant&, const NuvVariant&) { ++*count; }
    } counter{&merges};
    b->hub->ProfileValueMerged.AddMethod(&counter, &Counter::On);
    b->store->Load();
    EXPECT_EQ(b->declarer.loaded, 1);  // the cloud's version 21 was adopted
    EXPECT_EQ(b->declarer.reset, 0);
    EXPECT_EQ(b->store->GetInt("coins"), 40);
    // Strings merge with the cloud winning, whatever their declared rule.
    EXPECT_STREQ(b->store->GetString("player_name").c_str(), "Aurora");
    EXPECT_EQ(g_callbackCalls, 0);
    // The cloud holds a newer save than the empty local copy: it is taken
    // whole, and nothing is left to merge.
    EXPECT_EQ(merges, 0);
    EXPECT_EQ(OnDisk(PrefsPath(otherHome.path())).at("coins").integer, 40);

    QirLinuxCloudKeyValueStore::PollAll();
    EXPECT_EQ(a->store->TakeRemoteChangeFlag(), 0);  // b's adoption wrote nothing

    b->store->SetInt("coins", 90);
    b->store->Save();
    QirLinuxCloudKeyValueStore::PollAll();
    QirLinuxCloudKeyValueStore::PollAll();
    EXPECT_EQ(a->store->TakeRemoteChangeFlag(), 1);
    EXPECT_EQ(a->store->TakeRemoteChangeFlag(), 0);
    EXPECT_EQ(b->store->TakeRemoteChangeFlag(), 0);
    a->store->Load();
    EXPECT_EQ(a->store->GetInt("coins"), 90);  // policy 0: the larger
    EXPECT_EQ(a->declarer.loaded, 1);
}

// Forks a child that runs body with the write end of a pipe and then exits;
// the parent gets the child's pid and the read end.
template <class Body>
pid_t ForkChild(int& readEnd, Body body) {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        body(fds[1]);
        ::_exit(0);
    }
    ::close(fds[1]);
    readEnd = fds[0];
    return child;
}

// A save cut short by the process dying leaves a whole profile, old or new.
// The child is killed at fixed points inside the write and at whatever point
// its loop of saves has reached.
int g_killStage = 0;
void KillAtHook(int stage, const std::string&) {
    if (stage == g_killStage) ::raise(SIGKILL);
}

TEST_F(ProfileStoreTest, ProcessKilledDuringSaveLeavesOldOrNewProfile) {
    const int keys = 400;
    auto declareMany = [&](QirProfileStore& store) {
        for (int i = 0; i < keys; ++i) store.RegisterInt(NuvString(32, "value_%d", i), 0, 4);
    };
    // Old profile: every value 1.
    {
        QirProfileStore store(new QirLinuxRemoteNamedValueStorage(PrefsPath(m_home.path()).c_str(), nullptr));
        store.Load();
        declareMany(store);
        for (int i = 0; i < keys; ++i) store.SetInt(NuvString(32, "value_%d", i), 1);
        store.Save();
    }
    auto runChild = [&](int stage, int pipeOut) {
        if (stage) {
            g_killStage = stage;
            QirLinuxKeyValueFile::SetWriteHook(KillAtHook);
        }
        QirProfileStore store(new QirLinuxRemoteNamedValueStorage(PrefsPath(m_home.path()).c_str(), nullptr));
        declareMany(store);
        for (int round = 2; round < 100000; ++round) {
            for (int i = 0; i < keys; ++i) store.SetInt(NuvString(32, "value_%d", i), round);
            store.Save();
            char done = 1;
            if (::write(pipeOut, &done, 1) != 1) break;
        }
        ::_exit(0);
    };
    // Stage 1: half the new file written; 2: just renamed; 0: free-running,
    // killed after a few whole saves.
    for (int stage : {1, 2, 0, 0, 0}) {
        SCOPED_TRACE(stage);
        int readEnd = -1;
        const pid_t child = ForkChild(readEnd, [&](int writeEnd) { runChild(stage, writeEnd); });
        ASSERT_GT(child, 0);
        if (stage == 0) {
            char byte = 0;
            for (int saves = 0; saves < 3 && ::read(readEnd, &byte, 1) == 1; ++saves) {
            }
            ::kill(child, SIGKILL);
        }  // else the child kills itself at the hook during its first save
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ::close(readEnd);
        ASSERT_TRUE(WIFSIGNALED(status));

        const QirLinuxStoredValueMap disk = OnDisk(PrefsPath(m_home.path()));
        ASSERT_EQ(disk.size(), size_t(keys + 2));  // with the version and the save generation
        const int64_t first = disk.at("value_0").integer;
        int mixed = 0;
        for (int i = 0; i < keys; ++i) mixed += disk.at("value_" + std::to_string(i)).integer != first;
        EXPECT_EQ(mixed, 0) << "a save was torn";
        if (stage == 1) {
            EXPECT_EQ(first, 1) << "the old profile must stand";
        } else if (stage == 2) {
            EXPECT_EQ(first, 2) << "the renamed file is the new profile";
        }

        // Put the old profile back for the next round.
        QirProfileStore store(new QirLinuxRemoteNamedValueStorage(PrefsPath(m_home.path()).c_str(), nullptr));
        store.Load();
        declareMany(store);
        for (int i = 0; i < keys; ++i) store.SetInt(NuvString(32, "value_%d", i), 1);
        store.Save();
    }
}

// With a cloud folder a save writes two files, the user defaults and the
// cloud's. A kill at any point, between the two writes too, must leave a
// profile that loads as one whole save: never the local copy of one save
// merged key by key with the cloud copy of another (half the keys below let
// the larger value win, half the cloud's).
struct ManyKeys {
    QirProfileStore* store = nullptr;
    static constexpr int kCount = 24;
    void Declare() {
        for (int i = 0; i < kCount; ++i) store->RegisterInt(NuvString(32, "value_%d", i), 0, i % 2 ? 0 : 4);
    }
};
std::string g_killFile;
int g_killHookStage = 0;
void KillAtFileHook(int stage, const std::string& path) {
    if (stage == g_killHookStage && path.find(g_killFile) != std::string::npos) ::raise(SIGKILL);
}

// 300 kills in three runs of 100, each short enough for a sanitizer build.
class CloudKillTest : public ProfileStoreTest, public ::testing::WithParamInterface<int> {};

TEST_P(CloudKillTest, KilledSavesLeaveNoMixedProfile) {
    const std::string prefs = PrefsPath(m_home.path());
    auto open = [&](QirEventsManager& hub, ManyKeys& keys) {
        auto* store = new QirProfileStore(
            new QirLinuxRemoteNamedValueStorage(prefs.c_str(), m_cloud.path().c_str(), "device-a"));
        store->SetEventsManager(&hub);
        keys.store = store;
        hub.ProfileDeclareKeys.AddMethod(&keys, &ManyKeys::Declare);
        return std::unique_ptr<QirProfileStore>(store);
    };
    // Where the child dies: inside or right after the user defaults' write,
    // inside or right after the cloud's, or wherever its saves have got to.
    const struct {
        int stage;
        const char* file;
    } points[] = {{2, "zovrun2.prefs"},
                  {1, "zovrun2.prefs"},
                  {1, QirLinuxCloudKeyValueStore::kFileName},
                  {2, QirLinuxCloudKeyValueStore::kFileName},
                  {0, ""}};
    int kills = 0, mixed = 0;
    for (int round = GetParam() * 100; round < GetParam() * 100 + 100; ++round) {
        const auto& point = points[round % 5];
        int readEnd = -1;
        const pid_t child = ForkChild(readEnd, [&](int writeEnd) {
            QirEventsManager hub(nullptr);
            ManyKeys keys;
            auto store = open(hub, keys);
            // Declared as a load would, without reading: the parent's load
            // of the last round left both copies whole.
            keys.Declare();
            if (point.stage) {
                g_killHookStage = point.stage;
                g_killFile = point.file;
                QirLinuxKeyValueFile::SetWriteHook(KillAtFileHook);
            }
            for (int next = round * 100 + 1;; ++next) {
                for (int i = 0; i < ManyKeys::kCount; ++i) store->SetInt(NuvString(32, "value_%d", i), next);
                store->Save();
                char done = 1;
                if (::write(writeEnd, &done, 1) != 1) break;
            }
        });
        ASSERT_GT(child, 0);
        if (!point.stage) {
            char byte = 0;
            for (int saves = 0; saves < round % 3 && ::read(readEnd, &byte, 1) == 1; ++saves) {
            }
            ::usleep(useconds_t(round * 37 % 3000));
            ::kill(child, SIGKILL);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ::close(readEnd);
        kills += WIFSIGNALED(status) ? 1 : 0;

        QirEventsManager hub(nullptr);
        ManyKeys keys;
        auto store = open(hub, keys);
        store->Load();
        const int first = store->GetInt("value_0");
        for (int i = 1; i < ManyKeys::kCount; ++i) {
            if (store->GetInt(NuvString(32, "value_%d", i)) != first) {
                ++mixed;
                break;
            }
        }
    }
    EXPECT_GE(kills, 100);
    EXPECT_EQ(mixed, 0) << "of " << kills << " kills";
}

INSTANTIATE_TEST_SUITE_P(Runs, CloudKillTest, ::testing::Values(0, 1, 2));

}  // namespace
