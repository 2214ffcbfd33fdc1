/*
 * Owns the Box2D world and its two listeners, and screens shapes and rays before Box2D sees them.
 * SetPolygon builds the same hull Box2D would build, tests it, and only then hands the points to
 * the shape. IsPolygonUsable applies the same outline test to a finished shape, and RayCast turns
 * down rays without length.
 */
#include "QirBox2DPhysicsWorld.h"

#include <cmath>

#include "NuvLog.h"
#include "QirBox2DContactListener.h"
#include "QirBox2DDestructionListener.h"

namespace {

bool IsFinite(const b2Vec2& v) {
    return std::isfinite(v.x) && std::isfinite(v.y);
}

// Twice the signed area of the polygon (counter-clockwise positive), taken
// about its first vertex as Box2D's centroid computation does.
float DoubleArea(const b2Vec2* vertices, int count) {
    float area = 0.0f;
    for (int i = 1; i + 1 < count; ++i) {
        // Unit square (0,0), (1,0), (1,1), (0,1): the two triangles about the first vertex add 1
        // and 1, so the result is 2 for an area of 1.
        area += b2Cross(vertices[i] - vertices[0], vertices[i + 1] - vertices[0]);
    }
    return area;
}

// The hull Box2D's polygon set-up would build: points closer than half the
// linear slop are welded, then gift wrapping from the right-most point.
// Returns the hull's vertex count (0 when welding leaves fewer than 3).
int BuildHull(const b2Vec2* points, int count, b2Vec2* hullOut) {
    // Sized for b2_maxPolygonVertices points and filled without a bounds check, so the caller must
    // limit count first, as SetPolygon does.
    b2Vec2 ps[b2_maxPolygonVertices];
    int n = 0;
    // Squared, to compare with squared distances without a root.
    const float weld = (0.5f * b2_linearSlop) * (0.5f * b2_linearSlop);
    for (int i = 0; i < count; ++i) {
        bool unique = true;
        for (int j = 0; j < n; ++j) {
            if (b2DistanceSquared(points[i], ps[j]) < weld) {
                unique = false;
                break;
            }
        }
        if (unique) ps[n++] = points[i];
    }
    if (n < 3) return 0;

    int i0 = 0;
    for (int i = 1; i < n; ++i) {
        // On equal x the lower point wins. This start is sure to be a corner of the hull.
        if (ps[i].x > ps[i0].x || (ps[i].x == ps[i0].x && ps[i].y < ps[i0].y)) i0 = i;
    }
    int hull[b2_maxPolygonVertices];
    int m = 0;
    int ih = i0;
    for (;;) {
        // Rounding could keep the wrap from returning to its start; this ends the loop before hull
        // overflows.
        if (m >= b2_maxPolygonVertices) return 0;
        hull[m] = ih;
        int ie = 0;
        for (int j = 1; j < n; ++j) {
            if (ie == ih) {
                ie = j;
                continue;
            }
            const b2Vec2 r = ps[ie] - ps[hull[m]];
            const b2Vec2 v = ps[j] - ps[hull[m]];
            const float c = b2Cross(r, v);
            // A negative cross product puts j to the right of the line to the candidate, so j is
            // the better next corner. On a tie the farther point wins, which drops points in the
            // middle of an edge: from (2,0), with (2,1) as candidate, (2,2) gives c = 0 and 4 > 1,
            // so (2,1) is left out.
            if (c < 0.0f || (c == 0.0f && v.LengthSquared() > r.LengthSquared())) ie = j;
        }
        ++m;
        ih = ie;
        if (ie == i0) break;
    }
    for (int i = 0; i < m; ++i) hullOut[i] = ps[hull[i]];
    return m;
}

// Counter-clockwise, convex, edges of non-zero length, area above Box2D's
// epsilon: what Box2D's mass and collision code assume of a polygon.
bool IsUsableOutline(const b2Vec2* vertices, int count) {
    if (count < 3 || count > b2_maxPolygonVertices) return false;
    for (int i = 0; i < count; ++i) {
        if (!IsFinite(vertices[i])) return false;
        const b2Vec2 edge = vertices[(i + 1) % count] - vertices[i];
        if (edge.LengthSquared() <= b2_epsilon * b2_epsilon) return false;
        const b2Vec2 next = vertices[(i + 2) % count] - vertices[(i + 1) % count];
        // Zero passes, so vertices along a straight edge are allowed. A NaN in a later vertex
        // slips through these comparisons, but the finite test catches it when i gets there.
        if (b2Cross(edge, next) < 0.0f) return false;
    }
    return 0.5f * DoubleArea(vertices, count) > b2_epsilon;
}

}  // namespace

QirBox2DPhysicsWorld::QirBox2DPhysicsWorld(const b2Vec2& gravity) {
    m_contactListener = new QirBox2DContactListener();
    m_destructionListener = new QirBox2DDestructionListener();
    m_world = new b2World(gravity);
    m_world->SetDestructionListener(m_destructionListener);
    m_world->SetContactListener(m_contactListener);
}

QirBox2DPhysicsWorld::~QirBox2DPhysicsWorld() {
    // The world holds bare pointers to both listeners, so it goes before them.
    delete m_world;
    delete m_destructionListener;
    delete m_contactListener;
}

void QirBox2DPhysicsWorld::Step(float dt) {
    m_world->Step(dt, 1, 1);
}

b2Body* QirBox2DPhysicsWorld::CreateBody(const b2BodyDef& definition) {
    // Not to be called from a contact callback during Step: Box2D locks its world then. The same
    // holds for DestroyBody.
    return m_world->CreateBody(&definition);
}

void QirBox2DPhysicsWorld::DestroyBody(b2Body* body) {
    if (body) m_world->DestroyBody(body);
}

bool QirBox2DPhysicsWorld::RayCast(b2RayCastCallback* callback, const b2Vec2& p1, const b2Vec2& p2) const {
    if (!callback) return false;
    // The finite tests are needed beside the length test, because a NaN length compares false with
    // <= 0.
    if (!IsFinite(p1) || !IsFinite(p2) || (p2 - p1).LengthSquared() <= 0.0f) {
        NuvLog(LOGCHANNEL_GAME, LOGTYPE_WARN,
               "QirBox2DPhysicsWorld::RayCast() - refused ray (%g, %g) to (%g, %g): no length", p1.x, p1.y,
               p2.x, p2.y);
        return false;
    }
    m_world->RayCast(callback, p1, p2);
    return true;
}

bool QirBox2DPhysicsWorld::SetPolygon(b2PolygonShape& shape, const b2Vec2* points, int count) {
    bool usable = points && count >= 3 && count <= b2_maxPolygonVertices;
    for (int i = 0; usable && i < count; ++i) usable = IsFinite(points[i]);
    if (usable) {
        b2Vec2 hull[b2_maxPolygonVertices];
        const int m = BuildHull(points, count, hull);
        usable = m >= 3 && IsUsableOutline(hull, m);
    }
    if (!usable) {
        NuvLog(LOGCHANNEL_GAME, LOGTYPE_WARN,
               "QirBox2DPhysicsWorld::SetPolygon() - refused polygon of %d points: no area", count);
        return false;
    }
    // Set receives the original points and builds its own hull, so BuildHull must keep in step
    // with Box2D's method for the test above to mean anything.
    shape.Set(points, count);
    return true;
}

bool QirBox2DPhysicsWorld::IsPolygonUsable(const b2PolygonShape& shape) {
    return IsUsableOutline(shape.m_vertices, shape.m_count);
}
