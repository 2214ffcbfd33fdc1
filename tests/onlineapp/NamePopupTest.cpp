// The name popup as a player meets it: it opens with the signed-in player's
// name in its field and the keyboard up; the player clears it, types a new
// name, closes the keyboard with Return, taps the name to type on and
// presses OK; the name reaches the online user service's alias
// request, and the service's answer closes the popup.

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <string>
#include <vector>

#include "GameProfile.h"
#include "LeaderboardManager.h"
#include "MainFlowNode.h"
#include "NuvUIEditableTextField.h"
#include "NuvUITextInterface.h"
#include "QirApplication.h"
#include "QirVantryManager.h"
#include "QirWindowSystem.h"
#include "WholeAppBackend.h"
#include "WholeAppHarness.h"
#include "ZovTestSupport.h"
#include "ZovUITestSupport.h"
#include "../platform/SDLEventsTestSupport.h"

namespace {

using wholeapp::WholeApp;
using wholeapp::WholeAppBackend;

NuvUINode* Popup() {
    QirWindowSystem* windows = QirWindowSystem::Get();
    return windows ? windows->GetCurrentPopUp() : nullptr;
}

NuvUIEditableTextField* NameField() {
    NuvUINode* popup = Popup();
    return popup ? NuvCast<NuvUIEditableTextField>(popup->GetChildByContext("panel/name")) : nullptr;
}

void Push(SDL_Event event) {
    ASSERT_EQ(1, SDL_PushEvent(&event)) << SDL_GetError();
}

void Type(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::strncpy(e.text.text, text, sizeof(e.text.text) - 1);
    Push(e);
}

void Press(SDL_Keycode key) {
    Push(sdltest::Key(SDL_KEYDOWN, key));
}

// The popup's OK, tapped where the player sees it.
void TapOK(WholeApp& app) {
    NuvUINode* ok =
        zovtest::FindNode(Popup() ? Popup()->GetChildByContext("panel/buttons") : nullptr, "press");
    if (!ok) return;
    const NuvVector3 at = WholeApp::ScreenPoint(ok);
    app.TapAt(at.x, at.y);
}

// The online service as the name popup meets it: a player signed in as
// "Test Player", and every alias sent kept in aliases and taken.
void AnswerSignInAndAliases(WholeAppBackend& backend, std::vector<std::string>& aliases) {
    backend.Server().SetResponder([&aliases](const vtest::Received& request) {
        if (WholeAppBackend::EndsWith(request.path, "/user/login"))
            return vtest::Reply{200,
                                "{\"login\":{\"user_id\":\"u1\",\"name\":\"Test Player\",\"alias\":\"Test "
                                "Player\",\"session_id\":\"s1\"}}"};
        if (WholeAppBackend::EndsWith(request.path, "/user/alias")) {
            const std::string alias = WholeAppBackend::Member(request.body, "alias").value_or("none");
            aliases.push_back(alias);
            return vtest::Reply{200, "{\"alias\":\"" + alias + "\"}"};
        }
        return vtest::Reply{};
    });
}

TEST(NamePopup, TypedNameReachesTheOnlineUserService) {
    WholeApp app;
    zovtest::TempDir home("namepopup");
    WholeAppBackend backend(zovtest::BundleDir());
    std::vector<std::string> aliases;
    AnswerSignInAndAliases(backend, aliases);
    auto fieldText = [] {
        NuvUIEditableTextField* field = NameField();
        return field ? std::string("field \"") + field->GetText().c_str() + "\"" +
                           (field->IsEditingText() ? ", editing" : "")
                     : std::string("no field");
    };
    const std::vector<wholeapp::Step> steps = {
        {"main menu, signed in",
         [] {
             QirVantryManager* online = QirVantryManager::GetInstance();
             return WholeApp::IsCurrent("MainMenu") && online && online->IsAuthenticated();
         },
         [] { QirWindowSystem::Get()->LaunchPopUp("PopupEnterVantryName"); }, 20, 1800},
        {"popup open", [] { return NameField() != nullptr; }, nullptr, 10, 300, fieldText},
        {"typed", nullptr,
         [] {
             for (int i = 0; i < 11; ++i) Press(SDLK_BACKSPACE);
             Type("Zed");
         },
         10, 300, fieldText},
        // Return closes the keyboard; a tap on the name types on.
        {"Return", nullptr, [] { Press(SDLK_RETURN); }, 10, 300, fieldText},
        {"name tapped", nullptr,
         [&] {
             const NuvVector3 at = WholeApp::ScreenPoint(NameField());
             app.TapAt(at.x, at.y);
         },
         10, 300, fieldText},
        {"typed on", nullptr, [] { Type("a"); }, 10, 300, fieldText},
        {"OK", nullptr, [&] { TapOK(app); }, 2},
        {"popup closed by the service's answer", [] { return NameField() == nullptr; }, nullptr, 2, 600,
         [&] {
             return "aliases sent: " + std::to_string(aliases.size()) +
                    (aliases.empty() ? "" : " " + aliases[0]);
         }},
    };
    const std::string summary =
        app.Run(backend.Bundle(), home.path(), steps, {"--skip_tutorial", WholeAppBackend::ServerOption()});
    EXPECT_NE(summary.find("popup open: field \"Test Player\", editing"), std::string::npos) << summary;
    EXPECT_NE(summary.find("typed: field \"Zed\", editing"), std::string::npos) << summary;
    EXPECT_NE(summary.find("Return: field \"Zed\"\n"), std::string::npos) << summary;
    EXPECT_NE(summary.find("name tapped: field \"Zed\", editing"), std::string::npos) << summary;
    EXPECT_NE(summary.find("typed on: field \"Zeda\", editing"), std::string::npos) << summary;
    EXPECT_NE(summary.find("popup closed by the service's answer: aliases sent: 1 Zeda"), std::string::npos)
        << summary;
}

// The way a player meets the name popup: from a wish's results to the
// leaderboards, the player services' board of the wish's score type, and a
// tap on the player's own name there. The name typed reaches the online
// service, whose answer closes the popup; this board goes on showing the
// name the player services know the player by.
TEST(NamePopup, OpensFromThePlayersOwnRowOnTheLeaderboards) {
    WholeApp app;
    zovtest::TempDir home("namepopup-boards");
    WholeAppBackend backend(zovtest::BundleDir());
    std::vector<std::string> aliases;
    AnswerSignInAndAliases(backend, aliases);
    int waited = 0;
    // The player's own row of the board shown, once it is filled.
    auto ownRow = []() -> NuvUINode* {
        NuvUINode* root = WholeApp::Current() ? WholeApp::Current()->GetRootNode() : nullptr;
        NuvUINode* list = root ? root->GetFirstChildWithTag(NuvString("LeaderboardListbox")) : nullptr;
        if (!list || !list->IsVisible()) return nullptr;
        for (NuvUINode* row : list->GetChildren()) {
            NuvUINode* me = row->GetChildByContext(NuvString("PlayerMe"));
            if (row->IsVisible() && me && me->IsVisible()) return row;
        }
        return nullptr;
    };
    auto ownName = [&ownRow] {
        NuvUINode* row = ownRow();
        auto* name =
            row ? dynamic_cast<NuvUITextInterface*>(row->GetChildByContext(NuvString("PlayerMe/name")))
                : nullptr;
        return name ? std::string("own row \"") + name->GetText().c_str() + "\"" : std::string("no own row");
    };
    const std::vector<wholeapp::Step> steps = {
        {"main menu, signed in",
         [] {
             QirVantryManager* online = QirVantryManager::GetInstance();
             return WholeApp::IsCurrent("MainMenu") && WholeApp::GameIn(MainFlowNode::STATE_MAIN_MENU) &&
                    online && online->IsAuthenticated();
         },
         [&] { app.Tap(WholeApp::Current(), "btn_play"); }, 4, 1800},
        {"leaderboards",
         [&] {
             if (WholeApp::GameIn(MainFlowNode::STATE_CONTINUE) && WholeApp::Foreground() &&
                 ++waited % 30 == 1)
                 app.Tap(WholeApp::Foreground(), "btn_no");
             if (WholeApp::IsCurrent("GameBoosts") && ++waited % 30 == 1)
                 app.Tap(WholeApp::Current(), "btn_go");
             // Once the results' count-down has put the wish's score on the
             // boards.
             QirApplication* application = QirApplication::Get();
             LeaderboardManager* boards = application && application->m_gameProfile
                                              ? application->m_gameProfile->GetLeaderboardManager()
                                              : nullptr;
             const bool reported =
                 boards && boards->GetBestCommittedScore(LeaderboardManager::SCORE_SINGLE_WISH) > 0;
             if (WholeApp::IsCurrent("ResultsWish") && !WholeApp::Foreground() && reported &&
                 ++waited % 60 == 1)
                 app.Tap(WholeApp::Current(), "btn_leaderboards");
             return WholeApp::IsCurrent("popup_leaderboards");
         },
         [&] { app.Tap(WholeApp::Current(), "context_1"); }, 10, 5400},
        // The one wish played is on the one-wish board.
        {"own row",
         [&] {
             if (++waited % 60 == 1) app.Tap(WholeApp::Current(), "type_0");
             return ownRow() != nullptr;
         },
         [&] {
             NuvUINode* name = ownRow()->GetChildByContext(NuvString("PlayerMe/name"));
             const NuvVector3 at = WholeApp::ScreenPoint(name);
             app.TapAt(at.x, at.y);
         },
         10, 900, [&] { return ownName(); }},
        {"popup open", [] { return NameField() != nullptr; }, nullptr, 10, 300,
         [] {
             NuvUIEditableTextField* field = NameField();
             return std::string("field \"") + field->GetText().c_str() + "\"";
         }},
        {"typed and OK", [] { return NameField() && NameField()->IsEditingText(); },
         [&] {
             for (int i = 0; i < 11; ++i) Press(SDLK_BACKSPACE);
             Type("Zed");
         },
         10},
        {"OK", nullptr, [&] { TapOK(app); }, 2},
        {"renamed", [&] { return NameField() == nullptr && !aliases.empty(); }, nullptr, 2, 600,
         [&] {
             return "aliases sent: " + std::to_string(aliases.size()) +
                    (aliases.empty() ? "" : " " + aliases[0]) + ", " + ownName();
         }},
    };
    const std::string summary =
        app.Run(backend.Bundle(), home.path(), steps, {"--skip_tutorial", WholeAppBackend::ServerOption()});
    EXPECT_NE(summary.find("own row: own row \"Player\""), std::string::npos) << summary;
    EXPECT_NE(summary.find("popup open: field \"Test Player\""), std::string::npos) << summary;
    EXPECT_NE(summary.find("renamed: aliases sent: 1 Zed, own row \"Player\""), std::string::npos) << summary;
}

}  // namespace
