// A player's session with the shipped bundle and the local ad packages as the
// bundle's sandbox configuration sets them: STORE passes the store
// interstitial (its page offers a product, counts down and closes itself), a
// rewarded video from the store pays its coins into the status bar and the
// saved profile, a Lua handler can refuse a video's reward, BACK leads to the
// main menu, a script's interstitial offers its reward (collected once) and
// calls the results' finish handler, minimising and restoring the game shows
// the foreground interstitial, and the store interstitial's product, taken,
// is bought after its price is shown and confirmed, once. The pages' scene
// moves its coin along the curve of the bundle's spline file.

#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <string>
#include <vector>

#include "WholeAppHarness.h"
#include "AdsScriptFunctions.h"
#include "NuvAnalyticsSink.h"
#include "NuvSandboxAdNetwork.h"
#include "NuvSandboxRewardVideo.h"
#include "NuvUITextInterface.h"
#include "QirAdPageWindow.h"
#include "QirAdvertisingManager.h"
#include "QirAudio.h"
#include "NuvAny.h"
#include "NuvNURBSSpline.h"
#include "QirMenuLua.h"
#include "ZovTestSupport.h"

namespace {

using wholeapp::WholeApp;

QirAdPageWindow* Page() {
    return QirAdPageWindow::Get();
}

bool PageOpen(NuvSandboxAdPage::Kind kind, const char* placement = nullptr) {
    return Page() && Page()->IsOpen() && Page()->GetPage().kind == kind &&
           (!placement || Page()->GetPage().placement == placement);
}

QirProfileStore* Store() {
    QirApplication* application = QirApplication::Get();
    return application ? application->m_profileStore : nullptr;
}

std::string CoinsShown() {
    NuvUINode* panel = WholeApp::FindNode(WholeApp::Current(), "coins_panel");
    for (NuvUINode* child : panel ? panel->GetChildren() : NuvVector<NuvUINode*>())
        if (auto* text = dynamic_cast<NuvUITextInterface*>(child)) return text->GetText().c_str();
    return "-";
}

// Whether the page's coin sits on the hop curve of the bundle's spline file
// (the curve runs across the scene at an even pace, so the coin's x tells its
// place on it), and the rainbow's curve is there too.
bool CoinOnItsCurve() {
    NuvNURBSSpline* hop = QirAdPageWindow::SceneCurve(QirAdPageWindow::kHopCurve);
    if (!hop || !QirAdPageWindow::SceneCurve(QirAdPageWindow::kSwayCurve)) return false;
    NuvUINode* coin = WholeApp::FindNode(QirWindowSystem::FindWindow(QirAdPageWindow::kWindow), "scene_coin");
    if (!coin) return false;
    const NuvVector3& at = coin->GetPosition();
    const NuvVector3 on = hop->GetPoint((at.x + 380.0f) / 760.0f);
    return std::fabs(on.x - at.x) < 0.1f && std::fabs(on.y - at.y) < 0.1f;
}

// The interstitial's count-down as the page shows it, and its close button.
std::string CountShown() {
    auto* count = dynamic_cast<NuvUITextInterface*>(
        WholeApp::FindNode(QirWindowSystem::FindWindow(QirAdPageWindow::kWindow), "count"));
    return count ? count->GetText().c_str() : "-";
}

// The page's offer button as shown: its text, and whether it takes a tap.
std::string OfferShown() {
    NuvUINode* offer = WholeApp::FindNode(QirWindowSystem::FindWindow(QirAdPageWindow::kWindow), "btn_offer");
    auto* label = dynamic_cast<NuvUITextInterface*>(
        WholeApp::FindNode(QirWindowSystem::FindWindow(QirAdPageWindow::kWindow), "offer_label"));
    if (!offer || !offer->IsVisible() || !label) return "no offer";
    return std::string("offer \"") + label->GetText().c_str() + "\"" +
           (offer->IsTouchable() ? "" : " (taken)");
}

std::string CurrentPopupName() {
    NuvUINode* popup = QirWindowSystem::Get() ? QirWindowSystem::Get()->GetCurrentPopUp() : nullptr;
    return popup ? popup->GetNodeName().c_str() : "-";
}

// The current popup's text and the button of that place among its buttons.
std::string PopupText() {
    NuvUINode* popup = QirWindowSystem::Get()->GetCurrentPopUp();
    auto* text = dynamic_cast<NuvUITextInterface*>(zovtest::FindNode(popup, "text"));
    return text ? text->GetText().c_str() : "-";
}

NuvUINode* PopupButton(int place) {
    NuvUINode* popup = QirWindowSystem::Get()->GetCurrentPopUp();
    NuvUINode* buttons = popup ? popup->GetChildByContext("panel/buttons") : nullptr;
    NuvUINode* button =
        buttons && place < buttons->GetNumChildren() ? buttons->GetChildByIndex(place) : nullptr;
    return zovtest::FindNode(button, "press");
}

std::string CloseButtonShown() {
    NuvUINode* close = WholeApp::FindNode(QirWindowSystem::FindWindow(QirAdPageWindow::kWindow), "btn_close");
    return close && close->IsVisible() && close->IsTouchable() ? "close button" : "no close button";
}

std::string flowAndPageLine() {
    std::string line = "flow " + WholeApp::ActiveFlowNode() + ", page ";
    if (!Page() || !Page()->IsOpen()) return line + "-";
    return line + std::to_string(int(Page()->GetPage().kind)) + " " + Page()->GetPage().placement.c_str();
}

void PushWindowEvent(Uint8 event) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = event;
    SDL_PushEvent(&e);
}

