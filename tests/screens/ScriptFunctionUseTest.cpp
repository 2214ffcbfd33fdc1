// Every game script function (the game's own and the banner's pair the
// online glue registers) is called by the shipped menu content: a Lua
// call in data/scripts, or a window's handler name in data/ui. A function
// that nothing calls is a moment of the game a player never meets. A
// function a library calls by name on a script's behalf counts when the
// script calls that library function. Any exception is listed below by name
// with its reason; a listed function that has since been wired must leave it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "GameScriptFunctions.h"
#include "NuvLuaMethodPtr.h"
#include "NuvLuaTypeDatabase.h"
#include "NuvObject.h"
#include "NuvTypeRegistry.h"
#include "QirBannerInbox.h"
#include "QirIGLuaLibrary.h"
#include "ZovTestSupport.h"

namespace {

// The game's script functions in their registration order, one line per
// group of the registration table.
const std::vector<std::string> kGameScriptFunctions = {
    "GAResizeSplashScreen",
    "GAChooseTeam",
    "GANeedsToChooseTeam",
    "GAIsInGame",
    "GAStartGame",
    "GARestartGame",
    "GASetFlowNode",
    "GAGoToMusicStore",
    "GAQueueMusicStorePopup",
    "GAExitMusicStore",
    "GAGetCurrentLevel",
    "GAChangeLevel",
    "GAUnlockWorld",
    "GASetWorldRankUnlockText",
    "GAShowWorldSelectScreen",
    "GAShouldShowFullIntro",
    "GAClearShouldShowFullIntro",
    "GAShowChangeLevelOnAnim",
    "GAShowChangeLevelOffAnim",
    "GAShowLoadingPopup",
    "GABoostsChargeForActiveBoosts",
    "GABoostsContinue",
    "GABoostsClearSelection",
    "GABoostsOnClickBoost",
    "GABoostsOnClickActiveBoostSlot",
    "GAGetBoostDescription",
    "GABoostSetDefaultDescription",
    "GAContinueGame",
    "GAResumeGame",
    "GAPauseGame",
    "GAIsOffered",
    "GAExitGame",
    "GARefreshInputScheme",
    "GAGetActiveWish",
    "GAGetMaxWishes",
    "GACanContinueGame",
    "GAGetWishScore",
    "GAGetTotalScore",
    "GAGetTotalScoreInt",
    "GAGetWishScoreInt",
    "GAStartWishEndAnimation",
    "GAStartWishStartAnimation",
    "GADismissStorePopup",
    "GABoostsTooltip",
    "GAStartWishTimer",
    "GAStopWishTimer",
    "GAStartContinueTimer",
    "GAStopContinueTimer",
    "GAPauseContinueTimer",
    "GAGetRank",
    "GAGetRankUpInfoUnlock",
    "GAShowRankUpInfoPopup",
    "GAClearRankUpInfoUnlock",
    "GAShouldShowRankUpTeamSelectPopup",
    "GAShowRankUpTeamSelectPopup",
    "GARefreshRankNode",
    "GAStartGoalsSequence",
    "GACanAffordToSkipGoal",
    "GASkipGoal",
    "GASkipRank",
    "GAClearCommunityNewGoalFlag",
    "GABindDailyGoalTimerNode",
    "GABindDailyGoalExpiredNode",
    "GAClearMicrogoalsNewGoalFlag",
    "GAAddEffectAtNode",
    "GAStartUISparkleEffect",
    "GARemoveAllEffects",
    "GAShouldShowRatePopup",
    "GARateGameYes",
    "GARateGameNo",
    "GARateGameLater",
    "GADailyStandingsTooltipViewed",
    "GARateGame",
    "GASetLanguage",
    "GAGetCurrentLanguageName",
    "GAHasLanguageSelected",
    "GAGetSelectedLanguagePrefix",
    "GAGetProfileBool",
    "GASetProfileBool",
    "GAGetProfileInt",
    "GASetProfileInt",
    "GAGetProfileFloat",
    "GASetProfileFloat",
    "GAGetProfileString",
    "GASetProfileString",
    "GASaveProfile",
    "GASetTeam",
    "GAChangeTeam",
    "GAGetTeam",
    "GALoadTeamAssets",
    "GAUpdateAudioSettings",
    "GAPopupOpenSound",
    "GAPopupCloseSound",
    "GAIsUserScoreImprovedOnFriends",
    "GAGetVantryConnectReward",
    "GAUpdateStatusBar",
    "GARefreshCommunityStatus",
    "GAHasCommunityStatusFailed",
    "GAIsDailyLevelViewed",
    "GASetDailyLevelViewed",
    "GASetActivityIndicatorVisible",
    "IsPC",
    "IsIPhone",
    "IsAndroid",
    "GAGetCurrency",
    "GAIncreaseCurrency",
    "GADecreaseCurrency",
    "GALocaliseCurrency",
    "GAGetPremiumCurrency",
    "GAIncreasePremiumCurrency",
    "GADecreasePremiumCurrency",
    "GADisplayMoreGames",
    "GAStartCreditsSequence",
    "GAEndCreditsSequence",
    "GAShowCommonBackground",
    "GAOpenHux",
    "GAOpenHuxNewsFeed",
    "GAOpenQuenloMoreGames",
    "GARaiseNotEnoughCurrencyPopup",
    "GARaiseNotEnoughPremiumCurrencyPopup",
    "GARaiseBuyCurrencyPopup",
    "GAHideBuyCurrencyPopup",
    "GABuyCoinIAP",
    "GABuyFourthWish",
    "GABuyCoinDoubler",
    "GAGetTutorialComplete",
    "GAIsUnlockableUnlocked",
    "GAIsUnlockableNewlyUnlocked",
    "GAClearUnlockableNewlyUnlocked",
    "GACanAffordAnyCustomisation",
    "GAAnyNewCustomisations",
    "GAClearNewCustomisations",
    "GACanAffordWorld",
    "GAShowUnlockWorldPopup",
    "GASetRetryWishCost",
    "GACanAffordToRetryWish",
    "GARetryWish",
    "GAPlayFourthWish",
    "GACanAfford4thWish",
    "GASet4thWishCost",
    "GAPlayNextWish",
    "GAGoToGoalScreen",
    "GASetContinueButtonCost",
    "GAGetContinueButtonCost",
    "GAContinueYes",
    "GAContinueNo",
    "GARandomiseResultsSpiel",
    "TWFollowQuenlo",
    "FBInviteFriend",
    "FBInviteSpecificFriend",
    "FBLike",
    "IsFacebookLiked",
    "IsFacebookInvited",
    "IsTwitterLiked",
    "QuenloFBLike",
    "TWFollowHux",
    "GetGamesSinceUpsellShown",
    "SetGamesSinceUpsellShown",
    "GetUpsellGameDelayCount",
    "SetUpsellGameDelayCount",
    "GAPreloadInterstitial",
    "GAShowInterstitial",
    "GAMolloSwarmActive",
    "GAGetVideoText",
    "GAExitApp",
    "GAPauseCrossPromo",
    "GAResumeCrossPromo",
    "GARankUpBuyButtonOnClick",
    "GARankUpEquipButtonOnClick",
    "GATakeSocialScreenshot",
    "GAFlashAnimFinished",
    "GAWorldSelectFadeIn",
    "GAWorldSelectFadeOut",
    "GAShouldShowWorldSelect",
    "GASetShouldShowWorldSelect",
    "GAUpdateBannerButton",
    "GABannerButtonClicked",
};

// Functions a library calls on a script's behalf: the pause menu's raise and
// dismiss pause and resume the game by these script names, so a script that
// opens or closes the pause menu calls them. The caller must itself be called
// by shipped content; CalledOnBehalfThroughTheirLibrary checks the table.
const std::vector<std::pair<std::string, std::string>> kCalledOnBehalfBy = {
    {"GAPauseGame", "IGRaisePauseMenu"},
    {"GAResumeGame", "IGDismissPauseMenu"},
};

// Still to be wired by the game's windows: each waits for the window or
// script that meets its moment. The goal is an empty list.
const std::set<std::string> kNotYetCalled = {};

// Functions the scripts may call that no shipped script calls: a spend of
// coins in any state (the team change pays through GAChangeTeam, in its
// moment).
const std::set<std::string> kCalledByNoShippedScript = {"GADecreaseCurrency"};

std::vector<std::string> s_recorded;

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The text with every stretch from open up to close (or to the end) taken
// out; close itself stays.
std::string Strip(const std::string& text, const std::string& open, const std::string& close) {
    std::string out;
    size_t from = 0;
    for (size_t at = text.find(open); at != std::string::npos; at = text.find(open, from)) {
        out += text.substr(from, at - from);
        const size_t end = text.find(close, at + open.size());
        from = end == std::string::npos ? text.size() : end;
    }
    return out + text.substr(std::min(from, text.size()));
}

// The shipped content with its comments taken out: a name that only a
// comment mentions is not a call.
std::string ShippedContent() {
    namespace fs = std::filesystem;
    std::string all;
    for (const char* folder : {"data/scripts", "data/ui"}) {
        for (const fs::directory_entry& entry :
             fs::recursive_directory_iterator(zovtest::SourcePath(folder))) {
            if (!entry.is_regular_file()) continue;
            const std::string ext = entry.path().extension().string();
            std::string text = "\n" + ReadAll(entry.path());
            if (ext == ".lua")
                text = Strip(text, "--", "\n");
            else if (ext == ".xml")
                text = Strip(text, "<!--", "-->");
            else if (ext == ".txt")
                text = Strip(text, "\n#", "\n");
            else
                continue;
            all += text + "\n";
        }
    }
    return all;
}

bool IsNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// A Lua call (the name, not a method's, followed by its argument list) or a
// handler named in a window's property ("onclick", "onwindowenter", ...;
// several are joined by ";").
std::set<std::string> CalledNames(const std::string& content) {
    std::set<std::string> called;
    size_t i = 0;
    while (i < content.size()) {
        if (!IsNameChar(content[i]) || (i > 0 && IsNameChar(content[i - 1]))) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < content.size() && IsNameChar(content[end])) ++end;
        const std::string name = content.substr(i, end - i);
        const char before = i > 0 ? content[i - 1] : '\n';
        size_t next = end;
        while (next < content.size() && (content[next] == ' ' || content[next] == '\t')) ++next;
        const char after = next < content.size() ? content[next] : '\n';
        const bool call = after == '(' && before != '.' && before != ':';
        const bool handler =
            (before == '>' || before == '=' || before == ';') &&
            (end == content.size() || content[end] == '<' || content[end] == ';' || content[end] == '\n');
        if (call || handler) called.insert(name);
        i = end;
    }
    return called;
}

