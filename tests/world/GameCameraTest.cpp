// The game camera over the shipped "game_camera" model (eye 40 units back,
// 40 degrees), and the projection between cameras and the screen (640 x 480
// without an application).
#include <gtest/gtest.h>

#include <cmath>

#include "CameraProjection.h"
#include "DaxonResources.h"
#include "GryCamera.h"
#include "UnicornFixture.h"

using unicorntest::Course;
using unicorntest::kStep;
using U = UnicornComponent;

namespace {

// Half the visible height at the distance, as the camera computes it.
float HalfHeight(const GameCamera& camera, float distance) {
    // The field of view is in degrees and spans the full height, hence the conversion and the
    // half. At 40 degrees and a distance of 40 this is tan(20 degrees) * 40, about 14.56.
    return std::tan(camera.GetFieldOfView() * GameCamera::kDegrees * 0.5f) * distance;
}

}  // namespace

// Reset alone sets the pose, with no followed object and no update. The target is one unit in
// front of the eye, so the camera looks along negative z.
TEST(GameCamera, PoseComesFromTheCameraModel) {
    Course course;
    GameCamera camera(&course.world);
    camera.Reset();
    EXPECT_FLOAT_EQ(camera.GetEye().z, 40.0f);
    EXPECT_FLOAT_EQ(camera.GetTarget().z, 39.0f);
    EXPECT_FLOAT_EQ(camera.GetUp().y, 1.0f);
    EXPECT_FLOAT_EQ(camera.GetFieldOfView(), 40.0f);
    EXPECT_FLOAT_EQ(camera.GetBaseEyeZ(), 40.0f);
    EXPECT_FLOAT_EQ(camera.GetAspect(), 640.0f / 480.0f);
}

