#pragma once
// One platform piece as the course uses it: its collision polygons and
// bounds from the piece's collision file, the positions of its left and
// right bound locators, and the piece's model for the current world.
//
//     PlatformDefinition piece("platform_01");
//     piece.ParseCollisionFile("fs:environments/env_01_platforms/platform_01.dae.xml");
//
// The file: a root whose "collision" child holds "poly" elements whose
// children are points (x, y attributes), and whose "locators" child holds
// elements with a "name" attribute and a "translate" child (x, y, z). Every
// point widens the bounds, which end 5 units beyond the outermost points.
// A polygon Box2D cannot use as it stands (fewer than 3 or more than 8
// points, not convex in file order, without area) is skipped with a log line
// naming the file and the polygon's index; its points still count for the
// bounds.

#include <memory>
#include <vector>

#include "NuvString.h"

class NuvFilePath;
class NuvParseTreeNode;
class NuvResourceBase;

struct PlatformPoint {
    float x;
    float y;
};

struct PlatformBounds {
    float top;
    float bottom;
    float left;
    float right;
};

class PlatformDefinition {
public:
    explicit PlatformDefinition(const char* name);
    // Drops the model's reference when one is held.
    ~PlatformDefinition();

    PlatformDefinition(const PlatformDefinition&) = delete;
    PlatformDefinition& operator=(const PlatformDefinition&) = delete;

    // Reads the file into the polygons, bounds and bound points. A file that
    // cannot be opened or parsed leaves the definition as it was (false).
    bool ParseCollisionFile(const NuvFilePath& path);
    // The same from a parsed document; sourceName only names it in messages.
    void ReadCollisionDocument(const NuvParseTreeNode& root, const char* sourceName);

    // Whether the points, in order, make a polygon Box2D takes as it stands.
    static bool IsUsablePolygon(const std::vector<PlatformPoint>& points);

    // Keeps the model loaded (one reference) until the definition goes.
    void SetModel(NuvResourceBase* model);
    NuvResourceBase* GetModel() const { return m_model; }

    NuvString m_name;
    std::vector<std::vector<PlatformPoint>> m_polygons;
    // Before a file is read top and right are -FLT_MAX, bottom and left +FLT_MAX.
    PlatformBounds m_bounds;
    // (+FLT_MAX, 0) without a "left_bounds" locator.
    PlatformPoint m_leftBound;
    // (-FLT_MAX, 0) without a "right_bounds" locator.
    PlatformPoint m_rightBound;
    // Polygons skipped by the last read.
    int m_rejectedCount = 0;

private:
    NuvResourceBase* m_model = nullptr;
};
