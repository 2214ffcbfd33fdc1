/*
 * Orbits a camera around a focus point as touches move. The constructor derives the eye from
 * focus, pitch, yaw and distance and subscribes four handlers, of which only the moved handler
 * does work. Each moved event folds its records into at most two fingers, changes either the
 * angles or the distance and focus, then recomputes the eye and pushes the pose to the renderer
 * camera. The pinch reference persists between events until one arrives without exactly two
 * touches.
 */
#include "QirDebugFreeFlyCamera.h"

#include <cmath>

#include "GryCamera.h"
#include "NuvApplicationParameters.h"
#include "NuvControllerManager.h"

namespace {
constexpr float kTinySquare = 3e-38f;

NuvVector3 Normalised(const NuvVector3& v) {
    const float square = v.x * v.x + v.y * v.y + v.z * v.z;
    NuvVector3 out;
    // A near-zero vector returns before the division, so the inverse square root is never taken of
    // zero.
    if (square < kTinySquare) return out;
    const float inverse = 1.0f / std::sqrt(square);
    out.x = v.x * inverse;
    out.y = v.y * inverse;
    out.z = v.z * inverse;
    return out;
}

NuvTouchController* FindTouchController() {
    NuvControllerManager* manager = NuvControllerManager::Get();
    return manager ? manager->GetTouchController() : nullptr;
}
}  // namespace

QirDebugFreeFlyCamera::QirDebugFreeFlyCamera(GryCamera* camera, const NuvVector3& focus, float pitch,
                                             float yaw, float distance)
    : m_focus(focus), m_pitch(pitch), m_yaw(yaw), m_distance(distance), m_camera(camera) {
    // Pitch and distance are used as given, because the limits are applied only in OnTouchesMoved.
    // The renderer camera is not written here either: it receives this pose with the first moved
    // event.
    NuvVector3 right, up, forward;
    ComputeBasis(right, up, forward);
    m_eye.x = m_focus.x + forward.x * m_distance;
    m_eye.y = m_focus.y + forward.y * m_distance;
    m_eye.z = m_focus.z + forward.z * m_distance;

    m_touchController = FindTouchController();
    if (m_touchController) {
        // The delegates refer to this object, so the destructor has to remove them while the
        // controller still exists.
        m_touchController->OnTouchesBegan.AddMethod(this, &QirDebugFreeFlyCamera::OnTouchesBegan);
        m_touchController->OnTouchesMoved.AddMethod(this, &QirDebugFreeFlyCamera::OnTouchesMoved);
        m_touchController->OnTouchesEnded.AddMethod(this, &QirDebugFreeFlyCamera::OnTouchesEnded);
        m_touchController->OnTouchesCancelled.AddMethod(this, &QirDebugFreeFlyCamera::OnTouchesCancelled);
    }
}

QirDebugFreeFlyCamera::~QirDebugFreeFlyCamera() {
    // The controller may have been deleted with its manager already.
    if (m_touchController && m_touchController == FindTouchController()) {
        m_touchController->OnTouchesBegan.RemoveMethod(this, &QirDebugFreeFlyCamera::OnTouchesBegan);
        m_touchController->OnTouchesMoved.RemoveMethod(this, &QirDebugFreeFlyCamera::OnTouchesMoved);
        m_touchController->OnTouchesEnded.RemoveMethod(this, &QirDebugFreeFlyCamera::OnTouchesEnded);
        m_touchController->OnTouchesCancelled.RemoveMethod(this, &QirDebugFreeFlyCamera::OnTouchesCancelled);
    }
}

void QirDebugFreeFlyCamera::OnTouchesBegan(const NuvTouchEventList&) {}

void QirDebugFreeFlyCamera::OnTouchesEnded(const NuvTouchEventList&) {}

void QirDebugFreeFlyCamera::OnTouchesCancelled(const NuvTouchEventList&) {}

void QirDebugFreeFlyCamera::ComputeBasis(NuvVector3& right, NuvVector3& up, NuvVector3& forward) const {
    const float sp = std::sin(m_pitch), cp = std::cos(m_pitch);
    const float sy = std::sin(m_yaw), cy = std::cos(m_yaw);
    // At pitch 0 and yaw 0 forward is (0, 0, 1) and up is (0, 1, 0), which puts the eye on the +z
    // side of the focus. A positive pitch makes forward.y negative and so lowers the eye.
    forward = Normalised(NuvVector3{cp * sy, -sp, cp * cy});
    up = Normalised(NuvVector3{sp * sy, cp, sp * cy});
    NuvVector3 cross;
    NuvVector3::Cross(cross, up, forward);
    right = Normalised(cross);
}

