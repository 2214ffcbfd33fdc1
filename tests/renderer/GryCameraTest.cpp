// Camera projections, view and frustum.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "GryCamera.h"

TEST(GryCamera, ProjectionsAndUpdate) {
    GryCamera camera;
    EXPECT_EQ(camera.GetProjectionMode(), 2);
    camera.m_dirty = 1;
    camera.Update();
    EXPECT_TRUE(std::isinf(camera.GetProjection().m[0])) << "zero extents";

    camera.SetOrthographic(GryCamera::PROJECTION_PERSPECTIVE);
    camera.SetPerspective(0.01f, 10000.0f, 0.0f, 50.0f, 1.0f);
    camera.Update();
    const float* p = camera.GetProjection().m;
    EXPECT_NEAR(p[0], 2.1445f, 1e-3f);
    EXPECT_NEAR(p[5], 2.1445f, 1e-3f);
    EXPECT_EQ(p[11], -1.0f);
    EXPECT_EQ(p[15], 0.0f);

    camera.SetPerspective(1.0f, 100.0f, 90.0f, 60.0f, 0.0f);
    EXPECT_NEAR(camera.GetAspect(), 1.7321f, 1e-3f);

    // Pose writes alone leave the camera clean: Update rebuilds nothing.
    camera.Update();
    const NuvMatrix4 before = camera.GetView();
    camera.m_eye = {5, 5, 5};
    camera.Update();
    EXPECT_EQ(std::memcmp(before.m, camera.GetView().m, 64), 0);
}

TEST(GryCamera, RightHandedViewAndNormalisedFrustum) {
    GryCamera camera;
    camera.SetOrthographic(GryCamera::PROJECTION_PERSPECTIVE);
    camera.SetPerspective(1.0f, 100.0f, 90.0f, 90.0f, 0.0f);
    camera.m_eye = {0, 0, 10};
    camera.m_target = {0, 0, 0};
    camera.Update();
    // The eye looks down -z: a point at the origin is 10 units in front.
    NuvVector3 p;
    NuvMatrix4::TransformPoint(p, camera.GetView(), NuvVector3{0, 0, 0});
    EXPECT_NEAR(p.z, -10.0f, 1e-5f);
    for (const auto& plane : camera.GetFrustum())
        EXPECT_NEAR(std::sqrt(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2]), 1.0f, 1e-5f);
    // Near plane (the fifth) faces along the view direction.
    EXPECT_NEAR(camera.GetFrustum()[4][2], -1.0f, 1e-5f);
}
