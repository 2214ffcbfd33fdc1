/*
 * Vector, quaternion and 4x4 matrix arithmetic, with angle wrapping and approximate arc tangents.
 * Matrices hold their rows one after another and act on row vectors, so translation sits in
 * elements 12 to 14 and a product a * b applies a first. The quaternion and matrix conversions
 * share that convention, and both Euler builders turn about X, then Y, then Z. Decompose splits a
 * matrix by normalising its rows before it asks for the quaternion, because FromMatrix expects a
 * pure rotation. Apart from the random seed, which belongs to the C library, no state is kept
 * between calls.
 */
#include "NuvMath.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Below this a squared length counts as zero.
constexpr float kTinySquared = 3e-38f;

// NaN passes through unchanged, since both comparisons are false for it.
inline float Clamp1(float v) {
    return v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v);
}

// Row r, column c of the upper 3x3.
inline float At(const NuvMatrix4& m, int r, int c) {
    return m.m[r * 4 + c];
}

}  // namespace

// ---------------------------------------------------------------------------
// Vectors
// ---------------------------------------------------------------------------

void NuvVector3::Cross(NuvVector3& out, const NuvVector3& a, const NuvVector3& b) {
    // The components go through locals so that out may be the same vector as a or b.
    const float x = a.y * b.z - a.z * b.y;
    const float y = a.z * b.x - a.x * b.z;
    const float z = a.x * b.y - a.y * b.x;
    out.x = x;
    out.y = y;
    out.z = z;
}

