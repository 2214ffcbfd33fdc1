/*
 * Builds curves from control points, degree and knots and compares evaluated points with values
 * worked out by hand, first for curves made in code and then for curves loaded from XML and binary
 * files. A curve needs its knots before GetPoint can answer, and BuildApproximation must run
 * before the approximate queries mean anything. The file tests go through a mounted file system
 * and the static read mode of NuvXDS, which decides whether the XML or the binary twin is read, so
 * each sets the mode it depends on. They also watch the count of live NuvXDS allocations to see
 * that loading leaves nothing behind.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <string>
#include <vector>

#include "FileSystemFixture.h"
#include "NuvCentralTypeDatabase.h"
#include "NuvNURBSSpline.h"
#include "NuvNURBSSplineResource.h"
#include "NuvResourceSetResource.h"
#include "NuvSerialiser.h"
#include "NuvSubObjectSerialiserResourceSet.h"
#include "NuvXDS.h"
#include "ResourceTestSupport.h"
#include "XDSFileFixture.h"
#include "ZovTestSupport.h"

namespace {

NuvVector3 V(float x, float y, float z) {
    NuvVector3 v;
    v.x = x;
    v.y = y;
    v.z = z;
    return v;
}

void ExpectNear(const NuvVector3& a, const NuvVector3& b, float tolerance, const std::string& label = "") {
    // Each axis is compared separately, so the real distance may be somewhat larger than the
    // tolerance. A tolerance of 0 demands equal values.
    EXPECT_NEAR(a.x, b.x, tolerance) << label;
    EXPECT_NEAR(a.y, b.y, tolerance) << label;
    EXPECT_NEAR(a.z, b.z, tolerance) << label;
}

// Smallest distance from p to a dense sampling of the curve.
float DistanceToCurve(NuvNURBSSpline& spline, const NuvVector3& p) {
    float best = 1e30f;
    // Both ends are sampled, which makes 20001 points. The result can only be too large, never too
    // small, since the nearest sample is at best the nearest point. On the fixture's arc
    // neighbouring samples lie at most about 0.00014 apart, far below the tolerance it is used
    // with.
    for (int i = 0; i <= 20000; ++i) {
        const NuvVector3 q = spline.GetPoint(float(i) / 20000.0f);
        const float d =
            std::sqrt((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y) + (p.z - q.z) * (p.z - q.z));
        best = std::min(best, d);
    }
    return best;
}

// A curve's entry in a spline file: points at x = 0, 1, ... and the knots
// 0, 1, ..., points + degree.
std::string CurveEntry(const char* name, int degree, int points) {
    std::string text = std::string("<entry><name>") + name + "</name><degree>" + std::to_string(degree) +
                       "</degree><cvpositions>";
    for (int i = 0; i < points; ++i) text += "<e><x>" + std::to_string(i) + "</x></e>";
    text += "</cvpositions><knotpositions>";
    // A consistent curve has points + degree + 1 knots: five points of degree 3 take nine, from 0
    // to 8. The end knots are not repeated, so such a curve is not clamped to its first and last
    // point unless its degree is 0.
    for (int i = 0; i < points + degree + 1; ++i) text += "<k><f>" + std::to_string(i) + "</f></k>";
    return text + "</knotpositions></entry>";
}

TEST(NURBSSplineTest, DefaultKnots) {
    struct Case {
        int points;
        int degree;
        std::vector<float> knots;
    };
    // The degree is 2 where there are enough points and 1 below three points. The first and last
    // knot are repeated degree + 1 times and whole numbers fill the middle: four points of degree
    // 2 need 4 + 2 + 1 = 7 knots, which gives 0, 0, 0, 1, 2, 2, 2.
    const Case cases[] = {
        {1, 1, {0, 0, 0}},
        {2, 1, {0, 0, 1, 1}},
        {3, 2, {0, 0, 0, 1, 1, 1}},
        {4, 2, {0, 0, 0, 1, 2, 2, 2}},
        {5, 2, {0, 0, 0, 1, 2, 3, 3, 3}},
    };
    for (const Case& c : cases) {
        NuvNURBSSpline spline;
        for (int i = 0; i < c.points; ++i) ASSERT_TRUE(spline.AddControlPoint(V(float(i), 0, 0), 1.0f));
        // PostLoad is what supplies the degree and knots here, as nothing else in the loop sets
        // them.
        spline.PostLoad();
        EXPECT_EQ(spline.GetDegree(), c.degree) << c.points;
        EXPECT_EQ(std::vector<float>(spline.GetKnots().begin(), spline.GetKnots().end()), c.knots)
            << c.points;
    }
    NuvNURBSSpline spline;
    // A negative weight is refused before anything is stored, so the point list stays empty. Zero
    // is the lowest weight accepted.
    EXPECT_FALSE(spline.AddControlPoint(V(1, 1, 1), -0.5f));
    EXPECT_TRUE(spline.GetControlPoints().empty());
    EXPECT_TRUE(spline.AddControlPoint(V(1, 1, 1), 0.0f));
}

TEST(NURBSSplineTest, PointsOfClampedCurves) {
    NuvNURBSSpline line;
    line.AddControlPoint(V(0, 0, 0), 1);
    line.AddControlPoint(V(10, 0, 0), 1);
    line.BuildDefaultKnots();
    // The ends are evaluated just inside the knot range, where the far
    // point's basis value (0.00001) is at the threshold and left out.
    ExpectNear(line.GetPoint(0.0f), V(0, 0, 0), 1e-5f);
    ExpectNear(line.GetPoint(1.0f), V(9.9999f, 0, 0), 1e-5f);
    // GetPoint moves the parameter by 0.00001 before evaluating, so 0.3 becomes 0.30001 and lands
    // at 3.0001 on a line of length 10. Near the upper end it moves down instead.
    ExpectNear(line.GetPoint(0.3f), V(3.0001f, 0, 0), 1e-4f);
    // Parameters below the range are clamped to its start.
    ExpectNear(line.GetPoint(-3.0f), line.GetPoint(0.0f), 0);
    ExpectNear(line.GetPoint(0.5f), V(5.0001f, 0, 0), 1e-4f);

    // Quadratic Bezier arc: weights take no part.
    NuvNURBSSpline even, heavy;
    const NuvVector3 cv[] = {V(0, 0, 0), V(1, 1, 0), V(2, 0, 0)};
    // In a rational curve the weight of 5 would pull the middle up to y = 2.5 / 3, about 0.83, at
    // t = 0.5. Both curves must give about 0.5 there.
    const float heavyWeights[] = {1, 5, 1};
    for (int i = 0; i < 3; ++i) {
        even.AddControlPoint(cv[i], 1);
        heavy.AddControlPoint(cv[i], heavyWeights[i]);
    }
    even.BuildDefaultKnots();
    heavy.BuildDefaultKnots();
    for (float t : {0.0f, 0.25f, 0.5f, 0.9f, 1.0f}) {
        const NuvVector3 a = even.GetPoint(t), b = heavy.GetPoint(t);
        ExpectNear(a, b, 0, "t=" + std::to_string(t));
        // This repeats the shift made inside GetPoint, so the expected value is taken at the same
        // place. For these three points the Bezier formula comes down to x = 2u and y = 2u(1 - u).
        const float u = (t >= 0.99999f ? t - 0.00001f : t + 0.00001f);
        ExpectNear(a, V(2 * u, 2 * u * (1 - u), 0), 1e-5f, "t=" + std::to_string(t));
    }

    // No control points: the origin.
    NuvNURBSSpline empty;
    ExpectNear(empty.GetPoint(0.5f), V(0, 0, 0), 0);
}

TEST(NURBSSplineTest, PointAtAnExactInteriorKnotIsNotDoubled) {
    NuvNURBSSpline spline;
    spline.AddControlPoint(V(0, 0, 0), 1);
    spline.AddControlPoint(V(1, 0, 0), 1);
    spline.AddControlPoint(V(2, 0, 0), 1);
    // The knots are set by hand, so the degree must be too: three points of degree 1 need exactly
    // the five knots below.
    spline.SetDegree(1);
    for (float k : {0.0f, 0.0f, 0.5f, 1.0f, 1.0f}) spline.GetKnots().push_back(k);
    const float t = 0.5f - 0.00001f;
    // Without this exact hit the test would prove nothing. At the knot two spans meet, and the
    // middle point has the full basis value 1 seen from either side. Counting both spans would
    // give x = 2 instead of 1.
    ASSERT_EQ(t + 0.00001f, 0.5f);  // u lands exactly on the interior knot
    ExpectNear(spline.GetPoint(t), V(1, 0, 0), 1e-6f);
}

TEST(NURBSSplineTest, Approximation) {
    NuvNURBSSpline line;
    line.AddControlPoint(V(0, 0, 0), 1);
    line.AddControlPoint(V(10, 0, 0), 1);
    line.BuildDefaultKnots();
    // Eleven samples make ten chords. Distances add up along them, and the fractions run from
    // exactly 0 to exactly 1.
    line.BuildApproximation(11);
    ASSERT_TRUE(line.IsApproximationValid());
    EXPECT_EQ(line.GetApproximationPoints().size(), 11u);
    EXPECT_EQ(line.GetApproximationFractions().back(), 1.0f);
    EXPECT_EQ(line.GetApproximationFractions().front(), 0.0f);
    const float total = line.GetApproximationDistances().back();
    EXPECT_NEAR(total, 10.0f, 1e-3f);
    // The argument is a share of the length, so 0.73 of a line of 10 lies at 7.3, between two
    // samples, and has to be interpolated. Values above 1 are held at the end.
    for (float s : {0.0f, 0.25f, 0.5f, 0.73f, 1.0f, 1.5f}) {
        const float clamped = std::min(s, 1.0f);
        EXPECT_NEAR(line.GetApproximateDistance(s), clamped * total, 1e-3f) << s;
        ExpectNear(line.GetApproximatePoint(s), V(clamped * 10.0f, 0, 0), 2e-3f, std::to_string(s));
    }
    // Ten spans are numbered 0 to 9. A higher index would need a twelfth sample to interpolate
    // towards.
    EXPECT_LE(line.GetLastSpan(), 9u);

    // One sample cannot form a chord. The earlier approximation is thrown away as well, so the
    // queries fall back to the origin and a distance of 0.
    line.BuildApproximation(1);
    EXPECT_FALSE(line.IsApproximationValid());
    EXPECT_TRUE(line.GetApproximationPoints().empty());
    ExpectNear(line.GetApproximatePoint(0.5f), V(0, 0, 0), 0);
    EXPECT_EQ(line.GetApproximateDistance(0.5f), 0.0f);

    // A curve of zero length keeps finite fractions and answers its point.
    NuvNURBSSpline dot;
    // Three equal points give a total length of 0, and dividing a distance by it would produce NaN
    // fractions.
    for (int i = 0; i < 3; ++i) dot.AddControlPoint(V(2, 3, 4), 1);
    dot.BuildDefaultKnots();
    dot.BuildApproximation(5);
    ASSERT_TRUE(dot.IsApproximationValid());
    for (float f : dot.GetApproximationFractions()) EXPECT_TRUE(std::isfinite(f));
    ExpectNear(dot.GetApproximatePoint(0.5f), V(2, 3, 4), 1e-5f);
    EXPECT_EQ(dot.GetApproximateDistance(0.5f), 0.0f);
}

TEST(NURBSSplineTest, PlaneNormalisation) {
    NuvVector4 plane;
    // The normal (0, 3, 4) has length 5. All four values are divided by it, w included, which
    // takes 10 to 2 and keeps the plane where it was.
    plane.Set(0, 3, 4, 10);
    NuvNormalisePlane(plane);
    EXPECT_FLOAT_EQ(plane.y, 0.6f);
    EXPECT_FLOAT_EQ(plane.z, 0.8f);
    EXPECT_FLOAT_EQ(plane.w, 2.0f);
    NuvVector4 flat;
    // A normal of length 0 cannot be divided by, so the plane has to come back unchanged.
    flat.Set(0, 0, 0, 1);
    NuvNormalisePlane(flat);
    EXPECT_EQ(flat.w, 1.0f);
}

// ---------------------------------------------------------------------------
// The resource

class SplineResourceTest : public restest::ResourceTest {
protected:
    // The base fixture comes first here and in TearDown, where it is finished while the file
    // system is still mounted.
    void SetUp() override {
        restest::ResourceTest::SetUp();
        NuvFilePath::InitialisePool(256, 0);
        ASSERT_TRUE(NuvFileSystem::Mount(
            "fs", new NuvLinuxFileSystemDriver(zovtest::SourcePath("tests/fixtures/data").c_str())));
        NuvXDS::Initialise(0);
        NuvXDS::SetReadMode(3);
    }
    void TearDown() override {
        restest::ResourceTest::TearDown();
        NuvFileSystem::Shutdown();
        // The read mode is static and outlives the fixture, so it is put back for the tests that
        // follow.
        NuvXDS::SetReadMode(1);
    }
};

// Used after loading from XML, after conversion and from the binary file, so that all three must
// yield the same curves. An ASSERT that fails in here leaves only this function, and the calling
// test goes on.
void CheckFixtureCurves(NuvNURBSSplineResource& resource) {
    ASSERT_EQ(resource.GetSplines().size(), 2u);
    NuvNURBSSpline* arc = resource.FindSpline("arc");
    NuvNURBSSpline* line = resource.FindSpline("line");
    ASSERT_TRUE(arc && line);
    EXPECT_STREQ(arc->GetName(), "arc");
    EXPECT_EQ(arc->GetDegree(), 2);
    EXPECT_EQ(arc->GetControlPoints().size(), 3u);
    EXPECT_EQ(std::vector<float>(arc->GetWeights().begin(), arc->GetWeights().end()),
              (std::vector<float>{1, 5, 1}));
    EXPECT_EQ(std::vector<float>(arc->GetKnots().begin(), arc->GetKnots().end()),
              (std::vector<float>{0, 0, 0, 1, 1, 1}));
    // (0.0000005, 0, 0) is scaled by 100 before normalising.
    ASSERT_EQ(arc->GetSurfaceNormals().size(), 1u);
    ExpectNear(arc->GetSurfaceNormals()[0], V(1, 0, 0), 1e-6f);
    // This is not the measured length: the approximation of the same arc comes to about 2.29558 in
    // the resource set test.
    EXPECT_FLOAT_EQ(arc->GetArcLength(), 2.5f);
    EXPECT_FLOAT_EQ(arc->GetMaxParameter(), 1.0f);
    // The shifted parameter is 0.50001, so x is 2 * 0.50001 = 1.00002.
    ExpectNear(arc->GetPoint(0.5f), V(1.00002f, 0.5f, 0), 1e-4f);
    EXPECT_EQ(line->GetDegree(), 1);
    ExpectNear(line->GetPoint(1.0f), V(9.9999f, 0, 0), 1e-5f);
}

TEST_F(SplineResourceTest, LoadsThroughAResourceSetEntry) {
    // Everything the set file relies on is registered before the set is loaded: the instancers
    // that build its entries, the text serialisers for attribute values, and the types, with each
    // base ahead of the type that names it.
    NuvResourceFactory* factory = NuvResourceFactory::Get();
    factory->RegisterInstancer("NuvResourceSet", new NuvResourceSetInstancer(0));
    ASSERT_TRUE(NuvRegisterNURBSSplineResource(factory, 0));
    NuvCentralTypeDatabase* db = NuvCentralTypeDatabase::Create(0, 0, 512);
    for (const char* name : {"int", "float", "string", "bool"})
        db->RegisterSerialiser(NUV_SERIALISER_TEXT, name,
                               NuvCreateSerialiserByName(NUV_SERIALISER_TEXT, name));
    db->RegisterSubObjectSerialiser("NuvResourceSetAccessor", new NuvSubObjectSerialiserResourceSet());
    db->RegisterType("NuvObject", "Base Nuv Object", nullptr, nullptr);
    db->RegisterType("NuvResourceBase", "Base resource type, not instanceable", "NuvObject",
                     "NuvResourceSet");
    const int setId = db->RegisterType("NuvResourceSet", "Set of resources", "NuvResourceBase", nullptr);
    db->AddAttribute(setId, "resources", "NuvResourceSetAccessor", 0, -1, "Resources in the resource set");
    db->AddObjectFactory(factory);

    NuvResourceSetResource* set =
        new NuvResourceSetResource(0, 0, "level", "fs:resourcesets/splines.xml", -1, false);
    // The first reference loads the set file, which creates the entries in it. The spline resource
    // can then be found by name in the global set, already loaded.
    set->AddReference();
    NuvNURBSSplineResource* track = NuvCast<NuvNURBSSplineResource>(NuvResourceSet::FindGlobal("track"));
    ASSERT_NE(track, nullptr);
    EXPECT_TRUE(track->IsLoaded());
    EXPECT_EQ(track->GetApproximationResolution(), 32);
    CheckFixtureCurves(*track);
    NuvNURBSSpline* arc = track->FindSpline("arc");
    ASSERT_TRUE(arc->IsApproximationValid());
    // An approximate point lies on a chord rather than on the curve. With 31 chords the gap near
    // the top of the arc is about 0.0005, so 0.002 leaves room for that and for the sampling.
    EXPECT_LT(DistanceToCurve(*arc, arc->GetApproximatePoint(0.5f)), 2e-3f);
    // The parabola y = x (1 - x / 2) from 0 to 2 is sqrt(2) + asinh(1) long.
    EXPECT_NEAR(arc->GetApproximateDistance(1.0f), 2.29558f, 2e-3f);

    set->RemoveReference();
    EXPECT_EQ(NuvXDS::GetLiveAllocations(), 0);
    NuvCentralTypeDatabase::Destroy();
}

TEST_F(SplineResourceTest, InstancerParameters) {
    NuvNURBSSplineResourceInstancer instancer(0);
    EXPECT_STREQ(instancer.GetTypeName(), "NuvNURBSSplineResource");
    // Both name and path are required: without either one nothing is created.
    EXPECT_EQ(instancer.Instance(0, 0, "path=fs:splines/two_curves.xds|"), nullptr);
    EXPECT_EQ(instancer.Instance(0, 0, "name=a|"), nullptr);
    NuvResourceBase* plain = instancer.Instance(0, 0, "name=plain|path=fs:splines/two_curves.xds|");
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(plain->IsAutoDelete());
    // With no approximation_res given the resolution is 0. Auto delete is off by default here,
    // whereas the resource set instancer has it on.
    EXPECT_EQ(static_cast<NuvNURBSSplineResource*>(plain)->GetApproximationResolution(), 0);
    // Resolution 1 builds no approximation.
    NuvResourceBase* one = instancer.Instance(0, 0,
                                              "name=one|path=fs:splines/two_curves.xds|approximation_res=1|"
                                              "auto_delete=true|");
    ASSERT_NE(one, nullptr);
    EXPECT_TRUE(one->IsAutoDelete());
    // Allocate is called directly, without a reference. No reference is ever released, so even the
    // auto delete resource does not delete itself and both are deleted by hand below.
    ASSERT_TRUE(one->Allocate(0, 0));
    NuvNURBSSplineResource* spline = static_cast<NuvNURBSSplineResource*>(one);
    ASSERT_NE(spline->FindSpline("arc"), nullptr);
    EXPECT_FALSE(spline->FindSpline("arc")->IsApproximationValid());
    delete plain;
    delete one;
}

// Files written under bundle + "/s/" are opened through the mount as "fs:s/".
class SplineFileTest : public filetest::XDSMountedTree {};

TEST_F(SplineFileTest, ConvertedBinaryReadsBackTheSameCurves) {
    filetest::WriteText(
        bundle + "/s/track.xml",
        filetest::ReadText(zovtest::SourcePath("tests/fixtures/data/splines/two_curves.xml")));
    // Mode 2 converts: only the XML file exists at this point, yet a load that asks for track.xds
    // succeeds and leaves the binary file beside it.
    NuvXDS::SetReadMode(2);
    NuvNURBSSplineResource converted(0, "converted", "fs:s/track.xds", 0, false);
    ASSERT_TRUE(converted.Allocate(0, 0));
    CheckFixtureCurves(converted);
    ASSERT_TRUE(filetest::PathExists(bundle + "/s/track.xds"));

    // The XML twin is gone: mode 1 reads the binary file alone.
    ASSERT_EQ(unlink((bundle + "/s/track.xml").c_str()), 0);
    NuvXDS::SetReadMode(1);
    // The resolution of 8 also checks that approximations are built for curves that come from the
    // binary file.
    NuvNURBSSplineResource binary(0, "binary", "fs:s/track.xds", 8, false);
    ASSERT_TRUE(binary.Allocate(0, 0));
    CheckFixtureCurves(binary);
    EXPECT_TRUE(binary.FindSpline("line")->IsApproximationValid());
    binary.Deallocate();
    EXPECT_TRUE(binary.GetSplines().empty());
    converted.Deallocate();
    EXPECT_EQ(NuvXDS::GetLiveAllocations(), 0);
}

// The game's spline file as the build ships it: read under the game's mode 3
// from its XML twin, its binary twin (written by the build) holds the same
// curves, and the curves have the shapes the ad page's scene moves along.
TEST_F(SplineFileTest, ShippedAdSceneCurves) {
    ASSERT_TRUE(NuvFileSystem::Mount("game", new NuvLinuxFileSystemDriver(zovtest::BundleDir())));
    ASSERT_TRUE(filetest::PathExists(std::string(zovtest::BundleDir()) + "/splines/ad_scene.xml"));
    NuvXDS::SetReadMode(3);
    // Both resources name the same .xds path. Only the read mode set before each Allocate decides
    // which twin is used.
    NuvNURBSSplineResource text(0, "text", "game:splines/ad_scene.xds", 0, false);
    ASSERT_TRUE(text.Allocate(0, 0));
    NuvXDS::SetReadMode(1);
    NuvNURBSSplineResource binary(0, "binary", "game:splines/ad_scene.xds", 0, false);
    ASSERT_TRUE(binary.Allocate(0, 0));
    ASSERT_EQ(text.GetSplines().size(), 2u);
    for (const auto& [name, spline] : text.GetSplines()) {
        NuvNURBSSpline* twin = binary.FindSpline(name.c_str());
        ASSERT_NE(twin, nullptr) << name.c_str();
        // The tolerance of 0 requires that writing the binary file loses no precision at any of
        // these parameters.
        for (float t : {0.0f, 0.1f, 0.37f, 0.5f, 0.93f, 1.0f})
            ExpectNear(spline->GetPoint(t), twin->GetPoint(t), 0.0f, name.c_str());
    }

    // The coin crosses from -380 to 380 at an even pace in six hops of 90.
    NuvNURBSSpline* hop = text.FindSpline("coin_hop");
    ASSERT_NE(hop, nullptr);
    // Height grows towards negative y, so the highest point is the smallest value, and y may not
    // rise above the ground at 0. The start value of previousX lies below any x of the path, which
    // lets the first comparison pass.
    float highest = 0.0f, previousX = -1e9f;
    int landings = 0;
    for (int i = 0; i <= 1200; ++i) {
        const float t = float(i) / 1200.0f;
        const NuvVector3 p = hop->GetPoint(t);
        // The tolerance covers the parameter shift, which moves x by 760 * 0.00001 = 0.0076.
        EXPECT_NEAR(p.x, -380.0f + 760.0f * t, 0.05f) << t;
        EXPECT_GE(p.x, previousX);
        EXPECT_LE(p.y, 1e-3f) << t;
        highest = std::min(highest, p.y);
        // Each hop takes 200 samples, so of the 13 samples checked here every second one is on the
        // ground and those between are at the top of a hop. The condition adds 1 or 0.
        landings += i % 100 == 0 && std::fabs(p.y) < 0.05f;
        previousX = p.x;
    }
    EXPECT_NEAR(highest, -90.0f, 0.05f);
    EXPECT_EQ(landings, 7);  // the start, five bounces and the end
    // The rainbow tilts 8 degrees each way and comes back upright.
    NuvNURBSSpline* sway = text.FindSpline("rainbow_sway");
    ASSERT_NE(sway, nullptr);
    // The tilt angle is carried in y. It peaks at the first quarter and reverses at the third.
    EXPECT_NEAR(sway->GetPoint(0.25f).y, 8.0f, 0.01f);
    EXPECT_NEAR(sway->GetPoint(0.75f).y, -8.0f, 0.01f);
    EXPECT_NEAR(sway->GetPoint(0.5f).y, 0.0f, 0.01f);
    EXPECT_NEAR(sway->GetPoint(1.0f).y, 0.0f, 0.01f);
    text.Deallocate();
    binary.Deallocate();
    EXPECT_EQ(NuvXDS::GetLiveAllocations(), 0);
}

TEST_F(SplineFileTest, DuplicateAndInconsistentCurves) {
    // A format text with places for name, degree and knots. The three points are fixed, so degree
    // and knots alone decide whether an entry is consistent.
    const std::string curve = [] {
        return std::string(
            "<entry><name>%s</name><degree>%d</degree><cvpositions><e><x>0</x></e><e><x>1</x></e>"
            "<e><x>2</x></e></cvpositions>%s</entry>");
    }();
    auto entry = [&](const char* name, int degree, const char* knots) {
        char text[512];
        snprintf(text, sizeof(text), curve.c_str(), name, degree, knots);
        return std::string(text);
    };
    // With three points, degree 1 needs five knots and degree 2 needs six. Three knots therefore
    // never fit degree 2, and five fit only degree 1.
    const char* threeKnots = "<knotpositions><k><f>0</f></k><k><f>0</f></k><k><f>1</f></k></knotpositions>";
    const char* fiveKnots =
        "<knotpositions><k><f>0</f></k><k><f>0</f></k><k><f>0.5</f></k><k><f>1</f></k><k><f>1</f></k></"
        "knotpositions>";
    filetest::WriteText(bundle + "/s/mixed.xml",
                        "<?xml version=\"1.0\"?><NuvStream><NuvNURBSSpline><nurbs_curve>" +
                            entry("twin", 1, fiveKnots) + entry("bad", 2, threeKnots) +
                            "</nurbs_curve><nurbs_curve>" + entry("twin", 2, "<knotpositions/>") +
                            entry("twin", 2, fiveKnots) + "</nurbs_curve></NuvNURBSSpline></NuvStream>");
    filetest::LogCapture log;
    NuvNURBSSplineResource resource(0, "mixed", "fs:s/mixed.xml", 0, false);
    // Refusing single curves does not make the load fail; the rest of the file is still used.
    EXPECT_TRUE(resource.Allocate(0, 0));
    // Curves whose knots do not fit their points and degree are refused, so a
    // refused later "twin" leaves the earlier one in place.
    EXPECT_EQ(resource.FindSpline("bad"), nullptr);
    ASSERT_NE(resource.FindSpline("twin"), nullptr);
    EXPECT_EQ(resource.FindSpline("twin")->GetDegree(), 1);
    // Three entries are refused: "bad" and both later twins. The one with an empty knot list does
    // not get default knots.
    EXPECT_GE(log.texts.size(), 3u);

    // A later consistent curve of the same name replaces the earlier one.
    filetest::WriteText(bundle + "/s/dup.xml",
                        "<?xml version=\"1.0\"?><NuvStream><NuvNURBSSpline><nurbs_curve>" +
                            entry("twin", 1, fiveKnots) +
                            entry("twin", 2,
                                  "<knotpositions><k><f>0</f></k><k><f>0</f></k><k><f>0</f></k><k><f>2</f>"
                                  "</k><k><f>2</f></k><k><f>2</f></k></knotpositions>") +
                            "</nurbs_curve></NuvNURBSSpline></NuvStream>");
    NuvNURBSSplineResource dup(0, "dup", "fs:s/dup.xml", 0, false);
    EXPECT_TRUE(dup.Allocate(0, 0));
    ASSERT_EQ(dup.GetSplines().size(), 1u);
    EXPECT_EQ(dup.FindSpline("twin")->GetDegree(), 2);

    // A missing file keeps an empty map and reports the file name.
    NuvNURBSSplineResource missing(0, "missing", "fs:s/none.xds", 4, false);
    EXPECT_FALSE(missing.Allocate(0, 0));
    EXPECT_TRUE(missing.GetSplines().empty());
    // The message has the bare file name, without the mount or the folder.
    EXPECT_EQ(log.Count("Failed to Process XDS from: none.xds"), 1);
    // The count is zero although two resources still hold their curves, so loading gives back what
    // it took from NuvXDS, for refused curves and a failed file too.
    EXPECT_EQ(NuvXDS::GetLiveAllocations(), 0);
}

TEST_F(SplineFileTest, DegreesThatCannotBeEvaluatedAreRefused) {
    // Degree above the point count, and a degree whose basis values would
    // take 2^31 steps per point (its knots fit, so only the bound stops it).
    auto curve = CurveEntry;
    // CurveEntry always writes a matching number of knots, so only the degree can cause a refusal
    // here. "fine", of degree 3 with five points, must survive beside the other two.
    filetest::WriteText(bundle + "/s/steep.xml",
                        "<?xml version=\"1.0\"?><NuvStream><NuvNURBSSpline><nurbs_curve>" +
                            curve("above_points", 5, 3) + curve("steep", 30, 31) + curve("fine", 3, 5) +
                            "</nurbs_curve></NuvNURBSSpline></NuvStream>");
    filetest::LogCapture log;
    NuvNURBSSplineResource resource(0, "steep", "fs:s/steep.xml", 0, false);
    EXPECT_TRUE(resource.Allocate(0, 0));
    EXPECT_EQ(resource.FindSpline("above_points"), nullptr);
    EXPECT_EQ(resource.FindSpline("steep"), nullptr);
    ASSERT_NE(resource.FindSpline("fine"), nullptr);
    // The message names both limits whichever was exceeded. Degree 30 is within its 31 points and
    // fails on the limit of 8, while degree 5 fails on its 3 points.
    EXPECT_EQ(
        log.Count("Spline 'steep' in steep.xml refused: degree 30 above its 31 control points or above 8"),
        1);
    EXPECT_EQ(log.Count("Spline 'above_points' in steep.xml refused: degree 5 above its 3 control points or "
                        "above 8"),
              1);

    // A curve given such a degree in code evaluates to the origin at once.
    NuvNURBSSpline spline;
    for (int i = 0; i < 31; ++i) spline.AddControlPoint(V(float(i), 0, 0), 1.0f);
    spline.SetDegree(30);
    // 31 + 30 + 1 = 62 knots, so the count is right and the degree alone makes the curve
    // inconsistent.
    for (int i = 0; i < 62; ++i) spline.GetKnots().push_back(float(i));
    ASSERT_FALSE(spline.IsConsistent());
    ExpectNear(spline.GetPoint(0.5f), V(0, 0, 0), 0.0f);
}

// Degree 0 with n + 1 knots is a step curve: each point holds over its
// own knot span, the last one up to the end.
TEST_F(SplineFileTest, DegreeZeroCurveHoldsEachPointOverItsSpan) {
    filetest::WriteText(bundle + "/s/steps.xml",
                        "<?xml version=\"1.0\"?><NuvStream><NuvNURBSSpline><nurbs_curve>" +
                            CurveEntry("steps", 0, 3) + "</nurbs_curve></NuvNURBSSpline></NuvStream>");
    NuvNURBSSplineResource resource(0, "steps", "fs:s/steps.xml", 0, false);
    EXPECT_TRUE(resource.Allocate(0, 0));
    NuvNURBSSpline* steps = resource.FindSpline("steps");
    ASSERT_NE(steps, nullptr);
    EXPECT_TRUE(steps->IsConsistent());
    // The knots are 0 to 3 and t is spread over that range: 0.3 falls at about 0.9, still in the
    // first span, and 0.34 at about 1.02, in the second. At 1.0 the shift down keeps the parameter
    // inside the last span.
    const struct {
        float t, x;
    } cases[] = {{0.0f, 0}, {0.3f, 0}, {0.34f, 1}, {0.5f, 1}, {0.7f, 2}, {1.0f, 2}};
    for (const auto& c : cases)
        ExpectNear(steps->GetPoint(c.t), V(c.x, 0, 0), 0.0f, "t=" + std::to_string(c.t));
}

TEST_F(SplineFileTest, ValuesOfOtherElementsAreFreed) {
    // The first element holds knot values outside any curve. They are read but no spline takes
    // them over.
    filetest::WriteText(
        bundle + "/s/extra.xml",
        "<?xml version=\"1.0\"?><NuvStream><NuvNURBSSpline>"
        "<NUVNURBSSPLINE_knotpositions><k><f>1</f></k><k><f>2</f></k></NUVNURBSSPLINE_knotpositions>"
        "<nurbs_curve><entry><name>line</name><degree>1</degree><cvpositions><e><x>0</x></e>"
        "<e><x>1</x></e></cvpositions><knotpositions><k><f>0</f></k><k><f>0</f></k><k><f>1</f>"
        "</k><k><f>1</f></k></knotpositions></entry></nurbs_curve>"
        "</NuvNURBSSpline></NuvStream>");
    NuvNURBSSplineResource resource(0, "extra", "fs:s/extra.xml", 0, false);
    ASSERT_TRUE(resource.Allocate(0, 0));
    EXPECT_NE(resource.FindSpline("line"), nullptr);
    resource.Deallocate();
    // Zero is reached only if the two stray knot values were released as well.
    EXPECT_EQ(NuvXDS::GetLiveAllocations(), 0);
}

}  // namespace
