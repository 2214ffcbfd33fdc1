// Registration of the game's script functions: the declared signatures, the
// first registration of a name wins, and every function does nothing (and
// answers false, 0 or "") without the game behind it.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../framework/CountingGameNode.h"
#include "GameScriptFunctions.h"
#include "NuvFlowControlManager.h"
#include "NuvTimeSource.h"
#include "QirApplication.h"
#include "QirAudio.h"
#include "QirMenuLua.h"
#include "NuvLuaInterpreter.h"
#include "NuvLuaMethodPtr.h"
#include "NuvLuaTypeDatabase.h"
#include "NuvObject.h"
#include "NuvTypeRegistry.h"

namespace {

// Answers 7 because the game's own currency function answers 0 without a game, so the script can
// tell which of the two registrations it reached.
int KeepsFirst() {
    return 7;
}

// Gives each test fresh bindings, a type registry and an interpreter. Tests look at the
// registrations through Signature and call them from Lua through Run.
class GameScriptRegistrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        NuvLuaBindingInitialise(0);
        m_registry = new NuvTypeRegistry(1);
        NuvLuaRegisterObjectConverter(m_registry);
        NuvLuaClassBinder::Begin<NuvObject>(m_registry, nullptr);
        // Must come before RegisterGameScriptFunctions, so that the game's GAGetCurrency is the
        // second registration of the name. The other way round, the script would get 0 and not 7.
        NuvLuaTypeDatabase::RegisterFunction("GAGetCurrency", "int", "void", NuvLuaMakeInvoker(&KeepsFirst),
                                             "");
        RegisterGameScriptFunctions();
        m_lua = new NuvLuaInterpreter(0);
    }
    void TearDown() override {
        // Torn down in the reverse order of SetUp: the interpreter goes while the registry and the
        // bindings it was built on still exist.
        delete m_lua;
        delete m_registry;
        NuvLuaBindingShutdown();
    }
    // Builds "result(argument,argument)" from the type names in the database, for example
    // "string(int)". An unregistered name gives "(missing)", so a comparison fails readably and no
    // null is followed.
    std::string Signature(const char* name) {
        NuvLuaTypeDatabase::Function* f = NuvLuaTypeDatabase::FindFunction(name);
        if (!f) return "(missing)";
        std::string text = std::string(f->GetResultTypeName().c_str()) + "(";
        // The comma goes before each argument but the first: none gives "void()", three give two
        // commas.
        for (int i = 0; i < f->GetArgumentCount(); ++i)
            text += (i ? "," : "") + std::string(f->GetArgument(i).typeName.c_str());
        return text + ")";
    }
    // A failed Lua assert raises an error, which the tests expect to see here as false.
    bool Run(const char* script) { return m_lua->RunString(script); }

    NuvTypeRegistry* m_registry = nullptr;
    NuvLuaInterpreter* m_lua = nullptr;
};

TEST_F(GameScriptRegistrationTest, SignaturesAndTheFirstRegistrationWins) {
    const std::string loadingPopup = Signature("GAShowLoadingPopup");
    // Only the result type and the number of arguments are checked: two commas mean three
    // arguments, whatever their types are called.
    EXPECT_EQ(loadingPopup.substr(0, loadingPopup.find('(')), "NuvObject");
    EXPECT_EQ(std::count(loadingPopup.begin(), loadingPopup.end(), ','), 2) << loadingPopup;
    EXPECT_EQ(Signature("GALocaliseCurrency"), "string(int)");
    EXPECT_EQ(Signature("GAQueueMusicStorePopup"), "void(bool)");
    EXPECT_EQ(Signature("GAStartGame"), "void()");
    EXPECT_EQ(Signature("GAGetOnlyInLaterScreens"), "(missing)");
    EXPECT_TRUE(Run("assert(GAGetCurrency() == 7)")) << "an earlier registration is kept";
}

