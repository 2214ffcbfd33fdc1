/*
 * Checks the matrix, quaternion, vector and angle helpers and NuvTransform against hand-worked
 * results, the C library, or each other. Small helpers turn a comparison into a gtest result that
 * prints both values, with a tolerance the caller can tighten to 0. The tests share one
 * convention: points are row vectors, so in a product the left matrix acts first, and angles are
 * in radians. One table of Euler triples feeds both the matrix and the quaternion tests, which
 * ties the two forms to the same rotation order. No state passes between tests, so they can run in
 * any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "NuvMath.h"
#include "NuvTransform.h"

namespace {

// Absolute tolerance, not relative. Floats near 1 are about 1.2e-7 apart, so this leaves room for
// several rounded operations, but larger values need a wider bound passed in.
constexpr float kEps = 1e-5f;

::testing::AssertionResult MatrixNear(const NuvMatrix4& a, const NuvMatrix4& b, float eps = kEps) {
    for (int k = 0; k < 16; ++k) {
        // Written as a negated <= so that a NaN element fails. Any comparison with NaN is false,
        // so a plain "> eps" test would let it through.
        if (!(std::fabs(a.m[k] - b.m[k]) <= eps)) {
            return ::testing::AssertionFailure() << "element " << k << ": " << a.m[k] << " vs " << b.m[k];
        }
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult VecNear(const NuvVector3& a, const NuvVector3& b, float eps = kEps) {
    // NaN makes a comparison false and falls through to the failure below. With eps 0 this demands
    // equal values, though -0 still equals +0.
    if (std::fabs(a.x - b.x) <= eps && std::fabs(a.y - b.y) <= eps && std::fabs(a.z - b.z) <= eps) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x
                                         << ", " << b.y << ", " << b.z << ")";
}

// q and -q are the same rotation.
::testing::AssertionResult SameRotation(const NuvQuaternion& a, const NuvQuaternion& b, float eps = kEps) {
    // The four differences are summed and held against 4 * eps, so one component may be off by
    // more than eps if the others are closer.
    const float plus =
        std::fabs(a.x - b.x) + std::fabs(a.y - b.y) + std::fabs(a.z - b.z) + std::fabs(a.w - b.w);
    // Near zero when b is the negation of a, the case that the plain difference would reject.
    const float minus =
        std::fabs(a.x + b.x) + std::fabs(a.y + b.y) + std::fabs(a.z + b.z) + std::fabs(a.w + b.w);
    if (plus <= 4 * eps || minus <= 4 * eps) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "(" << a.x << ", " << a.y << ", " << a.z << ", " << a.w << ") vs (" << b.x << ", " << b.y
           << ", " << b.z << ", " << b.w << ")";
}

// Returns the out parameter by value so that a transform can be nested inside an expectation.
NuvVector3 Apply(const NuvMatrix4& m, const NuvVector3& p) {
    NuvVector3 out;
    NuvMatrix4::TransformPoint(out, m, p);
    return out;
}

struct EulerAngles {
    float x, y, z;
};

// Covers no turn, single axes, mixed signs and angles past a half turn. The triple with y at pi/2
// is the gimbal lock case, where the X and Z turns act about the same line and separate angles
// can't be recovered.
const EulerAngles kEulerCases[] = {
    {0.0f, 0.0f, 0.0f},  {0.7f, 0.0f, 0.0f},     {0.0f, -1.2f, 0.0f}, {0.0f, 0.0f, 2.5f},
    {0.3f, 0.5f, 0.7f},  {-2.0f, 1.1f, -0.4f},   {3.0f, -3.0f, 3.0f}, {NUV_PI, NUV_HALF_PI, -NUV_PI},
    {1.5f, 2.9f, -2.2f}, {-0.01f, 0.002f, 6.0f},
};

}  // namespace

// The edge list of the math conventions, one row per case.
TEST(NuvMath, EdgeCases) {
    struct Case {
        const char* name;
        float got;
        float want;
    };
    // A length of 1e-7 counts as zero, so the result must be the zero vector and not the unit
    // vector (1,0,0).
    NuvVector3 tiny;
    NuvMathNormalise(tiny, NuvVector3{1e-7f, 0.0f, 0.0f});
    // A zero quaternion has no direction to scale, so normalising it in place must give the
    // identity, with w = 1.
    NuvQuaternion zero{0.0f, 0.0f, 0.0f, 0.0f};
    NuvQuaternion::Normalise(zero);
    const NuvVector3 rotated = Apply(NuvMatrix4::RotationZ(NUV_HALF_PI), NuvVector3{1.0f, 0.0f, 0.0f});

    // WrapAngleDifference(from, to) is to - from by the short way: from 0.1 to 2pi - 0.1 the raw
    // gap is 2pi - 0.2, which becomes -0.2. MoveAngleTowards with step 1 covers that whole gap and
    // returns 0.1 - 0.2 = -0.1, not wrapped back into [0, 2pi). Atan2 treats two tiny inputs as
    // zero, hence 0 and not pi/4 for (1e-7, 1e-7). WrapAngle(-4pi - 1) needs more than one turn
    // added.
    const Case cases[] = {
        {"RotationZ(pi/2) x of (1,0,0)", rotated.x, 0.0f},
        {"RotationZ(pi/2) y of (1,0,0)", rotated.y, 1.0f},
        {"RotationZ(pi/2) z of (1,0,0)", rotated.z, 0.0f},
        {"Normalise tiny x", tiny.x, 0.0f},
        {"Normalise tiny y", tiny.y, 0.0f},
        {"Atan2(0,0)", NuvMathAtan2(0.0f, 0.0f), 0.0f},
        {"Atan2(1,0)", NuvMathAtan2(1.0f, 0.0f), NUV_HALF_PI},
        {"Atan2(-1,0)", NuvMathAtan2(-1.0f, 0.0f), -NUV_HALF_PI},
        {"Atan2(0,-1)", NuvMathAtan2(0.0f, -1.0f), NUV_PI},
        {"Atan2(-1,-1)", NuvMathAtan2(-1.0f, -1.0f), -0.75f * NUV_PI},
        {"Atan2(1,-1)", NuvMathAtan2(1.0f, -1.0f), 0.75f * NUV_PI},
        {"Atan2(1e-7,1e-7)", NuvMathAtan2(1e-7f, 1e-7f), 0.0f},
        {"Atan2(1,1e-7)", NuvMathAtan2(1.0f, 1e-7f), NUV_HALF_PI},
        {"WrapAngleDifference(0.1, 2pi-0.1)", NuvMathWrapAngleDifference(0.1f, NUV_TWO_PI - 0.1f), -0.2f},
        {"WrapAngleDifference(2pi-0.1, 0.1)", NuvMathWrapAngleDifference(NUV_TWO_PI - 0.1f, 0.1f), 0.2f},
        {"WrapAngleDifference(1, 2)", NuvMathWrapAngleDifference(1.0f, 2.0f), 1.0f},
        {"WrapAngleDifference(2, 1)", NuvMathWrapAngleDifference(2.0f, 1.0f), -1.0f},
        {"WrapAngleDifference(-1, 1)", NuvMathWrapAngleDifference(-1.0f, 1.0f), 2.0f},
        {"MoveAngleTowards(0, 1, 0.25)", NuvMathMoveAngleTowards(0.0f, 1.0f, 0.25f), 0.25f},
        {"MoveAngleTowards(0, 0.1, 0.25)", NuvMathMoveAngleTowards(0.0f, 0.1f, 0.25f), 0.1f},
        {"MoveAngleTowards(0, -1, 0.25)", NuvMathMoveAngleTowards(0.0f, -1.0f, 0.25f), -0.25f},
        {"MoveAngleTowards(0.1, 2pi-0.1, 1) goes the short way, unwrapped",
         NuvMathMoveAngleTowards(0.1f, NUV_TWO_PI - 0.1f, 1.0f), -0.1f},
        {"MoveAngleTowards(1, 1, 0.5)", NuvMathMoveAngleTowards(1.0f, 1.0f, 0.5f), 1.0f},
        {"WrapAngle(-0.5)", NuvMathWrapAngle(-0.5f), NUV_TWO_PI - 0.5f},
        {"WrapAngle(7)", NuvMathWrapAngle(7.0f), 7.0f - NUV_TWO_PI},
        {"WrapAngle(-4pi-1)", NuvMathWrapAngle(-4.0f * NUV_PI - 1.0f), NUV_TWO_PI - 1.0f},
        {"Quaternion Normalise(0) x", zero.x, 0.0f},
        {"Quaternion Normalise(0) w", zero.w, 1.0f},
    };
    // EXPECT rather than ASSERT, so one run reports every failing row by its name.
    for (const Case& c : cases) {
        EXPECT_NEAR(c.got, c.want, 2e-5f) << c.name;
    }
}

TEST(NuvMath, WrapAngleStaysInRange) {
    // Nearly eight turns each way, so adding or subtracting a single turn would not be enough to
    // pass.
    for (float a = -50.0f; a <= 50.0f; a += 0.37f) {
        const float w = NuvMathWrapAngle(a);
        EXPECT_GE(w, 0.0f) << a;
        EXPECT_LT(w, NUV_TWO_PI) << a;
    }
    // The hard case for the open upper end: floats near 2pi are about 4.8e-7 apart, so -1e-9 + 2pi
    // rounds to 2pi itself, which is out of range.
    EXPECT_GE(NuvMathWrapAngle(-1e-9f), 0.0f);
    EXPECT_LT(NuvMathWrapAngle(-1e-9f), NUV_TWO_PI);
}

TEST(NuvMath, AtanApproximationsStayCloseToTheLibrary) {
    // Both signs and both sides of |x| = 1 are sampled. ASSERT stops at the first bad sample
    // instead of printing thousands.
    for (float x = -40.0f; x <= 40.0f; x += 0.013f) {
        ASSERT_NEAR(NuvMathAtanApprox(x), std::atan(x), 4e-7f) << x;
    }
    // The square of 1e30 overflows a float, so the approximation has to reach pi/2 without
    // depending on a finite x * x.
    ASSERT_NEAR(NuvMathAtanApprox(1e30f), NUV_HALF_PI, 4e-7f);
    // Stops short of pi, where atan2 jumps between pi and -pi and a rounding error in y could flip
    // the sign. The radius of 2 shows that the inputs need not have unit length.
    for (float angle = -3.1f; angle <= 3.1f; angle += 0.05f) {
        const float y = 2.0f * std::sin(angle), x = 2.0f * std::cos(angle);
        ASSERT_NEAR(NuvMathAtan2(y, x), std::atan2(y, x), 1e-6f) << angle;
    }
}

TEST(NuvMath, VectorHelpers) {
    NuvVector3 c;
    NuvVector3::Cross(c, NuvVector3{1, 0, 0}, NuvVector3{0, 1, 0});
    EXPECT_TRUE(VecNear(c, NuvVector3{0, 0, 1}));
    NuvVector3 a{1, 2, 3};
    // (1,2,3) x (0,0,1) = (2,-1,0). Storing x = 2 before computing y from the old x = 1 would give
    // y = -2.
    NuvVector3::Cross(a, a, NuvVector3{0, 0, 1});  // out aliases an input
    EXPECT_TRUE(VecNear(a, NuvVector3{2, -1, 0}));

    NuvVector3 n;
    NuvMathNormalise(n, NuvVector3{3, 0, 4});
    EXPECT_TRUE(VecNear(n, NuvVector3{0.6f, 0, 0.8f}));

    // Relative tolerance above magnitude 1, absolute below it.
    EXPECT_TRUE(NuvVector3::IsEqual(NuvVector3{1e6f, 0, 0}, NuvVector3{1e6f + 0.5f, 0, 0}));
    // At 1e6 a gap of 0.5 passes and 2 does not, so the allowed gap grows with the values. With a
    // fixed tolerance as small as the one used below magnitude 1, the 0.5 would fail too.
    EXPECT_FALSE(NuvVector3::IsEqual(NuvVector3{1e6f, 0, 0}, NuvVector3{1e6f + 2.0f, 0, 0}));
    EXPECT_TRUE(NuvVector3::IsEqual(NuvVector3{0.5f, 0, 0}, NuvVector3{0.5f + 5e-7f, 0, 0}));
    // One differing component is enough to make the vectors unequal.
    EXPECT_TRUE(NuvVector3::IsNotEqual(NuvVector3{0.5f, 0, 0}, NuvVector3{0.5f, 3e-6f, 0}));

    NuvRect<int> r1{0, 480, 0, 640}, r2 = r1;
    EXPECT_TRUE(r1 == r2);
    r2.right = 641;
    EXPECT_TRUE(r1 != r2);
}

TEST(NuvMath, EulerIsXThenYThenZ) {
    const NuvMatrix4 rx = NuvMatrix4::FromEuler(0.4f, 0.0f, 0.0f);
    const float c = std::cos(0.4f), s = std::sin(0.4f);
    // Only the four elements touched by an X turn are set, so this relies on a default NuvMatrix4
    // being the identity.
    NuvMatrix4 expectedX;
    expectedX.m[5] = c;
    expectedX.m[10] = c;
    // Row 1 is the image of +Y, (0, c, s), which puts +s at m[6] and -s at m[9]. Swapped signs
    // would mean a transposed matrix, turning the other way.
    expectedX.m[6] = s;
    expectedX.m[9] = -s;
    EXPECT_TRUE(MatrixNear(rx, expectedX));
    EXPECT_TRUE(MatrixNear(NuvMatrix4::FromEuler(0, 0, 0), NuvMatrix4::Identity()));

    // A quarter turn about X takes +Y to +Z; about Y takes +Z to +X.
    EXPECT_TRUE(
        VecNear(Apply(NuvMatrix4::FromEuler(NUV_HALF_PI, 0, 0), NuvVector3{0, 1, 0}), NuvVector3{0, 0, 1}));
    EXPECT_TRUE(
        VecNear(Apply(NuvMatrix4::FromEuler(0, NUV_HALF_PI, 0), NuvVector3{0, 0, 1}), NuvVector3{1, 0, 0}));

    for (const EulerAngles& e : kEulerCases) {
        NuvMatrix4 product;
        NuvMatrix4::Multiply(product, NuvMatrix4::FromEuler(e.x, 0, 0), NuvMatrix4::FromEuler(0, e.y, 0));
        // Appends Z on the right, so it acts last. The product is X * Y * Z, and FromEuler must
        // equal it even where the order matters, as in {0.3, 0.5, 0.7}.
        NuvMatrix4::MultiplyInPlace(product, NuvMatrix4::RotationZ(e.z));
        EXPECT_TRUE(MatrixNear(NuvMatrix4::FromEuler(e.x, e.y, e.z), product))
            << e.x << " " << e.y << " " << e.z;
    }
}

TEST(NuvMath, QuaternionEulerMatchesMatrixEuler) {
    for (const EulerAngles& e : kEulerCases) {
        NuvQuaternion q;
        NuvQuaternion::FromEuler(q, e.x, e.y, e.z);
        const NuvMatrix4 fromEuler = NuvMatrix4::FromEuler(e.x, e.y, e.z);
        // Comparing matrices avoids the sign question, since q and -q give the same matrix.
        EXPECT_TRUE(MatrixNear(NuvMatrix4::FromQuaternion(q), fromEuler)) << e.x << " " << e.y << " " << e.z;

        // And back: the rotation of the matrix is q again (or -q).
        NuvQuaternion back;
        NuvQuaternion::FromMatrix(back, fromEuler);
        EXPECT_TRUE(SameRotation(back, q)) << e.x << " " << e.y << " " << e.z;
    }
}

TEST(NuvMath, FromMatrixCoversEveryBranch) {
    // Half turns have trace -1 and pick the largest diagonal element.
    const NuvVector3 axes[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.6f, 0, 0.8f}, {0, 0.8f, -0.6f}};
    // The trace is 1 + 2cos(angle): -1 at pi, about -0.98 at 3.0, about 2.76 at 0.5. For the axis
    // (0.6, 0, 0.8) at pi the diagonal is (-0.28, -1, 0.28), so z is the largest. There w is near
    // 0 and can't serve as a divisor.
    const float angles[] = {NUV_PI, 3.0f, 0.5f, -2.8f};
    for (const NuvVector3& axis : axes) {
        for (float angle : angles) {
            NuvQuaternion q;
            NuvQuaternion::FromAxisAngle(q, angle, axis);
            NuvQuaternion back;
            NuvQuaternion::FromMatrix(back, NuvMatrix4::FromQuaternion(q));
            EXPECT_TRUE(SameRotation(back, q)) << angle;
        }
    }
}

TEST(NuvMath, AxisAngleRoundTrip) {
    NuvQuaternion q;
    NuvQuaternion::FromAxisAngle(q, 1.2f, NuvVector3{0, 0.6f, 0.8f});
    float angle = 0;
    NuvVector3 axis;
    NuvQuaternion::ToAxisAngle(q, angle, axis);
    EXPECT_NEAR(angle, 1.2f, kEps);
    EXPECT_TRUE(VecNear(axis, NuvVector3{0, 0.6f, 0.8f}));

    // The identity has no axis of its own, so the result is fixed by convention: angle 0 and
    // exactly +X.
    NuvQuaternion::ToAxisAngle(NuvQuaternion{}, angle, axis);
    EXPECT_EQ(angle, 0.0f);
    EXPECT_TRUE(VecNear(axis, NuvVector3{1, 0, 0}, 0));

    // w slightly above 1 from rounding must not produce NaN.
    NuvQuaternion::ToAxisAngle(NuvQuaternion{1e-4f, 0, 0, 1.0000001f}, angle, axis);
    // The literal rounds to the next float above 1, which is outside the domain of acos.
    EXPECT_FALSE(std::isnan(angle));
}

TEST(NuvMath, ProductAppliesLeftFirstAndSurvivesAliasing) {
    const NuvMatrix4 t = NuvMatrix4::Translation(5, 0, 0);
    const NuvMatrix4 r = NuvMatrix4::RotationZ(NUV_HALF_PI);
    NuvMatrix4 tr;
    NuvMatrix4::Multiply(tr, t, r);
    // Translate first, then rotate: (1,0,0) -> (6,0,0) -> (0,6,0).
    EXPECT_TRUE(VecNear(Apply(tr, NuvVector3{1, 0, 0}), NuvVector3{0, 6, 0}));

    // The output is the left factor here and the right factor in the next call. Each must give the
    // same product as separate storage, so no input element may be overwritten before its last
    // use.
    NuvMatrix4 aliased = t;
    NuvMatrix4::MultiplyInto(aliased, aliased, r);
    EXPECT_TRUE(MatrixNear(aliased, tr));
    aliased = r;
    NuvMatrix4::Multiply(aliased, t, aliased);
    EXPECT_TRUE(MatrixNear(aliased, tr));

    NuvVector3 dir;
    NuvMatrix4::TransformDirection(dir, tr, NuvVector3{1, 0, 0});
    EXPECT_TRUE(VecNear(dir, NuvVector3{0, 1, 0}));  // directions ignore the translation
    NuvVector4 p4;
    // The four-component form also returns w, which an affine matrix must leave at 1.
    NuvMatrix4::TransformPoint(p4, tr, NuvVector3{1, 0, 0});
    EXPECT_NEAR(p4.w, 1.0f, kEps);
}

TEST(NuvMath, InverseUndoesAnAffineMatrix) {
    NuvMatrix4 m = NuvMatrix4::Scale(2, 3, 0.5f);
    NuvMatrix4::MultiplyInPlace(m, NuvMatrix4::FromEuler(0.3f, -1.1f, 2.0f));
    NuvMatrix4::MultiplyInPlace(m, NuvMatrix4::Translation(NuvVector3{4, -7, 1}));
    NuvMatrix4 inv;
    NuvMatrix4::Inverse(inv, m);
    NuvMatrix4 product;
    NuvMatrix4::Multiply(product, m, inv);
    // Looser than kEps because the inverse doubles the axis scaled by 0.5 and multiplies through a
    // translation of up to 7, which enlarges rounding errors.
    EXPECT_TRUE(MatrixNear(product, NuvMatrix4::Identity(), 1e-4f));
    // 2 * 3 * 0.5 = 3; the rotation and the translation each contribute a factor of 1.
    EXPECT_NEAR(NuvMatrix4::Determinant(m), 3.0f, 1e-4f);

    NuvMatrix4 inPlace = m;
    // Each element of an inverse depends on several source elements, so writing results straight
    // over the input would corrupt later ones.
    NuvMatrix4::Inverse(inPlace, inPlace);
    EXPECT_TRUE(MatrixNear(inPlace, inv));
}

TEST(NuvMath, ViewLooksAlongMinusZ) {
    const NuvVector3 eye{1, 2, 3};
    NuvMatrix4 view;
    NuvMatrix4::ViewFromDirection(view, eye, NuvVector3{0, 0, -2}, NuvVector3{0, 1, 0});
    // Looking down -Z with +Y up needs no rotation, so the view only subtracts the eye. The
    // direction has length 2, which shows that it need not be normalised.
    EXPECT_TRUE(MatrixNear(view, NuvMatrix4::Translation(-1, -2, -3)));

    // Any direction: a point ahead of the eye lands on the -Z axis, "up" on +Y.
    const NuvVector3 dir{1, -2, 0.5f};
    // The third argument is a direction, not a target point: the point 4 units from the eye along
    // it must land at (0, 0, -4).
    NuvMatrix4::LookAt(view, eye, dir, NuvVector3{0, 0, 1});
    NuvVector3 unit;
    NuvMathNormalise(unit, dir);
    const NuvVector3 ahead{eye.x + 4 * unit.x, eye.y + 4 * unit.y, eye.z + 4 * unit.z};
    EXPECT_TRUE(VecNear(Apply(view, ahead), NuvVector3{0, 0, -4}, 1e-4f));
    // Only the sign is checked, because this up vector is not perpendicular to dir. The point
    // lands at a height of about 0.98, not 1.
    EXPECT_GT(Apply(view, NuvVector3{eye.x, eye.y, eye.z + 1}).y, 0.0f);
}

TEST(NuvMath, Decompose) {
    NuvVector3 pos, scale;
    // Filled with other values so that the identity found afterwards must have been written by
    // Decompose.
    NuvQuaternion rot{0.1f, 0.2f, 0.3f, 0.4f};
    EXPECT_TRUE(NuvMatrix4::Decompose(NuvMatrix4::Scale(2, 3, 4), pos, rot, scale));
    EXPECT_TRUE(VecNear(scale, NuvVector3{2, 3, 4}));
    EXPECT_TRUE(SameRotation(rot, NuvQuaternion{}));

    NuvQuaternion q;
    NuvQuaternion::FromEuler(q, 0.5f, -0.25f, 2.0f);
    // Scale comes first, so each row of the product is a rotated axis times one factor, with
    // lengths 1.5, 2 and 0.25. Scaling after the rotation would mix the factors across the rows.
    NuvMatrix4 m = NuvMatrix4::Scale(1.5f, 2, 0.25f);
    NuvMatrix4::MultiplyInPlace(m, NuvMatrix4::FromQuaternion(q));
    NuvMatrix4::MultiplyInPlace(m, NuvMatrix4::Translation(7, 8, 9));
    EXPECT_TRUE(NuvMatrix4::Decompose(m, pos, rot, scale));
    EXPECT_TRUE(VecNear(pos, NuvVector3{7, 8, 9}));
    EXPECT_TRUE(VecNear(scale, NuvVector3{1.5f, 2, 0.25f}));
    EXPECT_TRUE(SameRotation(rot, q));

    NuvMatrix4 flat = NuvMatrix4::Translation(1, 2, 3);
    // Zeroes the Y axis row. Its length gives scale.y = 0 and leaves no direction to build a
    // rotation from.
    flat.m[4] = flat.m[5] = flat.m[6] = 0.0f;
    rot = NuvQuaternion{0.1f, 0.2f, 0.3f, 0.4f};
    // A false return still fills every output: the position and scale that were read, and the
    // identity as rotation.
    EXPECT_FALSE(NuvMatrix4::Decompose(flat, pos, rot, scale));
    EXPECT_TRUE(SameRotation(rot, NuvQuaternion{}));
    EXPECT_EQ(scale.y, 0.0f);
    EXPECT_TRUE(VecNear(pos, NuvVector3{1, 2, 3}));
}

TEST(NuvTransform, Constructors) {
    const NuvTransform def;
    EXPECT_TRUE(VecNear(def.position, NuvVector3{0, 0, 0}, 0));
    EXPECT_TRUE(VecNear(def.scale, NuvVector3{1, 1, 1}, 0));
    EXPECT_TRUE(SameRotation(def.rotation, NuvQuaternion{}, 0));

    const NuvTransform at(NuvVector3{1, 2, 3});
    EXPECT_TRUE(VecNear(at.position, NuvVector3{1, 2, 3}, 0));
    EXPECT_TRUE(VecNear(at.scale, NuvVector3{1, 1, 1}, 0));

    NuvQuaternion q;
    NuvQuaternion::FromEuler(q, 1.0f, 0.5f, -0.3f);
    NuvMatrix4 m = NuvMatrix4::FromQuaternion(q);
    NuvMatrix4::MultiplyInPlace(m, NuvMatrix4::Translation(-4, 5, 6));
    const NuvTransform fromMatrix(m);
    EXPECT_TRUE(VecNear(fromMatrix.position, NuvVector3{-4, 5, 6}));
    // The tolerance is 0, so the scale must be exactly 1; lengths measured from rounded rows could
    // miss that by a last digit.
    EXPECT_TRUE(VecNear(fromMatrix.scale, NuvVector3{1, 1, 1}, 0));
    EXPECT_TRUE(SameRotation(fromMatrix.rotation, q));
    const NuvQuaternion& r = fromMatrix.rotation;
    EXPECT_NEAR(r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w, 1.0f, kEps);
}
