#pragma once
// One screen shake: an offset that swings along two sines while its
// magnitude dies away (magnitude x= 1 - dt x damping) until it falls below
// the cut-off.
//
//     CameraShake shake;
//     shake.Init(0.05f, 0.05f, 5.0f, 0.1f, 50.0f);
//     shake.Start(1.0f);
//     while (!shake.Update(dt)) camera.eye += shake.GetOffset();

#include "NuvMath.h"

class CameraShake {
public:
    // Magnitude, offset and phases back to 0.
    void Init(float scaleX, float scaleY, float damping, float cutOff, float speed);
    // A weaker start than the running magnitude is ignored; otherwise random phases.
    void Start(float magnitude);
    // True once finished (the offset then keeps its last value).
    bool Update(float dt);

    const NuvVector3& GetOffset() const { return m_offset; }
    float GetMagnitude() const { return m_magnitude; }

private:
    float m_scaleX = 0.0f, m_scaleY = 0.0f;
    float m_damping = 0.0f;
    float m_cutOff = 0.1f;
    float m_speed = 0.0f;
    float m_magnitude = 0.0f;
    NuvVector3 m_offset;
    float m_phaseX = 0.0f, m_phaseY = 0.0f;
};
