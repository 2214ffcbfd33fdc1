// The desktop's key path as the application builds it: the controller
// manager with the menu and game input action sets, and the keyboard and
// mouse controller attached to the touch controller with the game's set on.
// The platform events and the translation manager it needs are made when
// none exist yet, and go with it.
//
//     zovtest::KeyboardActions keys(1000);  // the view's width
//     keys.keyboard->HandleEvent(event);
//     keys.controllers->Update();           // once a frame
//     keys.game->GetActionValue(0, keys.game->FindAction("SP_JUMP"));
#pragma once

#include <memory>

#include "NuvControlActionManager.h"
#include "NuvControllerManager.h"
#include "NuvPlatformEvents.h"
#include "NuvSDLKeyboardMouseController.h"
#include "NuvTranslationManager.h"
#include "QirInputActions.h"

namespace zovtest {

class KeyboardActions {
public:
    explicit KeyboardActions(int viewWidth) {
        if (!NuvPlatformEvents::Get()) {
            NuvPlatformEvents::Create();
            m_ownsPlatformEvents = true;
        }
        if (!NuvTranslationManager::GetGlobal()) m_translations = std::make_unique<NuvTranslationManager>();
        QirInputActions::Initialise(viewWidth, 640, controllers, menu, game);
        keyboard = std::make_unique<NuvSDLKeyboardMouseController>();
        attached = keyboard->Attach(controllers->GetController(0), game);
        game->Enable(1);
    }
    ~KeyboardActions() {
        QirInputActions::Shutdown(controllers, menu, game);
        keyboard.reset();
        m_translations.reset();
        if (m_ownsPlatformEvents) NuvPlatformEvents::Destroy();
    }
    KeyboardActions(const KeyboardActions&) = delete;
    KeyboardActions& operator=(const KeyboardActions&) = delete;

    NuvControllerManager* controllers = nullptr;
    NuvControlActionManager* menu = nullptr;
    NuvControlActionManager* game = nullptr;
    std::unique_ptr<NuvSDLKeyboardMouseController> keyboard;
    bool attached = false;

private:
    std::unique_ptr<NuvTranslationManager> m_translations;
    bool m_ownsPlatformEvents = false;
};

}  // namespace zovtest
