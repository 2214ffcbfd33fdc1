/*
 * Checks a storage that can hold a value both in local user defaults and in a cloud folder's
 * key-value store, and how a merge settles the two copies under a rule. The merge tests plant each
 * copy separately, call a merge, then compare its answer, the copies and the event recorded from
 * the hub. Later tests run several storages over one folder as separate devices: Synchronise
 * exchanges values through the shared file, and PollAll finds what another device wrote. The last
 * ones cover save generations and a damaged cloud file.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "NuvVariant.h"
#include "QirEventsManager.h"
#include "QirLinuxCloudKeyValueStore.h"
#include "QirLinuxCloudNotificationDelegate.h"
#include "QirLinuxRemoteNamedValueStorage.h"
#include "ZovLogCapture.h"
#include "ZovTestSupport.h"

namespace {

// One merge event, kept as text copies so that it stays valid after the variants passed to the
// handler are gone. The type is stored apart because the text alone would not tell an int from
// another kind.
struct Merged {
    std::string key, local, remote, merged;
    int type;
};

struct MergeRecorder {
    std::vector<Merged> seen;
    void OnMerged(const NuvString& key, const NuvVariant& local, const NuvVariant& remote,
                  const NuvVariant& merged) {
        seen.push_back({key.c_str(), local.GetAsString().c_str(), remote.GetAsString().c_str(),
                        merged.GetAsString().c_str(), merged.GetBaseType()});
    }
};

// Gives a value that is neither of the two copies in the int tests, so a 42 in a result proves
// that the callback decided and not the policy.
void ReturnsFortyTwo(const NuvString&, NuvVariant& result, const NuvVariant&, const NuvVariant&) {
    result.SetInt(42);
}
void ReturnsFalse(const NuvString&, NuvVariant& result, const NuvVariant&, const NuvVariant&) {
    result.SetBool(false);
}
void ReturnsText(const NuvString&, NuvVariant& result, const NuvVariant&, const NuvVariant&) {
    result.SetString("chosen");
}
// Never touches the result; the int table below expects such a merge to come out as 0 and to be
// written like any other.
void LeavesEmpty(const NuvString&, NuvVariant&, const NuvVariant&, const NuvVariant&) {}

QirMergeRule Rule(int policy, QirMergeCallback callback = nullptr) {
    QirMergeRule rule;
    rule.policy = policy;
    rule.callback = callback;
    return rule;
}

class RemoteStorageTest : public ::testing::Test {
protected:
    // The recorder is hooked up before a test can make a storage, so no merge event goes unseen.
    void SetUp() override { m_hub.ProfileValueMerged.AddMethod(&m_merged, &MergeRecorder::OnMerged); }

    // Builds one device: its own preferences under the given home, but the cloud folder shared by
    // the whole fixture. Two calls with different homes therefore meet only in the cloud. With
    // cloud set to false the folder is passed as null, and the storage runs on local values alone.
    std::unique_ptr<QirLinuxRemoteNamedValueStorage> Make(const std::string& home, const char* device,
                                                          bool cloud = true) {
        const std::string prefs = home + "/Library/Preferences/zovrun2.prefs";
        std::unique_ptr<QirLinuxRemoteNamedValueStorage> storage(new QirLinuxRemoteNamedValueStorage(
            prefs.c_str(), cloud ? m_cloud.path().c_str() : nullptr, device));
        storage->SetEventsManager(&m_hub);
        return storage;
    }

    // The two copies of a key, set behind the merge's back.
    static void SetLocalInt(QirLinuxRemoteNamedValueStorage& s, const char* key, int value) {
        // The qualified call skips the derived setter, which would put the value into the cloud
        // store as well and leave nothing to merge.
        s.QirLinuxNamedValueStorage::SetInt(key, value);
    }
    static void SetCloud(QirLinuxRemoteNamedValueStorage& s, const char* key,
                         const QirLinuxStoredValue& value) {
        s.GetCloudStore()->Set(key, value);
    }
    // A null result means that the cloud store has no such key, which several tests below check
    // for.
    static const QirLinuxStoredValue* Cloud(QirLinuxRemoteNamedValueStorage& s, const char* key) {
        return s.GetCloudStore()->Find(key);
    }

    zovtest::TempDir m_home{"home"};
    zovtest::TempDir m_cloud{"cloud"};
    // Declared in the fixture, so it outlives the storages a test body creates and hands a pointer
    // to it.
    QirEventsManager m_hub{nullptr};
    MergeRecorder m_merged;
};

TEST_F(RemoteStorageTest, IntMergeTableLocalThreeCloudSeven) {
    auto storage = Make(m_home.path(), "device-a");
    struct Case {
        QirMergeRule rule;
        int merged;
        bool written;
    };
    // Policy 1 picks the smaller number, 3. The other policies give 7, and so do the values 9 and
    // -1. Policy 5 stands apart: it answers 7 but changes neither copy and raises no event. As the
    // cloud holds the larger number here, these rows cannot tell "take the larger" from "take the
    // cloud".
    const Case cases[] = {
        {Rule(0), 7, true},
        {Rule(1), 3, true},
        {Rule(2), 7, true},
        {Rule(3), 7, true},
        {Rule(4), 7, true},
        {Rule(6), 7, true},
        {Rule(9), 7, true},
        {Rule(-1), 7, true},
        {Rule(6, ReturnsFortyTwo), 42, true},
        {Rule(5), 7, false},
        {Rule(6, LeavesEmpty), 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "policy " << c.rule.policy << (c.rule.callback ? " with callback" : ""));
        m_merged.seen.clear();
        // Both copies are planted again for each case, because the merge before has usually
        // overwritten them with its result.
        SetLocalInt(*storage, "score", 3);
        SetCloud(*storage, "score", QirLinuxStoredValue::Integer(7));

        EXPECT_EQ(storage->MergeInt("score", c.rule), c.merged);
        if (c.written) {
            EXPECT_EQ(storage->GetInt("score"), c.merged);
            EXPECT_EQ(Cloud(*storage, "score")->integer, c.merged);
            ASSERT_EQ(m_merged.seen.size(), 1u);
            const Merged& m = m_merged.seen[0];
            EXPECT_EQ(m.key, "score");
            EXPECT_EQ(m.local, "3");
            EXPECT_EQ(m.remote, "7");
            EXPECT_EQ(m.merged, std::to_string(c.merged));
            EXPECT_EQ(m.type, NuvVariant::TYPE_INT);
        } else {
            EXPECT_EQ(storage->GetInt("score"), 3);
            EXPECT_EQ(Cloud(*storage, "score")->integer, 7);
            EXPECT_TRUE(m_merged.seen.empty());
        }
    }
}

TEST_F(RemoteStorageTest, NumberMergesOfOtherWidthsFollowTheSameTable) {
    auto storage = Make(m_home.path(), "device-a");
    // Both lie outside the 32-bit range of about 2.1 billion, so a merge that went through an int
    // would give a wrong number.
    const int64_t small = -INT64_C(5000000000), large = INT64_C(5000000000);
    struct Case {
        int policy;
        int64_t merged;
        float mergedFloat;
    };
    // Policy 1 gives the smaller value and the others the larger. The floats -2.5 and 4.0 are
    // exact in binary, so they can be compared for equality even after widening to double.
    const Case cases[] = {{1, small, -2.5f}, {3, large, 4.0f}, {0, large, 4.0f}, {4, large, 4.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.policy);
        storage->QirLinuxNamedValueStorage::SetInt64("wide", small);
        SetCloud(*storage, "wide", QirLinuxStoredValue::Integer(large));
        EXPECT_EQ(storage->MergeInt64("wide", Rule(c.policy)), c.merged);
        EXPECT_EQ(storage->GetInt64("wide"), c.merged);

        storage->QirLinuxNamedValueStorage::SetFloat("speed", -2.5f);
        SetCloud(*storage, "speed", QirLinuxStoredValue::Real(4.0));
        EXPECT_EQ(storage->MergeFloat("speed", Rule(c.policy)), c.mergedFloat);
        EXPECT_EQ(Cloud(*storage, "speed")->real, double(c.mergedFloat));
    }
}

TEST_F(RemoteStorageTest, BoolMergeTable) {
    auto storage = Make(m_home.path(), "device-a");
    struct Case {
        bool local, cloud;
        QirMergeRule rule;
        bool merged;
    };
    // The policy numbers do not act on bools as they do on ints. Policy 1 turns false and true
    // into true, although it takes the smaller int, and policy 3 gives false for a mixed pair,
    // although it gave the larger int. Policy 2 gives true for a mixed pair in either order, and
    // policy 4 follows the cloud.
    const Case cases[] = {
        {false, true, Rule(1), true},  {false, true, Rule(2), true},
        {false, true, Rule(3), false}, {false, true, Rule(4), true},
        {true, false, Rule(4), false}, {true, false, Rule(2), true},
        {true, false, Rule(3), false}, {false, true, Rule(6, ReturnsFalse), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.local << " / " << c.cloud << " policy " << c.rule.policy);
        m_merged.seen.clear();
        storage->QirLinuxNamedValueStorage::SetBool("flag", c.local);
        SetCloud(*storage, "flag", QirLinuxStoredValue::Bool(c.cloud));
        EXPECT_EQ(storage->MergeBool("flag", c.rule), c.merged);
        EXPECT_EQ(storage->GetBool("flag"), c.merged);
        // The cloud entry keeps a bool in its integer field, so any nonzero number counts as true.
        EXPECT_EQ(Cloud(*storage, "flag")->integer != 0, c.merged);
        ASSERT_EQ(m_merged.seen.size(), 1u);
        EXPECT_EQ(m_merged.seen[0].type, NuvVariant::TYPE_BOOL);
    }
}

TEST_F(RemoteStorageTest, EqualValuesMergeToThemselvesWithoutWriting) {
    auto storage = Make(m_home.path(), "device-a");
    storage->SetFloat("tenth", 0.1f);  // the cloud keeps it as a double
    storage->SetInt("negative", -5);
    EXPECT_EQ(Cloud(*storage, "negative")->integer, INT64_C(-5));  // sign-extended
    // A double 0.1 from elsewhere is 0.1f once brought to float.
    storage->QirLinuxNamedValueStorage::SetFloat("other", 0.1f);
    SetCloud(*storage, "other", QirLinuxStoredValue::Real(0.1));

    EXPECT_EQ(storage->MergeFloat("tenth", Rule(3)), 0.1f);
    // The copies are compared as floats. Widened to double, 0.1f is about 0.1000000015 and differs
    // from 0.1, which would count as a conflict and rewrite the cloud.
    EXPECT_EQ(storage->MergeFloat("other", Rule(3)), 0.1f);
    EXPECT_EQ(storage->MergeInt("negative", Rule(1)), -5);
    EXPECT_EQ(storage->MergeInt64("negative", Rule(1)), -5);
    EXPECT_TRUE(m_merged.seen.empty());
    EXPECT_EQ(Cloud(*storage, "other")->real, 0.1);  // not rewritten

    // The cloud's 64 bits are cut to an int's 32.
    SetCloud(*storage, "wide", QirLinuxStoredValue::Integer(INT64_C(0x100000007)));
    storage->QirLinuxNamedValueStorage::SetInt("wide", 7);
    EXPECT_EQ(storage->MergeInt("wide", Rule(0)), 7);
    EXPECT_TRUE(m_merged.seen.empty());
}

TEST_F(RemoteStorageTest, WithoutACloudValueTheLocalValueStands) {
    struct Setup {
        const char* what;
        bool cloud;
    };
    for (const Setup& setup : {Setup{"key missing in the cloud", true}, Setup{"no cloud at all", false}}) {
        SCOPED_TRACE(setup.what);
        // A new home for each setup keeps the two runs from sharing local values.
        zovtest::TempDir home("home");
        auto storage = Make(home.path(), "device-a", setup.cloud);
        EXPECT_EQ(storage->IsCloudAvailable(), setup.cloud);
        storage->QirLinuxNamedValueStorage::SetInt("i", 3);
        storage->QirLinuxNamedValueStorage::SetBool("b", true);
        storage->QirLinuxNamedValueStorage::SetString("s", "local");
        for (int policy : {0, 1, 3, 4, 5, 6}) {
            // The callback would answer 42; getting 3 shows that it has no say when there is no
            // cloud value to merge with.
            EXPECT_EQ(storage->MergeInt("i", Rule(policy, ReturnsFortyTwo)), 3);
            EXPECT_TRUE(storage->MergeBool("b", Rule(policy)));
            // The keys f and l were never set on either side, so the merge falls back to the zero
            // of a missing key.
            EXPECT_EQ(storage->MergeFloat("f", Rule(policy)), 0.0f);
            EXPECT_EQ(storage->MergeInt64("l", Rule(policy)), 0);
            EXPECT_STREQ(storage->MergeString("s", Rule(policy)).c_str(), "local");
        }
        EXPECT_TRUE(m_merged.seen.empty());
        if (setup.cloud) {
            // The merge does not upload the local value either: the key stays absent from the
            // cloud.
            EXPECT_EQ(Cloud(*storage, "i"), nullptr);
        }
    }
}

TEST_F(RemoteStorageTest, StringMergeTakesTheCloudTextIntoTheDefaultsOnly) {
    auto storage = Make(m_home.path(), "device-a");
    struct Case {
        QirMergeRule rule;
        const char* merged;
    };
    // The policy makes no difference to strings here: the cloud text wins even under 1 and 5, and
    // only the callback changes the outcome. Unlike with ints, policy 5 also stores the result and
    // raises the event.
    const Case cases[] = {{Rule(4), "cloud"},
                          {Rule(1), "cloud"},
                          {Rule(5), "cloud"},
                          {Rule(6), "cloud"},
                          {Rule(6, ReturnsText), "chosen"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule.policy);
        m_merged.seen.clear();
        storage->QirLinuxNamedValueStorage::SetString("name", "local");
        SetCloud(*storage, "name", QirLinuxStoredValue::String("cloud"));
        EXPECT_STREQ(storage->MergeString("name", c.rule).c_str(), c.merged);
        EXPECT_STREQ(storage->GetString("name").c_str(), c.merged);
        // Holds for the callback case too: the defaults then say "chosen" while the cloud still
        // says "cloud", so the two copies stay different after a string merge.
        EXPECT_EQ(Cloud(*storage, "name")->text, "cloud");
        ASSERT_EQ(m_merged.seen.size(), 1u);
        EXPECT_EQ(m_merged.seen[0].local, "local");
        EXPECT_EQ(m_merged.seen[0].remote, "cloud");
        EXPECT_EQ(m_merged.seen[0].merged, c.merged);
    }
    // A cloud value that is not a text does not answer a string read.
    storage->QirLinuxNamedValueStorage::SetString("count", "local");
    SetCloud(*storage, "count", QirLinuxStoredValue::Integer(12));
    EXPECT_STREQ(storage->MergeString("count", Rule(4)).c_str(), "local");
}

TEST_F(RemoteStorageTest, SettersReachBothStoresAndTheFolder) {
    zovtest::TempDir otherHome("home");
    {
        auto storage = Make(m_home.path(), "device-a");
        storage->SetInt("coins", 12);
        storage->SetString("name", "x");
        storage->Synchronise();
    }
    auto other = Make(otherHome.path(), "device-b");
    EXPECT_EQ(other->GetInt("coins"), 0);  // not in its user defaults
    ASSERT_NE(Cloud(*other, "coins"), nullptr);
    EXPECT_EQ(Cloud(*other, "coins")->integer, 12);
    // The merge is what carries the cloud's 12 over to this device, whose own copy is missing.
    EXPECT_EQ(other->MergeInt("coins", Rule(4)), 12);
    EXPECT_EQ(other->GetCloudStore()->GetLastStamp().device, "device-a");
}

TEST_F(RemoteStorageTest, DevicesKeepEachOthersKeys) {
    zovtest::TempDir otherHome("home");
    auto a = Make(m_home.path(), "device-a");
    // Opened before device a writes anything, so b starts without a's key and has to pick it up
    // from the file during its own Synchronise.
    auto b = Make(otherHome.path(), "device-b");
    a->SetInt("from_a", 1);
    b->SetInt("from_b", 2);
    a->Synchronise();
    b->Synchronise();  // takes a's key in before writing its own
    a->SetInt("from_a", 3);
    a->Synchronise();

    zovtest::TempDir thirdHome("home");
    auto c = Make(thirdHome.path(), "device-c");
    ASSERT_TRUE(Cloud(*c, "from_a") && Cloud(*c, "from_b"));
    EXPECT_EQ(Cloud(*c, "from_a")->integer, 3);
    EXPECT_EQ(Cloud(*c, "from_b")->integer, 2);
    // Each of the three Synchronise calls wrote the file and raised the generation by one: a to 1,
    // b to 2, then a to 3.
    EXPECT_EQ(c->GetCloudStore()->GetLastStamp().generation, 3u);
}

struct ChangeListener {
    std::vector<std::string> names;
    void OnChange(const NuvString& name) { names.push_back(name.c_str()); }
};

TEST_F(RemoteStorageTest, ChangeFromAnotherDeviceRaisesTheFlagOnce) {
    zovtest::TempDir otherHome("home");
    auto a = Make(m_home.path(), "device-a");
    auto b = Make(otherHome.path(), "device-b");
    ChangeListener listener;
    a->OnExternalChange.AddMethod(&listener, &ChangeListener::OnChange);
    // The delegate links to one storage at a time, and b, made later, has not taken the place of
    // a.
    ASSERT_EQ(QirLinuxCloudNotificationDelegate::Get()->storage, a.get());

    QirLinuxCloudKeyValueStore::PollAll();
    EXPECT_FALSE(a->IsChangedExternally());  // nothing happened yet

    a->SetInt("mine", 1);
    a->Synchronise();
    QirLinuxCloudKeyValueStore::PollAll();
    EXPECT_FALSE(a->IsChangedExternally());  // its own write is no news

    // Two writes before the next poll must arrive as a single notification with the latest value,
    // 6, and the second poll must find nothing new.
    b->SetInt("coins", 5);
    b->Synchronise();
    b->SetInt("coins", 6);
    b->Synchronise();
    QirLinuxCloudKeyValueStore::PollAll();
    QirLinuxCloudKeyValueStore::PollAll();
    EXPECT_TRUE(a->IsChangedExternally());
    ASSERT_EQ(listener.names.size(), 1u);
    EXPECT_EQ(listener.names[0], QirLinuxCloudKeyValueStore::kDidChangeExternallyNotification);
    EXPECT_EQ(Cloud(*a, "coins")->integer, 6);
    a->OnExternalChange.RemoveMethod(&listener, &ChangeListener::OnChange);

    // The link is cut when its storage goes; the next storage takes it over.
    a.reset();
    // The link is cleared and not handed to b, although b is still alive; only a newly made
    // storage picks it up.
    EXPECT_EQ(QirLinuxCloudNotificationDelegate::Get()->storage, nullptr);
    auto c = Make(m_home.path(), "device-a");
    EXPECT_EQ(QirLinuxCloudNotificationDelegate::Get()->storage, c.get());
    b->SetInt("coins", 7);
    b->Synchronise();
    QirLinuxCloudKeyValueStore::PollAll();
    EXPECT_TRUE(c->IsChangedExternally());
}

// A saved generation out of range (damaged, or at the top of the integers)
// is taken as 0 with a warning naming the key: the next stamp cannot
// overflow, and a copy a save stamped wins over the damaged one.
TEST_F(RemoteStorageTest, OutOfRangeSaveGenerationsAreTakenAsZero) {
    const char* const key = QirLinuxRemoteNamedValueStorage::kSaveGenerationKey;
    struct Case {
        int64_t local, cloud, stamped;
        bool warned;
    };
    // The stamp is one more than the larger of the two valid generations: 41 and 7 give 42. With 5
    // and INT64_MAX the cloud's number counts as 0, so the result is 6, and two bad numbers give
    // 1.
    const Case cases[] = {
        {41, 7, 42, false},      {INT64_MAX, 0, 1, true},         {-3, 0, 1, true},
        {5, INT64_MAX, 6, true}, {INT64_MAX, INT64_MAX, 1, true},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(run);
        // Each case gets its own home, while the cloud folder stays the same; the cloud copy is
        // replaced by the planted one below.
        auto storage = Make(m_home.path() + "/" + std::to_string(run++), "dev");
        storage->QirLinuxNamedValueStorage::SetInt64(key, c.local);
        SetCloud(*storage, key, QirLinuxStoredValue::Integer(c.cloud));
        // Starts after the values are planted, so that a captured warning belongs to the stamping.
        zovtest::LogCapture log;
        storage->StampSaveGeneration();
        EXPECT_EQ(storage->QirLinuxNamedValueStorage::GetInt64(key), c.stamped);
        ASSERT_NE(Cloud(*storage, key), nullptr);
        EXPECT_EQ(Cloud(*storage, key)->AsInteger(), c.stamped);
        EXPECT_EQ(log.Contains(std::string("saved ") + key), c.warned);
    }
}

TEST_F(RemoteStorageTest, BadCloudFileIsMovedAsideAndReplaced) {
    const std::string file = m_cloud.path() + "/" + QirLinuxCloudKeyValueStore::kFileName;
    {
        FILE* f = std::fopen(file.c_str(), "w");
        std::fputs("zovrun-kv 1\ni 'x 1\n", f);  // cut short: no end line
        std::fclose(f);
    }
    auto storage = Make(m_home.path(), "device-a");
    EXPECT_TRUE(storage->IsCloudAvailable());
    // Nothing is taken from a damaged file, not even the entry for x that appears before the cut.
    EXPECT_EQ(Cloud(*storage, "x"), nullptr);
    EXPECT_TRUE(std::filesystem::exists(file + ".corrupt-1"));
    storage->SetInt("x", 2);
    storage->Synchronise();
    QirLinuxStoredValueMap values;
    QirLinuxKeyValueStamp stamp;
    // The next write has to leave a complete file at the original path, stamped by the device that
    // wrote it.
    EXPECT_EQ(QirLinuxKeyValueFile::Read(file, values, stamp), QirLinuxKeyValueFile::READ_OK);
    EXPECT_EQ(stamp.device, "device-a");
}

}  // namespace
