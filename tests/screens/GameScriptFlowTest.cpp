// The menu scripts' game API in the running game: a Lua script drives a game
// through the real main flow node (start, pause, resume, exit, a change of
// world), and the world and currency functions act on the real profile,
// store and windows.

#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <vector>

#include "GameProfile.h"
#include "GameVantryHooks.h"
#include "../platform/GameRunSupport.h"
#include "MainFlowNode.h"
#include "MusicTrackIds.h"
#include "NuvFlowControlManager.h"
#include "NuvUINode.h"
#include "QirAnalytics.h"
#include "QirApplication.h"
#include "QirLinuxReachability.h"
#include "QirMenuLua.h"
#include "QirReachabilityObserver.h"
#include "QirStoreManager.h"
#include "QirStoreProduct.h"
#include "QirUIForegroundWindowQueue.h"
#include "QirVantryManager.h"
#include "QirWindow.h"
#include "QirWindowSystem.h"
#include "UnlockManager.h"

namespace {

// The game with a script player: each frame it looks at the main flow node
// and, when the step's moment has come, runs the step's Lua.
class ScriptedGame : public QirApplication {
public:
    std::vector<std::string> log;
    bool finished = false;

protected:
    MainFlowNode* Main() const {
        return m_flowControlManager ? NuvCast<MainFlowNode>(m_flowControlManager->FindNode("MainFlowNode"))
                                    : nullptr;
    }
    bool InMenu() const {
        MainFlowNode* node = Main();
        return node && m_flowControlManager->GetActiveNode() == node && node->GetGameState() == 0 &&
               Requested() == "MainFlowNode";
    }
    void Lua(const char* text) {
        if (!m_menuLua->RunString(text)) log.push_back(std::string("lua failed: ") + text);
    }
    // The last node asked for (the switch happens in the frame's late update).
    std::string Requested() const {
        NuvFlowNode* node = m_flowControlManager->GetRequestedNode();
        return node ? node->GetName().c_str() : "(none)";
    }
    // Ends the run as closing the window would.
    void Done() {
        finished = true;
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    }
};

class FlowGame : public ScriptedGame {
public:
    void Tick() override {
        QirApplication::Tick();
        MainFlowNode* node = Main();
        if (finished || !node) return;
        const int state = node->GetGameState();

        switch (m_step) {
            case 0:  // the main menu of the first world
                if (!InMenu()) return;
                Lua("seen = {}\n"
                    "function ZovSeen(name) return function() seen[#seen + 1] = name end end\n"
                    "ZovOnStarted, ZovOnExited = ZovSeen('started'), ZovSeen('exited')\n"
                    "QirApplication.EventsManager.GameStarted:Add('ZovOnStarted')\n"
                    "QirApplication.EventsManager.GameExited:Add('ZovOnExited')");
                // The online manager reaches the game's screens through its hooks.
                if (!m_vantryManager || m_vantryManager->GetGameHooks() != &GameVantryHooks::Instance())
                    log.push_back("no game hooks");
                Lua("GAStartGame()");
                log.push_back("started " + std::to_string(node->GetGameState()));
                ++m_step;
                break;
            case 1:  // through the boosts screen into play
                if (state == MainFlowNode::STATE_BOOSTS) Lua("GABoostsContinue()");
                if (state != MainFlowNode::STATE_PLAY) return;
                Lua("GAPauseGame()");
                log.push_back("paused " + std::to_string(node->GetRequestedFlags() & 1));
                ++m_step;
                break;
            case 2:
                Lua("GAResumeGame()");
                log.push_back("resumed " + std::to_string(node->GetRequestedFlags() & 1));
                Lua("GAExitGame()");
                ++m_step;
                break;
            case 3:  // back in the menu: change to the ice world
                if (!InMenu()) return;
                log.push_back("menu again");
                Lua("assert(table.concat(seen, ' ') == 'started exited', table.concat(seen, ' '))");
                Lua("GAChangeLevel(1)");
                ++m_step;
                break;
            case 4:  // through the loading node and back to the menu
                if (m_flowControlManager->GetActiveNode() != node) m_reloading = true;
                if (!m_reloading || !InMenu()) return;
                log.push_back("world " + std::to_string(m_gameProfile->GetWorld()) + " " +
                              std::to_string(node->GetWorldIndex()));
                Done();
                break;
            default:
                break;
        }
    }

private:
    int m_step = 0;
    bool m_reloading = false;
};

// At the main menu, one frame: the world, currency and music-store functions.
class MenuGame : public ScriptedGame {
public:
    std::string requestedAfterBadWorld, requestedAfterCurrentWorld, notification, iceMusicFirst,
        iceMusicSecond, premiumAfterOverflow;
    int coinsBefore = -1, coinsAfter = -1, queuedPopups = -1, worldAfter = -1;
    bool iceUnlocked = true, iceStillNew = true, reachableOffline = true;
    int usdCents = -1, otherCurrencyCents = -1;

