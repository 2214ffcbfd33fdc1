// What a player changes is still so after QUIT and a new start in the same
// home. Each row is changed as the game changes it (the shipped scripts'
// handlers and functions, the store's purchase, download, equip and restore
// paths, a payment answered on the sandbox's sheet, a new player's first
// game played to its end), read once it is changed, the game quit with the
// main menu's QUIT, started again, and read again as the player meets it:
// the language's name, numbers and texts, the settings' values and mutes, the team and
// the parts worn, a Buy of something owned that opens no payment, the
// store's NEW marks, a track downloaded and playing, the tutorial done, the
// goals dealt and their progress on the goals screen's cards, the days
// played, and a boost equipped on the boosts screen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include <SDL.h>
#include <lua.hpp>

#include "BoostTable.h"
#include "CustomisationManager.h"
#include "DailyRewards.h"
#include "GameProfile.h"
#include "HumanPlayer.h"
#include "MusicStore.h"
#include "NewPlayerBeginner.h"
#include "NuvSandboxPaymentQueue.h"
#include "NuvStore.h"
#include "NuvTranslationManager.h"
#include "QirLinuxReachability.h"
#include "NuvAny.h"
#include "NuvLuaInterpreter.h"
#include "QirAudio.h"
#include "QirEventsManager.h"
#include "QirMenuLua.h"
#include "GoalDefinition.h"
#include "QirGoal.h"
#include "QirMicroGoalsManager.h"
#include "QirStoreManager.h"
#include "QirStoreProduct.h"
#include "WholeAppHarness.h"
#include "ZovTestSupport.h"
#include "../platform/SDLEventsTestSupport.h"
#include "../storeapp/StoreAppSupport.h"

