#pragma once
// The desktop stand-in for the on-screen game controls: a controller that
// keeps two buttons held from SDL key events. "JUMP" is held by Space or Up;
// "DASH" by Right or either Shift. The mouse is no button here: its left
// button reaches the game as a touch (the view controller's touch adapter),
// so the UI can take a click on a button before the game sees it, and the
// game gives it the side its control scheme names. It hangs under the touch
// controller (controller 0) as the input "keyboard_mouse", and its own mapping
// binds SP_JUMP and SP_DASH to it.
// The same keys and the mouse wheel also make the UI input actions the window
// system takes once a frame (the focused window's, else the game's own back):
// Up and the wheel turned away from the player step up, Down and the wheel
// turned towards the player step down, Left and Right step sideways, Return
// (or the keypad's Enter) presses the selected button, Escape (the desktop's
// back key) goes back or pauses a run.

#include <cstdint>
#include <vector>

#include "NuvControlActionManager.h"
#include "NuvController.h"

union SDL_Event;

class NuvSDLKeyboardMouseController : public NuvController {
    NUV_RUNTIME_TYPE(NuvSDLKeyboardMouseController, NuvController)
public:
    enum Button {
        BUTTON_JUMP = 0,
        BUTTON_DASH = 1,
    };
    // UI input actions, in the order they happened.
    enum UIAction {
        UI_ACTION_UP = 0,
        UI_ACTION_DOWN = 1,
        UI_ACTION_BACK = 2,
        UI_ACTION_LEFT = 3,
        UI_ACTION_RIGHT = 4,
        UI_ACTION_ACCEPT = 5,
    };
    static constexpr int32_t kHeldValue = 1000;
    // UI actions kept until taken; older ones go first when more arrive.
    static constexpr size_t kMaxUIActions = 32;
    static constexpr const char* kInputName = "keyboard_mouse";
    static constexpr const char* kMappingName = "SDL_KEYBOARD_MOUSE";

    // The newest instance is the one the view controller feeds.
    NuvSDLKeyboardMouseController();
    ~NuvSDLKeyboardMouseController() override;
    static NuvSDLKeyboardMouseController* Get();

    // Hangs this controller under the touch controller and binds SP_JUMP and
    // SP_DASH of controller 0 in the action set to its buttons. False (logged)
    // without a touch controller or action set, or when the mapping is there.
    bool Attach(NuvController* touchController, NuvControlActionManager* actions);

    // Takes key, mouse-wheel and focus-loss events; never consumes them.
    void HandleEvent(const SDL_Event& event);
    // The UI actions since the last call, oldest first.
    std::vector<UIAction> TakeUIActions() {
        std::vector<UIAction> actions;
        actions.swap(m_uiActions);
        return actions;
    }

    // previous := current; current := held, or pressed since the last update
    // (a press and release between two frames still counts once). Each press
    // is also counted in the button's presses as its event comes, for readers
    // that do not run once a frame.
    void Update(float dt) override;
    int GetInputIndex(const char* name) const override;
    const char* GetInputName() const override { return kInputName; }

    const NuvControlMappingRecord* GetMapping() const { return &m_image.record; }

private:
    // Sources that hold a button, one bit each.
    enum Source : uint32_t {
        SOURCE_SPACE = 1u << 0,
        SOURCE_UP = 1u << 1,
        SOURCE_RIGHT = 1u << 2,
        SOURCE_LEFT_SHIFT = 1u << 3,
        SOURCE_RIGHT_SHIFT = 1u << 4,
    };
    void Press(int button, uint32_t source);
    void Release(int button, uint32_t source);
    void AddUIAction(UIAction action);

    // The mapping as input action set files lay it out (self-relative offsets).
    struct MappingImage {
        NuvControlMappingRecord record;
        NuvControlMappingGroup groups[2];
        NuvControlMappingBinding bindings[2];
        char name[24];
        char jumpAction[16];
        char dashAction[16];
        char controllerClass[24];
        char input[16];
        char jumpValue[8];
        char dashValue[8];
    };
    void BuildMapping();

    uint32_t m_held[2] = {0, 0};
    bool m_pressedSinceUpdate[2] = {false, false};
    std::vector<UIAction> m_uiActions;
    MappingImage m_image{};
};
