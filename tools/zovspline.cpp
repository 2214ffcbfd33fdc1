// zovspline: writes the binary twin of the bundle's spline files.
//
//   usage: zovspline <bundle folder> <spline.xds>...
//
// Each spline path is relative to the bundle folder and names the binary file;
// its XML text twin (the same name ending in ".xml") must be there. The
// engine's converting read turns the text into the binary file beside it
// while the curves are read, and the binary file is then read back on its
// own: every curve of the text must come back with the same points and knots.
// Errors go to stderr and the exit status is 1.

#include <cstdio>
#include <string>

#include "NuvFilePath.h"
#include "NuvFileSystem.h"
#include "NuvLinuxFileSystemDriver.h"
#include "NuvNURBSSplineResource.h"
#include "NuvXDS.h"

namespace {

bool SameCurve(NuvNURBSSpline& a, NuvNURBSSpline& b) {
    if (a.GetDegree() != b.GetDegree() || a.GetControlPoints().size() != b.GetControlPoints().size() ||
        a.GetKnots().size() != b.GetKnots().size())
        return false;
    for (size_t i = 0; i < a.GetControlPoints().size(); ++i) {
        const NuvVector3 &p = a.GetControlPoints()[i], &q = b.GetControlPoints()[i];
        if (p.x != q.x || p.y != q.y || p.z != q.z) return false;
    }
    for (size_t i = 0; i < a.GetKnots().size(); ++i)
        if (a.GetKnots()[i] != b.GetKnots()[i]) return false;
    return true;
}

bool ConvertAndCheck(const std::string& relative, const std::string& path) {
    NuvNURBSSplineResource text(0, "text", path.c_str(), 0, false);
    if (!text.Allocate(0, 0) || text.GetSplines().empty()) {
        std::fprintf(stderr, "zovspline: no curves read from the text twin of %s\n", relative.c_str());
        return false;
    }
    NuvXDS::SetReadMode(1);
    NuvNURBSSplineResource binary(0, "binary", path.c_str(), 0, false);
    const bool read = binary.Allocate(0, 0);
    NuvXDS::SetReadMode(2);
    if (!read || binary.GetSplines().size() != text.GetSplines().size()) {
        std::fprintf(stderr, "zovspline: %s was not written whole\n", relative.c_str());
        return false;
    }
    for (const auto& [name, spline] : text.GetSplines()) {
        NuvNURBSSpline* twin = binary.FindSpline(name.c_str());
        if (!twin || !SameCurve(*spline, *twin)) {
            std::fprintf(stderr, "zovspline: curve '%s' of %s differs in its binary twin\n", name.c_str(),
                         relative.c_str());
            return false;
        }
    }
    return true;
}

bool Convert(const std::string& relative) {
    const size_t dot = relative.rfind('.');
    if (dot == std::string::npos || relative.compare(dot, std::string::npos, ".xds") != 0) {
        std::fprintf(stderr, "zovspline: %s does not end in .xds\n", relative.c_str());
        return false;
    }
    const std::string path = "fs:" + relative;
    // Remove a binary twin left from an earlier build so that the text is
    // always converted (the converting read keeps a twin it finds fresh),
    // and leave none behind that failed its check.
    NuvFileSystem::Delete(path.c_str());
    if (ConvertAndCheck(relative, path)) return true;
    NuvFileSystem::Delete(path.c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: zovspline <bundle folder> <spline.xds>...\n");
        return 1;
    }
    NuvFilePath::InitialisePool(64, 0);
    NuvFileSystem::StartAsyncRead();
    if (!NuvFileSystem::Mount("fs", new NuvLinuxFileSystemDriver(argv[1]))) {
        std::fprintf(stderr, "zovspline: cannot use the folder %s\n", argv[1]);
        return 1;
    }
    NuvXDS::Initialise(0);
    NuvXDS::SetReadMode(2);
    bool ok = true;
    for (int i = 2; i < argc && ok; ++i) ok = Convert(argv[i]);
    NuvFileSystem::Shutdown();
    return ok ? 0 : 1;
}