bool IsCalled(const std::string& content, const std::string& name) {
    return CalledNames(content).count(name) != 0;
}

TEST(ScriptFunctionUse, EveryGameFunctionIsRegisteredAndCalledByShippedContent) {
    NuvLuaBindingInitialise(0);
    auto* registry = new NuvTypeRegistry(1);
    NuvLuaRegisterObjectConverter(registry);
    NuvLuaClassBinder::Begin<NuvObject>(registry, nullptr);
    RegisterGameScriptFunctions();
    ASSERT_EQ(kGameScriptFunctions.size(), 177u);
    ASSERT_EQ(std::set<std::string>(kGameScriptFunctions.begin(), kGameScriptFunctions.end()).size(), 177u);
    QirBannerInbox::RegisterScriptFunctions();
    const std::string content = ShippedContent();
    ASSERT_FALSE(content.empty());
    std::set<std::string> calledNames = CalledNames(content);
    for (const auto& [callee, caller] : kCalledOnBehalfBy)
        if (calledNames.count(caller)) calledNames.insert(callee);
    std::vector<std::string> missing, uncalled, wired;
    for (const std::string& name : kGameScriptFunctions) {
        if (!NuvLuaTypeDatabase::FindFunction(name.c_str())) missing.push_back(name);
        const bool called = calledNames.count(name) != 0;
        const bool excepted = kNotYetCalled.count(name) != 0 || kCalledByNoShippedScript.count(name) != 0;
        if (!called && !excepted) uncalled.push_back(name);
        if (called && excepted) wired.push_back(name);
    }
    for (const std::set<std::string>* list : {&kNotYetCalled, &kCalledByNoShippedScript})
        for (const std::string& name : *list)
            EXPECT_NE(std::find(kGameScriptFunctions.begin(), kGameScriptFunctions.end(), name),
                      kGameScriptFunctions.end())
                << name << " is not a game script function";
    delete registry;
    NuvLuaBindingShutdown();
    auto join = [](const std::vector<std::string>& names) {
        std::string text;
        for (const std::string& name : names) text += " " + name;
        return text;
    };
    EXPECT_TRUE(missing.empty()) << "not registered:" << join(missing);
    EXPECT_TRUE(uncalled.empty()) << "called by no shipped script or window:" << join(uncalled);
    EXPECT_TRUE(wired.empty()) << "called now, to take off the list of exceptions:" << join(wired);
}