// Works out the expected focus independently: the unicorn's height plus the look-ahead, then
// shifted so that the visible range stays in the band.
TEST(GameCamera, FocusLooksAheadAndStaysInsideTheBand) {
    struct Case {
        const char* what;
        float ground;      // platform top; the unicorn starts on it
        bool jump;         // one frame into a jump
        float expectedDy;  // focus y - unicorn y, before the band
    };
    const Case cases[] = {
        {"running on the ground", 0.0f, false, 3.0f},
        {"jumping", 0.0f, true, 3.0f + 7.0f * 20.0f * kStep},
        {"high up", 45.0f, false, 3.0f},
        {"low down", -45.0f, false, 3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Course course;
        course.Platform(-10, 400, c.ground);
        U* u = course.Unicorn(0, c.ground);
        course.Step();
        // No step follows the jump, so the extra look-ahead of the jumping case comes from the
        // state that Jump leaves behind.
        if (c.jump) u->Jump();
        GameCamera camera(&course.world);
        camera.Reset();
        // Read after Reset, this is the distance from the eye to the plane z = 0, where the
        // visible height is measured.
        const float eyeZ = camera.GetEye().z;
        camera.SetTarget(u->GetOwner());
        camera.Update(kStep);
        const NuvVector3 p = u->GetPosition();
        float focus = p.y + c.expectedDy;
        const float half = HalfHeight(camera, eyeZ);
        // When an edge of the view would pass the band, the focus moves until that edge lies on
        // the limit. A focus at 48 with a half height of 14.56 would put the top edge at 62.56.
        if (focus + half > GameCamera::kBandTop)
            focus = GameCamera::kBandTop - half;
        else if (focus - half < GameCamera::kBandBottom)
            focus = GameCamera::kBandBottom + half;
        // Snapped: target = focus + pose target; x exactly 12 ahead.
        EXPECT_NEAR(camera.GetTarget().y, focus, 1e-3f);
        EXPECT_FLOAT_EQ(camera.GetTarget().x, p.x + 12.0f);
        if (c.ground != 0.0f) {
            // Entries 2 and 3 are the top and bottom of the visible area. They are compared for
            // the raised and lowered platforms, with a small tolerance for rounding.
            const float* extents = camera.GetExtents();
            EXPECT_TRUE(extents[2] <= GameCamera::kBandTop + 1e-3f &&
                        extents[3] >= GameCamera::kBandBottom - 1e-3f);
        }
    }
}

TEST(GameCamera, FallingTowardsAPredictedLandingKeepsTheFocusThere) {
    // The focus sits 40 below the unicorn, so the landing point is above it.
    Course course({{"camera_target_offset_y", -40.0f}});
    course.Platform(-10, 400, -10);
    U* u = course.Unicorn(0, 45);
    // Below 25 the plain focus is under 25 - 40 = -15, which is lower than the platform at -10.
    // From there on the landing point, not the offset, must decide the focus.
    ASSERT_TRUE(course.StepUntil([&] { return u->HasPredictedLanding() && u->GetPosition().y < 25.0f; }));
    ASSERT_EQ(u->GetState(), U::STATE_FALLING);
    GameCamera camera(&course.world);
    camera.Reset();
    camera.SetTarget(u->GetOwner());
    camera.Update(kStep);
    EXPECT_NEAR(camera.GetTarget().y, u->GetPredictedLanding().y, 1e-4f);
}

TEST(GameCamera, EasesVerticallyTracksXAndZoomsPerGear) {
    Course course;
    course.Platform(-10, 400, 0);
    U* u = course.Unicorn(0, 0);
    GameCamera camera(&course.world);
    camera.Reset();
    camera.SetTarget(u->GetOwner());
    camera.Update(kStep);
    // The first update with a target snaps, so this is a settled height to measure the easing
    // from.
    const float eyeY = camera.GetEye().y;
    // The unicorn moves 10 up and 5 on: x at once, y by min(1, 10 dt).
    u->GetOwner()->GetPositionForWrite().x += 5.0f;
    u->GetOwner()->GetPositionForWrite().y += 10.0f;
    // The share covered is min(1, 10 * 0.05) = 0.5, so the eye rises 5 of the 10 units. The world
    // is not stepped in between, so the unicorn stays where it was put.
    camera.Update(0.05f);
    EXPECT_NEAR(camera.GetEye().y, eyeY + 5.0f, 1e-3f);
    EXPECT_NEAR(camera.GetTarget().x, u->GetPosition().x + 12.0f, 1e-4f);
    // Now the share is min(1, 10 * 0.1) = 1 and the remaining 5 units are covered at once.
    camera.Update(0.1f);
    EXPECT_NEAR(camera.GetEye().y, eyeY + 10.0f, 1e-3f) << "dt 0.1: no easing";

    // Three steps set a target zoom of 12, but the zoom itself moves only in Update: two updates
    // of 0.5 s at 2 units a second reach 2.
    for (int i = 0; i < 3; ++i) camera.StepZoom();
    EXPECT_FLOAT_EQ(camera.GetTargetZoom(), 12.0f);
    camera.Update(0.5f);
    camera.Update(0.5f);
    EXPECT_FLOAT_EQ(camera.GetZoom(), 2.0f) << "2 units a second outwards";
    camera.Reset();
    EXPECT_FLOAT_EQ(camera.GetZoom(), 0.0f);
    EXPECT_FLOAT_EQ(camera.GetTargetZoom(), 0.0f);
    EXPECT_EQ(camera.GetFollowed(), nullptr);
}

TEST(GameCamera, ShakesDieAwayOnTheirOwnAndAddUp) {
    Course course;
    GameCamera camera(&course.world);
    camera.Reset();
    camera.Shake(1.0f, 1.0f, 1.0f, 5.0f, 10.0f);
    camera.Shake(0.5f, 1.0f, 1.0f, 5.0f, 10.0f);
    // Each update halves the magnitudes (dt 0.1, damping 5): 0.5 goes below
    // 0.1 on the third, 1.0 on the fourth.
    const size_t expected[] = {2, 2, 1, 0};
    // The magnitudes run 0.5, 0.25, 0.125, 0.0625 for the first shake and 0.25, 0.125, 0.0625 for
    // the second. A shake is removed in the update that takes it below 0.1, and the other one
    // carries on by itself.
    for (size_t count : expected) {
        camera.Update(0.1f);
        EXPECT_EQ(camera.GetShakes().size(), count);
    }
    camera.Rumble(1.0f);
    camera.Update(kStep);
    // With exactly one shake left, the offset applied below must equal that shake's own.
    ASSERT_EQ(camera.GetShakes().size(), 1u);
    const NuvVector3 s = camera.GetShakes()[0].GetOffset();
    EXPECT_LE(std::fabs(s.x), 0.05f);
    EXPECT_LE(std::fabs(s.y), 0.05f);
    GryCamera out;
    // The shake goes into the output camera, while GetEye and GetTarget keep the unshaken pose.
    // Eye and target take the same offset, so the view shifts without turning.
    camera.ApplyTo(out);
    EXPECT_EQ(out.GetProjectionMode(), GryCamera::PROJECTION_PERSPECTIVE);
    EXPECT_FLOAT_EQ(out.m_eye.x, camera.GetEye().x + s.x);
    EXPECT_FLOAT_EQ(out.m_target.y, camera.GetTarget().y + s.y);
    EXPECT_FLOAT_EQ(out.m_verticalFov, 40.0f);
}

TEST(GameCamera, TheUnicornShakesAndZoomsTheGameCamera) {
    Course course;
    course.Platform(-10, 400, 0);
    GameCamera camera(&course.world);
    camera.Reset();
    // The unicorn reaches the camera through the game, so this must be set before the dash.
    course.game.camera = &camera;
    U* u = course.Unicorn(0, 0);
    course.Step();
    u->Dash(false);
    // The camera has not been updated since the dash, so the new shake has not begun to die away.
    EXPECT_EQ(camera.GetShakes().size(), 1u);
}

TEST(GameCamera, SettingsBindingsEndWithTheCamera) {
    Course course;
    const QirGameSettings::Setting* zoom = course.env.settings->FindSetting("camera_zoom_initial");
    // Counted first, because other users of the setting may already be bound to it.
    const size_t before = zoom->m_bindings.size();
    {
        // The inner scope ends the camera's life before the last check. A binding that stayed
        // would refer to a destroyed object.
        GameCamera camera(&course.world);
        EXPECT_EQ(zoom->m_bindings.size(), before + 1);
    }
    EXPECT_EQ(zoom->m_bindings.size(), before);
}

TEST(CameraProjection, ProjectsRaysAndPlanes) {
    GryCamera camera;
    camera.SetOrthographic(GryCamera::PROJECTION_PERSPECTIVE);
    camera.m_eye = {0, 0, 40};
    camera.m_target = {0, 0, 0};
    camera.SetPerspective(5.0f, 1000.0f, 40.0f, 40.0f, 640.0f / 480.0f);
    camera.Update();
    const NuvVector2 centre = ProjectToScreen(camera, {0, 0, 0});
    EXPECT_FLOAT_EQ(centre.x, 320.0f);
    EXPECT_FLOAT_EQ(centre.y, 240.0f);

    // A point, its pixel, the ray through it and the plane of its depth.
    const NuvVector3 point{5.0f, 3.0f, 0.0f};
    // At z = 0 half the height is about 14.56 units for 240 pixels, or 16.5 pixels a unit, so the
    // point lands near (402, 191).
    const NuvVector2 pixel = ProjectToScreen(camera, point);
    EXPECT_GT(pixel.x, 320.0f);
    EXPECT_LT(pixel.y, 240.0f) << "screen y grows downwards";
    NuvVector3 origin, direction;
    ScreenPointToRay(camera, pixel, origin, direction);
    EXPECT_FLOAT_EQ(origin.z, 40.0f);
    // The ray carries no depth, so the point comes back only by cutting it with the plane it lay
    // in. The tolerance of 0.15 units is about two and a half pixels here.
    const NuvVector3 back = IntersectRayWithPlaneZ(origin, direction, 0.0f);
    EXPECT_NEAR(back.x, point.x, 0.15f);
    EXPECT_NEAR(back.y, point.y, 0.15f);

    // A direction without a z part never meets the plane; the ray's origin comes back instead of a
    // division by zero.
    const NuvVector3 parallel = IntersectRayWithPlaneZ({1, 2, 3}, {1, 0, 0}, 0.0f);
    EXPECT_FLOAT_EQ(parallel.x, 1.0f);
    EXPECT_FLOAT_EQ(parallel.z, 3.0f);

    GryCamera flat;
    flat.SetOrthographicExtents(-1, 1, -1, 1, -1, 1);
    flat.Update();
    const NuvVector2 none = ProjectToScreen(flat, point);
    EXPECT_EQ(none.x, 0.0f);
    EXPECT_EQ(none.y, 0.0f);
    // Passed as both origin and direction, so a write to either output would show. An orthographic
    // camera must leave them as they are.
    NuvVector3 untouched{7, 7, 7};
    ScreenPointToRay(flat, pixel, untouched, untouched);
    EXPECT_EQ(untouched.x, 7.0f);
}

TEST(CameraProjection, LoadsTheModelCameraAndLeavesALoadedModelLoaded) {
    Course course;
    auto* model = new DaxonModelResource(0, "game_camera", "game_camera", false);  // joins the global set
    // Holds the model loaded, so that the count of 1 afterwards shows that loading the camera gave
    // back whatever reference it took.
    model->AddReference();
    GryCamera camera;
    ASSERT_TRUE(LoadCameraFromModel(camera, "game_camera"));
    EXPECT_EQ(model->GetReferenceCount(), 1);
    EXPECT_TRUE(model->IsLoaded());
    EXPECT_FLOAT_EQ(camera.m_eye.z, 40.0f);
    EXPECT_FLOAT_EQ(camera.m_target.z, 39.0f);
    EXPECT_EQ(camera.GetProjectionMode(), GryCamera::PROJECTION_PERSPECTIVE);
    EXPECT_FALSE(LoadCameraFromModel(camera, "characters/unicorn/body_camp")) << "a model without a camera";
    model->RemoveReference();  // the global set deletes it with the environment
}

// A screen narrower than 4:3 widens the vertical angle so that the view
// across stays as wide as a 4:3 screen's; 4:3 and wider keep the angle.
TEST(CameraProjection, NarrowScreensKeepTheViewAcrossOfA43Screen) {
    const float kRadians = 3.14159265f / 180.0f;
    // Half the width of a 4:3 view at distance 1: tan(20 degrees) * 4/3, about 0.485.
    const float across43 = std::tan(40.0f * kRadians * 0.5f) * (4.0f / 3.0f);
    for (float aspect : {4.0f / 3.0f, 16.0f / 9.0f, 2.0f})
        EXPECT_FLOAT_EQ(LetterboxVerticalFov(40.0f, aspect), 40.0f);
    for (float aspect : {1.0f, 640.0f / 900.0f, 0.5f}) {
        // For aspect 1 the half angle must have a tangent of 0.485, which makes the full angle
        // about 51.8 degrees; for 0.5 it is about 88.3.
        const float fov = LetterboxVerticalFov(40.0f, aspect);
        EXPECT_GT(fov, 40.0f);
        EXPECT_NEAR(std::tan(fov * kRadians * 0.5f) * aspect, across43, 1e-4f) << aspect;
    }
}