namespace {

using storeapp::PopupAtRest;
using storeapp::TapPopupButton;
using wholeapp::Step;
using wholeapp::WholeApp;

std::string Yes(bool value) {
    return value ? "yes" : "no";
}

bool AtMainMenu() {
    return WholeApp::IsCurrent("MainMenu") && WholeApp::GameIn(MainFlowNode::STATE_MAIN_MENU) &&
           !WholeApp::TopPopup();
}

bool ListMerged() {
    QirStoreManager* store = QirStoreManager::Get();
    return store && store->GetStore() && store->GetStore()->HasServerList() && store->IsCatalogueUpdated();
}

QirStoreProduct* Product(const char* id) {
    QirStoreManager* store = QirStoreManager::Get();
    return store ? store->GetProduct(NuvString(id)) : nullptr;
}

std::string Translated(const char* text) {
    NuvString out;
    NuvTranslationManager::Translate(out, NuvTranslationManager::GetGlobal(), text);
    return out.c_str();
}

std::string MenuString(const char* expression) {
    QirApplication* application = QirApplication::Get();
    if (!application || !application->m_menuLua) return "-";
    application->m_menuLua->RunString((std::string("ZovRestartRead = tostring(") + expression + ")").c_str());
    lua_State* L = application->m_menuLua->GetInterpreter()->GetState();
    lua_getglobal(L, "ZovRestartRead");
    const char* value = lua_tostring(L, -1);
    const std::string read = value ? value : "-";
    lua_pop(L, 1);
    return read;
}

// What buying an owned product does: no payment sheet, no charge.
std::string BuyAgain(const std::function<void()>& buy, const char* appStoreId) {
    const size_t sheets = NuvSandboxPaymentQueue::Default().GetPendingConfirmations().size();
    buy();
    int paid = 0;
    for (const NuvSandboxTransaction& t : NuvSandboxPaymentQueue::Default().GetLedger())
        paid += t.appStoreId == appStoreId && t.state == NuvSandboxPaymentQueue::STATE_PURCHASED ? 1 : 0;
    return "new sheets " +
           std::to_string(NuvSandboxPaymentQueue::Default().GetPendingConfirmations().size() - sheets) +
           ", paid " + std::to_string(paid);
}

// A purchase answered as a player does: Buy on the sheet, then OK.
std::vector<Step> Pay(const std::string& label, std::function<void()> buy, WholeApp& app) {
    return {
        {label, AtMainMenu, std::move(buy), 2, 1800},
        {label + " sheet", PopupAtRest("popup_payment_sheet", 1), [&app] { TapPopupButton(app, 1); }, 4, 900},
        {label + " thanks", PopupAtRest("popup_platform_notice", 0), [&app] { TapPopupButton(app, 0); }, 10,
         900},
    };
}

struct Row {
    const char* name;
    // The steps that change it (from the main menu, back to it).
    std::function<std::vector<Step>(WholeApp&)> change;
    // What the player meets, read in the first game once changed and in the second.
    std::function<std::string()> read;
    // The reading in the second game (null: the reading in the first, once changed).
    const char* expected;
};

const char* const kDoubler = "com.zovrun2.coin_doubler";

std::vector<Row> Rows() {
    return {
        {"language",
         [](WholeApp&) {
             return std::vector<Step>{
                 {"language", AtMainMenu, [] { WholeApp::RunMenuLua("ZovSettingsLanguageFr()"); }}};
         },
         [] {
             return MenuString("GAGetCurrentLanguageName()") + ", " +
                    MenuString("GAGetSelectedLanguagePrefix()") + ", " +
                    MenuString("GALocaliseCurrency(1234)") + ", " + Translated("[ID_UI_QUIT]");
         },
         "Français, fr, 1 234, QUITTER"},
        {"volumes",
         [](WholeApp&) {
             return std::vector<Step>{{"volumes", AtMainMenu, [] {
                                           WholeApp::RunMenuLua(
                                               "ZovSettingsMusic(nil, {slider_value = 0.25}) "
                                               "ZovSettingsEffects(nil, {slider_value = 0.5})");
                                       }}};
         },
         [] {
             QirAudio* audio = QirAudio::Get();
             char text[128];
             std::snprintf(
                 text, sizeof text, "music %.2f (playing at %.2f), effects %.2f (playing at %.2f)",
                 WholeApp::ProfileFloat("volume_music"), audio ? audio->GetCategoryVolume("music") : -1.0f,
                 WholeApp::ProfileFloat("volume_sfx"), audio ? audio->GetCategoryVolume("sfx") : -1.0f);
             return std::string(text);
         },
         "music 0.25 (playing at 0.25), effects 0.50 (playing at 0.50)"},
        // No window mutes a category; a script does it with the settings'
        // own functions, and the profile's keys carry it to the next start.
        {"mutes",
         [](WholeApp&) {
             return std::vector<Step>{
                 {"mutes", AtMainMenu, [] {
                      WholeApp::RunMenuLua("GASetProfileBool('mute_music', true) GAUpdateAudioSettings()");
                  }}};
         },
         [] {
             QirAudio* audio = QirAudio::Get();
             return "music muted " + MenuString("GAGetProfileBool('mute_music')") + " (category " +
                    Yes(audio && audio->IsCategoryMuted("music")) + "), effects muted " +
                    MenuString("GAGetProfileBool('mute_sfx')") + " (category " +
                    Yes(audio && audio->IsCategoryMuted("sfx")) + ")";
         },
         "music muted true (category yes), effects muted false (category no)"},
        {"controls",
         [](WholeApp&) {
             return std::vector<Step>{
                 {"controls", AtMainMenu, [] { WholeApp::RunMenuLua("ZovSettingsControls()"); }}};
         },
         [] { return "regular " + MenuString("GAGetProfileBool('input_scheme_regular')"); }, "regular false"},
        {"team",
         [](WholeApp&) {
             return std::vector<Step>{
                 {"team", AtMainMenu, [] { WholeApp::RunMenuLua("ZovCommunityJoinMetal()"); }}};
         },
         [] {
             std::string parts;
             CustomisationManager* customisation =
                 WholeApp::Profile() ? WholeApp::Profile()->GetCustomisationManager() : nullptr;
             for (int slot = 0; customisation && slot < 5; ++slot) {
                 const CustomisationPart* part = customisation->GetChosenPart(slot);
                 parts += std::string(slot ? " " : "") + (part ? part->productId.c_str() : "-");
             }
             return "team " + MenuString("GAGetTeam()") + ", parts " + parts;
         },
         "team 1, parts body_metal horn_metal trail_metal mane_metal wings_basic"},
        {"coin doubler",
         [](WholeApp& app) {
             return Pay(
                 "coin doubler", [] { WholeApp::RunMenuLua("GABuyCoinDoubler()"); }, app);
         },
         [] {
             return "doubler " + Yes(WholeApp::Profile()->HasCoinDoubler()) + ", owned " +
                    Yes(QirStoreManager::Get()->IsProductOwned(NuvString("coin_doubler"))) +
                    ", buy again: " + BuyAgain([] { WholeApp::RunMenuLua("GABuyCoinDoubler()"); }, kDoubler);
         },
         "doubler yes, owned yes, buy again: new sheets 0, paid 1"},
        {"music album",
         [](WholeApp& app) {
             return Pay(
                 "music album", [] { QirStoreManager::Get()->PurchaseProduct(NuvString("music_album")); },
                 app);
         },
         [] {
             QirStoreProduct* album = Product("music_album");
             return std::string("owned ") +
                    Yes(QirStoreManager::Get()->IsProductOwned(NuvString("music_album"))) + ", unlocked " +
                    Yes(album && album->m_isUnlocked) + ", buy again: " +
                    BuyAgain([] { QirStoreManager::Get()->PurchaseProduct(NuvString("music_album")); },
                             "com.zovrun2.music_album");
         },
         "owned yes, unlocked yes, buy again: new sheets 0, paid 1"},
        {"track",
         [](WholeApp&) {
             return std::vector<Step>{
                 {"track download", AtMainMenu,
                  [] { MusicStore::Get()->DownloadTrack(NuvString("music_sky_03")); }, 2},
                 {"track downloaded",
                  [] {
                      QirStoreProduct* track = Product("music_sky_03");
                      return track && track->m_payload.m_isDownloaded && !WholeApp::TopPopup();
                  },
                  [] { MusicStore::Get()->EquipMusic(NuvString("music_sky_03"), false); }, 4, 1800},
             };
         },
         [] {
             QirStoreProduct* track = Product("music_sky_03");
             MusicStore* music = MusicStore::Get();
             return std::string("downloaded ") + Yes(track && track->m_payload.m_isDownloaded) +
                    ", equipped " + WholeApp::Profile()->GetMusic().c_str() + ", playing " +
                    (music && music->GetCurrentTrack() ? music->GetCurrentTrack()->m_productId.c_str() : "-");
         },
         "downloaded yes, equipped music_sky_03, playing music_sky_03"},
        {"world",
         [](WholeApp& app) {
             return Pay(
                 "world", [] { QirStoreManager::Get()->PurchaseProduct(NuvString("lavaworld")); }, app);
         },
         [] {
             return std::string("owned ") +
                    Yes(QirStoreManager::Get()->IsProductOwned(NuvString("lavaworld"))) +
                    ", lava world unlocked " + MenuString("GAIsUnlockableUnlocked('lavaworld')") +
                    ", buy again: " +
                    BuyAgain([] { QirStoreManager::Get()->PurchaseProduct(NuvString("lavaworld")); },
                             "com.zovrun2.lavaworld");
         },
         "owned yes, lava world unlocked true, buy again: new sheets 0, paid 1"},
        {"new marks",
         [](WholeApp&) {
             return std::vector<Step>{
                 {"new marks", AtMainMenu, [] {
                      QirStoreManager* store = QirStoreManager::Get();
                      for (const char* category : {"coins", "offers", "gems", "boosts", "music"})
                          store->ViewedCategoryProducts(NuvString(category));
                  }}};
         },
         [] {
             std::string marks;
             for (const char* category : {"coins", "offers", "gems", "boosts", "music"})
                 if (QirStoreManager::Get()->CategoryContainsNewProduct(NuvString(category)))
                     marks += std::string(marks.empty() ? "" : " ") + category;
             return "new in " + (marks.empty() ? std::string("none") : marks);
         },
         "new in none"},
    };
}

class RestartKeeps : public ::testing::Test {
protected:
    void SetUp() override {
        QirLinuxReachability::OverrideMachineFlags(QirLinuxReachability::kReachable);
        const char* language = std::getenv("LANGUAGE");
        m_language = language ? language : "";
        m_hadLanguage = language != nullptr;
        setenv("LANGUAGE", "en", 1);
    }
    void TearDown() override {
        QirLinuxReachability::ClearMachineOverride();
        if (m_hadLanguage)
            setenv("LANGUAGE", m_language.c_str(), 1);
        else
            unsetenv("LANGUAGE");
    }
    std::string m_language;
    bool m_hadLanguage = false;
};

// The main menu at rest, what a start puts in front of it (the music
// store's announcement after a first game) answered as a player does, and
// the server's product list merged into the store.
std::vector<Step> ToTheMainMenu(WholeApp& app) {
    return {
        {"main menu",
         [&app, frames = 0, taps = 0]() mutable {
             if (WholeApp::TopPopup() && WholeApp::IsCurrent("MainMenu") && ++frames % 30 == 0)
                 app.AnswerPopup(WholeApp::TopPopup(), taps);
             return AtMainMenu();
         },
         nullptr, 10, 1800},
        {"store list", ListMerged, nullptr, 2, 1800},
    };
}

Step Quit(WholeApp& app) {
    return {"QUIT", AtMainMenu, [&app] { app.Tap(WholeApp::Current(), "btn_quit"); }, 2};
}

// Each row's reading after the new start: its expected one, or the one
// taken in the first game once it was changed.
void ExpectKept(const std::vector<Row>& rows, const std::string& first, const std::string& second) {
    for (const Row& row : rows) {
        size_t at = 0;
        std::string set = WholeApp::SummaryLine(first, std::string(row.name) + " set: ", at);
        set = set.empty() ? "(not read)" : set.substr(std::string(row.name).size() + 6);
        at = 0;
        std::string kept = WholeApp::SummaryLine(second, std::string(row.name) + " kept: ", at);
        kept = kept.empty() ? "(not read)" : kept.substr(std::string(row.name).size() + 7);
        EXPECT_EQ(kept, row.expected ? std::string(row.expected) : set) << row.name << "; set: " << set;
    }
}

// A new start in the home: each row read as the player finds it.
std::string RunAgain(const std::vector<Row>& rows, const std::string& home,
                     const std::vector<std::string>& options) {
    WholeApp app;
    std::vector<Step> steps = ToTheMainMenu(app);
    for (const Row& row : rows)
        steps.push_back({std::string(row.name) + " kept", AtMainMenu, nullptr, 0, 1800, row.read});
    steps.push_back(Quit(app));
    const std::string summary = app.Run(zovtest::BundleDir(), home, steps, options);
    std::cout << summary;
    return summary;
}

// Each row changed in a first start, then QUIT, then RunAgain.
std::string RunTwice(const std::vector<Row>& rows, const std::string& home,
                     const std::vector<std::string>& options, std::string& first) {
    {
        WholeApp app;
        std::vector<Step> steps = ToTheMainMenu(app);
        for (const Row& row : rows) {
            std::vector<Step> change = row.change(app);
            steps.insert(steps.end(), change.begin(), change.end());
            steps.push_back({std::string(row.name) + " set", AtMainMenu, nullptr, 2, 1800, row.read});
        }
        steps.push_back(Quit(app));
        first = app.Run(zovtest::BundleDir(), home, steps, options);
        std::cout << first;
    }
    return RunAgain(rows, home, options);
}

}  // namespace