TEST(AdSession, StoreInterstitialVideoRewardAndForegroundInterstitial) {
    WholeApp app;
    NuvAnalyticsSink::SetRecording(true);
    auto tapPage = [&app](const char* name) {
        return [&app, name] { app.Tap(QirWindowSystem::Get()->GetNotificationWindow(), name); };
    };
    auto flowAndPage = [] {
        std::string line = "flow " + WholeApp::ActiveFlowNode() + ", page ";
        if (!Page() || !Page()->IsOpen()) return line + "-";
        return line + std::to_string(int(Page()->GetPage().kind)) + " " + Page()->GetPage().placement.c_str();
    };
    std::string counted;
    bool shown = false;
    int coinsBefore = 0;
    auto tapped = [] { return std::string("tapped"); };
    auto coins = [] {
        return "coins shown " + CoinsShown() + ", saved " + std::to_string(Store()->GetInt("currency")) +
               ", videos today " + std::to_string(Store()->GetInt("vids_watched_today"));
    };
    const std::vector<wholeapp::Step> steps = {
        // A returning player's boot passes the initial-load interstitial,
        // which closes by itself.
        {"boot interstitial", [] { return PageOpen(NuvSandboxAdPage::KIND_INTERSTITIAL); }, nullptr, 2, 900,
         flowAndPage},
        {"main menu",
         [] { return WholeApp::IsCurrent("MainMenu") && WholeApp::GameIn(MainFlowNode::STATE_MAIN_MENU); },
         nullptr, 30},
        {"STORE", nullptr, [&] { app.Tap(WholeApp::Current(), "btn_store"); }, 0},
        {"store interstitial", [] { return PageOpen(NuvSandboxAdPage::KIND_INTERSTITIAL); }, nullptr, 2, 900,
         [&] {
             // A stalled frame of two seconds counts as a short one.
             Page()->Update(2.0f);
             return flowAndPage() + ", coin on its curve " + std::to_string(CoinOnItsCurve()) + ", " +
                    CloseButtonShown() + ", \"" + CountShown() + "\", " + OfferShown();
         }},
        // Left alone, the page counts down and closes itself; the game's
        // sound is as it was. The flow leaves the ad node a moment after the
        // page closes (how many frames that is depends on the frame rate):
        // the next step waits for it.
        {"closed by itself after the count",
         [&] {
             const std::string shown = Page()->IsOpen() ? CountShown() : "";
             if (!shown.empty() && counted.rfind(shown) == std::string::npos)
                 counted += (counted.empty() ? "" : ", ") + shown;
             return !Page()->IsOpen();
         },
         nullptr, 4, 900,
         [&] {
             QirAudio* audio = QirAudio::Get();
             return "counted " + counted + "; music " +
                    (audio && !audio->IsCategoryMuted("music") ? "on" : "muted");
         }},
        {"store", [] { return WholeApp::IsCurrent("StoreMain"); }, nullptr, 10, 900, flowAndPage},
        // Each step waits for the state it records: a busy machine draws
        // fewer frames in the same time, and the packages count in seconds.
        {"free coins", [] { return QirAdvertisingManager::Get()->CanShowRewardVideo(); },
         [&] { app.Tap(WholeApp::Current(), "btn_video"); }, 0, 900, tapped},
        {"video", [] { return PageOpen(NuvSandboxAdPage::KIND_VIDEO); }, nullptr, 0, 900, flowAndPage},
        {"video over", [] { return !Page()->IsOpen(); }, nullptr, 10, 900, coins},
        // A script that refuses the reward keeps the coins where they are.
        {"refused video", [] { return QirAdvertisingManager::Get()->CanShowRewardVideo(); },
         [&] {
             WholeApp::RunMenuLua(
                 "function ZovTestVeto(n, v) if v.system_event == 'video_reward' then v.reward = false end "
                 "return true end");
             WholeApp::Current()->GetRootNode()->SetProperty("onsystemevent",
                                                             NuvAny(NuvString("ZovTestVeto")));
             app.Tap(WholeApp::Current(), "btn_video");
         },
         0, 900, tapped},
        {"refused video playing", [] { return PageOpen(NuvSandboxAdPage::KIND_VIDEO); }, nullptr, 0, 900,
         flowAndPage},
        {"refused video over", [] { return !Page()->IsOpen(); }, nullptr, 10, 900, coins},
        {"BACK", nullptr, [&] { app.Tap(WholeApp::Current(), "btn_back"); }, 0},
        {"main menu again",
         [] { return WholeApp::IsCurrent("MainMenu") && WholeApp::ActiveFlowNode() == "MainFlowNode"; },
         nullptr, 10, 900, flowAndPage},
        // The results' script asks once its ad has loaded: the answer is
        // the page, whatever the machine's load.
        {"results interstitial asked",
         [] {
             return QirAdvertisingManager::Get()->IsInterstitialReady(NuvString("game_end_interstitial"), 0);
         },
         [&] {
             WholeApp::RunMenuLua(
                 "function ResultsCommunity.OnIntersitialFinished(n, v) "
                 "GASetProfileInt('interstitial_last_id', 7) end");
             shown = GAShowInterstitial("game_end_interstitial", 0);
         },
         0, 900, [&] { return "shown " + std::to_string(shown) + ", " + flowAndPage(); }},
        // Its reward, collected once: the coins paid and saved.
        {"results interstitial offer", nullptr,
         [&] {
             coinsBefore = Store()->GetInt("currency");
             tapPage("btn_offer")();
         },
         4, 900,
         [&] {
             return OfferShown() + ", saved +" + std::to_string(Store()->GetInt("currency") - coinsBefore);
         }},
        {"results interstitial offer again", nullptr, tapPage("btn_offer"), 4, 900,
         [&] {
             return OfferShown() + ", saved +" + std::to_string(Store()->GetInt("currency") - coinsBefore);
         }},
        // Closed by the player, or by itself on a machine slow enough that
        // the page's seconds ran out meanwhile.
        {"results interstitial close button", [] { return !Page()->IsOpen() || Page()->CanClose(); },
         [&] {
             if (Page()->IsOpen()) tapPage("btn_close")();
         },
         0, 900, tapped},
        {"results interstitial closed", [] { return !Page()->IsOpen(); }, nullptr, 0, 900,
         [] { return "finish handler ran " + std::to_string(Store()->GetInt("interstitial_last_id") == 7); }},
        // Frames stop while the game is in the background: the restore is
        // queued with the minimise.
        {"minimised and restored",
         [] {
             return QirAdvertisingManager::Get()->IsInterstitialReady(NuvString("goto_mainmenu_initial_load"),
                                                                      0);
         },
         [] {
             PushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
             PushWindowEvent(SDL_WINDOWEVENT_RESTORED);
         },
         0},
        {"foreground interstitial", [] { return PageOpen(NuvSandboxAdPage::KIND_INTERSTITIAL); }, nullptr, 2,
         900, flowAndPage},
        {"foreground interstitial close button", [] { return Page()->CanClose(); }, tapPage("btn_close"), 0,
         900, tapped},
        {"foreground interstitial closed", [] { return !Page()->IsOpen(); }, nullptr, 0, 900, flowAndPage},
        // The store interstitial's product: its price shown and confirmed
        // before it is paid, once, and then the store.
        {"STORE again", [] { return WholeApp::IsCurrent("MainMenu") && !WholeApp::TopPopup(); },
         [&] {
             coinsBefore = Store()->GetInt("currency");
             app.Tap(WholeApp::Current(), "btn_store");
         },
         0},
        {"store interstitial again", [] { return PageOpen(NuvSandboxAdPage::KIND_INTERSTITIAL); },
         tapPage("btn_offer"), 4, 900, [] { return flowAndPageLine(); }},
        {"payment sheet", [] { return CurrentPopupName() == "popup_payment_sheet" && PopupButton(1); },
         [&] {
             const NuvVector3 at = WholeApp::ScreenPoint(PopupButton(1));
             app.TapAt(at.x, at.y);
         },
         0, 900, [] { return "\"" + PopupText() + "\""; }},
        {"store after the purchase", [] { return WholeApp::IsCurrent("StoreMain") && !Page()->IsOpen(); },
         nullptr, 30, 900,
         [&] {
             return flowAndPageLine() + ", saved +" +
                    std::to_string(Store()->GetInt("currency") - coinsBefore) + ", tracked " +
                    std::to_string(NuvSandboxAdNetwork::Get().GetPurchaseTracking().size());
         }},
    };
    zovtest::TempDir home("adsession");
    const std::string summary = app.Run(zovtest::BundleDir(), home.path(), steps, {"--skip_tutorial"});
    EXPECT_EQ(
        summary,
        "boot interstitial: flow goto_mainmenu_initial_load, page 0 goto_mainmenu_initial_load\n"
        "main menu: window MainMenu, foreground -, flow MainFlowNode, state 0, frozen 0, wishes ended 0, "
        "continues 0\n"
        "STORE: window MainMenu, foreground -, flow MainFlowNode, state 0, frozen 0, wishes ended 0, "
        "continues 0\n"
        "store interstitial: flow goto_store_interstitial, page 0 goto_store_interstitial, coin on its curve "
        "1, close button, \"Closes in 5\", offer \"Get 2,000 Coins now\"\n"
        "closed by itself after the count: counted Closes in 5, Closes in 4, Closes in 3, Closes in 2, "
        "Closes "
        "in 1; music on\n"
        "store: flow StoreFlowNode, page -\n"
        "free coins: tapped\n"
        "video: flow StoreFlowNode, page 2 video\n"
        "video over: coins shown 250, saved 250, videos today 1\n"
        "refused video: tapped\n"
        "refused video playing: flow StoreFlowNode, page 2 video\n"
        "refused video over: coins shown 250, saved 250, videos today 2\n"
        "BACK: window StoreMain, foreground -, flow StoreFlowNode\n"
        "main menu again: flow MainFlowNode, page -\n"
        "results interstitial asked: shown 1, flow MainFlowNode, page 0 game_end_interstitial\n"
        "results interstitial offer: offer \"20 coins collected!\" (taken), saved +20\n"
        "results interstitial offer again: offer \"20 coins collected!\" (taken), saved +20\n"
        "results interstitial close button: tapped\n"
        "results interstitial closed: finish handler ran 1\n"
        "minimised and restored: window MainMenu, foreground -, flow MainFlowNode, state 0, frozen 0, "
        "wishes ended 0, continues 0\n"
        "foreground interstitial: flow MainFlowNode, page 0 goto_mainmenu_initial_load\n"
        "foreground interstitial close button: tapped\n"
        "foreground interstitial closed: flow MainFlowNode, page -\n"
        "STORE again: window MainMenu, foreground -, flow MainFlowNode, state 0, frozen 0, wishes ended 0, "
        "continues 0\n"
        "store interstitial again: flow goto_store_interstitial, page -\n"
        "payment sheet: \"Buy 2,000 Coins for $0.99?\"\n"
        "store after the purchase: flow StoreFlowNode, page -, saved +2000, tracked 1\n"
        "exit 0\n");
    // The packages were asked as the game went: session reports at start and
    // on each return to the foreground, the video client started likewise.
    EXPECT_GE(NuvSandboxAdNetwork::Get().GetOpenRequests().size(), 2u);
    EXPECT_GE(NuvSandboxRewardVideo::Get().GetStarts().size(), 2u);
    // Every interstitial shown was logged under "ads", start and finish: the
    // boot's initial-load one (a returning player's), the store's twice, the
    // results' and the foreground one (the purchased one's end once, with
    // the purchase's).
    int started = 0, finished = 0;
    std::string logged;
    for (const NuvAnalyticsRecord& record : NuvAnalyticsSink::GetRecords()) {
        if (record.kind != "event" || record.Get("st1") != "ads") continue;
        started += record.name == "ad_display_started";
        finished += record.name == "ad_display_finished";
        logged += record.name + " " + record.Get("data") + "\n";
        EXPECT_NE(record.Get("data").find("\"ad_type\":\"Interstitial\""), std::string::npos);
    }
    EXPECT_EQ(started, 5) << logged;
    EXPECT_EQ(finished, 5) << logged;
    NuvAnalyticsSink::SetRecording(false);
}

}  // namespace