TEST_F(GameScriptRegistrationTest, WithoutAGameEveryFunctionDoesNothing) {
    EXPECT_TRUE(Run("assert(GAIsInGame() == false)"));
    EXPECT_TRUE(Run("assert(GAGetCurrentLevel() == 0)"));
    EXPECT_TRUE(Run("assert(GACanAffordWorld('ice_world') == false)"));
    EXPECT_TRUE(Run("assert(GAGetPremiumCurrency() == 0)"));
    EXPECT_TRUE(Run("assert(GAShowLoadingPopup('popup_loading', 'x', 'y') == nil)"));
    // One script, run in order: an error in any call ends it and makes Run false, so the later
    // calls count only if the earlier ones passed.
    EXPECT_TRUE(
        Run("GAStartGame() GAPauseGame() GAResumeGame() GAExitGame() GAContinueGame() "
            "GAChangeLevel(-1) GAChangeLevel(3) GAUnlockWorld('nowhere') GAShowUnlockWorldPopup('ice_world') "
            "GAIncreaseCurrency(5) GAWorldSelectFadeIn() GAUpdateStatusBar()"));
    // The results' functions: texts empty, the maximum fixed, the rest silent.
    EXPECT_TRUE(
        Run("assert(GAGetMaxWishes() == 4) assert(GAGetWishScore(0) == '') "
            "assert(GAGetTotalScore() == '') assert(GARandomiseResultsSpiel() == '')"));
    EXPECT_TRUE(
        Run("GADismissStorePopup() GABoostsTooltip() GATakeSocialScreenshot(nil) GAFlashAnimFinished()"));
    // The results' and the continue's timers: nothing sounds either.
    QirAudio audio;
    std::vector<std::string> played;
    // Only "play" actions are kept, so whatever the stop functions report does not count as a
    // sound.
    audio.SetListener([&](const char* action, const char* name) {
        if (std::string(action) == "play") played.push_back(name);
    });
    EXPECT_TRUE(Run("GAStartWishTimer() GAStopWishTimer() GAStartContinueTimer() GAStopContinueTimer()"));
    EXPECT_EQ(played, std::vector<std::string>());
}

}  // namespace

// GAPauseGame sets the pause flag of the active game flow node, whichever it
// is; a flow node without flags (the store's, a loading screen) is left alone.
TEST_F(GameScriptRegistrationTest, PauseGameSetsThePauseFlagOfTheActiveGameFlowNode) {
    QirApplication* app = new QirApplication();
    NuvFlowControlManager flow;
    app->m_flowControlManager = &flow;
    auto* game = new fwtest::CountingNode("OtherGameFlowNode", nullptr, nullptr);
    flow.AddNode(game);
    flow.AddNode(new NuvFlowNode("StoreFlowNode"));
    // The store comes first on purpose. The flags are checked for 0 at the start of each round, so
    // the second round's check also proves that pausing in the store left the game's node alone.
    for (const char* active : {"StoreFlowNode", "OtherGameFlowNode"}) {
        SCOPED_TRACE(active);
        flow.SetActiveNode(active);
        // Carries out the requested change, so the node is the active one before the script runs.
        flow.ProcessNodeChange(NuvTimeStep{});
        ASSERT_EQ(game->GetRequestedFlags(), 0);
        EXPECT_TRUE(Run("GAPauseGame()"));
    }
    EXPECT_EQ(game->GetRequestedFlags(), 1);
    EXPECT_TRUE(game->calls.empty()) << "the framework's pause is not the script's";
    flow.SetActiveNode("StoreFlowNode");
    flow.ProcessNodeChange(NuvTimeStep{});
    // The manager is a local of this test, so the application lets go of it before being deleted.
    app->m_flowControlManager = nullptr;
    delete app;
}

// A language button: the language's name, code and number format answer at
// once, not only after the next start.
TEST_F(GameScriptRegistrationTest, SetLanguageAnswersInTheNewLanguageAtOnce) {
    struct Case {
        const char* code;
        const char* prefix;  // the locale's: the texts' "en" is the game's English, "uk"
        const char* name;
        const char* thousands;
    };
    // Two languages in a row, with different separators for 1500, so an answer left over from the
    // first would fail the second.
    const Case cases[] = {{"de", "de", "Deutsch", "1.500"}, {"en", "uk", "English (UK)", "1,500"}};
    for (const Case& c : cases) {
        EXPECT_TRUE(Run((std::string("GASetLanguage('") + c.code + "')").c_str()));
        EXPECT_TRUE(Run((std::string("assert(GAGetSelectedLanguagePrefix() == '") + c.prefix + "')").c_str()))
            << c.code;
        EXPECT_TRUE(Run((std::string("assert(GAGetCurrentLanguageName() == '") + c.name + "')").c_str()))
            << c.code;
        EXPECT_TRUE(Run((std::string("assert(GALocaliseCurrency(1500) == '") + c.thousands + "')").c_str()))
            << c.code;
    }
    // The language is set through a static function and would outlast the fixture, so later tests
    // must not inherit the last case's.
    QirMenuLua::SetLanguage("");
}
