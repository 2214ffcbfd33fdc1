// The store's waits in the shipped game, as a player meets them: STORE,
// Coins, "Restore purchases" with a music track bought before (its payload on
// disk and not), with nothing to restore and with a restore that fails; a
// part's download whose payload fails before its request returns, then the
// next one; the leaderboards' player-services board failing. After each the
// player's answer to the notice, if any, leaves no waiting popup and no
// spinner, and the store's back buttons lead to the main menu.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "GameProfile.h"
#include "MusicStore.h"
#include "NuvAny.h"
#include "NuvUINode.h"
#include "NuvUITextInterface.h"
#include "QirApplication.h"
#include "QirLinuxReachability.h"
#include "QirStoreManager.h"
#include "QirStorePlatform.h"
#include "QirStoreProduct.h"
#include "QirUIPopupWindow.h"
#include "QirWindowSystem.h"
#include "StoreAppSupport.h"
#include "StoreFlowNode.h"
#include "StoreAppSteps.h"
#include "StoreListSupport.h"
#include "UnlockManager.h"
#include "WholeAppHarness.h"
#include "ZovTestSupport.h"
#include "ZovUITestSupport.h"

namespace storeapp {

namespace fs = std::filesystem;
using wholeapp::Step;
using wholeapp::WholeApp;

// Frames a wait may take to end once nothing is left to wait for: well past
// the ten seconds a player gives it at 60 frames a second.
constexpr int kWaitFrames = 900;

GameProfile* Profile() {
    QirApplication* application = QirApplication::Get();
    return application ? application->m_gameProfile : nullptr;
}

// A store popup that waits ("popup_downloading_content", "popup_generic")
// still among the popups and not on its way out, or the spinner.
bool Waiting() {
    if (IsActivityIndicatorShown()) return true;
    QirWindowSystem* windows = QirWindowSystem::Get();
    QirUIPopupWindow* popups = windows ? windows->GetPopupWindow() : nullptr;
    if (!popups) return false;
    for (NuvUINode* child : popups->GetChildren()) {
        const NuvString& name = child->GetNodeName();
        const NuvAny* leaving = child->GetProperty("dismiss_in_progress");
        const bool* flag = leaving ? leaving->Get<bool>() : nullptr;
        if ((name == "popup_downloading_content" || name == "popup_generic") && !(flag && *flag)) return true;
    }
    return false;
}

std::string WaitState() {
    return std::string("popup ") + CurrentPopupName() + ", " + (Waiting() ? "waiting" : "no wait");
}

// The text of the node or of the first text node below it.
std::string TextUnder(NuvUINode* node) {
    if (!node) return "(none)";
    if (auto* text = dynamic_cast<NuvUITextInterface*>(node)) return text->GetText().c_str();
    for (NuvUINode* child : node->GetChildren())
        if (std::string found = TextUnder(child); found != "(none)") return found;
    return "(none)";
}

StoreFlowNode* Store() {
    return GetActiveStoreFlowNode();
}

// The steps from the main menu into the store's coins.
std::vector<Step> IntoTheCoins(WholeApp& app, int& waited) {
    std::vector<Step> steps = ToTheStore(app);
    steps.push_back({"Coins", StoreAtRest(app, waited, "btn_currency"),
                     [&app] { app.Tap(WholeApp::Current(), "btn_currency"); }, 2, 1800});
    steps.push_back({"coins shown",
                     [] { return WholeApp::IsCurrent("StoreCurrency") && WholeApp::Still("btn_restore"); },
                     nullptr, 2});
    return steps;
}

// "Restore purchases", the notice answered, then the wait's end and the way
// back to the main menu.
std::vector<Step> RestoreAndLeave(WholeApp& app, int& waited) {
    std::vector<Step> steps = IntoTheCoins(app, waited);
    std::vector<Step> rest = {
        {"Restore purchases", nullptr, [&app] { app.Tap(WholeApp::Current(), "btn_restore"); }, 2},
        {"notice", PopupAtRest("popup_platform_notice"),
         [&app] {
             app.Note("notice: " + TextUnder(zovtest::FindNode(CurrentPopup(), "text")));
             TapPopupButton(app);
         },
         4, 600},
        {"after OK", [] { return !Waiting(); }, nullptr, 4, kWaitFrames, WaitState},
        {"back", nullptr, [&app] { app.Tap(WholeApp::Current(), "btn_back"); }, 2},
        {"store back", [] { return WholeApp::IsCurrent("StoreMain") && WholeApp::Still("btn_back"); },
         [&app] { app.Tap(WholeApp::Current(), "btn_back"); }, 2},
        {"main menu again",
         [] { return WholeApp::IsCurrent("MainMenu") && WholeApp::GameIn(MainFlowNode::STATE_MAIN_MENU); },
         nullptr, 2, 1800},
    };
    steps.insert(steps.end(), rest.begin(), rest.end());
    return steps;
}

// The shipped bundle seen through links, but for the sandbox's files of
// which the test writes its own (paths below "sandbox", as "content/x.pak").
class BundleView {
public:
    explicit BundleView(const std::map<std::string, std::string>& sandboxFiles) : m_dir("storeapp_bundle") {
        m_bundle = m_dir.path() + "/bundle";
        std::map<std::string, std::string> files;
        for (const auto& [name, text] : sandboxFiles) files["sandbox/" + name] = text;
        Mirror(zovtest::BundleDir(), m_bundle, "", files);
    }
    const std::string& Path() const { return m_bundle; }

private:
    // Links each entry of from into to, but for the files written here
    // (relative paths); a folder holding one of them is made and mirrored.
    static void Mirror(const fs::path& from, const fs::path& to, const std::string& prefix,
                       const std::map<std::string, std::string>& files) {
        fs::create_directories(to);
        for (const fs::directory_entry& entry : fs::directory_iterator(from)) {
            const std::string name = prefix + entry.path().filename().string();
            const auto inside = files.lower_bound(name + "/");
            if (inside != files.end() && inside->first.rfind(name + "/", 0) == 0)
                Mirror(entry.path(), to / entry.path().filename(), name + "/", files);
            else if (!files.count(name))
                fs::create_symlink(entry.path(), to / entry.path().filename());
        }
        for (const auto& [name, text] : files)
            if (name.rfind(prefix, 0) == 0 && name.find('/', prefix.size()) == std::string::npos)
                std::ofstream(to / name.substr(prefix.size())) << text;
    }