// The menus' analytics functions: each is called by a shipped script at a
// player's action.
TEST(ScriptFunctionUse, EveryAnalyticsFunctionIsCalledByAShippedScript) {
    const std::set<std::string> called = CalledNames(ShippedContent());
    for (const char* name : {"ANALogEvent", "ANALogEventWithRank", "ANALogEventWithWish"})
        EXPECT_EQ(called.count(name), 1u) << name;
}

void RecordCall(const char* name) {
    s_recorded.push_back(name);
}

bool OfferAll(const char*) {
    return true;
}

// Each caller of the table really calls its function by that script name.
TEST(ScriptFunctionUse, CalledOnBehalfThroughTheirLibrary) {
    NuvLuaBindingInitialise(0);
    // The library asks the game's GAIsOffered first.
    NuvLuaTypeDatabase::RegisterFunction("GAIsOffered", "bool", "const char*", NuvLuaMakeInvoker(&OfferAll),
                                         "");
    // Registered first, the recorders stand in for the game's functions.
    NuvLuaTypeDatabase::RegisterFunction("GAPauseGame", "void", "void",
                                         NuvLuaMakeInvoker(+[] { RecordCall("GAPauseGame"); }), "");
    NuvLuaTypeDatabase::RegisterFunction("GAResumeGame", "void", "void",
                                         NuvLuaMakeInvoker(+[] { RecordCall("GAResumeGame"); }), "");
    RegisterIGLuaFunctions();
    for (const auto& [callee, caller] : kCalledOnBehalfBy) {
        s_recorded.clear();
        NuvLuaTypeDatabase::Function* function = NuvLuaTypeDatabase::FindFunction(caller.c_str());
        ASSERT_NE(function, nullptr) << caller;
        function->Invoke(0, nullptr, nullptr, 0, nullptr);
        EXPECT_EQ(s_recorded, std::vector<std::string>{callee}) << caller;
    }
    NuvLuaBindingShutdown();
}

