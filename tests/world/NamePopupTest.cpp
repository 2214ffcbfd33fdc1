// The name popup as a player meets it: it opens with the signed-in player's
// name in its field and the keyboard up; the player clears it, types a new
// name and presses OK; the name reaches the online user service's alias
// request, and the service's answer closes the popup.

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <string>
#include <vector>

#include "MainFlowNode.h"
#include "NuvUIEditableTextField.h"
#include "QirApplication.h"
#include "QirVantryManager.h"
#include "QirWindowSystem.h"
#include "WholeAppBackend.h"
#include "WholeAppHarness.h"
#include "ZovTestSupport.h"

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

// The first node of that name below node (depth first).
NuvUINode* Find(NuvUINode* node, const char* name) {
    if (!node) return nullptr;
    if (node->GetNodeName() == name) return node;
    for (NuvUINode* child : node->GetChildren())
        if (NuvUINode* found = Find(child, name)) return found;
    return nullptr;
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
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = key;
    Push(e);
}

TEST(NamePopup, TypedNameReachesTheOnlineUserService) {
    WholeApp app;
    zovtest::TempDir home("namepopup");
    WholeAppBackend backend(zovtest::BundleDir());
    std::vector<std::string> aliases;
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
        {"OK", nullptr,
         [&] {
             NuvUINode* ok = Find(Popup() ? Popup()->GetChildByContext("panel/buttons") : nullptr, "press");
             if (ok) {
                 const NuvVector3 at = WholeApp::ScreenPoint(ok);
                 app.TapAt(at.x, at.y);
             }
         },
         2},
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
    EXPECT_NE(summary.find("popup closed by the service's answer: aliases sent: 1 Zed"), std::string::npos)
        << summary;
}

}  // namespace
