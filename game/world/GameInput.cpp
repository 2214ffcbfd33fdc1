#include "GameInput.h"

#include <algorithm>

GameInput::GameInput(NuvTouchController* controller) : m_controller(controller) {
    if (!m_controller) return;
    m_controller->OnTouchesBegan.AddMethod(this, &GameInput::OnTouchesBegan);
    m_controller->OnTouchesEnded.AddMethod(this, &GameInput::OnTouchesEnded);
    m_controller->OnTouchesCancelled.AddMethod(this, &GameInput::OnTouchesEnded);
}

GameInput::~GameInput() {
    if (!m_controller) return;
    m_controller->OnTouchesBegan.RemoveMethod(this, &GameInput::OnTouchesBegan);
    m_controller->OnTouchesEnded.RemoveMethod(this, &GameInput::OnTouchesEnded);
    m_controller->OnTouchesCancelled.RemoveMethod(this, &GameInput::OnTouchesEnded);
}

void GameInput::OnTouchesBegan(const NuvTouchEventList& touches) {
    for (const NuvTouchEvent& touch : touches) m_active.push_back(touch);
}

void GameInput::OnTouchesEnded(const NuvTouchEventList& touches) {
    for (const NuvTouchEvent& touch : touches) m_ended.push_back(touch.GetId());
}

void GameInput::Update() {
    std::erase_if(m_active, [this](const NuvTouchEvent& touch) {
        return std::find(m_ended.begin(), m_ended.end(), touch.GetId()) != m_ended.end();
    });
    m_ended.clear();
}