// What spends, grants, starts, continues, finishes or leaves a run, and the
// script functions that call it (each checks its offer in the game before
// it acts; these callers meet its moment): the table names every caller in
// data/scripts, so a new one is judged before it ships. The C++ callers are
// named beside it (the back key's, the retry's) and have tests of their own.
const std::vector<std::pair<std::string, std::set<std::string>>> kGuardedCallers = {
    {"GAStartGame", {"ZovMenuPlay"}},  // PLAY, the tutorial's start too
    // NEXT's timer and the fourth wish; RetryWish starts its wish itself.
    {"GAContinueGame", {"ZovResultsNextWish", "ZovResultsFourthWish"}},
    {"GARetryWish", {"ZovResultsRetry"}},
    {"GAPlayFourthWish", {"ZovResultsFourthWish"}},
    // NEXT after the last wish and the end of the game-end interstitial.
    {"GAGoToGoalScreen", {"ZovGoToGoals"}},
    {"ZovGoToGoals", {"ZovMenuNext", "ResultsCommunity.OnIntersitialFinished"}},
    {"GAContinueYes", {"GameContinue.ContinueYes"}},
    // The offer's own count-down runs GameContinue.ContinueNo when it ends.
    {"GAContinueNo", {"GameContinue.ContinueNo"}},
    {"GARestartGame", {"ZovPauseRestart"}},
    {"GAExitGame", {"ZovPauseQuit", "ZovGoalsLeave"}},
    {"GASkipGoal", {"ZovGoalSkip"}},
    {"GAUnlockWorld", {"ZovBuyWorld"}},
    {"GARankUpBuyButtonOnClick", {"ZovRankUpBuy"}},
    {"GAChangeTeam", {"ZovChangeTeamsConfirm"}},
    {"GASetTeam", {"ZovChooseTeam"}},  // the first team only
    {"GADecreaseCurrency", {}},
    // The pause menu's and the settings' own; the back key (MainFlowNode)
    // calls the raise and the dismisses by name as well.
    {"IGRaisePauseMenu", {"ZovHudPause"}},
    {"IGDismissPauseMenu", {"ZovPauseResume", "ZovPauseRestart"}},
    {"IGRaiseSettingsMenu", {"ZovPauseSettings"}},
    {"IGDismissSettingsMenu", {"ZovSettingsBack"}},
};

