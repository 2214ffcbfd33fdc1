#include "GameInput.h"

#include "NuvPlatform.h"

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
    for (const NuvTouchEvent& touch : touches) {
        m_active.push_back(touch);
        m_states.push_back(State{false, !touch.IsClaimed()});
    }
}

void GameInput::OnTouchesEnded(const NuvTouchEventList& touches) {
    // An id comes back (the mouse's always does): the end is the oldest
    // touch's of that id that has not ended yet.
    for (const NuvTouchEvent& touch : touches)
        for (size_t i = 0; i < m_active.size(); ++i)
            if (!m_states[i].ended && m_active[i].GetId() == touch.GetId()) {
                m_states[i].ended = true;
                break;
            }
}

void GameInput::Update() {
    size_t kept = 0;
    for (size_t i = 0; i < m_active.size(); ++i) {
        if (m_states[i].ended) continue;
        if (kept != i) {
            m_active[kept] = m_active[i];
            m_states[kept] = m_states[i];
        }
        ++kept;
    }
    m_active.resize(kept);
    m_states.resize(kept);
}

void GameInput::Drop() {
    // A touch a step took before stays the game's: a mouse button held
    // through the hold goes on holding, as a held key does.
    for (size_t i = 0; i < m_active.size(); ++i)
        if (!NuvTouchEvent::CopyLocked(m_active[i]).GetSamples().empty()) m_states[i].game = false;
    Update();
}

const NuvTouchEvent* GameInput::GetHeldMouse() const {
    for (size_t i = m_active.size(); i-- > 0;)
        if (m_active[i].GetId() == NuvPlatform::kMouseTouch && !m_states[i].ended && m_states[i].game)
            return &m_active[i];
    return nullptr;
}
