// The engine's small math library: float vectors, quaternions, 4x4 matrices,
// angle helpers and fast arc tangents.
//
// Conventions used everywhere in the engine:
// - Points and directions are row vectors multiplied on the left: p' = p x M.
// - NuvMatrix4 holds 16 floats row-major (element k = row k / 4, column k % 4);
//   the translation lives in elements 12, 13, 14 (the fourth row). A x B applies
//   A first, then B.
// - NuvQuaternion is (x, y, z, w) with w last; the identity is (0, 0, 0, 1).
// - Angles are radians.
#pragma once

#include <cstdint>

struct NuvMatrix4;

struct NuvVector2 {
    float x = 0.0f;
    float y = 0.0f;
};

struct NuvVector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    // out = a x b (out may alias a or b).
    static void Cross(NuvVector3& out, const NuvVector3& a, const NuvVector3& b);
    static float Dot(const NuvVector3& a, const NuvVector3& b);
    static float Length(const NuvVector3& v);
    // v *= s in place.
    static void Scale(NuvVector3& v, float s);
    // Per component: |a - b| < 1e-6 * max(|a|, |b|), or < 1e-6 when that maximum is below 1.
    static bool IsEqual(const NuvVector3& a, const NuvVector3& b);
    static bool IsNotEqual(const NuvVector3& a, const NuvVector3& b);
};

struct NuvVector4 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    void Set(float nx, float ny, float nz, float nw);
    void Copy(const NuvVector4& src);
};

struct NuvQuaternion {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    // (axis * sin(angle / 2), cos(angle / 2)); the axis is used as given.
    static void FromAxisAngle(NuvQuaternion& out, float angle, const NuvVector3& axis);
    // The rotation held in the upper 3x3 of m (q or -q).
    static void FromMatrix(NuvQuaternion& out, const NuvMatrix4& m);
    // Angle in [0, 2pi] and normalised axis; angle 0 and axis (1, 0, 0) for a
    // quaternion without a vector part.
    static void ToAxisAngle(const NuvQuaternion& q, float& outAngle, NuvVector3& outAxis);
    // In place; the identity when q has (almost) zero length.
    static void Normalise(NuvQuaternion& q);
    // qz x qy x qx: the same rotation as NuvMatrix4::FromEuler with the same angles.
    static void FromEuler(NuvQuaternion& out, float xAngle, float yAngle, float zAngle);
};

struct NuvMatrix4 {
    float m[16] = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f,
                   0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};

    float& operator[](int k) { return m[k]; }
    float operator[](int k) const { return m[k]; }

    static NuvMatrix4 Identity();

    // 64-byte copies.
    static void Copy(NuvMatrix4& dst, const NuvMatrix4& src);
    void CopyFrom(const NuvMatrix4& src);
    void CopyFrom(const float* src16);

    // out = a x b; out may alias a or b. Multiply returns out, MultiplyInto nothing.
    static NuvMatrix4& Multiply(NuvMatrix4& out, const NuvMatrix4& a, const NuvMatrix4& b);
    static void MultiplyInto(NuvMatrix4& out, const NuvMatrix4& a, const NuvMatrix4& b);
    // m = m x b.
    static void MultiplyInPlace(NuvMatrix4& m, const NuvMatrix4& b);

    static NuvMatrix4 Translation(float x, float y, float z);
    static NuvMatrix4 Translation(const NuvVector3& t);
    static NuvMatrix4 Scale(float x, float y, float z);
    static NuvMatrix4 RotationZ(float angle);
    // Rx x Ry x Rz (rotates about X first).
    static NuvMatrix4 FromEuler(float xAngle, float yAngle, float zAngle);
    static NuvMatrix4 FromQuaternion(const NuvQuaternion& q);
    // Identity with rows 0, 1, 2 set to the three axes.
    static NuvMatrix4 FromAxes(const NuvVector3& xAxis, const NuvVector3& yAxis, const NuvVector3& zAxis);
    // Identity with the upper-left 3x3 of m.
    static NuvMatrix4 FromUpper3x3(const NuvMatrix4& m);

    // View matrix of a camera at eye looking along direction; the camera looks
    // along its own -Z. LookAt is the same routine under the renderer's name.
    static void ViewFromDirection(NuvMatrix4& out, const NuvVector3& eye, const NuvVector3& direction,
                                  const NuvVector3& up);
    static void LookAt(NuvMatrix4& out, const NuvVector3& eye, const NuvVector3& direction,
                       const NuvVector3& up);

    static float Determinant(const NuvMatrix4& m);
    // Adjugate over determinant; a singular matrix is not detected. out may alias m.
    static void Inverse(NuvMatrix4& out, const NuvMatrix4& m);

    // Position = fourth row, scale = signed row lengths, rotation from the
    // normalised rows. False (identity rotation) when a scale is 0.
    static bool Decompose(const NuvMatrix4& m, NuvVector3& outPosition, NuvQuaternion& outRotation,
                          NuvVector3& outScale);

    // (p, 1) x m.
    static void TransformPoint(NuvVector3& out, const NuvMatrix4& m, const NuvVector3& p);
    static void TransformPoint(NuvVector4& out, const NuvMatrix4& m, const NuvVector3& p);
    // (d, 0) x m.
    static void TransformDirection(NuvVector3& out, const NuvMatrix4& m, const NuvVector3& d);
};

// The engine's rectangle: top, bottom, left, right of the element type.
template <typename T>
struct NuvRect {
    T top{};
    T bottom{};
    T left{};
    T right{};

    bool operator==(const NuvRect& o) const {
        return top == o.top && bottom == o.bottom && left == o.left && right == o.right;
    }
    bool operator!=(const NuvRect& o) const { return !(*this == o); }
};

constexpr float NUV_PI = 3.14159265358979323846f;
constexpr float NUV_TWO_PI = 6.28318530717958647692f;
constexpr float NUV_HALF_PI = 1.57079632679489661923f;

// out = v / |v|; the zero vector when |v|^2 < 3e-38 or |v| < 1e-6. out may alias v.
void NuvMathNormalise(NuvVector3& out, const NuvVector3& v);

// a wrapped into [0, 2pi).
float NuvMathWrapAngle(float a);
// Signed shortest turn from a to b, in [-pi, pi].
float NuvMathWrapAngleDifference(float a, float b);
// a moved toward b by at most step along the shortest turn; not wrapped.
float NuvMathMoveAngleTowards(float a, float b, float step);

// Rational approximation of atan (error below 4e-7 rad).
float NuvMathAtanApprox(float x);
float NuvMathAtan2Approx(float y, float x);
// As NuvMathAtan2Approx, with the near-zero x and y cases answered exactly.
float NuvMathAtan2(float y, float x);

// Seeds the C library's random generator.
void NuvMathSeedRandom(unsigned int seed);
