#pragma once
// Gives a game object a Box2D body and copies the body's pose into the
// object: static bodies once at construction, all others every step (z is
// kept, the scale becomes 1). Bodies never sleep. The body's user data
// points at the owner, so a fixture met by a ray cast leads to its object.
//
//     b2BodyDef def;                      // def.enabled is the body's "active"
//     def.type = b2_dynamicBody;
//     def.position.Set(x, y);
//     b2FixtureDef fixture;
//     fixture.shape = &polygon;           // from QirBox2DPhysicsWorld::SetPolygon
//     QirCreateComponent<QirBox2DPhysicsComponent>(object, def, &fixture, 1, 2);

#include <box2d/box2d.h>

#include "NuvMath.h"
#include "QirGameObjectComponent.h"

class QirGameObject;
struct QirGameWorldContext;

class QirBox2DPhysicsComponent : public QirGameObjectComponent {
    NUV_RUNTIME_TYPE(QirBox2DPhysicsComponent, QirGameObjectComponent)
public:
    // Creates the body in the owner's physics world with one fixture per
    // definition, in order; a definition without a shape, or with a polygon
    // Box2D cannot use, is skipped and logged. tag is the creator's number
    // (0 platforms, 2 obstacles and giants, 3 pickups).
    QirBox2DPhysicsComponent(QirGameObject* owner, const b2BodyDef& bodyDef, const b2FixtureDef* fixtures,
                             int fixtureCount, int tag);
    ~QirBox2DPhysicsComponent() override = default;

    // Destroys the body, then returns the component to its pool.
    void Release() override;

    // Pose copy for bodies that are not static; the velocity for every body.
    static void Update(QirBox2DPhysicsComponent* component, QirGameWorldContext* context, float dt);

    b2Body* GetBody() const { return m_body; }
    QirGameObject* GetOwner() const { return m_owner; }
    int GetTag() const { return m_tag; }
    // Linear velocity (x, y, 0) as of the last update; zero before it.
    const NuvVector3& GetVelocity() const { return m_velocity; }

    // The owner object of a body made by this component (its user data).
    static QirGameObject* GetObjectOfBody(const b2Body* body);

private:
    void CopyPose();

    int m_tag;
    QirGameObject* m_owner;
    b2Body* m_body = nullptr;
    NuvVector3 m_velocity;
};