void QirDebugFreeFlyCamera::OnTouchesMoved(const NuvTouchEventList& touches) {
    // The platform reports each motion of a finger as it comes, so one
    // frame's list may hold several records of one touch (each a copy taken
    // after one motion). The gestures count touches, not records: a touch
    // moves by the sum of its records' swipe deltas (its movement over the
    // frame) and stands at its newest record's position.
    struct Finger {
        uintptr_t id;
        NuvVector3 delta;
        const NuvTouchEvent* newest;
    };
    Finger fingers[2] = {};
    size_t n = 0;
    for (const NuvTouchEvent& touch : touches) {
        // Stops at the finger already holding this id, or at n, the next free slot. For records A,
        // B, A the third finds slot 0 again and n stays 2.
        size_t at = 0;
        while (at < n && at < 2 && fingers[at].id != touch.GetId()) ++at;
        if (at == n) {
            ++n;
            if (n > 2) break;  // three or more: no gesture
            fingers[at].id = touch.GetId();
        }
        const NuvVector3 step = touch.GetSwipeDelta();
        fingers[at].delta.x += step.x;
        fingers[at].delta.y += step.y;
        fingers[at].newest = &touch;
    }

    float k = 0.0f;
    NuvVector3 delta;
    if (n > 0) {
        // A missing or empty screen width turns and pans nothing.
        const NuvApplicationParameters* parameters = NuvApplicationParameters::GetGlobal();
        const int width = parameters ? parameters->m_framebufferWidth : 0;
        // Both axes are divided by the width, so equal travel turns or pans equally in either
        // direction.
        k = width > 0 ? 1.0f / (float)width : 0.0f;
        delta = fingers[0].delta;
    }
    if (n == 1) {
        // With a width of 2000, a delta of 10 turns the view by 100 x 10 / 2000 = 0.5 radians.
        // Pitch is clamped short of straight up or down, while yaw runs on without wrapping.
        m_pitch += 100.0f * k * delta.y;
        if (m_pitch < -kPitchLimit) m_pitch = -kPitchLimit;
        if (m_pitch > kPitchLimit) m_pitch = kPitchLimit;
        m_yaw += 100.0f * k * delta.x;
    }

    NuvVector3 right, up, forward;
    // Has to follow the turn, so that the eye below is placed with the new angles.
    ComputeBasis(right, up, forward);

    if (n == 2) {
        const NuvTouchSample& a = fingers[0].newest->Front();
        const NuvTouchSample& b = fingers[1].newest->Front();
        const float dx = a.x - b.x, dy = a.y - b.y;
        const float square = dx * dx + dy * dy;
        const float spacing = square < kTinySquare ? 0.0f : std::sqrt(square);
        const float s = 100.0f * k * spacing;
        // A negative reference means no pinch is under way. The first two-finger event records the
        // current spacing and distance, so by itself it does not zoom.
        if (m_pinchReference < 0.0f) {
            m_pinchReference = s;
            m_pinchStartDistance = m_distance;
        }
        // Spreading the fingers brings the eye nearer: if s grows from 10 to 15, a start distance
        // of 20 becomes 20 + 10 - 15 = 15. Measuring from the start of the pinch keeps the minimum
        // below from shifting later results.
        const float distance = m_pinchStartDistance + m_pinchReference - s;
        m_distance = distance > kMinDistance ? distance : kMinDistance;

        // The pan follows the first listed touch alone and is not scaled by distance.
        const float across = 200.0f * k * delta.x;
        const float upward = -200.0f * k * delta.y;
        m_focus.x += right.x * across + up.x * upward;
        m_focus.y += right.y * across + up.y * upward;
        m_focus.z += right.z * across + up.z * upward;
    } else {
        m_pinchReference = -1.0f;
    }

    const NuvVector3 direction = Normalised(forward);
    m_eye.x = m_focus.x + direction.x * m_distance;
    m_eye.y = m_focus.y + direction.y * m_distance;
    m_eye.z = m_focus.z + direction.z * m_distance;

    // Runs for every moved event, even one without a gesture, so an eye or target set on the
    // renderer camera elsewhere is overwritten.
    if (m_camera) {
        m_camera->m_eye = m_eye;
        m_camera->m_target = m_focus;
        m_camera->m_dirty = 1;
        m_camera->Update();
    }
}
