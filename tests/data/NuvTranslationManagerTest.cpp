#include <gtest/gtest.h>

#include <map>
#include <string>

#include "NuvTranslationManager.h"
#include "NuvTranslatorBasic.h"
#include "ZovLogCapture.h"

namespace {

// Answers from a fixed map; counts its deletions.
class MapTranslator : public NuvTranslator {
public:
    explicit MapTranslator(std::map<std::string, std::string> texts, int* deleted = nullptr)
        : m_texts(std::move(texts)), m_deleted(deleted) {}
    ~MapTranslator() override {
        if (m_deleted) ++*m_deleted;
    }
    bool Translate(const NuvString& key, NuvString& output) override {
        const auto it = m_texts.find(key.c_str());
        if (it == m_texts.end()) return false;
        output = it->second.c_str();
        return true;
    }

private:
    std::map<std::string, std::string> m_texts;
    int* m_deleted;
};

std::string Expand(NuvTranslationManager& m, const std::string& in) {
    NuvString out;
    NuvTranslationManager::Translate(out, &m, NuvString(in.data(), in.size()));
    return std::string(out.data(), out.size());
}

TEST(NuvTranslationManager, ExpandsEscapesAndReferences) {
    NuvTranslationManager m;
    m.AddTranslator(
        "ID", new MapTranslator(
                  {{"POPUP_OK", "OK"}, {"NESTED", "<[ID_POPUP_OK]\\t>"}, {"A_B", "ab"}, {"EMPTY", ""}}));
    const struct {
        const char* in;
        std::string out;
    } cases[] = {
        {"plain", "plain"},
        {"a\\\\b", "a\\b"},
        {"a\\nb\\tc", "a\nb\tc"},
        {"\\x41", "A"},
        {"\\x41BC", "ABC"},
        {"\\x4a!", "J!"},
        {"\\x00z", "z"},
        {"\\xZZq", "q"},    // no digits: nothing appended, four characters skipped
        {"end\\x", "end"},  // escape cut short by the end of the text
        {"end\\x4", std::string("end\x04")},
        {"\\q", "\\q"},  // unknown escape stays
        {"tail\\", "tail\\"},
        {"[[ID_POPUP_OK]", "[ID_POPUP_OK]"},  // "[[" is a literal '[', no lookup
        {"x[ID_POPUP_OK]y", "xOKy"},
        {"[ID_POPUP_OK][ID_POPUP_OK]", "OKOK"},
        {"\\n[ID_MISSING]!", "\n[ID_MISSING]!"},  // unknown key stays as written
        {"[ID_A_B]", "ab"},                       // split at the first '_'
        {"[ID_NESTED]", "<OK\t>"},                // translated text is expanded again
        {"[ID_EMPTY]|", "|"},
        // Malformed or unknown group: the whole input comes back unexpanded.
        {"\\n[XX_A] [ID_POPUP_OK]", "\\n[XX_A] [ID_POPUP_OK]"},
        {"\\n[IDPOPUP]", "\\n[IDPOPUP]"},
        {"\\n[ID_POPUP_OK", "\\n[ID_POPUP_OK"},
        {"\\n[ID]_x", "\\n[ID]_x"},
    };
    for (const auto& c : cases) EXPECT_EQ(Expand(m, c.in), c.out) << "input: " << c.in;
}

// Counts its look-ups; stops answering after a generous number so that an
// unbounded expansion still ends (and the count shows it).
class CountingTranslator : public MapTranslator {
public:
    using MapTranslator::MapTranslator;
    bool Translate(const NuvString& key, NuvString& output) override {
        return ++calls <= 200000 && MapTranslator::Translate(key, output);
    }
    int calls = 0;
};

TEST(NuvTranslationManager, ReferenceCyclesEndUnexpandedAndLogged) {
    NuvTranslationManager m;
    m.AddTranslator("ID", new MapTranslator({{"SELF", "[ID_SELF]"}, {"P", "p[ID_Q]"}, {"Q", "q[ID_P]"}}));
    zovtest::LogCapture log;
    EXPECT_EQ(Expand(m, "[ID_SELF]"), "[ID_SELF]");
    EXPECT_EQ(Expand(m, "[ID_P]|[ID_Q]"), "pq[ID_P]|qp[ID_Q]");
    EXPECT_EQ(log.Count("NuvTranslationManager::Translate() [ID_SELF] refers to itself; left unexpanded"), 1);
    EXPECT_EQ(log.Count("NuvTranslationManager::Translate() [ID_P] refers to itself; left unexpanded"), 1);
}

TEST(NuvTranslationManager, ExpansionWorkAndSizeAreBounded) {
    // A text holding its own reference three times, and a chain in which
    // every text refers three times to the next one.
    std::map<std::string, std::string> texts = {{"T", "[ID_T][ID_T][ID_T]"},
                                                {"BIG", std::string(700 * 1024, 'x')}};
    for (int i = 0; i < 30; ++i) {
        const std::string next = "[ID_K" + std::to_string(i + 1) + "]";
        texts["K" + std::to_string(i)] = next + next + next;
    }
    auto* counter = new CountingTranslator(texts);
    NuvTranslationManager m;
    m.AddTranslator("ID", counter);
    zovtest::LogCapture log;

    EXPECT_EQ(Expand(m, "[ID_T]"), "[ID_T][ID_T][ID_T]");
    EXPECT_EQ(counter->calls, 1);

    counter->calls = 0;
    const std::string chain = Expand(m, "[ID_K0]");
    EXPECT_LE(counter->calls, NuvTranslationManager::kMaxLookups);
    EXPECT_LE(chain.size(), NuvTranslationManager::kMaxTranslatedBytes);
    EXPECT_NE(chain.find("[ID_K"), std::string::npos);  // the references past the bound stay
    EXPECT_TRUE(log.Contains("NuvTranslationManager::Translate() too many references at [ID_K"));

    // The second copy would pass the size bound and stays a reference.
    const std::string big = Expand(m, "[ID_BIG][ID_BIG]");
    std::string expected(700 * 1024, 'x');
    expected += "[ID_BIG]";
    EXPECT_EQ(big, expected);
}

TEST(NuvTranslationManager, TranslatorsAskedInOrderAndRemoved) {
    int deleted = 0;
    NuvTranslationManager* m = new NuvTranslationManager();
    EXPECT_EQ(NuvTranslationManager::GetGlobal(), m);
    auto* first = new MapTranslator({{"A", "first"}}, &deleted);
    auto* second = new MapTranslator({{"A", "second"}, {"B", "b"}}, &deleted);
    m->AddTranslator("G", first);
    m->AddTranslator("G", second);
    m->AddTranslator("H", second);  // one translator in two groups
    EXPECT_EQ(Expand(*m, "[G_A][G_B][H_A]"), "firstbsecond");

    NuvString out;
    NuvTranslationManager::Translate(out, nullptr, "[G_A]");  // null means the global manager
    EXPECT_STREQ(out.c_str(), "first");

    EXPECT_TRUE(m->RemoveTranslator(first));
    EXPECT_FALSE(m->RemoveTranslator(first));
    EXPECT_EQ(Expand(*m, "[G_A]"), "second");
    delete first;  // the caller owns a removed translator again
    EXPECT_EQ(deleted, 1);

    delete m;  // deletes "second" once although it is in two groups
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(NuvTranslationManager::GetGlobal(), nullptr);
}

NuvVector<NuvString> g_args;
int g_calls = 0;
void Record(const NuvVector<NuvString>& args, NuvString& out) {
    g_args = args;
    ++g_calls;
    out = NuvString::FromInt(static_cast<int>(args.size()));
}

TEST(NuvTranslatorBasic, PassesArgumentsToCallback) {
    NuvTranslationManager m;
    auto* basic = new NuvTranslatorBasic();
    basic->AddEntry("COUNT", &Record);
    basic->AddEntry("OTHER", &Record);
    basic->Finalise();
    m.AddTranslator("PLT", basic);

    g_calls = 0;
    EXPECT_EQ(Expand(m, "<[PLT_COUNT(a, b)]>"), "<2>");
    ASSERT_EQ(g_args.size(), 2u);
    EXPECT_STREQ(g_args[0].c_str(), "a");
    EXPECT_STREQ(g_args[1].c_str(), "b");

    EXPECT_EQ(Expand(m, "[PLT_OTHER(x)]"), "1");
    ASSERT_EQ(g_args.size(), 1u);
    EXPECT_STREQ(g_args[0].c_str(), "x");

    EXPECT_EQ(Expand(m, "[PLT_COUNT]"), "0");
    EXPECT_EQ(g_calls, 3);

    // Unknown key, or '(' without ')': not translated, left as written.
    EXPECT_EQ(Expand(m, "[PLT_NONE(x)]"), "[PLT_NONE(x)]");
    EXPECT_EQ(Expand(m, "[PLT_COUNT(x]"), "[PLT_COUNT(x]");
    EXPECT_EQ(g_calls, 3);
}

}  // namespace

// One key for a text id however the tables write it: bare, prefixed or a key
// already (never wrapped twice).
TEST(NuvTranslationManagerKey, AnIdBecomesOneKey) {
    const char* const cases[][2] = {
        {"BOOST_VACUUM_NAME", "[ID_BOOST_VACUUM_NAME]"},
        {"ID_UNLOCK_BODY_CAMP", "[ID_UNLOCK_BODY_CAMP]"},
        {"[ID_BOOST_VACUUM_NAME]", "[ID_BOOST_VACUUM_NAME]"},
        {"[UI_OK]", "[UI_OK]"},
        {"RANK_00", "[ID_RANK_00]"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(NuvTranslationManager::MakeKey(NuvString(c[0])).c_str(), c[1]) << c[0];
}