    zovtest::TempDir m_dir;
    std::string m_bundle;
};

// The track's payload folder in the home, or empty.
std::string TrackFolder(const std::string& home) {
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(home))
        if (entry.is_directory() && entry.path().filename() == "sky_01" &&
            entry.path().parent_path().filename() == "music")
            return entry.path().string();
    return std::string();
}

class StoreRestoreApp : public ::testing::Test {
protected:
    void SetUp() override { QirLinuxReachability::OverrideMachineFlags(QirLinuxReachability::kReachable); }
    void TearDown() override { QirLinuxReachability::ClearMachineOverride(); }

    static void ExpectNoWaitAndBack(const std::string& summary) {
        EXPECT_NE(summary.find("after OK: popup -, no wait"), std::string::npos) << summary;
        EXPECT_NE(summary.find("main menu again: window MainMenu"), std::string::npos) << summary;
        EXPECT_EQ(summary.find("timed out"), std::string::npos) << summary;
    }
};

}  // namespace storeapp

using namespace storeapp;

// A new player: nothing to restore; a music track bought; a part's download
// that fails before its request returns, then another that installs. The
// same home then restarts and restores the track, with its payload on disk
// and without it.
TEST_F(StoreRestoreApp, EveryRestoreAndPartDownloadEndsItsWait) {
    zovtest::TempDir home("storeapp_home");
    {
        WholeApp app;
        int waited = 0;
        std::vector<Step> steps = IntoTheCoins(app, waited);
        std::vector<Step> more = {
            {"Restore purchases", nullptr, [&app] { app.Tap(WholeApp::Current(), "btn_restore"); }, 2},
            {"notice", PopupAtRest("popup_platform_notice"), [&app] { TapPopupButton(app); }, 4, 600},
            {"nothing restored", [] { return !Waiting(); }, nullptr, 4, kWaitFrames, WaitState},
            // The track bought; its payload installs from the bundle.
            {"buy the track", nullptr, [] { MusicStore::Get()->PurchaseTrack(NuvString("music_sky_01")); },
             2},
            {"payment sheet", [] { return CurrentPopupName() == "popup_payment_sheet"; },
             [] { WholeApp::RunMenuLua("PaymentSheetAnswer(true)"); }, 2, 600},
            {"paid", PopupAtRest("popup_platform_notice"), [&app] { TapPopupButton(app); }, 4, 600},
            {"track installed",
             [] {
                 return Profile()->GetUnlockManager()->IsUnlocked(NuvString("purchased_music_sky_01")) &&
                        !QirStoreManager::Get()->IsPayloadDownloadBusy() && !Waiting();
             },
             nullptr, 4, kWaitFrames, WaitState},
            // body_metal has no payload: the download fails before it is asked.
            {"part download fails", nullptr, [] { Store()->DownloadPartPayload(NuvString("body_metal")); },
             10, 900,
             [] { return WaitState() + ", pending " + (Store()->GetPendingDownload() ? "yes" : "no"); }},
            {"next part download", nullptr, [] { Store()->DownloadPartPayload(NuvString("music_sky_03")); },
             0, 900,
             [] {
                 QirStoreProduct* pending = Store()->GetPendingDownload();
                 return std::string("pending ") + (pending ? pending->m_productId.c_str() : "none");
             }},
            {"next part installed", [] { return !Store()->GetPendingDownload() && !Waiting(); }, nullptr, 4,
             kWaitFrames, WaitState},
            {"back", nullptr, [&app] { app.Tap(WholeApp::Current(), "btn_back"); }, 2},
            {"store back", [] { return WholeApp::IsCurrent("StoreMain") && WholeApp::Still("btn_back"); },
             [&app] { app.Tap(WholeApp::Current(), "btn_back"); }, 2},
            {"main menu again",
             [] {
                 return WholeApp::IsCurrent("MainMenu") && WholeApp::GameIn(MainFlowNode::STATE_MAIN_MENU);
             },
             nullptr, 2, 1800},
        };
        steps.insert(steps.end(), more.begin(), more.end());
        const std::string summary = app.Run(zovtest::BundleDir(), home.path(), steps, {"--skip_tutorial"});
        std::cout << summary;
        EXPECT_NE(summary.find("nothing restored: popup -, no wait"), std::string::npos) << summary;
        EXPECT_NE(summary.find("part download fails: popup -, no wait, pending no"), std::string::npos)
            << summary;
        EXPECT_NE(summary.find("next part download: pending music_sky_03"), std::string::npos) << summary;
        EXPECT_NE(summary.find("next part installed: popup -, no wait"), std::string::npos) << summary;
        EXPECT_NE(summary.find("track installed: popup -, no wait"), std::string::npos) << summary;
        EXPECT_NE(summary.find("main menu again: window MainMenu"), std::string::npos) << summary;
        EXPECT_EQ(summary.find("timed out"), std::string::npos) << summary;
    }
    const std::string track = TrackFolder(home.path());
    ASSERT_FALSE(track.empty()) << "the track's payload was not installed";
    for (const bool onDisk : {true, false}) {
        SCOPED_TRACE(onDisk ? "the track on disk" : "the track not on disk");
        if (!onDisk) fs::remove_all(track);
        WholeApp app;
        int waited = 0;
        const std::string summary =
            app.Run(zovtest::BundleDir(), home.path(), RestoreAndLeave(app, waited), {"--skip_tutorial"});
        std::cout << summary;
        EXPECT_NE(summary.find("notice: Your purchases have been restored."), std::string::npos) << summary;
        ExpectNoWaitAndBack(summary);
    }
}

