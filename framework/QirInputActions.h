#pragma once
// The application's input start-up and shutdown: the controller manager, its
// text macros and the two built-in action sets (menu actions, active;
// gameplay actions, created inactive).

#include "NuvControlActionManager.h"
#include "NuvControllerManager.h"

struct QirInputActions {
    static constexpr int kMenuActionCount = 17;
    static constexpr int kGameActionCount = 6;
    static const char* const kMenuActionNames[kMenuActionCount];
    static const char* const kGameActionNames[kGameActionCount];

    static NuvControlActionSetDescription GetMenuActionSet();
    static NuvControlActionSetDescription GetGameActionSet();

    // Creates the controller manager with {1, 1000, 250, 0, width, 0, height},
    // registers the controller text macros, then the menu and the gameplay
    // action managers. Returns 1.
    static int Initialise(int framebufferWidth, int framebufferHeight,
                          NuvControllerManager*& controllerManager, NuvControlActionManager*& menuActions,
                          NuvControlActionManager*& gameActions);
    // Deletes both action managers, shuts the glyph registry and the macros
    // down and deletes the controller manager; clears the pointers. Returns 0.
    static int Shutdown(NuvControllerManager*& controllerManager, NuvControlActionManager*& menuActions,
                        NuvControlActionManager*& gameActions);
};