// Each function of the shipped scripts (its name as defined, "A.B" for a
// table's) with the names it calls.
std::map<std::string, std::set<std::string>> ScriptCallers() {
    namespace fs = std::filesystem;
    std::map<std::string, std::set<std::string>> calls;
    for (const fs::directory_entry& entry : fs::directory_iterator(zovtest::SourcePath("data/scripts"))) {
        if (entry.path().extension() != ".lua") continue;
        std::istringstream lines(Strip("\n" + ReadAll(entry.path()), "--", "\n"));
        std::string line, current = "(top level)";
        while (std::getline(lines, line)) {
            for (const char* start : {"function ", "local function "})
                if (line.rfind(start, 0) == 0) {
                    const size_t from = std::string(start).size();
                    current = line.substr(from, line.find('(') - from);
                }
            for (const std::string& name : CalledNames(line + "\n"))
                if (name != current) calls[current].insert(name);
        }
    }
    return calls;
}

TEST(ScriptFunctionUse, WhatSpendsOrChangesARunIsCalledOnlyByItsNamedCallers) {
    const std::map<std::string, std::set<std::string>> calls = ScriptCallers();
    ASSERT_GT(calls.size(), 100u);
    for (const auto& [callee, named] : kGuardedCallers) {
        std::set<std::string> found;
        for (const auto& [caller, names] : calls)
            if (names.count(callee)) found.insert(caller);
        EXPECT_EQ(found, named) << callee;
    }
}

// The scan itself: calls and handler names count, comments and longer names
// that merely start with a function's name do not.
TEST(ScriptFunctionUse, TheScanTellsCallsFromMentions) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"    GARateGame()\n", true},
        {"if GARateGame ( ) then", true},
        {"<val>ZovPress;GARateGame</val>", true},
        {"set onclick=GARateGame\n", true},
        {"    GARateGameLater()\n", false},
        {"    node:GARateGame()\n", false},
        {"local f = GARateGame\n", false},
    };
    for (const auto& [text, called] : cases) EXPECT_EQ(IsCalled(text, "GARateGame"), called) << text;
}

}  // namespace
