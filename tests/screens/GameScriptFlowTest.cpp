// The menu scripts' game API in the running game: a Lua script drives a game
// through the real main flow node (start, pause, resume, exit, a change of
// world), and the world and currency functions act on the real profile,
// store and windows.

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>
#include <vector>

#include "QirPaymentSheet.h"
#include "BoostTable.h"
#include "QirPlatformNotice.h"
#include "GameProfile.h"
#include "GameVantryHooks.h"
#include "../platform/GameRunSupport.h"
#include "ScriptedGame.h"
#include "MainFlowNode.h"
#include "NuvAnalyticsSink.h"
#include "MusicStore.h"
#include "MusicTrackIds.h"
#include "NuvFlowControlManager.h"
#include "NuvAny.h"
#include "NuvTranslationManager.h"
#include "NuvUINode.h"
#include "NuvUITextInterface.h"
#include "QirAnalytics.h"
#include "QirApplication.h"
#include "QirLinuxReachability.h"
#include "QirMenuLua.h"
#include "QirProfileStore.h"
#include "QirReachabilityObserver.h"
#include "QirStoreManager.h"
#include "QirStoreProduct.h"
#include "QirUIForegroundWindowQueue.h"
#include "QirVantryManager.h"
#include "QirWindow.h"
#include "QirWindowSystem.h"
#include "UnlockManager.h"

namespace {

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
                // Past the tutorial, with boosts just unlocked at a rank-up: the
                // game comes through the boosts screen, its boosts marked new.
                m_gameProfile->SetTutorialViewed(true);
                m_gameProfile->GetUnlockManager()->SetUnlocked(NuvString("boosts"), true);
                for (const char* id : kNewBoosts) {
                    m_gameProfile->GetUnlockManager()->SetUnlocked(NuvString(id), true);
                    m_storeManager->SetProductNew(NuvString(id), true);
                }
                Lua("GAStartGame()");
                log.push_back("started " + std::to_string(node->GetGameState()));
                ++m_step;
                break;
            case 1:  // through the boosts screen into play
                if (state == MainFlowNode::STATE_BOOSTS) {
                    // GO: the boosts seen on the screen are new no more.
                    log.push_back("boosts screen, new " + NewBoosts());
                    Lua("GABoostsContinue()");
                    log.push_back("GO, new " + NewBoosts() + ", state " +
                                  std::to_string(node->GetGameState()));
                }
                if (state != MainFlowNode::STATE_PLAY) return;
                Lua("GAPauseGame()");
                log.push_back("paused " + std::to_string(node->GetRequestedFlags() & 1));
                ++m_step;
                break;
            case 2:
                Lua("GAResumeGame()");
                log.push_back("resumed " + std::to_string(node->GetRequestedFlags() & 1));
                // The quit is the pause menu's: it leaves a paused game.
                Lua("GAPauseGame()");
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
    static constexpr const char* kNewBoosts[] = {"boost_vacuum", "boost_slow_lane", "boost_fast_lane"};
    // The boosts whose products are marked new, by name.
    std::string NewBoosts() const {
        std::string names;
        for (int boost = 0; boost < GetBoostCount(); ++boost) {
            const char* name = GetBoostDefinition(boost).name;
            if (m_storeManager->GetProduct(NuvString(name)) && m_storeManager->IsProductNew(NuvString(name)))
                names += std::string(names.empty() ? "" : " ") + name;
        }
        return names.empty() ? "(none)" : names;
    }

    int m_step = 0;
    bool m_reloading = false;
};

// At the main menu, one frame: the world, currency and music-store functions.
// "name: text" of a launched popup (its node tagged "Text", translated), or
// "(none)".
std::string PopupSummary(NuvUINode* popup) {
    if (!popup) return "(none)";
    auto* text = NuvCast<NuvUITextInterface>(popup->GetFirstChildWithTag("Text"));
    if (!text) return std::string(popup->GetNodeName().c_str()) + ": (no text)";
    NuvString shown;
    NuvTranslationManager::Translate(shown, NuvTranslationManager::GetGlobal(), text->GetText());
    return std::string(popup->GetNodeName().c_str()) + ": " + shown.c_str();
}