TEST_F(RestartKeeps, WhatAPlayerChangedIsSoAfterQuitAndANewStart) {
    zovtest::TempDir home("restart_keeps");
    const std::vector<Row> rows = Rows();
    std::string first;
    const std::string second = RunTwice(rows, home.path(), {"--skip_tutorial"}, first);
    EXPECT_EQ(first.find("timed out"), std::string::npos) << first;
    EXPECT_EQ(second.find("timed out"), std::string::npos) << second;
    ExpectKept(rows, first, second);

    // The same store account on another device (a new home holding only the
    // sandbox's ledger of those payments): "Restore purchases", then QUIT
    // and a new start.
    zovtest::TempDir other("restart_restored");
    namespace fs = std::filesystem;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(home.path())) {
        if (entry.path().filename() != "sandbox_payment_ledger.json") continue;
        const fs::path to = fs::path(other.path()) / fs::relative(entry.path(), home.path());
        fs::create_directories(to.parent_path());
        fs::copy_file(entry.path(), to);
    }
    const std::vector<Row> restored = {
        {"restored",
         [](WholeApp& app) {
             return std::vector<Step>{
                 {"restore", AtMainMenu, [] { WholeApp::RunMenuLua("STRestorePurchases()"); }, 2},
                 {"restore notice", PopupAtRest("popup_platform_notice"), [&app] { TapPopupButton(app); }, 10,
                  900},
             };
         },
         [] {
             QirStoreManager* store = QirStoreManager::Get();
             return "doubler " + Yes(WholeApp::Profile()->HasCoinDoubler()) + ", album " +
                    Yes(store->IsProductOwned(NuvString("music_album"))) + ", world " +
                    Yes(store->IsProductOwned(NuvString("lavaworld"))) +
                    ", buy again: " + BuyAgain([] { WholeApp::RunMenuLua("GABuyCoinDoubler()"); }, kDoubler);
         },
         "doubler yes, album yes, world yes, buy again: new sheets 0, paid 1"},
    };
    const std::string again = RunTwice(restored, other.path(), {"--skip_tutorial"}, first);
    EXPECT_EQ(first.find("timed out"), std::string::npos) << first;
    ExpectKept(restored, first, again);
}

