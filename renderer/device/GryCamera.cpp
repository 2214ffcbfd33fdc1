/*
 * Turns a pose and a projection into view, projection and view-projection matrices, and takes six
 * frustum planes from their product for culling spheres. The setters store values and mark the
 * camera dirty; Update does the rebuilding and clears the mark. MayContain therefore answers from
 * the planes of the last rebuild, not from fields written since.
 */
#include "GryCamera.h"

#include <cmath>

namespace {
constexpr float kDegrees = 3.14159265358979323846f / 180.0f;
}

void GryCamera::SetPerspective(float nearPlane, float farPlane, float horizontalDegrees,
                               float verticalDegrees, float aspect) {
    m_near = nearPlane;
    m_far = farPlane;
    m_verticalFov = verticalDegrees;
    // The ratio of the half-angle tangents, not of the angles: 90 across and 60 down give 1 /
    // 0.577 = 1.73, not 1.5.
    if (aspect == 0.0f)
        aspect = std::tan(horizontalDegrees * kDegrees * 0.5f) / std::tan(verticalDegrees * kDegrees * 0.5f);
    m_aspect = aspect;
    // Nothing reads the horizontal angle; a missing one is derived properly.
    if (horizontalDegrees == 0.0f)
        horizontalDegrees = 2.0f * std::atan(aspect * std::tan(verticalDegrees * kDegrees * 0.5f)) / kDegrees;
    m_horizontalFov = horizontalDegrees;
    m_dirty = 1;
}

void GryCamera::SetOrthographicExtents(float nearPlane, float farPlane, float left, float right, float bottom,
                                       float top) {
    m_near = nearPlane;
    m_far = farPlane;
    m_left = left;
    m_right = right;
    m_bottom = bottom;
    m_top = top;
    m_dirty = 1;
}

int GryCamera::Update() {
    if (!m_dirty) return 0;
    NuvMatrix4 p;
    for (float& v : p.m) v = 0.0f;
    if (m_projectionMode != PROJECTION_PERSPECTIVE) {
        p.m[0] = 2.0f / (m_right - m_left);
        p.m[5] = 2.0f / (m_top - m_bottom);
        p.m[10] = -2.0f / (m_far - m_near);
        p.m[12] = -(m_right + m_left) / (m_right - m_left);
        p.m[13] = -(m_top + m_bottom) / (m_top - m_bottom);
        p.m[14] = -(m_far + m_near) / (m_far - m_near);
        p.m[15] = 1.0f;
    } else {
        const float f = 1.0f / std::tan(m_verticalFov * kDegrees * 0.5f);
        p.m[0] = f / m_aspect;
        p.m[5] = f;
        p.m[10] = (m_far + m_near) / (m_near - m_far);
        // Puts -z into w for the perspective divide; with m[10] and m[14], z = -near then lands on
        // -1 and z = -far on 1.
        p.m[11] = -1.0f;
        p.m[14] = 2.0f * m_far * m_near / (m_near - m_far);
    }
    m_projection = p;

    NuvVector3 direction;
    direction.x = m_target.x - m_eye.x;
    direction.y = m_target.y - m_eye.y;
    direction.z = m_target.z - m_eye.z;
    NuvMatrix4::LookAt(m_view, m_eye, direction, m_up);
    NuvMatrix4::Multiply(m_viewProjection, m_view, m_projection);

    // Gribb-Hartmann: rows r0..r3 of the stored matrix, element i of row k at 4i + k.
    const float* m = m_viewProjection.m;
    auto row = [m](int k, int i) { return m[4 * i + k]; };
    const int pairs[6][2] = {{0, 1}, {0, -1}, {1, 1}, {1, -1}, {2, 1}, {2, -1}};
    m_cullingPlanes = 0;
    for (int plane = 0; plane < 6; ++plane) {
        const int k = pairs[plane][0];
        const float sign = float(pairs[plane][1]);
        float v[4];
        // A point is inside when -w <= x <= w: w + x >= 0 gives the left plane, w - x >= 0 the
        // right.
        for (int i = 0; i < 4; ++i) v[i] = row(3, i) + sign * row(k, i);
        // Stored as normal . p = distance, so MayContain subtracts it.
        v[3] = -v[3];
        const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        // A degenerate projection leaves the plane unnormalised: it decides
        // nothing in MayContain.
        if (length > 0.0f) {
            // Scaling the distance too keeps it in world units, comparable with a radius.
            for (float& c : v) c /= length;
            m_cullingPlanes |= uint8_t(1u << plane);
        }
        for (int i = 0; i < 4; ++i) m_frustum[plane][i] = v[i];
    }
    m_dirty = 0;
    return 0;
}

bool GryCamera::MayContain(const NuvVector3& centre, float radius) const {
    for (int i = 0; i < 6; ++i) {
        if (!(m_cullingPlanes & (1u << i))) continue;
        const float* plane = m_frustum[i];
        const float distance = plane[0] * centre.x + plane[1] * centre.y + plane[2] * centre.z - plane[3];
        // Normals point inwards: with radius 5, a centre at -3 still reaches in, one at -6 does
        // not.
        if (distance < -radius) return false;
    }
    return true;
}
