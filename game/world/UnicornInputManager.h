#pragma once
// Turns the touches that are down and the game's jump and dash actions into
// one command for the unicorn per simulation step. A touch counts on the
// side of the screen where it went down, in the one step that first sees it;
// a held finger keeps jumping or dashing only through the mapped actions
// (SP_JUMP, SP_DASH, the keys). The mouse comes as a touch: a click counts as
// a touch there would, and while its button is held it holds that side as a
// held key does (a held jump, a glide, a held dash). A touch the UI took (a
// button's) counts for nothing. The regular scheme jumps on the left half and
// dashes on the right; the swapped scheme exchanges them.
//
//     UnicornInputManager input(world, camera, hub);
//     input.SetSources(&gameInput, gameActions, screenWidth);
//     input.Bind(unicorn);                   // after LoadInputScheme
//     input.Update(context, 1.0f / 60.0f);   // once per step while not frozen
//     input.DropPresses();                   // once a frame while held
//
// A key or mouse press is taken by the first step after it, however the
// frames fall: one on a frame that runs no step counts at the next step, one
// that comes and goes between two steps counts once, and the second step of
// a frame does not take its first step's press again. Presses that come while
// the game is held (paused, frozen, a continue offered) or the input is not
// enabled are dropped, not kept for later; so are the touches that began
// while the game was held. Touches made while the input is not enabled are
// kept: one still down when it is enabled counts at its first step (a tap let
// go before then is gone).

#include <cstdint>

#include "NuvEvent.h"

class GameCamera;
class GameInput;
class NuvControlActionManager;
class QirEventsManager;
class QirGameObject;
class QirGameWorld;
class QirProfileStore;
struct QirGameWorldContext;

class UnicornInputManager {
public:
    enum Command {
        COMMAND_NONE = 0,
        COMMAND_DASH = 1,
        COMMAND_JUMP = 2,
        COMMAND_RELEASE_JUMP = 3,
        COMMAND_RELEASE_FLIGHT = 4
    };

    // hub: where the enabling events come from and the scheme change goes
    // (null: none).
    UnicornInputManager(QirGameWorld* world, GameCamera* camera, QirEventsManager* hub);
    ~UnicornInputManager();
    UnicornInputManager(const UnicornInputManager&) = delete;
    UnicornInputManager& operator=(const UnicornInputManager&) = delete;

    // Where touches and actions come from; any may be null. screenWidth in
    // pixels; 0 follows the frame buffer's width (which a resize changes).
    // Presses the actions had before are not taken.
    void SetSources(GameInput* touches, NuvControlActionManager* actions, float screenWidth);

    // Swapped = not "input_scheme_regular"; on-screen controls =
    // "onscreen_controls" (null store: the regular scheme with controls).
    void LoadInputScheme(QirProfileStore* store);
    void SetScheme(bool regular, bool onscreenControls) {
        m_swapped = !regular;
        m_onscreenControls = onscreenControls;
    }
    void NotifySchemeChanged();
    void Bind(QirGameObject* unicorn) { m_unicorn = unicorn; }
    void SetEnabled(bool enabled) { m_enabled = enabled; }

    // The step's command, given to the bound unicorn while enabled.
    void Update(QirGameWorldContext* context, float dt);
    // An input action's edge and level in one step.
    struct Action {
        bool pressed = false;  // pressed since the step before (then also down)
        bool down = false;
    };
    // The command for the unicorn's state from the touches and the two
    // actions; updates the held sides. dashHeld: the unicorn's dash-held flag.
    int ComputeCommand(int unicornState, Action jumpAction, Action dashAction, bool& dashHeld);
    // SP_JUMP (0) or SP_DASH (1) of the first controller, from the action
    // manager, for this step: pressed when the button counted a press since
    // the last call, or is down and was not then.
    Action TakeAction(int action);
    // Takes whatever was pressed or touched, acting on none of it (the game
    // is held): no later step takes it. Keys and a mouse button held from
    // before stay held.
    void DropPresses();

    bool IsEnabled() const { return m_enabled; }
    bool IsSwapped() const { return m_swapped; }
    bool HasOnscreenControls() const { return m_onscreenControls; }
    QirGameObject* GetUnicorn() const { return m_unicorn; }

private:
    void OnEnable() { m_enabled = true; }
    void OnEnableWish(int) { m_enabled = true; }
    void OnDisable() { m_enabled = false; }
    void OnDisableWish(int) { m_enabled = false; }
    void Subscribe(bool add);

    // Stored as given, not read.
    [[maybe_unused]] QirGameWorld* m_world;
    [[maybe_unused]] GameCamera* m_camera;
    QirEventsManager* m_hub;
    GameInput* m_touches = nullptr;
    NuvControlActionManager* m_actions = nullptr;
    float m_screenWidth = 0.0f;
    QirGameObject* m_unicorn = nullptr;
    bool m_swapped = false;
    bool m_onscreenControls = true;
    bool m_enabled = false;
    bool m_jumpHeld = false;
    bool m_dashHeld = false;
    // Per action, what the last TakeAction saw.
    uint32_t m_seenPresses[2] = {0, 0};
    bool m_wasDown[2] = {false, false};
};
