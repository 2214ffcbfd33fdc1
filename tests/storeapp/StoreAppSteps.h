// Steps of the store's whole-app tests, as a new player takes them: from the
// main menu into the store (its way-in interstitial closed), into the music
// store past its first-visit note, and the music list's rows.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "NuvUINode.h"
#include "StoreListSupport.h"
#include "WholeAppHarness.h"

namespace storeapp {

using wholeapp::Step;
using wholeapp::WholeApp;

// The main menu, then STORE.
inline std::vector<Step> ToTheStore(WholeApp& app) {
    return {
        {"main menu",
         [] { return WholeApp::IsCurrent("MainMenu") && WholeApp::GameIn(MainFlowNode::STATE_MAIN_MENU); },
         nullptr, 10, 1800},
        {"STORE", nullptr, [&app] { app.Tap(WholeApp::Current(), "btn_store"); }, 2},
    };
}

// The store's main window at rest, its way-in interstitial closed (waited
// counts the frames spent on it): the button stands where a tap finds it.
inline std::function<bool()> StoreAtRest(WholeApp& app, int& waited, const char* button) {
    return [&app, &waited, button] {
        return app.CloseAdPage(waited) && WholeApp::IsCurrent("StoreMain") && WholeApp::Still(button);
    };
}

// From the store's main window (at rest) into the music store: its
// first-visit note closed, the music store at rest.
inline std::vector<Step> IntoTheMusicStore(WholeApp& app, int& waited) {
    return {
        {"music", StoreAtRest(app, waited, "btn_music"),
         [&app] { app.Tap(WholeApp::Current(), "btn_music"); }, 2, 1800},
        {"about the music store",
         [] { return WholeApp::Foreground() && WholeApp::FindNode(WholeApp::Foreground(), "btn_close"); },
         [&app] { app.Tap(WholeApp::Foreground(), "btn_close"); }, 2, 900},
        {"music store",
         [] {
             return !WholeApp::Foreground() && WholeApp::IsCurrent("MusicStore") &&
                    WholeApp::Still("btn_back");
         },
         nullptr, 0, 900},
    };
}

// The music list's row of the product, or null.
inline NuvUINode* MusicRow(const char* id) {
    NuvUINode* list = WholeApp::FindNode(WholeApp::Current(), "MusicList");
    if (!list) return nullptr;
    for (NuvUINode* row : list->GetChildren())
        if (GetTextProperty(row, "product_id") == id) return row;
    return nullptr;
}

// A tap on the track's name, clear of its buttons.
inline void TapTrack(WholeApp& app, const char* id) {
    NuvUINode* row = MusicRow(id);
    if (!row) return app.Note(std::string("no row ") + id);
    const NuvVector3 at = WholeApp::ScreenPoint(row, 0.3f, 0.25f);
    app.TapAt(at.x, at.y);
}

}  // namespace storeapp
