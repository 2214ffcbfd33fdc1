/*
 * Converts between world space, camera angles and frame-buffer pixels, reading the screen size
 * afresh from the application on each call. LoadCameraFromModel sets up a perspective camera and
 * FollowScreenAspect later adjusts it, both taking the vertical angle from LetterboxVerticalFov.
 * ProjectToScreen goes from world to pixels; ScreenPointToRay goes the other way, and its ray can
 * be passed to IntersectRayWithPlaneZ to get a point in the scene.
 */
#include "CameraProjection.h"

#include <cmath>

#include "GryCamera.h"
#include "ModelCamera.h"
#include "QirApplication.h"

namespace {
constexpr int kCameraModelHeap = 2;
}

ScreenMetrics GetScreenMetrics() {
    ScreenMetrics metrics;
    if (QirApplication* application = QirApplication::Get()) {
        const QirApplicationParameters& p = application->m_parameters;
        metrics.width = float(p.m_framebufferWidth);
        metrics.height = float(p.m_framebufferHeight);
        metrics.scaleX = p.m_uiScaleX;
        metrics.scaleY = p.m_uiScaleY;
        metrics.offsetX = p.m_pixelOffsetX;
        metrics.offsetY = p.m_pixelOffsetY;
    }
    return metrics;
}

float LetterboxVerticalFov(float verticalDegrees, float aspect) {
    constexpr float kNarrowestAspect = 4.0f / 3.0f;
    constexpr float kDegrees = 3.14159265358979f / 180.0f;
    // The negated test also catches a NaN aspect, which would pass a plain "aspect <= 0" check.
    if (!(aspect > 0.0f) || aspect >= kNarrowestAspect) return verticalDegrees;
    // Widening acts on the tangent of the half angle, since that is what the visible extent is
    // proportional to: 60 degrees at aspect 1 gives 0.577 x 1.333 = 0.770, so about 75.2 degrees.
    const float half = std::tan(verticalDegrees * kDegrees * 0.5f) * (kNarrowestAspect / aspect);
    return 2.0f * std::atan(half) / kDegrees;
}

bool LoadCameraFromModel(GryCamera& camera, const char* modelName) {
    ModelCamera pose;
    // The pose is read into a local first, so a failed read returns before the camera is changed.
    if (!ReadModelCamera(modelName, kCameraModelHeap, pose)) return false;
    const ScreenMetrics screen = GetScreenMetrics();
    camera.SetOrthographic(GryCamera::PROJECTION_PERSPECTIVE);
    camera.m_eye = pose.eye;
    camera.m_target = pose.target;
    camera.m_up = pose.up;
    camera.m_dirty = 1;
    // The horizontal slot keeps the model's angle: the vertical one is widened
    // from it on narrow screens (FollowScreenAspect).
    const float aspect = screen.height > 0.0f ? screen.width / screen.height : 1.0f;
    camera.SetPerspective(pose.nearPlane, pose.farPlane, pose.fieldOfView,
                          LetterboxVerticalFov(pose.fieldOfView, aspect), aspect);
    camera.Update();
    return true;
}

void FollowScreenAspect(GryCamera& camera) {
    if (camera.GetProjectionMode() != GryCamera::PROJECTION_PERSPECTIVE) return;
    const ScreenMetrics screen = GetScreenMetrics();
    if (screen.width <= 0.0f || screen.height <= 0.0f) return;
    const float aspect = screen.width / screen.height;
    // An exact comparison is enough: an unchanged screen size divides to the same float, and the
    // matrices are not rebuilt.
    if (camera.m_aspect == aspect) return;
    camera.m_aspect = aspect;
    // Starts from the horizontal slot, not the current vertical angle, so repeated resizes don't
    // add up: 60 becomes about 75.2 at aspect 1 and returns to 60 at 16:9.
    camera.m_verticalFov = LetterboxVerticalFov(camera.GetHorizontalFov(), aspect);
    camera.m_dirty = 1;
    camera.Update();
}

NuvVector2 ProjectToScreen(GryCamera& camera, const NuvVector3& point) {
    if (camera.GetProjectionMode() != GryCamera::PROJECTION_PERSPECTIVE) return NuvVector2{};
    NuvVector4 clip;
    // Row vectors: (p, 1) x view x projection.
    NuvMatrix4::TransformPoint(clip, camera.GetViewProjection(), point);
    // Guards the division by w below.
    if (std::fabs(clip.w) < 1e-6f) return NuvVector2{};
    const ScreenMetrics screen = GetScreenMetrics();
    const float nx = clip.x / clip.w, ny = clip.y / clip.w;
    const float w = screen.width, h = screen.height;
    // Normalised y points up and pixel y points down, hence the subtraction from h: on 640 x 480,
    // (0.5, 0.5) lands on pixel (480, 120).
    return NuvVector2{std::floor(w / 2.0f + nx * w / 2.0f), h - std::floor(h / 2.0f + ny * h / 2.0f)};
}

void ScreenPointToRay(GryCamera& camera, const NuvVector2& screen, NuvVector3& origin,
                      NuvVector3& direction) {
    if (camera.GetProjectionMode() != GryCamera::PROJECTION_PERSPECTIVE) return;
    const ScreenMetrics m = GetScreenMetrics();
    // At scale 1 the offsets cancel and u is x / width: x = 160 of 640 gives 0.25, which becomes
    // -0.5 in the -1 to 1 range.
    const float u = ((screen.x - m.offsetX) + m.offsetX / m.scaleX) / (m.width / m.scaleX);
    const float v = ((screen.y - m.offsetY) + m.offsetY / m.scaleY) / (m.height / m.scaleY);
    const NuvVector3 ndc{2.0f * u - 1.0f, -(2.0f * v - 1.0f), camera.GetHorizontalFov()};
    NuvMatrix4 inverseView, inverseProjection;
    NuvMatrix4::Inverse(inverseView, camera.GetView());
    NuvMatrix4::Inverse(inverseProjection, camera.GetProjection());
    // The eye sits at the origin of view space, so taking zero through the inverse view gives its
    // world position.
    NuvMatrix4::TransformPoint(origin, inverseView, NuvVector3{});
    NuvVector3 inView, p;
    NuvMatrix4::TransformPoint(inView, inverseProjection, ndc);
    NuvMatrix4::TransformPoint(p, inverseView, inView);
    const NuvVector3 d{p.x - origin.x, p.y - origin.y, p.z - origin.z};
    if (d.x * d.x + d.y * d.y + d.z * d.z < 3e-38f)
        direction = NuvVector3{};
    else
        NuvMathNormalise(direction, d);
}

NuvVector3 IntersectRayWithPlaneZ(const NuvVector3& origin, const NuvVector3& direction, float z) {
    if (std::fabs(direction.z) < 1e-6f) return origin;
    // A negative t is accepted, so a plane behind the origin still gives a point. With origin z
    // 10, direction z -0.5 and plane z 0, t is 20.
    const float t = (z - origin.z) / direction.z;
    return NuvVector3{origin.x + t * direction.x, origin.y + t * direction.y, origin.z + t * direction.z};
}
