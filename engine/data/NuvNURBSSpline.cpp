/*
 * Evaluates B-spline curves in two ways: directly, by summing control points scaled by recursive
 * basis functions over the knots, and approximately, from a table of samples looked up by the
 * fraction of length travelled. BuildApproximation fills that table through GetPoint, so points,
 * knots and degree must be in place first, and a later change to them needs another call. The
 * approximate getters read the table alone, with FindSpan choosing the interval. Register
 * describes the two 3-vector lists to the type registry and the central database.
 */
#include "NuvNURBSSpline.h"

#include "NuvCentralTypeDatabase.h"
#include "NuvSerialiser.h"
#include "NuvSubObjectSerialiserStdVector.h"
#include "NuvTypeRegistry.h"

#include <cmath>

NuvNURBSSpline::NuvNURBSSpline(int heap)
    : m_controlPoints(heap),
      m_knots(heap),
      m_weights(heap),
      m_surfaceNormals(-1),
      m_approxPoints(heap),
      m_approxFractions(heap),
      m_approxDistances(heap),
      m_approxValid(false),
      m_degree(0),
      m_arcLength(0.0f),
      m_minU(0.0f),
      m_maxU(0.0f),
      m_lastSpan(0) {}

NuvNURBSSpline::~NuvNURBSSpline() {}

// Points and weights are pushed in pairs, so index i means the same point in both lists; a refused
// point leaves both unchanged. Zero is accepted.
bool NuvNURBSSpline::AddControlPoint(const NuvVector3& point, float weight) {
    if (weight < 0.0f) return false;
    m_controlPoints.push_back(point);
    m_weights.push_back(weight);
    return true;
}

void NuvNURBSSpline::BuildDefaultKnots() {
    const int n = static_cast<int>(m_controlPoints.size());
    m_degree = n < 3 ? 1 : 2;
    m_knots.clear();
    // The first degree + 1 knots are 0 and the last degree + 1 are equal, which ties the curve to
    // its end points. Four points give degree 2 and the knots 0 0 0 1 2 2 2; two points give
    // degree 1 and 0 0 1 1.
    for (int i = 0; i < n + m_degree + 1; ++i) {
        const int clamped = (i < n ? i : n) - m_degree;
        m_knots.push_back(static_cast<float>(clamped > 0 ? clamped : 0));
    }
}

// Guards the unchecked knot indexing in Basis, which reaches k[points + degree] at most. A spline
// without points passes whatever its knots and degree are, so callers test for that case
// themselves.
bool NuvNURBSSpline::IsConsistent() const {
    if (m_controlPoints.empty()) return true;
    if (m_degree < 0 || m_degree > kMaxDegree || static_cast<size_t>(m_degree) > m_controlPoints.size() ||
        m_knots.size() != m_controlPoints.size() + static_cast<size_t>(m_degree) + 1)
        return false;
    for (size_t i = 1; i < m_knots.size(); ++i) {
        // Written as a negated >= so that a NaN knot fails too.
        if (!(m_knots[i] >= m_knots[i - 1])) return false;
    }
    return true;
}

// Here p is the order, degree + 1, not the degree. The value is built recursively from two
// neighbouring functions of order p - 1, down to order 1, which is 1 inside its knot span and 0
// elsewhere. With knots 0 0 0 1 1 1 and u = 0.5, the three order 3 values are 0.25, 0.5 and 0.25.
float NuvNURBSSpline::Basis(int i, int p, float u) const {
    const float* k = m_knots.data();
    if (p == 1) {
        // Half-open spans, except the last non-empty span which keeps its end.
        if (k[i] <= u && u < k[i + 1]) return 1.0f;
        if (u == k[i + 1] && k[i] < k[i + 1] && u == m_knots.back()) {
            for (size_t j = static_cast<size_t>(i) + 2; j < m_knots.size(); ++j)
                if (k[j] > k[i + 1]) return 0.0f;
            return 1.0f;
        }
        return 0.0f;
    }
    float result = 0.0f;
    // Repeated knots make these widths zero; such a term counts as 0 and is skipped, which avoids
    // dividing by zero.
    const float left = k[i + p - 1] - k[i];
    if (left > 0.0f) result += Basis(i, p - 1, u) * (u - k[i]) / left;
    const float right = k[i + p] - k[i + 1];
    if (right > 0.0f) result += Basis(i + 1, p - 1, u) * (k[i + p] - u) / right;
    return result;
}