    void Tick() override {
        QirApplication::Tick();
        if (finished || !InMenu()) return;
        GameProfile* profile = m_gameProfile;
        UnlockManager* unlocks = profile->GetUnlockManager();

        Lua("GAChangeLevel(3)");
        requestedAfterBadWorld = Requested();

        // The ice world's music comes with it only while its unlock is new.
        unlocks->SetNew(NuvString("iceworld"), true);
        Lua("GAChangeLevel(1)");
        iceMusicFirst = profile->GetMusic().c_str();
        iceStillNew = unlocks->IsNew(NuvString("iceworld"));
        profile->SetMusic(NuvString(kMusicTrackIds[kDefaultMusicRow]));
        Lua("GAChangeLevel(1)");
        iceMusicSecond = profile->GetMusic().c_str();

        // A coin world the player cannot afford: the notification, nothing bought.
        profile->SpendCurrency(profile->GetCurrency());
        profile->AddCurrency(10);
        coinsBefore = profile->GetCurrency();
        Lua("GAUnlockWorld('ice_world')");
        coinsAfter = profile->GetCurrency();
        iceUnlocked = unlocks->IsUnlocked(NuvString("iceworld"));
        QirWindow* shown = m_windowSystem->GetNotificationWindow();
        notification = shown && shown->GetRootNode() ? shown->GetRootNode()->GetNodeName().c_str() : "(none)";

        // A store-bought world offline: nothing is asked of the store.
        QirLinuxReachability::OverrideMachineFlags(0);
        QirPollReachabilityObserver();
        reachableOffline = QirIsNetworkReachable();
        Lua("GAUnlockWorld('lava_world')");
        QirLinuxReachability::ClearMachineOverride();

        Lua("GAQueueMusicStorePopup(true)  GAQueueMusicStorePopup(true)");
        queuedPopups = m_windowSystem->GetForegroundWindowQueue()->GetCount();

        Lua("if GALocaliseCurrency(-1500) ~= '-1,500' then error('not grouped') end");
        Lua("GAIncreasePremiumCurrency(2147483647)  GAIncreasePremiumCurrency(5)");
        premiumAfterOverflow = std::to_string(profile->GetPremiumCurrency());

        // Prices: the store's own in US dollars, else the price table.
        QirStoreProduct* doubler = m_storeManager->GetProduct(NuvString("coin_doubler"));
        if (doubler) {
            doubler->m_currencyCode = "USD";
            doubler->m_currencyValue = 0.99f;
            usdCents = QirAnalytics::GetProductPriceCents(NuvString("coin_doubler"));
            doubler->m_currencyCode = "EUR";
            otherCurrencyCents = QirAnalytics::GetProductPriceCents(NuvString("coin_doubler"));
        }

        Lua("GAChangeLevel(-1)");
        requestedAfterCurrentWorld = Requested();
        worldAfter = profile->GetWorld();
        Done();
    }
};

}  // namespace

TEST(GameScriptFlowTest, ALuaScriptDrivesAGameAndAWorldChangeThroughTheMainFlowNode) {
    std::vector<std::string> log;
    bool finished = false;
    const int status = zovtest::RunGameInProcess<FlowGame>("script_flow", 12000, [&](FlowGame& game) {
        log = game.log;
        finished = game.finished;
    });
    ASSERT_EQ(0, status);
    ASSERT_TRUE(finished) << ::testing::PrintToString(log);
    EXPECT_EQ(log,
              (std::vector<std::string>{"started 2", "paused 1", "resumed 0", "menu again", "world 1 1"}));
}

TEST(GameScriptFlowTest, WorldCurrencyAndMusicStoreFunctionsAtTheMainMenu) {
    MenuGame result;
    const int status = zovtest::RunGameInProcess<MenuGame>("script_menu", 3000, [&](MenuGame& game) {
        result.log = game.log;
        result.finished = game.finished;
        result.requestedAfterBadWorld = game.requestedAfterBadWorld;
        result.requestedAfterCurrentWorld = game.requestedAfterCurrentWorld;
        result.iceMusicFirst = game.iceMusicFirst;
        result.iceMusicSecond = game.iceMusicSecond;
        result.iceStillNew = game.iceStillNew;
        result.coinsBefore = game.coinsBefore;
        result.coinsAfter = game.coinsAfter;
        result.iceUnlocked = game.iceUnlocked;
        result.notification = game.notification;
        result.reachableOffline = game.reachableOffline;
        result.queuedPopups = game.queuedPopups;
        result.premiumAfterOverflow = game.premiumAfterOverflow;
        result.usdCents = game.usdCents;
        result.otherCurrencyCents = game.otherCurrencyCents;
        result.worldAfter = game.worldAfter;
    });
    ASSERT_EQ(0, status);
    ASSERT_TRUE(result.finished);
    EXPECT_TRUE(result.log.empty()) << ::testing::PrintToString(result.log);
    EXPECT_EQ(result.requestedAfterBadWorld, "MainFlowNode") << "world 3 does not exist: no reload";
    EXPECT_EQ(result.iceMusicFirst, kMusicTrackIds[kIceWorldMusicRow]);
    EXPECT_FALSE(result.iceStillNew);
    EXPECT_EQ(result.iceMusicSecond, kMusicTrackIds[kDefaultMusicRow]) << "not new any more: the music stays";
    EXPECT_EQ(result.coinsAfter, result.coinsBefore);
    EXPECT_FALSE(result.iceUnlocked);
    EXPECT_EQ(result.notification, "PopupNotEnoughCoins");
    EXPECT_FALSE(result.reachableOffline);
    EXPECT_EQ(result.queuedPopups, 1) << "queued on the first call only";
    EXPECT_EQ(result.premiumAfterOverflow, "2147483647") << "increases stop at the largest int";
    EXPECT_EQ(result.usdCents, 99);
    EXPECT_EQ(result.otherCurrencyCents, 499);
    EXPECT_EQ(result.requestedAfterCurrentWorld, "MainLoadingFlowNode") << "-1 re-enters the current world";
    EXPECT_EQ(result.worldAfter, 1);
}
