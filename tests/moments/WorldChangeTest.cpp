// The menus' worlds and the music store's announcement as a player meets
// them in the whole game: the current world's planet grows in at the menu's
// locator and shrinks away as WORLDS pans up to the world select, which says
// where the player is and what unlocks the others; picking an open world goes
// through the loading popup to the new world's menu, which names it, brings
// its planet in and, for a player who has played, announces the music store
// once: its MUSIC button opens the store at the music store and back returns
// to the menu. The name over each planet picks its world as its card does.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GameProfile.h"
#include "MainFlowNode.h"
#include "NuvUINode.h"
#include "NuvUITextInterface.h"
#include "QirAdPageWindow.h"
#include "QirApplication.h"
#include "QirDaxonRenderableComponent.h"
#include "QirWindowSystem.h"
#include "StoreFlowNode.h"
#include "UnicornRenderableComponent.h"
#include "UnlockManager.h"
#include "WholeAppHarness.h"
#include "ZovTestSupport.h"

namespace {

using wholeapp::WholeApp;

GameProfile* Profile() {
    QirApplication* application = QirApplication::Get();
    return application ? application->m_gameProfile : nullptr;
}

std::string Text(QirWindow* window, const char* path) {
    NuvUINode* root = window ? window->GetRootNode() : nullptr;
    auto* text = dynamic_cast<NuvUITextInterface*>(root ? root->GetChildByContext(NuvString(path)) : nullptr);
    return text ? std::string(text->GetText().c_str()) : std::string("-");
}

// The world-change prop: its model, whether it is drawn and whether it
// stands at the menu's locator (projected through the UI camera, not left at
// the origin).
std::string Planet() {
    MainFlowNode* game = WholeApp::Game();
    QirGameObject* prop = game ? game->GetTransitionSlot(1) : nullptr;
    auto* renderable = prop ? prop->GetComponent<QirDaxonRenderableComponent>() : nullptr;
    if (!renderable) return "planet none";
    const NuvVector3& at = prop->GetPosition();
    const bool placed = at.x != 0.0f || at.y != 0.0f;
    return std::string("planet ") + renderable->GetModelName().c_str() +
           (renderable->m_visible ? " shown" : " hidden") + (placed ? ", at the locator" : ", at the origin");
}

bool InMainMenu() {
    return WholeApp::IsCurrent("MainMenu") && WholeApp::GameIn(MainFlowNode::STATE_MAIN_MENU);
}

// A player who has reached the ice world's rank has played games.
void PlayedGamesAndReachedTheIceWorld() {
    GameProfile* profile = Profile();
    QirApplication::Get()->m_profileStore->SetInt(NuvString("games_played"), 3, false);
    profile->ImportKey(NuvString("games_played"));
    profile->GetUnlockManager()->SetUnlocked(NuvString("iceworld"), true);
}

std::string Arrival() {
    NuvUINode* arrival = WholeApp::FindNode(WholeApp::Current(), "world_arrival");
    return arrival && arrival->IsVisible() ? "\"" + Text(WholeApp::Current(), "world_arrival") + "\""
                                           : std::string("hidden");
}

TEST(WorldChange, AChangeOfWorldWithItsPlanetAndTheMusicStoreAnnouncement) {
    WholeApp app;
    int waited = 0;
    const std::vector<wholeapp::Step> steps = {
        {"main menu", InMainMenu, PlayedGamesAndReachedTheIceWorld, 30, 1800,
         [] {
             // No game played yet: nothing announced.
             return std::string("foreground ") + WholeApp::NameOf(WholeApp::Foreground()) + ", " + Planet() +
                    ", caption " + Arrival();
         }},
        {"WORLDS", nullptr, [&] { app.Tap(WholeApp::Current(), "btn_worlds"); }, 40, 900,
         [] {
             return WholeApp::NameOf(WholeApp::Current()) + ", " + Planet() + "; sky \"" +
                    Text(WholeApp::Current(), "worlds/sky_world/card/bg/status") + "\", ice \"" +
                    Text(WholeApp::Current(), "worlds/ice_world/card/bg/status") + "\", lava \"" +
                    Text(WholeApp::Current(), "worlds/lava_world/card/bg/status") + "\"";
         }},
        // The arrow beside the world carousel brings the ice world's card in.
        {"next world",
         [] {
             NuvUINode* next = WholeApp::FindNode(WholeApp::Current(), "btn_next");
             return next && next->IsVisible();
         },
         [&] { app.Tap(WholeApp::Current(), "btn_next"); }, 2, 900, nullptr},
        {"ice picked",
         [] {
             NuvUINode* worlds = WholeApp::FindNode(WholeApp::Current(), "worlds");
             NuvUINode* shown = worlds ? worlds->GetSelectedNode() : nullptr;
             return shown && shown->GetNodeName() == "ice_world";
         },
         [&] { app.Tap(WholeApp::Current(), "ice_world"); }, 2, 900,
         [] {
             QirWindowSystem* windows = QirWindowSystem::Get();
             NuvUINode* popup = windows ? windows->GetCurrentPopUp() : nullptr;
             return std::string("popup ") + (popup ? popup->GetNodeName().c_str() : "-");
         }},
        {"the ice world's menu",
         [] { return InMainMenu() && Profile()->GetWorld() == 1 && WholeApp::Foreground(); }, nullptr, 40,
         1800,
         [] {
             QirWindow* popup = WholeApp::Foreground();
             NuvUINode* music = WholeApp::FindNode(popup, "btn_music");
             return std::string("world ") + std::to_string(Profile()->GetWorld()) + ", " + Planet() +
                    ", caption " + Arrival() + ", foreground " + WholeApp::NameOf(popup) +
                    " with its music button " + (music && music->IsVisible() ? "shown" : "hidden");
         }},
        {"MUSIC", nullptr, [&] { app.Tap(WholeApp::Foreground(), "btn_music"); }, 10, 900,
         [] { return WholeApp::ActiveFlowNode(); }},
        {"music store",
         [&] {
             // The way into the store may show an interstitial: closed once it may be.
             QirAdPageWindow* ad = QirAdPageWindow::Get();
             if (ad && ad->IsOpen() && ad->CanClose() && ++waited % 30 == 1)
                 app.Tap(QirWindowSystem::Get()->GetNotificationWindow(), "btn_close");
             return WholeApp::IsCurrent("MusicStore");
         },
         nullptr, 20, 1800,
         [] {
             // Announced from the menu: its own visit asks nothing more, and
             // no unicorn stands over the list.
             StoreFlowNode* store = GetActiveStoreFlowNode();
             QirGameObject* unicorn = store ? store->GetPreviewUnicorn() : nullptr;
             auto* body = unicorn ? unicorn->GetComponent<UnicornRenderableComponent>() : nullptr;
             return std::string("foreground ") + WholeApp::NameOf(WholeApp::Foreground()) + ", unicorn " +
                    (!body             ? "none"
                     : body->m_visible ? "shown"
                                       : "hidden");
         }},
        {"back from the music store", nullptr, [&] { app.Tap(WholeApp::Current(), "btn_back"); }, 4},
        {"main menu again", [] { return InMainMenu() && !WholeApp::Foreground(); }, nullptr, 30, 1800,
         [] {
             // Announced once in a profile's life; the world was named on arrival only.
             return std::string("foreground ") + WholeApp::NameOf(WholeApp::Foreground()) + ", world " +
                    std::to_string(Profile()->GetWorld()) + ", " + Planet() + ", caption " + Arrival();
         }},
    };
    zovtest::TempDir home("worldchange");
    const std::string summary = app.Run(zovtest::BundleDir(), home.path(), steps, {"--skip_tutorial"});
    std::cout << summary;
    const std::vector<std::string> expected = {
        "main menu: foreground -, planet change_world_sky shown, at the locator, caption hidden",
        "WORLDS: WorldSelect, planet change_world_sky hidden",
        "sky \"[ID_UI_WORLD_CURRENT]\", ice \"\", lava \"[ID_UI_LOCKED]\"",
        "ice picked: popup popup_loading_change_world",
        "the ice world's menu: world 1, planet change_world_ice shown, at the locator, caption "
        "\"[ID_UI_ICE_WORLD]\", foreground popup_morvessa with its music button shown",
        "MUSIC: StoreLoadingFlowNode",
        "music store: foreground -, unicorn hidden",
        "main menu again: foreground -, world 1, planet change_world_ice shown, at the locator, caption "
        "hidden",
    };
    for (const std::string& line : expected)
        EXPECT_NE(summary.find(line), std::string::npos) << line << "\n" << summary;
}

// The world select's button over a planet, once it is up, pressable and at
// rest over its planet.
NuvUINode* PlanetButton(const char* tag) {
    NuvUINode* root = WholeApp::Current() ? WholeApp::Current()->GetRootNode() : nullptr;
    return root && WholeApp::IsCurrent("WorldSelect") ? root->GetFirstChildWithTag(NuvString(tag)) : nullptr;
}

TEST(WorldChange, ThePlanetsPickTheirWorlds) {
    WholeApp app;
    int waited = 0, taps = 0;
    NuvVector3 last{-1.0f, -1.0f, 0.0f};
    auto planetUp = [&last](const char* tag) {
        return [&last, tag] {
            NuvUINode* button = PlanetButton(tag);
            if (!button || !button->IsVisible() || !button->IsTouchable() || WholeApp::Foreground())
                return false;
            const NuvVector3 at = WholeApp::ScreenPoint(button);
            const bool still = at.x == last.x && at.y == last.y;
            last = at;
            return still;
        };
    };
    auto tapPlanet = [&app](const char* tag) {
        return [&app, tag] {
            const NuvVector3 at = WholeApp::ScreenPoint(PlanetButton(tag));
            app.TapAt(at.x, at.y);
        };
    };
    auto where = [] {
        return WholeApp::NameOf(WholeApp::Current()) + ", foreground " +
               WholeApp::NameOf(WholeApp::Foreground()) + ", world " + std::to_string(Profile()->GetWorld());
    };
    auto worlds = [&app] { app.Tap(WholeApp::Current(), "btn_worlds"); };
    const std::vector<wholeapp::Step> steps = {
        {"main menu", InMainMenu, PlayedGamesAndReachedTheIceWorld, 30, 1800},
        {"WORLDS", nullptr, worlds, 2},
        // A locked world asks for its unlock; closing it leaves the planets up.
        {"lava planet", planetUp("inferno_select_button"), tapPlanet("inferno_select_button"), 10, 900,
         where},
        {"unlock closed", nullptr, [&app] { app.Key(SDLK_ESCAPE); }, 10, 900, where},
        // The world played now goes back to its menu.
        {"sky planet", planetUp("sky_select_button"), tapPlanet("sky_select_button"), 10, 900, where},
        // What the menu brings up on the way back (an offer) is answered first.
        {"WORLDS again",
         [&] {
             if (QirWindow* top = WholeApp::TopPopup()) {
                 if (++waited % 30 == 1) app.AnswerPopup(top, taps);
                 return false;
             }
             return InMainMenu();
         },
         worlds, 2},
        // An open world is travelled to.
        {"ice planet", planetUp("ice_select_button"), tapPlanet("ice_select_button"), 2, 900,
         [] {
             QirWindowSystem* windows = QirWindowSystem::Get();
             NuvUINode* popup = windows ? windows->GetCurrentPopUp() : nullptr;
             return std::string("popup ") + (popup ? popup->GetNodeName().c_str() : "-");
         }},
        {"the ice world's menu", [] { return InMainMenu() && Profile()->GetWorld() == 1; }, nullptr, 10, 1800,
         where},
    };
    zovtest::TempDir home("worldplanets");
    const std::string summary = app.Run(zovtest::BundleDir(), home.path(), steps, {"--skip_tutorial"});
    std::cout << summary;
    const std::vector<std::string> expected = {
        "lava planet: WorldSelect, foreground popup_buy_lava_world, world 0",
        "unlock closed: WorldSelect, foreground -, world 0",
        "sky planet: MainMenu, foreground ",  // the menu's own offer may open with it
        "ice planet: popup popup_loading_change_world",
        "the ice world's menu: MainMenu",
    };
    for (const std::string& line : expected)
        EXPECT_NE(summary.find(line), std::string::npos) << line << "\n" << summary;
}

}  // namespace
