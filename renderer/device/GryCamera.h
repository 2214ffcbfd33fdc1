#pragma once
// The renderer's camera: its pose (eye, target, up) and the view built from it.
// Owners write the pose fields directly, mark the camera dirty and call Update
// before it is used.

#include <cstdint>

#include "NuvMath.h"

class GryCamera {
public:
    GryCamera() = default;
    ~GryCamera() = default;

    // Rebuilds the view from eye, target and up when dirty and clears the
    // flag; nothing when clean. Returns 0.
    int Update();

    const NuvMatrix4& GetView() const { return m_view; }
    const NuvVector3& GetEyePosition() const { return m_eye; }

    NuvMatrix4 m_view;
    NuvVector3 m_eye{0.0f, 0.0f, 0.0f};
    NuvVector3 m_target{0.0f, 0.0f, 10.0f};
    NuvVector3 m_up{0.0f, 1.0f, 0.0f};
    uint8_t m_dirty = 0;
};
