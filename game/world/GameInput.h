#pragma once
// The touches that are down, as copied at touch-down. Touches that end are
// dropped at the next step, so a touch that goes down and up within one frame
// is still seen for one step.
//
//     GameInput input(touchController);     // null: no touches
//     ...
//     input.Update();                        // once per simulation step, after the reader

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

    const std::vector<NuvTouchEvent>& GetActiveTouches() const { return m_active; }

    void OnTouchesBegan(const NuvTouchEventList& touches);
    void OnTouchesEnded(const NuvTouchEventList& touches);

private:
    NuvTouchController* m_controller;
    std::vector<NuvTouchEvent> m_active;
    std::vector<uintptr_t> m_ended;
};
