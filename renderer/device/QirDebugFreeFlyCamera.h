#pragma once
// A development aid that steers a renderer camera by touch: one finger turns
// the view around a focus point, two fingers pinch to move nearer or farther
// and drag to move the focus point.

#include "NuvMath.h"
#include "NuvTouchController.h"

class GryCamera;

class QirDebugFreeFlyCamera {
public:
    static constexpr float kPitchLimit = 1.2566371f;  // 72 degrees
    static constexpr float kMinDistance = 0.1f;

    // Drives camera (not owned) from the given pose and subscribes to the
    // touch controller of the controller manager, when there is one.
    QirDebugFreeFlyCamera(GryCamera* camera, const NuvVector3& focus, float pitch, float yaw, float distance);
    // Removes the four delegates; does not delete the renderer camera.
    ~QirDebugFreeFlyCamera();
    QirDebugFreeFlyCamera(const QirDebugFreeFlyCamera&) = delete;
    QirDebugFreeFlyCamera& operator=(const QirDebugFreeFlyCamera&) = delete;

    void OnTouchesBegan(const NuvTouchEventList& touches);
    // Turns (one finger), pinches and pans (two fingers), then writes eye and
    // focus into the renderer camera and updates it.
    void OnTouchesMoved(const NuvTouchEventList& touches);
    void OnTouchesEnded(const NuvTouchEventList& touches);
    void OnTouchesCancelled(const NuvTouchEventList& touches);

    // Unit vectors from pitch and yaw; forward points from the focus to the eye.
    void ComputeBasis(NuvVector3& right, NuvVector3& up, NuvVector3& forward) const;

    const NuvVector3& GetEye() const { return m_eye; }
    const NuvVector3& GetFocus() const { return m_focus; }
    float GetPitch() const { return m_pitch; }
    float GetYaw() const { return m_yaw; }
    float GetDistance() const { return m_distance; }
    float GetPinchReference() const { return m_pinchReference; }
    GryCamera* GetCamera() const { return m_camera; }

private:
    NuvVector3 m_eye;
    NuvVector3 m_focus;
    float m_pitch = 0.0f;
    float m_yaw = 0.0f;
    float m_distance = 1.0f;
    GryCamera* m_camera = nullptr;
    float m_pinchReference = -1.0f;
    float m_pinchStartDistance = 0.0f;
    NuvTouchController* m_touchController = nullptr;
};
