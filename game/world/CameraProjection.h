#pragma once
// Between the renderer's cameras and the screen: a camera set from the
// camera stored in a model, world points projected to pixels (y from the top
// of the screen), screen points turned into world rays, and rays met with a
// plane of constant z. The screen size is the application's frame buffer
// (640 x 480 without an application).
//
//     LoadCameraFromModel(uiCamera, "ui_camera");
//     NuvVector2 marker = ProjectToScreen(*world->GetMainCamera(), giant->GetPosition());
//     NuvVector3 origin, direction;
//     ScreenPointToRay(camera, touch, origin, direction);
//     NuvVector3 onPlane = IntersectRayWithPlaneZ(origin, direction, 0.0f);

#include "NuvMath.h"

class GryCamera;

// Perspective from the model's first camera, aspect = screen width / height,
// matrices rebuilt. False (camera untouched, logged) when the model has none.
bool LoadCameraFromModel(GryCamera& camera, const char* modelName);
// A perspective camera takes the screen's current aspect (a resize of the
// window changes it); matrices rebuilt when it changed. Orthographic cameras
// are left alone.
void FollowScreenAspect(GryCamera& camera);
// The vertical angle (degrees) a perspective camera made for verticalDegrees
// takes on a screen of the given aspect: the same on screens of 4:3 and
// wider, widened on narrower ones so that they still show as much across as
// a 4:3 screen (the scene is letterboxed like the interface, never cropped).
float LetterboxVerticalFov(float verticalDegrees, float aspect);
// Pixels; (0, 0) for an orthographic camera or a point in the eye's plane.
NuvVector2 ProjectToScreen(GryCamera& camera, const NuvVector3& point);
// Perspective cameras only: origin = the eye, direction normalised (zero when
// degenerate). An orthographic camera leaves both untouched.
void ScreenPointToRay(GryCamera& camera, const NuvVector2& screen, NuvVector3& origin, NuvVector3& direction);
// The origin when the ray runs parallel to the plane.
NuvVector3 IntersectRayWithPlaneZ(const NuvVector3& origin, const NuvVector3& direction, float z);

// Frame-buffer size in pixels and the UI space's scale and offset.
struct ScreenMetrics {
    float width = 640.0f, height = 480.0f;
    float scaleX = 1.0f, scaleY = 1.0f;
    float offsetX = 0.0f, offsetY = 0.0f;
};
ScreenMetrics GetScreenMetrics();
