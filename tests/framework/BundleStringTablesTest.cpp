// The bundle's languages: every string id a window shows has a row in the
// English, French and German tables, and the tables the build packs translate
// the windows' ids through the translator.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "FrameworkResourceFixture.h"
#include "NuvDateTime.h"
#include "NuvTranslationManager.h"
#include "QirStringTableResource.h"

namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The ids "[ID_<key>]" the bundle's windows name, with the window naming each.
std::map<std::string, std::string> WindowIds() {
    std::map<std::string, std::string> ids;
    const std::regex id("\\[ID_([A-Z0-9_]+)\\]");
    for (const auto& entry : fs::directory_iterator(zovtest::SourcePath("data/ui"))) {
        if (entry.path().extension() != ".xml") continue;
        const std::string body = ReadText(entry.path());
        for (std::sregex_iterator it(body.begin(), body.end(), id), end; it != end; ++it)
            ids.emplace((*it)[1].str(), entry.path().filename().string());
    }
    return ids;
}

// The keys of every table source of a language: "<lang>.strtab.txt" and
// "<name>_<lang>.strtab.txt".
std::set<std::string> LanguageKeys(const std::string& language) {
    std::set<std::string> keys;
    const std::regex row("^([A-Z0-9_]+) = .+$");
    for (const auto& entry : fs::directory_iterator(zovtest::SourcePath("data/strings"))) {
        const std::string name = entry.path().filename().string();
        const std::string suffix = language + ".strtab.txt";
        if (name != suffix &&
            !(name.size() > suffix.size() + 1 &&
              name.compare(name.size() - suffix.size() - 1, std::string::npos, "_" + suffix) == 0))
            continue;
        std::istringstream lines(ReadText(entry.path()));
        std::smatch match;
        for (std::string line; std::getline(lines, line);)
            if (std::regex_match(line, match, row)) keys.insert(match[1].str());
    }
    return keys;
}

TEST(BundleStringTables, EveryWindowIdHasARowInEachLanguage) {
    const std::map<std::string, std::string> ids = WindowIds();
    ASSERT_GT(ids.size(), 50u);
    for (const char* language : {"en", "fr", "de"}) {
        const std::set<std::string> keys = LanguageKeys(language);
        for (const auto& [id, window] : ids)
            EXPECT_TRUE(keys.count(id)) << language << ": " << id << " (" << window << ")";
    }
}

// Ids the code puts together rather than a window naming them: a day's date
// (the daily level's result) is its format with the month's own id in it.
TEST(BundleStringTables, TheDateFormatAndEveryMonthHaveARowInEachLanguage) {
    std::vector<std::string> ids = {"[ID_DATE_FORMAT]"};
    for (int month = 1; month <= 12; ++month) ids.push_back(NuvDateTime::GetMonthKey(month));
    const std::regex id("\\[ID_([A-Z0-9_]+)\\]");
    for (const char* language : {"en", "fr", "de"}) {
        const std::set<std::string> keys = LanguageKeys(language);
        for (const std::string& text : ids) {
            std::smatch match;
            ASSERT_TRUE(std::regex_match(text, match, id)) << text;
            EXPECT_TRUE(keys.count(match[1].str())) << language << ": " << text;
        }
    }
}

// A key written in two tables of one language with two texts answers with
// whichever table loaded first, so a window may show another window's text.
TEST(BundleStringTables, AKeyInTwoTablesOfALanguageHasOneText) {
    for (const char* language : {"en", "fr", "de"}) {
        std::map<std::string, std::pair<std::string, std::string>> owner;  // key: table, text
        const std::regex row("^([A-Z0-9_]+) = (.+)$");
        const std::string suffix = std::string(language) + ".strtab.txt";
        for (const auto& entry : fs::directory_iterator(zovtest::SourcePath("data/strings"))) {
            const std::string name = entry.path().filename().string();
            if (name.size() < suffix.size() ||
                name.compare(name.size() - suffix.size(), std::string::npos, suffix) != 0 ||
                (name != suffix && name[name.size() - suffix.size() - 1] != '_'))
                continue;
            std::istringstream lines(ReadText(entry.path()));
            std::smatch match;
            for (std::string line; std::getline(lines, line);) {
                if (!std::regex_match(line, match, row)) continue;
                const auto [it, added] = owner.emplace(match[1].str(), std::pair(name, match[2].str()));
                EXPECT_TRUE(added || it->second.second == match[2].str())
                    << match[1].str() << ": '" << it->second.second << "' in " << it->second.first << ", '"
                    << match[2].str() << "' in " << name;
            }
        }
    }
}

class BundleTranslationTest : public fwtest::FrameworkResourceTest {
protected:
    void SetUp() override {
        fwtest::FrameworkResourceTest::SetUp();
        QirStringTableRegisterResourceType(0);
        ASSERT_TRUE(NuvFileSystem::Mount("bundle", new NuvLinuxFileSystemDriver(zovtest::BundleDir())));
    }
    NuvResourceBase* Table(const std::string& path) {
        NuvInstancer<NuvResourceBase>* instancer =
            NuvResourceFactory::Get()->FindInstancer("QirStringTableResource");
        NuvResourceBase* table =
            instancer
                ? instancer->Instance(0, 0, ("name=t|path=bundle:" + path + "|translation_key=ID|").c_str())
                : nullptr;
        if (table) table->AddReference();
        return table;
    }
    static std::string Translate(const std::string& text) {
        NuvString out;
        NuvTranslationManager::Translate(out, NuvTranslationManager::GetGlobal(), text.c_str());
        return out.c_str();
    }
};

// Under each language, the packed window tables answer the windows' own ids
// (the main menu's, the pause menu's, the results' and the store's).
TEST_F(BundleTranslationTest, PackedTablesTranslateTheWindowsIds) {
    const struct {
        const char* language;
        const char* play;
        const char* resume;
        const char* wishOver;
        const char* owned;
    } cases[] = {{"en", "PLAY", "RESUME", "WISH OVER", "OWNED"},
                 {"fr", "JOUER", "REPRENDRE", "VŒU TERMINÉ", "ACQUIS"},
                 {"de", "SPIELEN", "FORTSETZEN", "WUNSCH VORBEI", "GEKAUFT"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        NuvResourceBase* table = Table(std::string("strings/") + c.language + ".strtab");
        ASSERT_NE(table, nullptr);
        ASSERT_TRUE(table->IsLoaded());
        EXPECT_EQ(Translate("[ID_UI_PLAY]"), c.play);
        EXPECT_EQ(Translate("[ID_UI_RESUME]"), c.resume);
        EXPECT_EQ(Translate("[ID_UI_WISH_OVER]"), c.wishOver);
        EXPECT_EQ(Translate("[ID_UI_OWNED]"), c.owned);
        table->RemoveReference();
        delete table;
    }
}

}  // namespace