class MenuGame : public ScriptedGame {
public:
    std::string NotificationName() const {
        QirWindow* shown = m_windowSystem->GetNotificationWindow();
        return shown && shown->GetRootNode() ? shown->GetRootNode()->GetNodeName().c_str() : "(none)";
    }
    std::string requestedAfterBadWorld, requestedAfterCurrentWorld, notification, iceMusicFirst,
        iceMusicSecond, premiumAfterOverflow, offlinePopup, loadingPopup, currencyNotifications, scriptKeys;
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
        // Sold from the world's buy popup (GAUnlockWorld asks for it in front).
        Lua("GAShowUnlockWorldPopup('ice_world')  GAUnlockWorld('ice_world')");
        coinsAfter = profile->GetCurrency();
        iceUnlocked = unlocks->IsUnlocked(NuvString("iceworld"));
        notification = NotificationName();

        // The other currency notifications, and hiding the buy popup.
        Lua("GARaiseNotEnoughPremiumCurrencyPopup()");
        currencyNotifications = NotificationName();
        QirLinuxReachability::OverrideMachineFlags(QirLinuxReachability::kReachable);
        QirPollReachabilityObserver();
        Lua("GARaiseBuyCurrencyPopup()");
        currencyNotifications += " " + NotificationName();
        Lua("GAHideBuyCurrencyPopup()");
        currencyNotifications += " " + NotificationName();

        // A store-bought world offline: nothing is asked of the store.
        QirLinuxReachability::OverrideMachineFlags(0);
        QirPollReachabilityObserver();
        reachableOffline = QirIsNetworkReachable();
        Lua("GAShowUnlockWorldPopup('lava_world')  GAUnlockWorld('lava_world')");
        QirLinuxReachability::ClearMachineOverride();
        offlinePopup = PopupSummary(m_windowSystem->GetLastLaunchedPopUp());
        // The loading popup carries its text and the loading function's name.
        Lua("local p = GAShowLoadingPopup('popup_generic', 'Loading teams', 'LoadTeams')\n"
            "if not p then error('no loading popup') end");
        NuvUINode* loading = m_windowSystem->GetLastLaunchedPopUp();
        const NuvAny* start = loading ? loading->GetProperty("start_loading") : nullptr;
        const NuvString* startText = start ? start->Get<NuvString>() : nullptr;
        loadingPopup = PopupSummary(loading) + " " + (startText ? startText->c_str() : "(no start_loading)");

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

        // Keys the game profile keeps: a script reads its current value, and a
        // script's write survives the next save.
        profile->AddCurrency(7);
        const std::string coins = std::to_string(profile->GetCurrency());
        Lua(("if GAGetProfileInt('currency') ~= " + coins + " then error('stale coins') end").c_str());
        Lua("GASetProfileInt('rate_popup_counter', 37)  GASetProfileInt('team', 1)\n"
            "GASetProfileBool('daily_standings_tooltip_viewed', true)  GASaveProfile()");
        QirProfileStore* store = m_profileStore;
        scriptKeys = std::to_string(store->GetInt(NuvString("rate_popup_counter"))) + " " +
                     std::to_string(store->GetInt(NuvString("team"))) + " " +
                     std::to_string(store->GetBool(NuvString("daily_standings_tooltip_viewed"))) + " " +
                     std::to_string(profile->GetRatePopupCounter()) + " " +
                     std::to_string(profile->GetTeam());

        Lua("GAChangeLevel(-1)");
        requestedAfterCurrentWorld = Requested();
        worldAfter = profile->GetWorld();
        Done();
    }
};

// The lava world bought through the platform store (the local sandbox): the
// purchase completes over the following frames, the world is granted and
// the next game runs in it.
class PurchaseGame : public ScriptedGame {
public:
    bool lavaUnlocked = false;
    std::string sheetBeforeGrant;  // the purchase sheet's text, seen before the world was granted
    bool noticeShown = false;
    bool sparkleBefore = false, sparkleAfter = true;
    int worldAfter = -1;
    std::string analytics;