namespace {

int GoalsAdvanced() {
    int advanced = 0;
    QirMicroGoalsManager* manager =
        WholeApp::Profile() ? WholeApp::Profile()->GetMicroGoalsManager() : nullptr;
    for (int slot = 0; manager && slot < QirMicroGoalsManager::SLOT_COUNT; ++slot) {
        const QirGoal* goal = manager->GetGoal(slot);
        advanced += goal && goal->GetProgress() > 0 ? 1 : 0;
    }
    return advanced;
}

// A new player's first game: the tutorial answered as a beginner answers it
// (NewPlayerBeginner.h) and the rest of the game left to the unicorn, every
// screen after it answered, back to the main menu; then more games, up to
// four in all, until a goal dealt holds some progress.
class FirstGame {
public:
    explicit FirstGame(WholeApp& app) : m_app(app), m_player(7) { m_player.reaction = 0.5f; }
    ~FirstGame() { m_beginner.HubGone(); }

    bool Frame() {
        MainFlowNode* game = WholeApp::Game();
        if (!game) return false;
        QirApplication* application = QirApplication::Get();
        m_beginner.Listen(application ? application->m_eventsManager : nullptr);
        wholegame::KeyboardHands keys{*game};
        // The beginner answers the tutorial's prompts; after the tutorial
        // nobody plays (its hands only let go of what they hold): the unicorn
        // runs on its own until it falls, so the later wishes are short and
        // their goals are started rather than completed and dealt again at
        // nothing.
        m_beginner.Play(keys, m_player, true);
        if (WholeApp::Playing()) return false;
        const std::string screen = WholeApp::Stack() + WholeApp::NameOf(WholeApp::TopPopup());
        if (screen != m_screen) {
            m_screen = screen;
            m_wait = 20;
        }
        if (m_wait-- > 0) return false;
        m_wait = 30;
        if (WholeApp::GameIn(MainFlowNode::STATE_CONTINUE) && WholeApp::Foreground()) {
            m_app.Tap(WholeApp::Foreground(), "btn_no");
        } else if (!m_app.GoOn(m_taps) && AtMainMenu()) {
            // Games go on until a goal dealt holds some progress (a goal
            // completed in a game is dealt again at nothing).
            if (m_games > 0 && (GoalsAdvanced() > 0 || m_games >= 4)) return true;
            ++m_games;
            m_app.Tap(WholeApp::Current(), "btn_play");
        }
        return false;
    }

private:
    WholeApp& m_app;
    wholegame::HumanPlayer m_player;
    wholegame::NewPlayerBeginner m_beginner;
    std::string m_screen;
    int m_wait = 0;
    int m_taps = 0;
    int m_games = 0;
};

std::vector<Row> FirstGameRows() {
    return {
        {"tutorial", nullptr, [] { return "done " + MenuString("GAGetTutorialComplete()"); }, "done true"},
        {"games", nullptr, [] { return "played " + std::to_string(WholeApp::Profile()->GetGamesPlayed()); },
         nullptr},
        {"goals", nullptr,
         [] {
             std::string goals;
             QirMicroGoalsManager* manager = WholeApp::Profile()->GetMicroGoalsManager();
             for (int slot = 0; slot < QirMicroGoalsManager::SLOT_COUNT; ++slot) {
                 const QirGoal* goal = manager ? manager->GetGoal(slot) : nullptr;
                 goals += std::string(slot ? ", " : "") +
                          (goal && goal->GetDefinition() ? goal->GetDefinition()->id.c_str() : "-") + " " +
                          std::to_string(goal ? goal->GetProgress() : -1);
             }
             return goals;
         },
         nullptr},
        // The goals screen's cards, filled as the screen fills them: each
        // goal's text and what is left of it.
        {"goals screen", nullptr,
         [] {
             WholeApp::RunMenuLua(
                 "function ZovRestartGoalCard(name) "
                 "  local card = UIGetNode('RootMenuWindow/ResultsGoals/' .. name) "
                 "  if not card then return '-' end "
                 "  UIRefreshPopulatedNode(card) "
                 "  local title = card:GetFirstChildWithTag('text_description') "
                 "  local left = card:GetFirstChildWithTag('text_completion') "
                 "  return (title and title.text_string or '-') .. ': ' .. (left and left.text_string or "
                 "'-') "
                 "end");
             return MenuString("ZovRestartGoalCard('Goal0')") + "; " +
                    MenuString("ZovRestartGoalCard('Goal1')") + "; goals advanced " +
                    std::to_string(GoalsAdvanced());
         },
         nullptr},
        {"daily reward days", nullptr,
         [] {
             DailyRewards* rewards = WholeApp::Profile()->GetDailyRewards();
             // The streak is worked out again when the next game ends.
             return "newest " + std::to_string(rewards->GetNewestDay()) + ", claimed " +
                    std::to_string(rewards->GetLastClaimedDay());
         },
         nullptr},
    };
}

}  // namespace

