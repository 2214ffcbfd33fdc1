// A B-spline curve over 3-vector control points with its own knot vector and
// degree, optional surface normals and an optional arc-length table.
#pragma once

#include <cstdint>

#include "NuvCurve.h"
#include "NuvMath.h"
#include "NuvObject.h"
#include "NuvString.h"
#include "NuvVector.h"

class NuvCentralTypeDatabase;
class NuvTypeRegistry;

class NuvNURBSSpline : public NuvObject, public NuvCurve {
    NUV_RUNTIME_TYPE(NuvNURBSSpline, NuvObject)
public:
    explicit NuvNURBSSpline(int heap = -1);
    ~NuvNURBSSpline() override;

    const char* GetName() const override { return m_name.c_str(); }
    void SetName(const char* name) { m_name = name ? name : ""; }

    // A negative weight is refused.
    bool AddControlPoint(const NuvVector3& point, float weight);
    // Clamped uniform knots (degree 1 below three points, else 2); the
    // post-load step of splines read from object XML.
    void BuildDefaultKnots();
    void PostLoad() override { BuildDefaultKnots(); }
    // r samples of the curve with cumulative distances; r <= 1 builds none.
    void BuildApproximation(int resolution);

    NuvVector3 GetPoint(float t) override;
    NuvVector3 GetApproximatePoint(float s) override;
    float GetApproximateDistance(float s) override;

    // Highest degree evaluated: a basis value costs about 2^(degree + 1)
    // steps per control point, so a curve of a higher degree is refused.
    static constexpr int kMaxDegree = 8;

    // Knots, degree and points must agree: knots = points + degree + 1,
    // non-decreasing, 0 <= degree <= min(points, kMaxDegree). Degree 0 is a
    // step curve: each point holds over its own knot span.
    bool IsConsistent() const;

    NuvVector<NuvVector3>& GetControlPoints() { return m_controlPoints; }
    NuvVector<float>& GetKnots() { return m_knots; }
    NuvVector<float>& GetWeights() { return m_weights; }
    NuvVector<NuvVector3>& GetSurfaceNormals() { return m_surfaceNormals; }
    const NuvVector<NuvVector3>& GetApproximationPoints() const { return m_approxPoints; }
    const NuvVector<float>& GetApproximationFractions() const { return m_approxFractions; }
    const NuvVector<float>& GetApproximationDistances() const { return m_approxDistances; }
    bool IsApproximationValid() const { return m_approxValid; }
    int GetDegree() const { return m_degree; }
    void SetDegree(int degree) { m_degree = degree; }
    float GetArcLength() const { return m_arcLength; }
    float GetMinParameter() const { return m_minU; }
    float GetMaxParameter() const { return m_maxU; }
    void SetParameters(float arcLength, float minU, float maxU) {
        m_arcLength = arcLength;
        m_minU = minU;
        m_maxU = maxU;
    }
    uint32_t GetLastSpan() const { return m_lastSpan; }

    // Registers the class with its "control_points" and "surface_normals"
    // lists (3-vectors, one "entry" each) in the registry and, when given, in
    // the central type database. Either may be null.
    static void Register(NuvTypeRegistry* registry, NuvCentralTypeDatabase* database);

private:
    float Basis(int i, int p, float u) const;
    uint32_t FindSpan(float s);

    NuvString m_name;
    NuvVector<NuvVector3> m_controlPoints;
    NuvVector<float> m_knots;
    NuvVector<float> m_weights;
    NuvVector<NuvVector3> m_surfaceNormals;
    NuvVector<NuvVector3> m_approxPoints;
    NuvVector<float> m_approxFractions;
    NuvVector<float> m_approxDistances;
    bool m_approxValid;
    int32_t m_degree;
    float m_arcLength;
    float m_minU;
    float m_maxU;
    uint32_t m_lastSpan;
};

// Divides all four components of the plane (a, b, c, d) by |(a, b, c)|; a
// plane whose normal is (nearly) zero is left as it is.
void NuvNormalisePlane(NuvVector4& plane);
