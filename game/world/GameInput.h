#pragma once
// The touches that are down, as copied at touch-down. Touches that end are
// dropped at the next step, so a touch that goes down and up within one frame
// is still seen for one step. A touch the UI claimed as it began (it began on
// a button or another touchable node) is copied claimed: the game never takes
// it, nor holds it as the mouse. The claim is read as the began list reaches
// this input, so the UI's touch adapter has to be subscribed to the controller
// before it: the controller's order of subscribers (NuvTouchController.h).
//
//     GameInput input(touchController);     // null: no touches
//     ...
//     input.Update();                        // once per simulation step, after the reader
//     input.Drop();                          // the game is held: nothing down now is taken

#include <vector>

#include "NuvTouchController.h"

class GameInput {
public:
    // Subscribes to the controller's began, ended and cancelled touches.
    explicit GameInput(NuvTouchController* controller);
    ~GameInput();
    GameInput(const GameInput&) = delete;
    GameInput& operator=(const GameInput&) = delete;

    // Removes the touches reported ended or cancelled since the last step.
    void Update();
    // Claims every touch no step has taken, so none ever does (the game was
    // held while they came), and forgets the ended ones.
    void Drop();

    const std::vector<NuvTouchEvent>& GetActiveTouches() const { return m_active; }
    // The mouse's touch while its button is held, when it is the game's: not
    // claimed by the UI as it began, nor dropped before a step took it. Null
    // otherwise.
    const NuvTouchEvent* GetHeldMouse() const;

    void OnTouchesBegan(const NuvTouchEventList& touches);
    void OnTouchesEnded(const NuvTouchEventList& touches);

private:
    struct State {
        bool ended = false;  // reported ended or cancelled, removed at the next step
        bool game = false;   // unclaimed as it began, and not dropped
    };
    NuvTouchController* m_controller;
    std::vector<NuvTouchEvent> m_active;
    std::vector<State> m_states;  // one per active touch
};