TEST_F(RestartKeeps, ANewPlayersFirstGameIsKeptWithItsTutorialGoalsAndDay) {
    zovtest::TempDir home("restart_first_game");
    const std::vector<Row> rows = FirstGameRows();
    std::string first;
    std::string second;
    {
        WholeApp app;
        FirstGame game(app);
        std::vector<Step> steps = ToTheMainMenu(app);
        steps.push_back({"first game", [&game] { return game.Frame(); }, nullptr, 2, 60 * 60 * 30});
        for (const Row& row : rows)
            steps.push_back({std::string(row.name) + " set", AtMainMenu, nullptr, 2, 1800, row.read});
        steps.push_back(Quit(app));
        first = app.Run(zovtest::BundleDir(), home.path(), steps);
        std::cout << first;
    }
    second = RunAgain(rows, home.path(), {});
    EXPECT_EQ(first.find("timed out"), std::string::npos) << first;
    EXPECT_EQ(second.find("timed out"), std::string::npos) << second;
    ExpectKept(rows, first, second);
    size_t at = 0;
    const std::string goals = WholeApp::SummaryLine(first, "goals screen set: ", at);
    EXPECT_NE(goals, "") << first;
    EXPECT_EQ(goals.find("goals advanced 0"), std::string::npos) << goals;
}