    void Tick() override {
        QirApplication::Tick();
        if (finished) return;
        ++m_frames;
        UnlockManager* unlocks = m_gameProfile ? m_gameProfile->GetUnlockManager() : nullptr;
        // The word on the purchase, whenever it comes.
        NuvUINode* shown = m_windowSystem->GetCurrentPopUp();
        if (shown && shown->GetNodeName() == QirPlatformNotice::kPopup) {
            noticeShown = true;
            m_windowSystem->DismissPopUp(QirPlatformNotice::kPopup);
        }
        switch (m_step) {
            case 0:
                if (!InMenu()) return;
                QirLinuxReachability::OverrideMachineFlags(QirLinuxReachability::kReachable);
                QirPollReachabilityObserver();
                // The purchase ends the sparkle in the UI effects' third slot.
                Lua("GAStartUISparkleEffect(nil, 2, true)");
                sparkleBefore = Main()->GetUIEffectSlot(2) != nullptr;
                Lua("GAShowUnlockWorldPopup('lava_world')  GAUnlockWorld('lava_world')");
                sparkleAfter = Main()->GetUIEffectSlot(2) != nullptr;
                ++m_step;
                break;
            case 1: {  // the player confirms on the sheet; the purchase grants the world
                NuvUINode* popup = m_windowSystem->GetCurrentPopUp();
                const NuvString name = popup ? popup->GetNodeName() : NuvString();
                if (name == QirPaymentSheet::kSheetPopup && sheetBeforeGrant.empty()) {
                    if (!unlocks->IsUnlocked(NuvString("lavaworld"))) sheetBeforeGrant = PopupSummary(popup);
                    Lua("ZovPaymentSheetBuy(nil, nil)");
                    return;
                }
                if (!unlocks->IsUnlocked(NuvString("lavaworld")) || !InMenu() || popup) {
                    if (m_frames > 2400) Done();
                    return;
                }
                lavaUnlocked = true;
                analytics = ReadAnalytics();
                QirLinuxReachability::ClearMachineOverride();
                Lua("ZovWorldLava(nil, nil)");  // the world's button, now open
                ++m_step;
                break;
            }
            case 2:  // through the loading node and back to the menu
                if (m_flowControlManager->GetActiveNode() != Main()) m_reloading = true;
                if (!m_reloading || !InMenu()) {
                    if (m_frames > 2400) Done();
                    return;
                }
                worldAfter = m_gameProfile->GetWorld();
                Done();
                break;
            default:
                break;
        }
    }

private:
    static std::string ReadAnalytics() {
        NuvAnalyticsSink::Flush();
        std::ifstream in(NuvAnalyticsSink::GetFile());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    int m_step = 0;
    int m_frames = 0;
    bool m_reloading = false;
};

// The coin doubler bought from the open buy-coins popup: once the purchase
// completes, the popup's own row says it is owned, without opening it again.
class CurrencyPopupPurchaseGame : public ScriptedGame {
public:
    struct Outcome {
        bool offeredBefore = false;  // the row showed its price before the purchase
        bool granted = false;
        bool ownedInOpenPopup = false;
    } outcome;