NuvVector3 NuvNURBSSpline::GetPoint(float t) {
    NuvVector3 result;
    if (m_controlPoints.empty() || !IsConsistent()) return result;
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    const float k0 = m_knots.front();
    const float kN = m_knots.back();
    // The small shift keeps u off the two ends of the knot range: over knots from 0 to 2, t = 0
    // gives u = 0.00002 and t = 1 gives u = 1.99998.
    const float e = t >= 0.99999f ? -0.00001f : 0.00001f;
    const float u = k0 + (t + e) * (kN - k0);
    for (size_t i = 0; i < m_controlPoints.size(); ++i) {
        const float n = Basis(static_cast<int>(i), m_degree + 1, u);
        if (n > 0.00001f) {
            result.x += m_controlPoints[i].x * n;
            result.y += m_controlPoints[i].y * n;
            result.z += m_controlPoints[i].z * n;
        }
    }
    return result;
}

void NuvNURBSSpline::BuildApproximation(int resolution) {
    m_approxPoints.clear();
    m_approxFractions.clear();
    m_approxDistances.clear();
    if (resolution <= 1) {
        m_approxValid = false;
        return;
    }
    // Samples are even in t, not in distance: resolution 5 gives d = 0.25 and t = 0, 0.25, 0.5,
    // 0.75 and 1.
    const float d = 1.0f / static_cast<float>(resolution - 1);
    m_approxPoints.push_back(GetPoint(0.0f));
    for (int i = 1; i < resolution; ++i) m_approxPoints.push_back(GetPoint(static_cast<float>(i) * d));
    m_approxDistances.push_back(0.0f);
    for (int i = 1; i < resolution; ++i) {
        const NuvVector3& a = m_approxPoints[i - 1];
        const NuvVector3& b = m_approxPoints[i];
        const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
        const float sq = dx * dx + dy * dy + dz * dz;
        m_approxDistances.push_back(m_approxDistances.back() + (sq < 3e-38f ? 0.0f : std::sqrt(sq)));
    }
    const float total = m_approxDistances.back();
    for (int i = 0; i < resolution - 1; ++i) {
        // A curve of zero length spreads the fractions evenly over the samples.
        m_approxFractions.push_back(total > 0.0f ? m_approxDistances[i] / total : static_cast<float>(i) * d);
    }
    // Set to exactly 1 rather than computed, so that rounding can't leave the clamped s = 1 beyond
    // the table.
    m_approxFractions.push_back(1.0f);
    m_lastSpan = 0;
    m_approxValid = true;
}

// Finds the interval whose two fractions enclose s; needs s within 0 to 1 and at least two
// samples. It starts from a guess that assumes even spacing, then walks back or forward. With
// fractions 0, 0.1, 0.2, 1 and s = 0.5 the guess is 1 and the walk ends at span 2.
uint32_t NuvNURBSSpline::FindSpan(float s) {
    const int m = static_cast<int>(m_approxFractions.size());
    int k = static_cast<int>(std::floor(s * static_cast<float>(m - 2)));
    if (k < 0) k = 0;
    if (k > m - 2) k = m - 2;
    while (k > 0 && m_approxFractions[k] > s) --k;
    int q = k + 1;
    while (q < m && m_approxFractions[q] < s) ++q;
    int span = q >= m ? m - 1 : q - 1;
    if (span > m - 2) span = m - 2;
    if (span < 0) span = 0;
    m_lastSpan = static_cast<uint32_t>(span);
    return m_lastSpan;
}