namespace {

bool AtBoosts() {
    return WholeApp::IsCurrent("GameBoosts") && WholeApp::GameIn(MainFlowNode::STATE_BOOSTS) &&
           !WholeApp::TopPopup();
}

void CollectTagged(NuvUINode* node, const NuvString& tag, std::vector<NuvUINode*>& found) {
    for (int i = 0; node && i < node->GetNumChildren(); ++i) {
        NuvUINode* child = node->GetChildByIndex(i);
        if (child->GetTag() == tag) found.push_back(child);
        CollectTagged(child, tag, found);
    }
}

bool Shown(NuvUINode* item, const char* tag) {
    NuvUINode* node = item ? item->GetFirstChildWithTag(NuvString(tag)) : nullptr;
    return node && node->IsVisible();
}

std::string BoostName(int boost) {
    return boost >= 0 && boost < GetBoostCount() ? GetBoostDefinition(boost).name : "-";
}

// The boosts screen as the player sees it: the boost in each of the three
// slots, and the grid's items marked equipped.
std::string BoostsScreen() {
    QirWindow* window = WholeApp::Current();
    NuvUINode* root = window ? window->GetRootNode() : nullptr;
    std::string slots;
    for (int slot = 0; slot < GameProfile::kBoostSlots; ++slot) {
        NuvUINode* panel =
            root ? root->GetFirstChildWithTag(NuvString(("ActiveBoost" + std::to_string(slot)).c_str()))
                 : nullptr;
        const NuvAny* property = panel ? panel->GetProperty("boost") : nullptr;
        const NuvString* boost = property ? property->Get<NuvString>() : nullptr;
        const bool icon = Shown(panel, "ActiveBoostIcon");
        slots += std::string(slot ? " " : "") + (boost && icon ? BoostName(std::atoi(boost->c_str())) : "-");
    }
    std::vector<NuvUINode*> buttons;
    CollectTagged(root, NuvString("BoostItemButton"), buttons);
    std::string equipped;
    for (NuvUINode* button : buttons) {
        const NuvAny* property = button->GetProperty("boost_id");
        const int* id = property ? property->Get<int>() : nullptr;
        if (id && Shown(button, "BoostItemStateEquipped"))
            equipped += (equipped.empty() ? "" : " ") + BoostName(*id);
    }
    return "slots " + slots + ", equipped in the grid " + (equipped.empty() ? "none" : equipped);
}

// The first boost the grid shows open to the player that the coins pay for.
NuvUINode* FirstOpenBoost() {
    QirWindow* window = WholeApp::Current();
    std::vector<NuvUINode*> buttons;
    CollectTagged(window ? window->GetRootNode() : nullptr, NuvString("BoostItemButton"), buttons);
    for (NuvUINode* button : buttons) {
        const NuvAny* property = button->GetProperty("boost_id");
        const int* id = property ? property->Get<int>() : nullptr;
        const QirStoreProduct* product = id ? Product(BoostName(*id).c_str()) : nullptr;
        if (button->IsVisible() && Shown(button, "BoostItemStateNormal") && product &&
            product->m_costCurrency <= WholeApp::Profile()->GetCurrency())
            return button;
    }
    return nullptr;
}

// PLAY from the main menu to the boosts screen at rest, what a start puts
// in front of it answered.
std::vector<Step> ToTheBoosts(WholeApp& app) {
    return {
        {"PLAY", AtMainMenu, [&app] { app.Tap(WholeApp::Current(), "btn_play"); }, 4},
        {"boosts screen",
         [&app, frames = 0, taps = 0]() mutable {
             if (WholeApp::TopPopup() && ++frames % 30 == 0) app.AnswerPopup(WholeApp::TopPopup(), taps);
             return AtBoosts() && WholeApp::Still("btn_go");
         },
         nullptr, 30, 1800},
    };
}

}  // namespace