    void Tick() override {
        QirApplication::Tick();
        if (finished) return;
        ++m_frames;
        NuvUINode* shown = m_windowSystem->GetCurrentPopUp();
        if (shown && shown->GetNodeName() == QirPlatformNotice::kPopup)
            m_windowSystem->DismissPopUp(QirPlatformNotice::kPopup);
        if (m_step == 0) {
            if (!InMenu()) return;
            QirLinuxReachability::OverrideMachineFlags(QirLinuxReachability::kReachable);
            QirPollReachabilityObserver();
            Lua("GARaiseBuyCurrencyPopup()");
            outcome.offeredBefore = DoublerContentShown("UnpurchasedContent");
            Lua("GABuyCoinDoubler()");
            ++m_step;
            return;
        }
        NuvUINode* popup = m_windowSystem->GetCurrentPopUp();
        if (popup && popup->GetNodeName() == QirPaymentSheet::kSheetPopup) {
            Lua("ZovPaymentSheetBuy(nil, nil)");
            return;
        }
        outcome.granted = m_gameProfile->GetUnlockManager()->IsUnlocked(NuvString("purchased_coin_doubler"));
        if (!outcome.granted || popup) {
            if (m_frames > 2400) Done();
            return;
        }
        outcome.ownedInOpenPopup =
            DoublerContentShown("PurchasedLabel") && !DoublerContentShown("UnpurchasedContent");
        QirLinuxReachability::ClearMachineOverride();
        Done();
    }

private:
    // Whether the coin doubler row of the open buy-coins popup shows the tagged part.
    bool DoublerContentShown(const char* tag) const {
        QirWindow* window = m_windowSystem->GetNotificationWindow();
        NuvUINode* root = window ? window->GetRootNode() : nullptr;
        NuvUINode* marker = root ? root->GetFirstChildWithTag(NuvString("ItemCoinDoubler")) : nullptr;
        NuvUINode* row = marker && marker->GetParent() ? marker->GetParent()->GetParent() : nullptr;
        NuvUINode* part = row ? row->GetFirstChildWithTag(NuvString(tag)) : nullptr;
        return part && part->IsVisible();
    }
    int m_step = 0;
    int m_frames = 0;
};

// A music track bought: the player confirms on the sheet, and the word that the payment went through is still
// on show when the track's payload has downloaded; once the player taps its OK no store popup is left
// waiting.
class MusicTrackPurchaseGame : public ScriptedGame {
public:
    struct Outcome {
        bool installed = false;
        int noticesAnswered = 0;
        std::string sheet;                  // the purchase sheet's text
        std::string leftOnShow = "(none)";  // the popup on show a second after the install
    } outcome;

    void Tick() override {
        QirApplication::Tick();
        if (finished) return;
        ++m_frames;
        NuvUINode* popup = m_windowSystem->GetCurrentPopUp();
        const NuvString name = popup ? popup->GetNodeName() : NuvString();
        if (name == QirPlatformNotice::kPopup && outcome.installed) {
            ++outcome.noticesAnswered;
            Lua("ZovPopupDismiss(nil, nil)");
        }
        if (m_step == 0) {
            if (!InMenu()) return;
            QirLinuxReachability::OverrideMachineFlags(QirLinuxReachability::kReachable);
            QirPollReachabilityObserver();
            MusicStore::Get()->PurchaseTrack(NuvString(kTrack));
            ++m_step;
            return;
        }
        if (name == QirPaymentSheet::kSheetPopup) {
            outcome.sheet = PopupSummary(popup);
            Lua("ZovPaymentSheetBuy(nil, nil)");
            return;
        }
        const QirStoreProduct* track = QirStoreManager::Get()->GetProduct(NuvString(kTrack));
        if (!outcome.installed) {
            outcome.installed = track && track->m_payload.m_isDownloaded;
            m_installedAt = m_frames;
            if (m_frames > 2400) Done();
            return;
        }
        if (m_frames - m_installedAt < 60) return;
        outcome.leftOnShow = PopupSummary(popup);
        QirLinuxReachability::ClearMachineOverride();
        Done();
    }

private:
    static constexpr const char* kTrack = "music_sky_01";
    int m_step = 0;
    int m_frames = 0;
    int m_installedAt = 0;
};

// World select from the main menu: once the camera has panned up, the world
// markers sit over their planets. The game runs on a fixed frame (two steps
// of 1/60 s a frame), so the frames counted here are the pan's own time
// whatever this machine's speed.
class WorldSelectGame : public ScriptedGame {
public:
    std::vector<float> x, y;
    std::vector<bool> visible;
    float skyBeforePan = 0.0f;