// Where the waiting download stands: the wait, the store's download, the
// track on disk.
std::string DownloadState(const std::string& home) {
    return WaitState() + ", downloading " + (QirStoreManager::Get()->IsPayloadDownloadBusy() ? "yes" : "no") +
           ", on disk " + (TrackFolder(home).empty() ? "no" : "yes");
}

// A track the player owns whose download takes a while: Download, then the
// wait's Cancel; Download again, then Escape. Each time the download stops,
// the wait closes and nothing of the track is installed.
TEST_F(StoreRestoreApp, ATracksDownloadIsCancelledFromItsWait) {
    // A big payload, read a chunk a frame: still downloading when cancelled.
    BundleView bundle({{"content/music_sky_01.pak", std::string(24 << 20, 'z')}});
    zovtest::TempDir home("storeapp_cancel");
    WholeApp app;
    int waited = 0;
    auto download = [&app] {
        NuvUINode* row = MusicRow("music_sky_01");
        NuvUINode* button = row ? zovtest::FindNode(row, "download") : nullptr;
        if (!button || !button->IsVisible()) return app.Note("no download button");
        const NuvVector3 at = WholeApp::ScreenPoint(button);
        app.TapAt(at.x, at.y);
    };
    const std::string path = home.path();
    std::vector<Step> steps = ToTheStore(app);
    const std::vector<Step> music = IntoTheMusicStore(app, waited);
    steps.insert(steps.end(), music.begin(), music.end());
    const std::vector<Step> more = {
        // Owned as a restore on another device leaves it: its payload not here.
        {"Cloud Gallop owned", nullptr,
         [] {
             QirStoreManager::Get()->GrantProductUnlocks(NuvString("music_sky_01"));
             QirStoreManager::Get()->SendStoreUpdatedMessage();
         },
         2},
        {"Cloud Gallop", nullptr, [&app] { TapTrack(app, "music_sky_01"); }, 10},
        {"Download", nullptr, download, 2},
        {"Cancel", PopupAtRest("popup_downloading_content"),
         [&app, path] {
             app.Note("waiting: " + DownloadState(path) + ", button " + TextUnder(PopupButton()));
             TapPopupButton(app);
         },
         10, 600, [path] { return DownloadState(path); }},
        {"Download again", [] { return !Waiting(); }, download, 2},
        {"Escape", PopupAtRest("popup_downloading_content"),
         [&app, path] {
             app.Note("waiting again: " + DownloadState(path));
             app.Key(SDLK_ESCAPE);
         },
         10, 600, [path] { return DownloadState(path); }},
    };
    steps.insert(steps.end(), more.begin(), more.end());
    const std::string summary = app.Run(bundle.Path(), home.path(), steps, {"--skip_tutorial"});
    std::cout << summary;
    EXPECT_NE(summary.find("waiting: popup popup_downloading_content, waiting, downloading yes, on disk no, "
                           "button [ID_POPUP_CANCEL]"),
              std::string::npos)
        << summary;
    EXPECT_NE(summary.find("waiting again: popup popup_downloading_content, waiting, downloading yes"),
              std::string::npos)
        << summary;
    EXPECT_NE(summary.find("Cancel: popup -, no wait, downloading no, on disk no"), std::string::npos)
        << summary;
    EXPECT_NE(summary.find("Escape: popup -, no wait, downloading no, on disk no"), std::string::npos)
        << summary;
    EXPECT_EQ(summary.find("no download button"), std::string::npos) << summary;
    EXPECT_EQ(summary.find("timed out"), std::string::npos) << summary;
}