// A player of the first rank buys coins, equips a boost on the boosts screen, plays,
// goes back to the main menu from the pause menu and quits: the next game's
// boosts screen shows the boost still equipped.
TEST_F(RestartKeeps, ABoostEquippedIsOnTheBoostsScreenAfterANewStart) {
    zovtest::TempDir home("restart_boosts");
    std::string first;
    {
        WholeApp app;
        std::vector<Step> steps = ToTheMainMenu(app);
        steps.push_back({"first rank", AtMainMenu,
                         [] {
                             GameProfile* p = WholeApp::Profile();
                             p->AddStars(p->GetStarRequirement());
                         },
                         2, 900,
                         [] {
                             return "rank " + std::to_string(WholeApp::Profile()->GetRank()) + ", coins " +
                                    std::to_string(WholeApp::Profile()->GetCurrency());
                         }});
        // Coins for a boost in this game and the next, bought as a player buys them.
        const std::vector<Step> coins = Pay(
            "coins", [] { QirStoreManager::Get()->PurchaseProduct(NuvString("coin_pack_1")); }, app);
        steps.insert(steps.end(), coins.begin(), coins.end());
        const std::vector<Step> boosts = ToTheBoosts(app);
        steps.insert(steps.end(), boosts.begin(), boosts.end());
        steps.push_back({"boost tapped", [] { return FirstOpenBoost() != nullptr; },
                         [&app] {
                             const NuvVector3 at = WholeApp::ScreenPoint(FirstOpenBoost());
                             app.TapAt(at.x, at.y);
                         },
                         10});
        steps.push_back({"boosts set",
                         [] { return AtBoosts() && WholeApp::Profile()->GetEquippedBoostCount() > 0; },
                         nullptr, 10, 900, BoostsScreen});
        steps.push_back({"GO", AtBoosts, [&app] { app.Tap(WholeApp::Current(), "btn_go"); }, 4});
        steps.push_back({"pause", [] { return WholeApp::Playing(); },
                         [&app] { app.Tap(WholeApp::Current(), "btn_pause"); }, 10, 1800});
        steps.push_back({"pause menu's quit", [] { return WholeApp::IsCurrent("GamePause"); },
                         [&app] { app.Tap(WholeApp::Current(), "btn_quit"); }, 10, 900});
        const std::vector<Step> back = ToTheMainMenu(app);
        steps.insert(steps.end(), back.begin(), back.end());
        steps.push_back(Quit(app));
        first = app.Run(zovtest::BundleDir(), home.path(), steps, {"--skip_tutorial"});
        std::cout << first;
    }
    std::string second;
    {
        WholeApp app;
        std::vector<Step> steps = ToTheMainMenu(app);
        const std::vector<Step> boosts = ToTheBoosts(app);
        steps.insert(steps.end(), boosts.begin(), boosts.end());
        steps.push_back({"boosts kept", AtBoosts, nullptr, 10, 900, BoostsScreen});
        second = app.Run(zovtest::BundleDir(), home.path(), steps, {"--skip_tutorial"});
        std::cout << second;
    }
    EXPECT_EQ(first.find("timed out"), std::string::npos) << first;
    EXPECT_EQ(second.find("timed out"), std::string::npos) << second;
    const std::vector<Row> rows = {{"boosts", nullptr, nullptr, nullptr}};
    size_t at = 0;
    EXPECT_NE(WholeApp::SummaryLine(first, "boosts set: slots ", at), "") << first;
    at = 0;
    EXPECT_EQ(WholeApp::SummaryLine(first, "boosts set: slots - - -", at), "") << first;
    ExpectKept(rows, first, second);
}