    void Tick() override {
        if (MainFlowNode* node = Main()) node->SetFrameClock(&m_clock);
        QirApplication::Tick();
        if (finished) return;
        if (m_frames < 0) {
            if (!InMenu()) return;
            Lua("GAShowWorldSelectScreen()");
            m_frames = 0;
            return;
        }
        if (++m_frames == 2) {
            // Just after the pan starts (the world select window is current
            // by now) the planets still hang above the view.
            Lua("GAWorldSelectFadeIn()");
            if (NuvUINode* sky = Button("sky_select_button")) skyBeforePan = sky->GetAnchor().y;
        }
        if (m_frames < 90) return;  // the pan takes a second (30 frames)
        Lua("GAWorldSelectFadeIn()");
        for (const char* tag : {"sky_select_button", "ice_select_button", "inferno_select_button"}) {
            NuvUINode* button = Button(tag);
            if (!button) continue;
            x.push_back(button->GetAnchor().x);
            y.push_back(button->GetAnchor().y);
            visible.push_back(button->IsVisible());
        }
        Done();
    }

private:
    NuvUINode* Button(const char* tag) const {
        QirWindow* window = m_windowSystem->GetCurrentWindow();
        NuvUINode* root = window ? window->GetRootNode() : nullptr;
        return root ? root->GetFirstChildWithTag(NuvString(tag)) : nullptr;
    }
    class FixedFrameClock : public MainFlowNode::FrameClock {
    public:
        // A hair over two steps: the accumulator never lands on a step's edge.
        float NextFrameSeconds() override { return 2.0f * MainFlowNode::kStep + 1e-6f; }
    } m_clock;
    int m_frames = -1;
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
    EXPECT_EQ(log, (std::vector<std::string>{
                       "started 2", "boosts screen, new boost_vacuum boost_slow_lane boost_fast_lane",
                       "GO, new (none), state 6", "paused 1", "resumed 0", "menu again", "world 1 1"}));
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
        result.offlinePopup = game.offlinePopup;
        result.currencyNotifications = game.currencyNotifications;
        result.loadingPopup = game.loadingPopup;
        result.premiumAfterOverflow = game.premiumAfterOverflow;
        result.usdCents = game.usdCents;
        result.otherCurrencyCents = game.otherCurrencyCents;
        result.worldAfter = game.worldAfter;
        result.scriptKeys = game.scriptKeys;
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
    EXPECT_EQ(result.currencyNotifications, "PopupNotEnoughPremiumCurrency PopupCurrency (none)");
    EXPECT_FALSE(result.reachableOffline);
    EXPECT_EQ(result.offlinePopup, "popup_store_offline: The store cannot be reached right now.");
    EXPECT_EQ(result.loadingPopup, "popup_generic: Loading teams LoadTeams");
    EXPECT_EQ(result.queuedPopups, 1) << "queued on the first call only";
    EXPECT_EQ(result.premiumAfterOverflow, "2147483647") << "increases stop at the largest int";
    EXPECT_EQ(result.usdCents, 99);
    EXPECT_EQ(result.otherCurrencyCents, 499);
    EXPECT_EQ(result.requestedAfterCurrentWorld, "MainLoadingFlowNode") << "-1 re-enters the current world";
    EXPECT_EQ(result.worldAfter, 1);
    EXPECT_EQ(result.scriptKeys, "37 1 1 37 1") << "stored, and held by the game profile";
}

TEST(GameScriptFlowTest, TheLavaWorldIsBoughtThroughTheSandboxStore) {
    bool unlocked = false;
    int world = -1;
    std::string analytics, sheet;
    bool notice = false, sparkleBefore = false, sparkleAfter = true;
    std::vector<std::string> log;
    const int status =
        zovtest::RunGameInProcess<PurchaseGame>("script_purchase", 3000, [&](PurchaseGame& game) {
            sparkleBefore = game.sparkleBefore;
            sparkleAfter = game.sparkleAfter;
            unlocked = game.lavaUnlocked;
            world = game.worldAfter;
            sheet = game.sheetBeforeGrant;
            notice = game.noticeShown;
            analytics = game.analytics;
            log = game.log;
        });
    ASSERT_EQ(0, status);
    EXPECT_TRUE(log.empty()) << ::testing::PrintToString(log);
    EXPECT_TRUE(sparkleBefore);
    EXPECT_FALSE(sparkleAfter);
    ASSERT_TRUE(unlocked);
    // The sheet named the world and its price before anything was paid, and
    // a word said it went through.
    EXPECT_NE(sheet.find("$1.99"), std::string::npos) << sheet;
    EXPECT_TRUE(notice);
    EXPECT_EQ(world, 2);
    // The world's price in US cents, under the world purchases' path.
    EXPECT_NE(analytics.find("{\"kind\":\"revenue\",\"name\":\"\",\"amount\":199,\"params\":{\"st1\":\"iap\","
                             "\"st2\":\"purchases\",\"st3\":\"world\""),
              std::string::npos)
        << analytics;
    EXPECT_NE(analytics.find("\"name\":\"feature_lava_world\""), std::string::npos) << analytics;
}

TEST(GameScriptFlowTest, TheOpenBuyCoinsPopupShowsTheCoinDoublerOwnedOnceBought) {
    CurrencyPopupPurchaseGame::Outcome seen;
    std::vector<std::string> log;
    ASSERT_EQ(0, zovtest::RunGameInProcess<CurrencyPopupPurchaseGame>("script_currency_popup", 3000,
                                                                      [&](CurrencyPopupPurchaseGame& game) {
                                                                          seen = game.outcome;
                                                                          log = game.log;
                                                                      }));
    EXPECT_TRUE(log.empty()) << ::testing::PrintToString(log);
    EXPECT_TRUE(seen.offeredBefore);
    ASSERT_TRUE(seen.granted);
    EXPECT_TRUE(seen.ownedInOpenPopup);
}

TEST(GameScriptFlowTest, ATrackBoughtInGermanLeavesNoStorePopupOnceDownloaded) {
    MusicTrackPurchaseGame::Outcome seen;
    std::vector<std::string> log;
    setenv("LANG", "de_DE.UTF-8", 1);
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    const int status = zovtest::RunGameInProcess<MusicTrackPurchaseGame>("script_music_purchase", 3000,
                                                                         [&](MusicTrackPurchaseGame& game) {
                                                                             seen = game.outcome;
                                                                             log = game.log;
                                                                         });
    unsetenv("LANG");
    unsetenv("LC_ALL");
    ASSERT_EQ(0, status);
    EXPECT_TRUE(log.empty()) << ::testing::PrintToString(log);
    // The sheet names the track in the player's language, never by a text key.
    EXPECT_NE(seen.sheet.find("Wolkengalopp für"), std::string::npos) << seen.sheet;
    ASSERT_TRUE(seen.installed);
    EXPECT_GE(seen.noticesAnswered, 1);
    EXPECT_EQ(seen.leftOnShow, "(none)");
}

TEST(GameScriptFlowTest, WorldButtonsSitOverThePlanets) {
    std::vector<float> x, y;
    std::vector<bool> visible;
    float skyBeforePan = 1.0f;
    const int status =
        zovtest::RunGameInProcess<WorldSelectGame>("script_worlds", 1200, [&](WorldSelectGame& game) {
            skyBeforePan = game.skyBeforePan;
            x = game.x;
            y = game.y;
            visible = game.visible;
        });
    ASSERT_EQ(0, status);
    ASSERT_EQ(x.size(), 3u);
    EXPECT_EQ(visible, std::vector<bool>(3, true));
    // The planets hang side by side, sky to lava from left to right, in view.
    EXPECT_LT(x[0], x[1]);
    EXPECT_LT(x[1], x[2]);
    for (int i = 0; i < 3; ++i) {
        EXPECT_GT(y[i], 0.2f) << i;
        EXPECT_LT(y[i], 0.8f) << i;
    }
    EXPECT_GT(x[1], 0.1f);
    EXPECT_LT(x[2], 1.0f);
    EXPECT_LT(skyBeforePan, 0.0f) << "placed where the camera sees the planet, not at a fixed place";
}
