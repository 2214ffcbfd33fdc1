// The bundle's languages: the tables the build packs translate the windows'
// ids through the translator (that every id has a row in each language is
// the shipped data check's).

#include <gtest/gtest.h>

#include <string>

#include "FrameworkResourceFixture.h"
#include "NuvTranslationManager.h"
#include "QirStringTableResource.h"

namespace {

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
