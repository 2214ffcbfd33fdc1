/*
 * Runs a decaying sine wobble: Init sets the tuning and clears the motion, Start gives it
 * strength, and each Update shrinks the magnitude before building the offset from it.
 */
#include "CameraShake.h"

#include <cmath>
#include <cstdlib>

void CameraShake::Init(float scaleX, float scaleY, float damping, float cutOff, float speed) {
    m_scaleX = scaleX;
    m_scaleY = scaleY;
    m_damping = damping;
    m_cutOff = cutOff;
    m_speed = speed;
    m_magnitude = 0.0f;
    m_offset = NuvVector3{};
    m_phaseX = m_phaseY = 0.0f;
}

void CameraShake::Start(float magnitude) {
    // An equal magnitude passes, so it restarts the shake with fresh phases.
    if (magnitude < m_magnitude) return;
    m_magnitude = magnitude;
    m_offset = NuvVector3{};
    m_phaseX = float(std::rand()) * (1.0f / 2147483648.0f);
    m_phaseY = float(std::rand()) * (1.0f / 2147483648.0f);
}

bool CameraShake::Update(float dt) {
    if (m_magnitude == 0.0f) return true;
    // With damping 5 and dt 0.02 each step keeps 0.9 of the magnitude, so the decay depends on the
    // step length.
    m_magnitude *= 1.0f - dt * m_damping;
    if (m_magnitude < m_cutOff) {
        m_magnitude = 0.0f;
        return true;
    }
    m_phaseX += dt * m_speed;
    m_phaseY += dt * m_speed;
    m_offset = NuvVector3{m_scaleX * m_magnitude * std::sin(m_phaseX),
                          m_scaleY * m_magnitude * std::sin(m_phaseY), 0.0f};
    return false;
}