// A restore the store fails (count -1): the notice says so, nothing waits.
// The player services' board fails too: its spinner stops and it says so.
TEST_F(StoreRestoreApp, AFailedRestoreAndAFailedBoardEndTheirWaits) {
    BundleView bundle({{"store_config.json", R"({"restore":{"outcome":"fail","message":"offline"}})"},
                       {"player_services_config.json", R"({"queries_fail":"true"})"}});
    zovtest::TempDir home("storeapp_fail");
    WholeApp app;
    int waited = 0;
    std::vector<Step> steps = RestoreAndLeave(app, waited);
    std::vector<Step> board = {
        {"leaderboards", nullptr, [] { WholeApp::RunMenuLua("ZovLeaderboardsOpen('MainMenu')"); }, 2},
        {"player services tab",
         [] { return WholeApp::IsCurrent("popup_leaderboards") && WholeApp::Still("context_1"); },
         [&app] { app.Tap(WholeApp::Current(), "context_1"); }, 4, 900},
        {"board failed", [] { return !IsActivityIndicatorShown(); }, nullptr, 4, kWaitFrames,
         [] {
             NuvUINode* loading = WholeApp::FindNode(WholeApp::Current(), "loading");
             return WaitState() + ", " + (loading && loading->IsVisible() ? "shown " : "hidden ") +
                    TextUnder(loading);
         }},
        {"board closed", nullptr, [] { WholeApp::RunMenuLua("ZovLeaderboardsClose()"); }, 10},
    };
    steps.insert(steps.end(), board.begin(), board.end());
    const std::string summary = app.Run(bundle.Path(), home.path(), steps, {"--skip_tutorial"});
    std::cout << summary;
    EXPECT_NE(summary.find("notice: Your purchases could not be restored."), std::string::npos) << summary;
    ExpectNoWaitAndBack(summary);
    EXPECT_NE(summary.find("board failed: popup -, no wait"), std::string::npos) << summary;
}
