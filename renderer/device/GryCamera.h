#pragma once
// The renderer's camera: pose (eye, target, up), a perspective or
// orthographic projection, and the view, projection and view-projection
// matrices with the six frustum planes derived from them.
//
//     GryCamera camera;
//     camera.SetPerspective(0.01f, 10000.0f, 90.0f, 90.0f, 0.0f);   // aspect derived
//     camera.m_eye = {0, 0, -100};
//     camera.Update();
//
// Owners write the pose fields directly; writing them alone does not mark the
// camera dirty, the setters do (or set m_dirty). Update rebuilds once.

#include <cstdint>

#include "GryHashedString.h"
#include "NuvMath.h"

class GryCamera {
public:
    enum Projection : int32_t { PROJECTION_PERSPECTIVE = 0, PROJECTION_ORTHOGRAPHIC = 2 };

    GryCamera() = default;
    ~GryCamera() = default;

    // 0 perspective, anything else orthographic.
    void SetOrthographic(int32_t mode) {
        m_projectionMode = mode;
        m_dirty = 1;
    }
    // Angles in degrees; aspect 0 is derived from the two angles. A horizontal
    // angle of 0 is derived from the vertical one and the aspect.
    void SetPerspective(float nearPlane, float farPlane, float horizontalDegrees, float verticalDegrees,
                        float aspect);
    void SetOrthographicExtents(float nearPlane, float farPlane, float left, float right, float bottom,
                                float top);

    // Rebuilds the matrices and the frustum when dirty and clears the flag;
    // nothing when clean. Returns 0.
    int Update();

    const NuvMatrix4& GetView() const { return m_view; }
    const NuvMatrix4& GetProjection() const { return m_projection; }
    const NuvMatrix4& GetViewProjection() const { return m_viewProjection; }
    const NuvVector3& GetEyePosition() const { return m_eye; }
    // Planes (normal x, y, z, distance): left, right, bottom, top, near, far.
    const float (&GetFrustum() const)[6][4] { return m_frustum; }
    // False for a sphere (world centre, radius) wholly outside one of the
    // frustum planes; true otherwise, and always before the first Update.
    bool MayContain(const NuvVector3& centre, float radius) const;
    float GetNear() const { return m_near; }
    float GetFar() const { return m_far; }
    int32_t GetProjectionMode() const { return m_projectionMode; }
    float GetHorizontalFov() const { return m_horizontalFov; }
    float GetAspect() const { return m_aspect; }

    GryHashedString m_name;
    int32_t m_reserved = 0;
    int32_t m_projectionMode = PROJECTION_ORTHOGRAPHIC;
    float m_horizontalFov = 45.0f;
    float m_verticalFov = 45.0f;
    float m_aspect = 1.0f;
    float m_near = 0.1f;
    float m_far = 10.0f;
    float m_top = 0.0f, m_left = 0.0f, m_bottom = 0.0f, m_right = 0.0f;
    NuvMatrix4 m_view;
    NuvMatrix4 m_projection;
    NuvMatrix4 m_viewProjection;
    NuvVector3 m_eye{0.0f, 0.0f, 0.0f};
    NuvVector3 m_target{0.0f, 0.0f, 10.0f};
    NuvVector3 m_up{0.0f, 1.0f, 0.0f};
    float m_frustum[6][4] = {{0, 0, 1, 0}, {0, 0, 1, 0}, {0, 0, 1, 0},
                             {0, 0, 1, 0}, {0, 0, 1, 0}, {0, 0, 1, 0}};
    uint8_t m_dirty = 0;
    // One bit per frustum plane that Update gave a unit normal; none before
    // the first Update, when the planes are placeholders.
    uint8_t m_cullingPlanes = 0;
};
