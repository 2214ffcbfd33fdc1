/*
 * Starts and stops the application's input and holds the action names of its two built-in sets.
 * Initialise creates the controller manager and registers the text macros before it builds the
 * action managers; Shutdown deletes the action managers first, then closes the glyph registry,
 * then deletes the controller manager. The caller holds the three objects through pointers passed
 * by reference.
 */
#include "QirInputActions.h"

// The count in the header sizes the table: removing a name without lowering the count leaves a
// null entry at the end, and one name too many does not compile.
const char* const QirInputActions::kMenuActionNames[kMenuActionCount] = {
    "PROJ_UI_CLICK",
    "PROJ_UI_ACTION_UP",
    "PROJ_UI_ACTION_DOWN",
    "PROJ_UI_ACTION_UP_DOWN_ANALOG",
    "PROJ_UI_ACTION_LEFT",
    "PROJ_UI_ACTION_RIGHT",
    "PROJ_UI_ACTION_LEFT_RIGHT_ANALOG",
    "PROJ_UI_ACTION_ACCEPT",
    "PROJ_UI_ACTION_ACCEPT_ALT",
    "PROJ_UI_ACTION_SECONDARY",
    "PROJ_UI_ACTION_RETURN",
    "PROJ_UI_ACTION_RETURN_ALT",
    "PROJ_UI_ACTION_START",
    "PROJ_UI_ACTION_PAGEUP",
    "PROJ_UI_ACTION_PAGEDOWN",
    "PROJ_UI_ACTION_TABRIGHT",
    "PROJ_UI_ACTION_TABLEFT",
};

const char* const QirInputActions::kGameActionNames[kGameActionCount] = {
    "SP_JUMP", "SP_DASH", "SP_FLY_UP", "SP_FLY_DOWN", "SP_FLY_LEFT", "SP_FLY_RIGHT",
};

namespace {
// An action set of four mappings per action, with glyphs.
NuvControlActionSetDescription ActionSet(int actionCount, const char* const* actionNames, bool active) {
    NuvControlActionSetDescription description;
    description.actionCount = actionCount;
    // Only the table's address is passed on; both tables are static, so it stays valid.
    description.actionNames = actionNames;
    description.mappingReserve = 4;
    description.registerGlyphs = true;
    description.active = active;
    return description;
}
}  // namespace

NuvControlActionSetDescription QirInputActions::GetMenuActionSet() {
    return ActionSet(kMenuActionCount, kMenuActionNames, true);
}

NuvControlActionSetDescription QirInputActions::GetGameActionSet() {
    return ActionSet(kGameActionCount, kGameActionNames, false);
}

int QirInputActions::Initialise(int framebufferWidth, int framebufferHeight,
                                NuvControllerManager*& controllerManager,
                                NuvControlActionManager*& menuActions,
                                NuvControlActionManager*& gameActions) {
    NuvControllerManagerConfig config;
    config.controllerSlots = 1;
    config.value1 = 1000;
    config.value2 = 250;
    // The area spans the framebuffer from the origin: 1920 by 1080 gives right 1920 and bottom
    // 1080.
    config.left = 0;
    config.right = framebufferWidth;
    config.top = 0;
    config.bottom = framebufferHeight;
    controllerManager = NuvControllerManager::Create(0, config);
    NuvControllerManager::RegisterTranslatorMacros();
    menuActions = new NuvControlActionManager(GetMenuActionSet());
    gameActions = new NuvControlActionManager(GetGameActionSet());
    return 1;
}

int QirInputActions::Shutdown(NuvControllerManager*& controllerManager, NuvControlActionManager*& menuActions,
                              NuvControlActionManager*& gameActions) {
    // Deleting a null pointer does nothing, so managers that were never created need no test here.
    delete gameActions;
    gameActions = nullptr;
    delete menuActions;
    menuActions = nullptr;
    NuvControllerManager::ShutdownGlyphs();
    delete controllerManager;
    controllerManager = nullptr;
    return 0;
}
