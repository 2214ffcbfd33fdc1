/*
 * Checks a storage of named values backed by a preferences file: its answers for missing keys, how
 * exactly values come back, conversion between kinds, and its handling of a file it cannot read.
 * Values set on a storage go into a defaults object shared by storages over the same path, and
 * Synchronise puts them into the file. A test of the file's content therefore drops the first
 * storage, or reads the file itself, before it compares.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "NuvNamedValue.h"
#include "QirLinuxKeyValueFile.h"
#include "QirLinuxNamedValueStorage.h"
#include "QirLinuxUserDefaults.h"
#include "ZovTestSupport.h"

namespace {

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Creates the parent folders first, since an output stream does not do so. The stream is a
// temporary, so the file is written and closed before the function returns.
void WriteWhole(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

class NamedValueStorageTest : public ::testing::Test {
protected:
    zovtest::TempDir m_home{"prefs"};
    std::string m_path = m_home.path() + "/Library/Preferences/zovrun2.prefs";
};

TEST_F(NamedValueStorageTest, MissingKeysReadZeroWhateverTheType) {
    QirLinuxNamedValueStorage storage(m_path.c_str());
    EXPECT_FALSE(storage.GetBool("never"));
    EXPECT_EQ(storage.GetInt("never"), 0);
    EXPECT_EQ(storage.GetInt64("never"), 0);
    EXPECT_EQ(storage.GetFloat("never"), 0.0f);
    EXPECT_STREQ(storage.GetString("never").c_str(), "");
    EXPECT_EQ(storage.GetDictionary("never").GetCount(), 0);
}

TEST_F(NamedValueStorageTest, ValuesSurviveInTheFileExactly) {
    const std::string awkward = "two words, 100% \"quoted\"\n\ttab 'x' \xC3\xA9t\xC3\xA9";
    {
        QirLinuxNamedValueStorage storage(m_path.c_str());
        storage.SetBool("flag", true);
        storage.SetInt("negative", -5);
        storage.SetInt("smallest", INT32_MIN);
        // Needs more than the 53 bits a double keeps exactly, so a trip through floating point
        // would lose the final 1.
        storage.SetInt64("big", INT64_C(-9000000000000000001));
        storage.SetFloat("tenth", 0.1f);
        storage.SetString("text", awkward.c_str());
        storage.SetString("empty", "");
        storage.SetString("key with spaces%", "v");
        QirNamedValueDictionary dictionary;
        dictionary.SetValue("a", 3);
        dictionary.SetValue("b", NuvString("bee"));
        dictionary.SetValue("c", 1.5f);
        storage.SetDictionary("dict", dictionary);
        storage.Synchronise();
        // Nothing else may lie beside the file once it is written.
        EXPECT_FALSE(std::filesystem::exists(m_path + ".tmp"));
    }
    // The first storage is gone by now, so these reads have to come from the file and not from
    // defaults shared with a live storage.
    QirLinuxNamedValueStorage storage(m_path.c_str());
    EXPECT_TRUE(storage.GetBool("flag"));
    EXPECT_EQ(storage.GetInt("negative"), -5);
    EXPECT_EQ(storage.GetInt("smallest"), INT32_MIN);
    EXPECT_EQ(storage.GetInt64("big"), INT64_C(-9000000000000000001));
    EXPECT_EQ(storage.GetFloat("tenth"), 0.1f);
    EXPECT_EQ(std::string(storage.GetString("text").c_str()), awkward);
    EXPECT_STREQ(storage.GetString("empty").c_str(), "");
    EXPECT_STREQ(storage.GetString("key with spaces%").c_str(), "v");
    QirNamedValueDictionary dictionary = storage.GetDictionary("dict");
    ASSERT_EQ(dictionary.GetCount(), 3);
    NuvNamedValue* a = dictionary.GetNamedValue("a");
    NuvNamedValue* b = dictionary.GetNamedValue("b");
    NuvNamedValue* c = dictionary.GetNamedValue("c");
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->GetInt(), 3);
    EXPECT_STREQ(b->GetText(), "bee");
    EXPECT_EQ(c->GetFloat(), 1.5f);
}

TEST_F(NamedValueStorageTest, StoragesOverOneFileShareTheDefaults) {
    QirLinuxNamedValueStorage first(m_path.c_str());
    QirLinuxNamedValueStorage second(m_path.c_str());
    // No Synchronise stands between this write and the read: the value passes through the shared
    // defaults, not through the file.
    first.SetInt("shared", 9);
    EXPECT_EQ(second.GetInt("shared"), 9);
    EXPECT_EQ(first.GetUserDefaults(), second.GetUserDefaults());
}

TEST_F(NamedValueStorageTest, KeyThatIsNotUTF8IsNeverWritten) {
    // The byte C3 opens a two-byte sequence, but the parenthesis after it is no continuation byte,
    // so the key is malformed. Both setters drop it, and reading it gives the same zero as a
    // missing key.
    const NuvString bad("bad\xC3(");
    QirLinuxNamedValueStorage storage(m_path.c_str());
    storage.SetInt(bad, 4);
    storage.SetString(bad, "x");
    EXPECT_EQ(storage.GetInt(bad), 0);
    EXPECT_TRUE(storage.GetUserDefaults()->GetValues().empty());
    EXPECT_FALSE(QirLinuxNamedValueStorage::IsValidKey(NuvString("\xED\xA0\x80")));  // a surrogate
    EXPECT_TRUE(QirLinuxNamedValueStorage::IsValidKey(NuvString("unlock_\xE2\x82\xAC")));
}

TEST_F(NamedValueStorageTest, ValueOfAnotherKindIsConverted) {
    QirLinuxNamedValueStorage storage(m_path.c_str());
    storage.SetString("text", "12abc");
    storage.SetFloat("real", -2.75f);
    storage.SetInt("number", 7);
    storage.SetInt64("wide", INT64_C(0x100000007));
    storage.SetString("yes", "YES");
    QirLinuxUserDefaults* defaults = storage.GetUserDefaults();
    // Goes to the defaults directly as a double, since 1e300 is far beyond a float's largest value
    // of about 3.4e38.
    defaults->Set("huge", QirLinuxStoredValue::Real(1e300));

    EXPECT_EQ(storage.GetInt("text"), 12);
    // Conversion cuts toward zero: -2.75 gives -2, where rounding down would give -3.
    EXPECT_EQ(storage.GetInt("real"), -2);
    EXPECT_STREQ(storage.GetString("number").c_str(), "7");
    EXPECT_EQ(storage.GetFloat("number"), 7.0f);
    EXPECT_EQ(storage.GetInt("wide"), 7);  // the low 32 bits
    EXPECT_TRUE(storage.GetBool("yes"));
    EXPECT_TRUE(storage.GetBool("real"));
    EXPECT_EQ(storage.GetInt64("huge"), INT64_MAX);  // saturated, not undefined
    EXPECT_TRUE(std::isinf(storage.GetFloat("huge")));
}

// A bad file is kept beside the path, reported, and never written over; the
// defaults start empty and the next write makes a good file.
TEST_F(NamedValueStorageTest, BadFileIsMovedAsideAndKept) {
    std::string good;
    {
        QirLinuxNamedValueStorage storage(m_path.c_str());
        storage.SetInt("coins", 250);
        storage.SetString("name", "unicorn");
        storage.Synchronise();
        good = ReadWhole(m_path);
    }
    ASSERT_FALSE(good.empty());
    std::string flipped = good;
    // Turns 250 into 950, still a well-formed number of the same length, so the reader has to
    // notice the change by more than syntax. This relies on the file holding the number as plain
    // decimal digits.
    flipped[flipped.find("250")] = '9';

    struct Case {
        const char* what;
        std::string content;
        bool folder;
    };
    const Case cases[] = {
        {"garbage", "not a preferences file at all\n", false},
        {"cut short", good.substr(0, good.size() / 2), false},
        {"changed byte", flipped, false},
        {"empty", "", false},
        {"a folder in its place", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the case before left behind; with an old .corrupt-1 still there, the next
        // bad file would get the suffix 2 and the path expected below would be wrong.
        std::filesystem::remove_all(m_path);
        std::filesystem::remove_all(m_path + ".corrupt-1");
        if (c.folder)
            std::filesystem::create_directories(m_path);
        else
            WriteWhole(m_path, c.content);

        QirLinuxNamedValueStorage storage(m_path.c_str());
        EXPECT_EQ(storage.GetInt("coins"), 0);
        EXPECT_EQ(storage.GetUserDefaults()->GetMovedAsidePath(), m_path + ".corrupt-1");
        if (c.folder) {
            EXPECT_TRUE(std::filesystem::is_directory(m_path + ".corrupt-1"));
        } else {
            EXPECT_EQ(ReadWhole(m_path + ".corrupt-1"), c.content);
        }

        storage.SetInt("coins", 5);
        storage.Synchronise();
        QirLinuxStoredValueMap values;
        QirLinuxKeyValueStamp stamp;
        EXPECT_EQ(QirLinuxKeyValueFile::Read(m_path, values, stamp), QirLinuxKeyValueFile::READ_OK);
        // Only the new coins entry is there: the name stored earlier does not come back from the
        // file set aside.
        EXPECT_EQ(values.size(), 1u);
    }
}

TEST_F(NamedValueStorageTest, SecondBadFileDoesNotReplaceTheFirst) {
    WriteWhole(m_path, "first bad\n");
    { QirLinuxNamedValueStorage storage(m_path.c_str()); }
    // Creating and dropping a storage, without a read or write, has already moved the first bad
    // file away, so this one lands on a free path and must take the next suffix.
    WriteWhole(m_path, "second bad\n");
    QirLinuxNamedValueStorage storage(m_path.c_str());
    EXPECT_EQ(storage.GetUserDefaults()->GetMovedAsidePath(), m_path + ".corrupt-2");
    EXPECT_EQ(ReadWhole(m_path + ".corrupt-1"), "first bad\n");
    EXPECT_EQ(ReadWhole(m_path + ".corrupt-2"), "second bad\n");
}

}  // namespace
