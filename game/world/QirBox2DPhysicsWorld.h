#pragma once
// The game world's Box2D world with its contact and destruction listeners.
// Units: world units (metres for Box2D), seconds, radians.
//
//     QirBox2DPhysicsWorld physics(b2Vec2(0.0f, -9.8f));
//     b2Body* body = physics.CreateBody(bodyDef);
//     physics.Step(1.0f / 60.0f);        // one velocity, one position iteration
//     physics.RayCast(&callback, from, to);
//     physics.DestroyBody(body);
//
// Shapes and rays that come from game data go through SetPolygon and RayCast,
// which refuse (and log) what Box2D would assert on: polygons without area
// and rays without length.
//
// Box2D's allocation functions are inline wrappers compiled into the packaged
// library, so its memory is not attributed to the game world's heap.

#include <box2d/box2d.h>

class QirBox2DContactListener;
class QirBox2DDestructionListener;

class QirBox2DPhysicsWorld {
public:
    explicit QirBox2DPhysicsWorld(const b2Vec2& gravity);
    // Deletes the Box2D world (and every body in it), then the listeners.
    virtual ~QirBox2DPhysicsWorld();

    QirBox2DPhysicsWorld(const QirBox2DPhysicsWorld&) = delete;
    QirBox2DPhysicsWorld& operator=(const QirBox2DPhysicsWorld&) = delete;

    // One Box2D step of dt seconds with 1 velocity and 1 position iteration.
    void Step(float dt);

    b2Body* CreateBody(const b2BodyDef& definition);
    // Destroys the body and its fixtures. Null does nothing.
    void DestroyBody(b2Body* body);

    // Box2D's ray cast from p1 to p2; false (logged, callback never called)
    // for a ray of zero length or with a coordinate that is not finite.
    bool RayCast(b2RayCastCallback* callback, const b2Vec2& p1, const b2Vec2& p2) const;

    // The convex hull of the points as a polygon. False (logged, shape left
    // unchanged) when there are fewer than 3 or more than
    // b2_maxPolygonVertices points, a point is not finite, or the hull has no
    // area (points that coincide or lie on a line).
    static bool SetPolygon(b2PolygonShape& shape, const b2Vec2* points, int count);
    // Whether a polygon made by SetPolygon or by hand is usable by Box2D:
    // 3..8 vertices, finite, counter-clockwise convex with area.
    static bool IsPolygonUsable(const b2PolygonShape& shape);

    b2World* GetWorld() const { return m_world; }
    QirBox2DContactListener* GetContactListener() const { return m_contactListener; }
    QirBox2DDestructionListener* GetDestructionListener() const { return m_destructionListener; }

private:
    b2World* m_world = nullptr;
    QirBox2DContactListener* m_contactListener = nullptr;
    QirBox2DDestructionListener* m_destructionListener = nullptr;
};