float NuvVector3::Dot(const NuvVector3& a, const NuvVector3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

float NuvVector3::Length(const NuvVector3& v) {
    return std::sqrt(Dot(v, v));
}

void NuvVector3::Scale(NuvVector3& v, float s) {
    v.x *= s;
    v.y *= s;
    v.z *= s;
}

// The tolerance is absolute below magnitude 1 and relative from there on, because float spacing
// grows with the value: 1000 and 1000.0005 count as equal (the limit is 0.001), while 0.5 and
// 0.5005 do not. A NaN on either side compares unequal.
static bool NearlyEqual(float a, float b) {
    const float diff = std::fabs(a - b);
    const float largest = std::fmax(std::fabs(a), std::fabs(b));
    if (largest < 1.0f) {
        return diff < 1e-6f;
    }
    return diff < 1e-6f * largest;
}

// Each component is judged by its own magnitude, so a large x does not loosen the test on a small
// y.
bool NuvVector3::IsEqual(const NuvVector3& a, const NuvVector3& b) {
    return NearlyEqual(a.x, b.x) && NearlyEqual(a.y, b.y) && NearlyEqual(a.z, b.z);
}

bool NuvVector3::IsNotEqual(const NuvVector3& a, const NuvVector3& b) {
    return !IsEqual(a, b);
}

void NuvVector4::Set(float nx, float ny, float nz, float nw) {
    x = nx;
    y = ny;
    z = nz;
    w = nw;
}

void NuvVector4::Copy(const NuvVector4& src) {
    std::memcpy(this, &src, sizeof(NuvVector4));
}

// Gives the default vector instead of dividing when v is too short to have a usable direction. out
// may be v itself: the length is taken before the first write and each component is read before it
// is replaced.
void NuvMathNormalise(NuvVector3& out, const NuvVector3& v) {
    const float len2 = NuvVector3::Dot(v, v);
    // Written as a negated >= so that a NaN length is caught here too; the plain < test below
    // would let it through.
    if (!(len2 >= kTinySquared)) {
        out = NuvVector3{};
        return;
    }
    const float len = std::sqrt(len2);
    // This is the wider limit of the two: a length of 1e-7 squares to 1e-14, passes the first test
    // and is stopped here.
    if (len < 1e-6f) {
        out = NuvVector3{};
        return;
    }
    const float inv = 1.0f / len;
    out.x = v.x * inv;
    out.y = v.y * inv;
    out.z = v.z * inv;
}

// ---------------------------------------------------------------------------
// Quaternions
// ---------------------------------------------------------------------------

void NuvQuaternion::FromAxisAngle(NuvQuaternion& out, float angle, const NuvVector3& axis) {
    // A quaternion carries half the angle, as rotating a vector applies it twice.
    const float s = std::sin(angle * 0.5f);
    out.x = axis.x * s;
    out.y = axis.y * s;
    out.z = axis.z * s;
    out.w = std::cos(angle * 0.5f);
}

// Reads only the upper 3x3, which must be a rotation without scale. The quaternion is recovered
// from its largest safe component, so that the division below stays well away from zero.
void NuvQuaternion::FromMatrix(NuvQuaternion& out, const NuvMatrix4& m) {
    const float trace = At(m, 0, 0) + At(m, 1, 1) + At(m, 2, 2);
    if (trace > 0.0f) {
        // For a rotation, trace + 1 equals 4w², so s is 2w and f is 1 / 4w; each difference of
        // mirrored elements is 4w times one component. The identity has trace 3, giving t = 4, s =
        // 2 and w = 1.
        const float t = trace + 1.0f;
        const float s = t < kTinySquared ? 0.0f : std::sqrt(t);
        const float f = s > 0.0f ? 0.5f / s : 0.0f;
        out.w = s * 0.5f;
        out.x = f * (At(m, 1, 2) - At(m, 2, 1));
        out.y = f * (At(m, 2, 0) - At(m, 0, 2));
        out.z = f * (At(m, 0, 1) - At(m, 1, 0));
        return;
    }
    // With the trace at or below zero w is small, so the largest diagonal element picks the
    // largest of x, y and z; j and k follow it in cyclic order.
    int i = At(m, 0, 0) < At(m, 1, 1) ? 1 : 0;
    if (At(m, 2, 2) > At(m, i, i)) {
        i = 2;
    }
    const int j = (i + 1) % 3;
    const int k = (i + 2) % 3;
    // Here t equals four times the square of component i, which is at least 1 for a rotation.
    const float t = At(m, i, i) - At(m, j, j) - At(m, k, k) + 1.0f;
    const float s = t < kTinySquared ? 0.0f : std::sqrt(t);
    const float f = s > 0.0f ? 0.5f / s : 0.0f;
    float q[3];
    // The root is taken as negative and the signs of the other components follow from it. A
    // quaternion and its negation are the same rotation: a half turn about X (diagonal 1, -1, -1)
    // gives t = 4, s = 2 and x = -1. Changing one sign alone would give a different rotation.
    q[i] = -s * 0.5f;
    q[j] = -f * (At(m, i, j) + At(m, j, i));
    q[k] = -f * (At(m, k, i) + At(m, i, k));
    out.x = q[0];
    out.y = q[1];
    out.z = q[2];
    out.w = f * (At(m, k, j) - At(m, j, k));
}

void NuvQuaternion::ToAxisAngle(const NuvQuaternion& q, float& outAngle, NuvVector3& outAxis) {
    const float len2 = q.x * q.x + q.y * q.y + q.z * q.z;
    if (len2 > 0.0f) {
        // Rounding can leave w slightly outside -1 to 1, where acos returns NaN.
        outAngle = 2.0f * std::acos(Clamp1(q.w));
        // The axis is scaled by its own length rather than by the sine of the half angle, so it
        // comes out as a unit vector even if q is slightly off unit length.
        const float inv = 1.0f / std::sqrt(len2);
        outAxis = NuvVector3{q.x * inv, q.y * inv, q.z * inv};
    } else {
        // Without a vector part there is no axis to recover, so X stands in and callers still get
        // a unit axis.
        outAngle = 0.0f;
        outAxis = NuvVector3{1.0f, 0.0f, 0.0f};
    }
}

void NuvQuaternion::Normalise(NuvQuaternion& q) {
    const float len2 = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    // The negated comparison also sends NaN input to the default quaternion.
    if (!(len2 >= kTinySquared)) {
        q = NuvQuaternion{};
        return;
    }
    const float len = std::sqrt(len2);
    if (!(len > 0.0f)) {
        q = NuvQuaternion{};
        return;
    }
    const float inv = 1.0f / len;
    // Rounding in the product can carry a component just past 1, so each is clamped back into the
    // range acos accepts.
    q.x = Clamp1(q.x * inv);
    q.y = Clamp1(q.y * inv);
    q.z = Clamp1(q.z * inv);
    q.w = Clamp1(q.w * inv);
}

// Hamilton product a * b.
static NuvQuaternion QuatMul(const NuvQuaternion& a, const NuvQuaternion& b) {
    // As a rotation the product applies b first and then a, the reverse of the order in the matrix
    // products below.
    NuvQuaternion r;
    r.w = a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z;
    r.x = a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y;
    r.y = a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x;
    r.z = a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w;
    return r;
}

// Composes to the same rotation as the matrix FromEuler: qx stands rightmost and therefore acts
// first, then qy, then qz.
void NuvQuaternion::FromEuler(NuvQuaternion& out, float xAngle, float yAngle, float zAngle) {
    const NuvQuaternion qx{std::sin(xAngle * 0.5f), 0.0f, 0.0f, std::cos(xAngle * 0.5f)};
    const NuvQuaternion qy{0.0f, std::sin(yAngle * 0.5f), 0.0f, std::cos(yAngle * 0.5f)};
    const NuvQuaternion qz{0.0f, 0.0f, std::sin(zAngle * 0.5f), std::cos(zAngle * 0.5f)};
    out = QuatMul(QuatMul(qz, qy), qx);
}

// ---------------------------------------------------------------------------
// Matrices
// ---------------------------------------------------------------------------

NuvMatrix4 NuvMatrix4::Identity() {
    // The builders below start from a default matrix and write just the elements that differ, so
    // they depend on default construction giving the identity.
    return NuvMatrix4{};
}

void NuvMatrix4::Copy(NuvMatrix4& dst, const NuvMatrix4& src) {
    std::memcpy(dst.m, src.m, sizeof(dst.m));
}

void NuvMatrix4::CopyFrom(const NuvMatrix4& src) {
    std::memcpy(m, src.m, sizeof(m));
}

void NuvMatrix4::CopyFrom(const float* src16) {
    // src16 must point to 16 floats in the same row order; the size comes from the member array,
    // not from the pointer.
    std::memcpy(m, src16, sizeof(m));
}

// Each output row is a combination of B's rows, four floats at a time.
static void MultiplyRows(float* out, const float* a, const float* b) {
    // The result is gathered in a temporary because out may be a or b, as it is in MultiplyInPlace
    // and FromEuler.
    float r[16];
    for (int i = 0; i < 4; ++i) {
        const float a0 = a[i * 4 + 0], a1 = a[i * 4 + 1], a2 = a[i * 4 + 2], a3 = a[i * 4 + 3];
        for (int c = 0; c < 4; ++c) {
            r[i * 4 + c] = a0 * b[c] + a1 * b[4 + c] + a2 * b[8 + c] + a3 * b[12 + c];
        }
    }
    std::memcpy(out, r, sizeof(r));
}

NuvMatrix4& NuvMatrix4::Multiply(NuvMatrix4& out, const NuvMatrix4& a, const NuvMatrix4& b) {
    MultiplyRows(out.m, a.m, b.m);
    return out;
}

void NuvMatrix4::MultiplyInto(NuvMatrix4& out, const NuvMatrix4& a, const NuvMatrix4& b) {
    MultiplyRows(out.m, a.m, b.m);
}

// Appends b: the combined transform applies the old m first, then b.
void NuvMatrix4::MultiplyInPlace(NuvMatrix4& m, const NuvMatrix4& b) {
    MultiplyRows(m.m, m.m, b.m);
}

NuvMatrix4 NuvMatrix4::Translation(float x, float y, float z) {
    NuvMatrix4 r;
    r.m[12] = x;
    r.m[13] = y;
    r.m[14] = z;
    return r;
}

NuvMatrix4 NuvMatrix4::Translation(const NuvVector3& t) {
    return Translation(t.x, t.y, t.z);
}

NuvMatrix4 NuvMatrix4::Scale(float x, float y, float z) {
    NuvMatrix4 r;
    r.m[0] = x;
    r.m[5] = y;
    r.m[10] = z;
    return r;
}

NuvMatrix4 NuvMatrix4::RotationZ(float angle) {
    NuvMatrix4 r;
    // A zero angle skips the trigonometry and leaves the exact identity. Otherwise the row vector
    // (1, 0, 0) turns to (cos, sin, 0), which is why the positive sine is in row 0.
    if (angle != 0.0f) {
        const float c = std::cos(angle), s = std::sin(angle);
        r.m[0] = c;
        r.m[5] = c;
        r.m[1] = s;
        r.m[4] = -s;
    }
    return r;
}

NuvMatrix4 NuvMatrix4::FromEuler(float xAngle, float yAngle, float zAngle) {
    NuvMatrix4 rx;
    if (xAngle != 0.0f) {
        const float c = std::cos(xAngle), s = std::sin(xAngle);
        rx.m[5] = c;
        rx.m[10] = c;
        rx.m[6] = s;
        rx.m[9] = -s;
    }
    NuvMatrix4 ry;
    if (yAngle != 0.0f) {
        const float c = std::cos(yAngle), s = std::sin(yAngle);
        ry.m[0] = c;
        ry.m[10] = c;
        ry.m[8] = s;
        ry.m[2] = -s;
    }
    NuvMatrix4 r;
    // With row vectors the leftmost factor acts first, so the order is X, Y and then, if there is
    // any, Z. Swapping factors would break agreement with the quaternion version.
    MultiplyRows(r.m, rx.m, ry.m);
    if (zAngle != 0.0f) {
        MultiplyRows(r.m, r.m, RotationZ(zAngle).m);
    }
    return r;
}

// Expects a unit quaternion, as nothing is normalised here; another length would distort the axes.
// Translation is zero.
NuvMatrix4 NuvMatrix4::FromQuaternion(const NuvQuaternion& q) {
    NuvMatrix4 r;
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    r.m[0] = 1.0f - 2.0f * (y * y + z * z);
    r.m[1] = 2.0f * (x * y + w * z);
    r.m[2] = 2.0f * (x * z - w * y);
    r.m[3] = 0.0f;
    r.m[4] = 2.0f * (x * y - w * z);
    r.m[5] = 1.0f - 2.0f * (x * x + z * z);
    r.m[6] = 2.0f * (y * z + w * x);
    r.m[7] = 0.0f;
    r.m[8] = 2.0f * (x * z + w * y);
    r.m[9] = 2.0f * (y * z - w * x);
    r.m[10] = 1.0f - 2.0f * (x * x + y * y);
    r.m[11] = 0.0f;
    r.m[12] = 0.0f;
    r.m[13] = 0.0f;
    r.m[14] = 0.0f;
    r.m[15] = 1.0f;
    return r;
}

// The axes become rows, so the matrix sends (1, 0, 0) to xAxis and so on. They are copied as
// given, without normalising or making them perpendicular.
NuvMatrix4 NuvMatrix4::FromAxes(const NuvVector3& xAxis, const NuvVector3& yAxis, const NuvVector3& zAxis) {
    NuvMatrix4 r;
    const NuvVector3* rows[3] = {&xAxis, &yAxis, &zAxis};
    for (int i = 0; i < 3; ++i) {
        r.m[i * 4 + 0] = rows[i]->x;
        r.m[i * 4 + 1] = rows[i]->y;
        r.m[i * 4 + 2] = rows[i]->z;
    }
    return r;
}

// Drops the translation and the fourth column but keeps any scale in the rows.
NuvMatrix4 NuvMatrix4::FromUpper3x3(const NuvMatrix4& m) {
    NuvMatrix4 r;
    for (int i = 0; i < 3; ++i) {
        for (int c = 0; c < 3; ++c) {
            r.m[i * 4 + c] = m.m[i * 4 + c];
        }
    }
    return r;
}

// Builds a world to view matrix whose view space looks down negative Z. The up vector needs only a
// rough direction but must not be parallel to the view direction, since their cross product would
// then vanish and leave no side axis.
void NuvMatrix4::ViewFromDirection(NuvMatrix4& out, const NuvVector3& eye, const NuvVector3& direction,
                                   const NuvVector3& up) {
    NuvVector3 f, w, s, t;
    NuvMathNormalise(f, direction);
    NuvMathNormalise(w, up);
    NuvVector3::Cross(s, f, w);
    // The cross product of two unit vectors is as long as the sine of the angle between them, so
    // the side axis needs normalising. The next one does not: s and f are already perpendicular
    // unit vectors.
    NuvMathNormalise(s, s);
    NuvVector3::Cross(t, s, f);

    float* r = out.m;
    // The side, up and backward axes fill columns, not rows: this is the transpose, and so the
    // inverse, of the camera's own rotation.
    r[0] = s.x;
    r[4] = s.y;
    r[8] = s.z;
    r[1] = t.x;
    r[5] = t.y;
    r[9] = t.z;
    r[2] = -f.x;
    r[6] = -f.y;
    r[10] = -f.z;
    r[3] = 0.0f;
    r[7] = 0.0f;
    r[11] = 0.0f;
    // These dot products move the eye to the origin. With the eye at (0, 0, 5) looking along (0,
    // 0, -1), f · eye is -5, so the world origin lands at z = -5, in front of the camera. The last
    // sign differs because the third axis is -f.
    r[12] = -NuvVector3::Dot(s, eye);
    r[13] = -NuvVector3::Dot(t, eye);
    r[14] = NuvVector3::Dot(f, eye);
    r[15] = 1.0f;
}

// Takes a viewing direction like ViewFromDirection, not a point to look at; for a target, pass
// target minus eye.
void NuvMatrix4::LookAt(NuvMatrix4& out, const NuvVector3& eye, const NuvVector3& direction,
                        const NuvVector3& up) {
    ViewFromDirection(out, eye, direction, up);
}

// Cofactors of the whole matrix (the adjugate, element by element).
static void Adjugate(float* inv, const float* m) {
    // The cofactors are stored already transposed, so dividing by the determinant gives the
    // inverse directly. inv must not overlap m, because later entries still read elements of m
    // that earlier writes would have replaced.
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
}

float NuvMatrix4::Determinant(const NuvMatrix4& m) {
    float adj[16];
    Adjugate(adj, m.m);
    // Expands along row 0 of m, whose cofactors lie in column 0 of the adjugate: elements 0, 4, 8
    // and 12.
    return m.m[0] * adj[0] + m.m[1] * adj[4] + m.m[2] * adj[8] + m.m[3] * adj[12];
}

// m needs a nonzero determinant. out may be m, since the adjugate is held in a local array. For
// the diagonal 2, 4, 5, 1 the determinant is 40 and the first cofactor 20, giving 0.5.
void NuvMatrix4::Inverse(NuvMatrix4& out, const NuvMatrix4& m) {
    float adj[16];
    Adjugate(adj, m.m);
    const float det = m.m[0] * adj[0] + m.m[1] * adj[4] + m.m[2] * adj[8] + m.m[3] * adj[12];
    const float inv = 1.0f / det;
    for (int i = 0; i < 16; ++i) {
        out.m[i] = adj[i] * inv;
    }
}

// Position and scale are filled in even when the result is false; the rotation is then the default
// quaternion.
bool NuvMatrix4::Decompose(const NuvMatrix4& m, NuvVector3& outPosition, NuvQuaternion& outRotation,
                           NuvVector3& outScale) {
    outPosition = NuvVector3{m.m[12], m.m[13], m.m[14]};

    float scale[3];
    for (int r = 0; r < 3; ++r) {
        const float* row = &m.m[r * 4];
        const float len2 = row[0] * row[0] + row[1] * row[1] + row[2] * row[2];
        float len = len2 < kTinySquared ? 0.0f : std::sqrt(len2);
        if (row[0] * row[1] * row[2] * row[3] < 0.0f) {
            len = -len;
        }
        scale[r] = len;
    }
    outScale = NuvVector3{scale[0], scale[1], scale[2]};

    // A row of zero length has no direction to recover and would divide by zero below.
    if (scale[0] == 0.0f || scale[1] == 0.0f || scale[2] == 0.0f) {
        outRotation = NuvQuaternion{};
        return false;
    }
    // Works on a copy so that m stays intact. Dividing out the scale is what makes the rows fit
    // for FromMatrix.
    NuvMatrix4 unit = m;
    for (int r = 0; r < 3; ++r) {
        const float inv = 1.0f / scale[r];
        for (int c = 0; c < 4; ++c) {
            unit.m[r * 4 + c] *= inv;
        }
    }
    NuvQuaternion::FromMatrix(outRotation, unit);
    return true;
}

// Treats p as having w = 1 and does not divide by the resulting w, so it suits affine matrices.
// The locals let out be p.
void NuvMatrix4::TransformPoint(NuvVector3& out, const NuvMatrix4& m, const NuvVector3& p) {
    const float* r = m.m;
    const float x = p.x * r[0] + p.y * r[4] + p.z * r[8] + r[12];
    const float y = p.x * r[1] + p.y * r[5] + p.z * r[9] + r[13];
    const float z = p.x * r[2] + p.y * r[6] + p.z * r[10] + r[14];
    out = NuvVector3{x, y, z};
}

// Keeps w, so a caller using a projection can do the perspective divide itself.
void NuvMatrix4::TransformPoint(NuvVector4& out, const NuvMatrix4& m, const NuvVector3& p) {
    const float* r = m.m;
    out.x = p.x * r[0] + p.y * r[4] + p.z * r[8] + r[12];
    out.y = p.x * r[1] + p.y * r[5] + p.z * r[9] + r[13];
    out.z = p.x * r[2] + p.y * r[6] + p.z * r[10] + r[14];
    out.w = p.x * r[3] + p.y * r[7] + p.z * r[11] + r[15];
}

// Translation is left out because a direction has no position. Scale still applies, so a unit
// input need not stay unit.
void NuvMatrix4::TransformDirection(NuvVector3& out, const NuvMatrix4& m, const NuvVector3& d) {
    const float* r = m.m;
    const float x = d.x * r[0] + d.y * r[4] + d.z * r[8];
    const float y = d.x * r[1] + d.y * r[5] + d.z * r[9];
    const float z = d.x * r[2] + d.y * r[6] + d.z * r[10];
    out = NuvVector3{x, y, z};
}

// ---------------------------------------------------------------------------
// Angles and arc tangents
// ---------------------------------------------------------------------------

float NuvMathWrapAngle(float a) {
    // Truncation rounds towards zero, so the remainder keeps the sign of a: 7 gives about 0.717,
    // while -1 stays -1 and becomes about 5.283 after the step below. The result lies from 0 up
    // to, but not including, 2pi.
    float r = a - std::trunc(a / NUV_TWO_PI) * NUV_TWO_PI;
    if (r < 0.0f) {
        r += NUV_TWO_PI;
    }
    // A tiny negative remainder can round up to exactly 2pi.
    if (r >= NUV_TWO_PI) {
        r -= NUV_TWO_PI;
    }
    return r;
}

// The signed turn that leads from a to b the shorter way round, at most pi in size; positive means
// increasing angle.
float NuvMathWrapAngleDifference(float a, float b) {
    a = NuvMathWrapAngle(a);
    b = NuvMathWrapAngle(b);
    if (a < b) {
        const float d = b - a;
        // Going up by more than pi is longer than going down through zero: from 0.1 to 6.2 the
        // answer is about -0.183, not 6.1.
        return d > NUV_PI ? -(a + (NUV_TWO_PI - b)) : d;
    }
    const float d = a - b;
    return d > NUV_PI ? b + (NUV_TWO_PI - a) : -d;
}

float NuvMathMoveAngleTowards(float a, float b, float step) {
    const float d = NuvMathWrapAngleDifference(a, b);
    if (d == 0.0f) {
        return a;
    }
    if (d > 0.0f) {
        // When the remaining turn is shorter than the step, just that turn is added, so the angle
        // does not overshoot b.
        return d >= step ? a + step : a + d;
    }
    return -d >= step ? a - step : a + d;
}

float NuvMathAtanApprox(float x) {
    if (x < 0.0f) {
        // The arc tangent is odd, so the formulas below need to cover only nonnegative x.
        return -NuvMathAtanApprox(-x);
    }
    const float a = x * x;
    if (x <= 1.0f) {
        // A rational fit for 0 to 1; at x = 1 it gives about 0.785398, a quarter of pi.
        return x * (0.23882297f + 2.4452055f / (a + 3.9435298f - 1.3147472f / (a + 1.7982496f)));
    }
    // Above 1 the value is half pi minus the arc tangent of 1 / x, which keeps the fitted part in
    // a small range.
    return 1.5707964f - (0.9999992f - 0.3332871f / (a + 0.5985998f - 0.06355001f / (a + 0.39535448f))) / x;
}

float NuvMathAtan2Approx(float y, float x) {
    // The quotient loses the quadrant, and x must not be zero together with y, as 0 / 0 is NaN;
    // NuvMathAtan2 screens such input out.
    float r = NuvMathAtanApprox(y / x);
    if (x < 0.0f) {
        // The left half plane is half a turn away: for y = 1, x = -1 the quotient gives about
        // -0.785, and adding pi yields 2.356.
        r += y >= 0.0f ? NUV_PI : -NUV_PI;
    }
    return r;
}

float NuvMathAtan2(float y, float x) {
    const bool tinyX = std::fabs(x) < 1e-6f;
    if (tinyX && std::fabs(y) < 1e-6f) {
        return 0.0f;
    }
    if (tinyX) {
        // Near the vertical axis the answer is a quarter turn with the sign of y, which avoids
        // dividing by a tiny or zero x.
        return y > 0.0f ? NUV_HALF_PI : -NUV_HALF_PI;
    }
    return NuvMathAtan2Approx(y, x);
}

void NuvMathSeedRandom(unsigned int seed) {
    // This sequence is shared by all users of std::rand in the process, so reseeding restarts it
    // for them as well.
    std::srand(seed);
}
