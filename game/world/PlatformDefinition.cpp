/*
 * Loads a platform's collision outline from a parse tree document and holds a counted reference to
 * its model. ParseCollisionFile opens the document and passes its root to ReadCollisionDocument,
 * which gathers polygons, overall bounds and the two end markers. Each polygon must pass
 * IsUsablePolygon before it is stored; the others are counted and logged, and loading goes on.
 */
#include "PlatformDefinition.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "NuvFileBuffer.h"
#include "NuvFilePath.h"
#include "NuvLog.h"
#include "NuvParseTree.h"
#include "NuvResourceBase.h"
#include "NuvStreamMemory.h"
#include "QirBox2DPhysicsWorld.h"

// The extents start at opposite ends of the float range so that the first point read replaces
// them. An end marker without a locator keeps its FLT_MAX or -FLT_MAX x.
PlatformDefinition::PlatformDefinition(const char* name)
    : m_name(name ? name : ""),
      m_bounds{-FLT_MAX, FLT_MAX, FLT_MAX, -FLT_MAX},
      m_leftBound{FLT_MAX, 0.0f},
      m_rightBound{-FLT_MAX, 0.0f} {}

PlatformDefinition::~PlatformDefinition() {
    SetModel(nullptr);
}

void PlatformDefinition::SetModel(NuvResourceBase* model) {
    if (model == m_model) return;
    // The new model is referenced before the old one is dropped, in case the old one was what kept
    // it alive. Null just gives up the current model.
    if (model) model->AddReference();
    if (m_model) m_model->RemoveReference();
    m_model = model;
}

// False means the file could not be loaded or has no root. Skipped polygons do not make it fail;
// they show only in m_rejectedCount and the log.
bool PlatformDefinition::ParseCollisionFile(const NuvFilePath& path) {
    NuvFileBuffer file;
    if (!file.Load(path)) return false;
    NuvStreamMemory stream(file.GetData(), file.GetSize(), file.GetSize(), -1);
    NuvParseTree tree(-1);
    const NuvString source = path.GetFullPath();
    tree.SetSourceName(source.c_str());
    const NuvParseTreeNode* root = tree.ReadDocument(&stream, -1);
    if (!root) return false;
    ReadCollisionDocument(*root, source.c_str());
    return true;
}

bool PlatformDefinition::IsUsablePolygon(const std::vector<PlatformPoint>& points) {
    const int count = (int)points.size();
    // The upper limit also keeps the copy into the fixed vertices array below within its size.
    if (count < 3 || count > b2_maxPolygonVertices) return false;
    for (const PlatformPoint& p : points) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
    }
    // Strictly convex in file order, either winding: every turn the same way.
    int sign = 0;
    for (int i = 0; i < count; ++i) {
        const PlatformPoint& a = points[i];
        const PlatformPoint& b = points[(i + 1) % count];
        const PlatformPoint& c = points[(i + 2) % count];
        // Cross product of two successive edges. Corners (0,0), (1,0), (1,1) give 1, a left turn;
        // (0,0), (1,0), (2,0) give 0, and such a straight corner rejects the polygon.
        const float cross = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
        if (std::fabs(cross) <= 1e-6f) return false;
        const int turn = cross > 0.0f ? 1 : -1;
        if (sign != 0 && turn != sign) return false;
        sign = turn;
    }
    // A polygon whose turns agree may still wind round twice; Box2D's hull
    // then keeps fewer points than were given.
    b2Vec2 vertices[b2_maxPolygonVertices];
    for (int i = 0; i < count; ++i) vertices[i].Set(points[i].x, points[i].y);
    b2PolygonShape shape;
    if (!QirBox2DPhysicsWorld::SetPolygon(shape, vertices, count)) return false;
    return shape.m_count == count;
}

void PlatformDefinition::ReadCollisionDocument(const NuvParseTreeNode& root, const char* sourceName) {
    m_rejectedCount = 0;
    if (const NuvParseTreeNode* collision = root.FindChild("collision")) {
        int index = 0;
        for (int i = 0; i < collision->GetChildCount(); ++i) {
            const NuvParseTreeNode* poly = collision->GetChild(i);
            if (!(poly->GetName() == "poly")) continue;
            std::vector<PlatformPoint> points;
            points.reserve(poly->GetChildCount());
            for (int j = 0; j < poly->GetChildCount(); ++j) {
                const NuvParseTreeNode* point = poly->GetChild(j);
                const PlatformPoint p{point->GetAttributeFloat("x"), point->GetAttributeFloat("y")};
                // Points count towards the bounds before their polygon is checked, so skipped
                // polygons widen them too. A NaN coordinate changes nothing, since fmin and fmax
                // then return the other operand.
                m_bounds.left = std::fmin(m_bounds.left, p.x);
                m_bounds.right = std::fmax(m_bounds.right, p.x);
                m_bounds.bottom = std::fmin(m_bounds.bottom, p.y);
                m_bounds.top = std::fmax(m_bounds.top, p.y);
                points.push_back(p);
            }
            if (IsUsablePolygon(points)) {
                m_polygons.push_back(std::move(points));
            } else {
                ++m_rejectedCount;
                NuvLog(LOGCHANNEL_GAME, LOGTYPE_WARN,
                       "PlatformDefinition - %s: polygon %d skipped (%d points; needs 3 to 8, convex, with "
                       "area)",
                       sourceName ? sourceName : m_name.c_str(), index, (int)points.size());
            }
            // Counts skipped polygons as well, so the logged number is the zero-based place among
            // the document's "poly" nodes.
            ++index;
        }
    }
    if (const NuvParseTreeNode* locators = root.FindChild("locators")) {
        for (int i = 0; i < locators->GetChildCount(); ++i) {
            const NuvParseTreeNode* locator = locators->GetChild(i);
            const char* name = locator->GetAttribute("name");
            const NuvParseTreeNode* translate = locator->FindChild("translate");
            if (!name) continue;
            const PlatformPoint at = translate ? PlatformPoint{translate->GetAttributeFloat("x"),
                                                               translate->GetAttributeFloat("y")}
                                               : PlatformPoint{0.0f, 0.0f};
            // A substring match, so names with a prefix or suffix also count, and the last match
            // wins. A matching locator without a "translate" node puts the marker at the origin.
            if (std::strstr(name, "left_bounds")) m_leftBound = at;
            if (std::strstr(name, "right_bounds")) m_rightBound = at;
        }
    }
    // Widens the box by 5 units on each side: x from 0 to 20 becomes -5 to 25. Without any points
    // the FLT_MAX extents absorb the margin and stay inverted.
    m_bounds.top += 5.0f;
    m_bounds.right += 5.0f;
    m_bounds.bottom -= 5.0f;
    m_bounds.left -= 5.0f;
}
