// The store's popups in the shipped game, as the store's whole-app tests
// find and tap them: the popup in front, its buttons (a sheet's Cancel and
// Buy, a notice's OK) and when they have come to rest.
#pragma once

#include <functional>
#include <string>

#include "NuvUINode.h"
#include "QirWindowSystem.h"
#include "WholeAppHarness.h"
#include "ZovUITestSupport.h"

namespace storeapp {

inline NuvUINode* CurrentPopup() {
    QirWindowSystem* windows = QirWindowSystem::Get();
    return windows ? windows->GetCurrentPopUp() : nullptr;
}

inline std::string CurrentPopupName() {
    NuvUINode* popup = CurrentPopup();
    return popup ? popup->GetNodeName().c_str() : "-";
}

// The pressable part of the popup's button at that place among its buttons.
inline NuvUINode* PopupButton(int index = 0) {
    NuvUINode* popup = CurrentPopup();
    NuvUINode* buttons = popup ? popup->GetChildByContext("panel/buttons") : nullptr;
    NuvUINode* button =
        buttons && index < buttons->GetNumChildren() ? buttons->GetChildByIndex(index) : nullptr;
    return zovtest::FindNode(button, "press");
}

// The named popup is up and its button has come to rest (a popup grows and
// slides in as it opens): where a player taps it.
inline std::function<bool()> PopupAtRest(const char* name, int index = 0) {
    return [name, index, last = NuvVector3{-1.0f, -1.0f, 0.0f}]() mutable {
        NuvUINode* press = CurrentPopupName() == name ? PopupButton(index) : nullptr;
        if (!press) return false;
        const NuvVector3 at = wholeapp::WholeApp::ScreenPoint(press);
        const bool still = at.x == last.x && at.y == last.y;
        last = at;
        return still;
    };
}

inline void TapPopupButton(wholeapp::WholeApp& app, int index = 0) {
    NuvUINode* press = PopupButton(index);
    if (!press) return;
    const NuvVector3 at = wholeapp::WholeApp::ScreenPoint(press);
    app.TapAt(at.x, at.y);
}

}  // namespace storeapp