// Because s is a fraction of the sampled length, equal steps of s cover equal distances along the
// straight pieces between samples. Without a table the result is a default vector.
NuvVector3 NuvNURBSSpline::GetApproximatePoint(float s) {
    if (!m_approxValid || m_approxPoints.size() < 2)
        return m_approxPoints.empty() ? NuvVector3() : m_approxPoints[0];
    s = s < 0.0f ? 0.0f : (s > 1.0f ? 1.0f : s);
    const uint32_t span = FindSpan(s);
    const float d = m_approxFractions[span + 1] - m_approxFractions[span];
    // Samples that coincide give an interval of no width; w = 0 then takes its start instead of
    // dividing by zero.
    const float w =
        std::fabs(d) < 1e-6f * std::fmax(1.0f, std::fabs(d)) ? 0.0f : (s - m_approxFractions[span]) / d;
    const NuvVector3& a = m_approxPoints[span];
    const NuvVector3& b = m_approxPoints[span + 1];
    NuvVector3 result;
    result.x = a.x + w * (b.x - a.x);
    result.y = a.y + w * (b.y - a.y);
    result.z = a.z + w * (b.z - a.z);
    return result;
}

float NuvNURBSSpline::GetApproximateDistance(float s) {
    if (!m_approxValid || m_approxDistances.size() < 2) return 0.0f;
    s = s < 0.0f ? 0.0f : (s > 1.0f ? 1.0f : s);
    const uint32_t span = FindSpan(s);
    const float d = m_approxFractions[span + 1] - m_approxFractions[span];
    const float w =
        std::fabs(d) < 1e-6f * std::fmax(1.0f, std::fabs(d)) ? 0.0f : (s - m_approxFractions[span]) / d;
    return m_approxDistances[span] + w * (m_approxDistances[span + 1] - m_approxDistances[span]);
}

// Scaling w together with the normal keeps the same plane: (0, 3, 4, 10) has length 5 and becomes
// (0, 0.6, 0.8, 2).
void NuvNormalisePlane(NuvVector4& plane) {
    const float sq = plane.x * plane.x + plane.y * plane.y + plane.z * plane.z;
    if (sq < 3e-38f) return;
    const float length = std::sqrt(sq);
    plane.x /= length;
    plane.y /= length;
    plane.z /= length;
    plane.w /= length;
}

namespace {
// Type name under which the central database knows the 3-vector lists.
const char* const kVector3ListType = "NuvVector<NuvVector3>";

// Each call creates a separate serialiser, so the two registry attributes and the database entry
// don't share one.
NuvSubObjectSerialiser* NewVector3List() {
    return new NuvSubObjectSerialiserStdVector<NuvVector3>(
        NuvCreateSerialiser(NUV_SERIALISER_TEXT, NUV_TYPEID_VECTOR3));
}
}  // namespace

void NuvNURBSSpline::Register(NuvTypeRegistry* registry, NuvCentralTypeDatabase* database) {
    if (registry)
        NuvLuaClassBinder::Begin<NuvNURBSSpline>(registry, "NuvObject")
            .AddListAttribute("control_points", &NuvNURBSSpline::m_controlPoints, NUV_TYPEID_VECTOR3,
                              "vector3", NewVector3List())
            .AddListAttribute("surface_normals", &NuvNURBSSpline::m_surfaceNormals, NUV_TYPEID_VECTOR3,
                              "vector3", NewVector3List());
    if (database) {
        // The serialiser goes first so that the attributes are lists.
        if (!database->FindSubObjectSerialiser(kVector3ListType))
            database->RegisterSubObjectSerialiser(kVector3ListType, NewVector3List());
        const int id = database->RegisterType("NuvNURBSSpline", "NURBS spline", "NuvObject", nullptr);
        // Offsets are measured on a real object, since offsetof isn't guaranteed to work for a
        // class with virtual functions and several bases.
        NuvNURBSSpline probe;
        const char* base = reinterpret_cast<const char*>(&probe);
        database->AddAttribute(id, "control_points", kVector3ListType,
                               (int)(reinterpret_cast<const char*>(&probe.m_controlPoints) - base), -1,
                               "Control points of the curve");
        database->AddAttribute(id, "surface_normals", kVector3ListType,
                               (int)(reinterpret_cast<const char*>(&probe.m_surfaceNormals) - base), -1,
                               "Surface normals along the curve");
    }
}
