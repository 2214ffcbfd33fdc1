/*
 * Ties a Box2D body's lifetime and pose to a game object. The constructor makes the body in the
 * owner's physics world, Update carries pose and velocity over after that, and Release destroys
 * the body before the component goes back to its pool. Without a physics world there is no body,
 * and the other methods test for that.
 */
#include "QirBox2DPhysicsComponent.h"

#include "NuvLog.h"
#include "QirBox2DPhysicsWorld.h"
#include "QirGameObject.h"

QirBox2DPhysicsComponent::QirBox2DPhysicsComponent(QirGameObject* owner, const b2BodyDef& bodyDef,
                                                   const b2FixtureDef* fixtures, int fixtureCount, int tag)
    : m_tag(tag), m_owner(owner) {
    QirBox2DPhysicsWorld* physics = owner->GetContext() ? owner->GetContext()->physicsWorld : nullptr;
    if (!physics) {
        NuvLog(LOGCHANNEL_GAME, LOGTYPE_ERROR, "QirBox2DPhysicsComponent - the world has no physics");
        return;
    }
    m_body = physics->CreateBody(bodyDef);
    m_body->GetUserData().pointer = reinterpret_cast<uintptr_t>(owner);
    for (int i = 0; fixtures && i < fixtureCount; ++i) {
        const b2Shape* shape = fixtures[i].shape;
        // The type is tested before the cast, since only a polygon shape may be read as
        // b2PolygonShape. Other shape types pass unchecked.
        const bool usable =
            shape && (shape->GetType() != b2Shape::e_polygon ||
                      QirBox2DPhysicsWorld::IsPolygonUsable(*static_cast<const b2PolygonShape*>(shape)));
        if (!usable) {
            NuvLog(LOGCHANNEL_GAME, LOGTYPE_WARN,
                   "QirBox2DPhysicsComponent - fixture %d skipped: no shape or a polygon without area", i);
            continue;
        }
        m_body->CreateFixture(&fixtures[i]);
    }
    m_body->ResetMassData();
    m_body->SetSleepingAllowed(false);
    if (!m_body->IsAwake()) m_body->SetAwake(true);  // also resets the sleep time
    // A static body's pose is copied here and not again, so moving one later does not move its
    // object.
    CopyPose();
}

void QirBox2DPhysicsComponent::Release() {
    QirGameObject* owner = m_owner;
    QirBox2DPhysicsWorld* physics =
        owner && owner->GetContext() ? owner->GetContext()->physicsWorld : nullptr;
    // The body goes while the owner is still at hand: the physics world is reached through the
    // owner's context, and the body's user data points at the owner.
    if (physics && m_body) physics->DestroyBody(m_body);
    m_body = nullptr;
    QirReturnToPool(this, owner);
}

void QirBox2DPhysicsComponent::Update(QirBox2DPhysicsComponent* component, QirGameWorldContext*, float) {
    b2Body* body = component->m_body;
    if (!body) return;
    if (body->GetType() != b2_staticBody) component->CopyPose();
    const b2Vec2& velocity = body->GetLinearVelocity();
    component->m_velocity = {velocity.x, velocity.y, 0.0f};
}

void QirBox2DPhysicsComponent::CopyPose() {
    if (!m_body) return;
    NuvTransform& transform = m_owner->GetTransformForWrite();
    const b2Vec2& position = m_body->GetPosition();
    // Box2D knows no depth, so the object's own z is carried over.
    transform.position = {position.x, position.y, transform.position.z};
    transform.scale = {1.0f, 1.0f, 1.0f};
    NuvQuaternion::FromAxisAngle(transform.rotation, m_body->GetAngle(), NuvVector3{0.0f, 0.0f, 1.0f});
}

QirGameObject* QirBox2DPhysicsComponent::GetObjectOfBody(const b2Body* body) {
    // User data that was never set is zero in Box2D and so gives null. The const_cast is there to
    // call GetUserData on a const body; nothing is written.
    return body ? reinterpret_cast<QirGameObject*>(const_cast<b2Body*>(body)->GetUserData().pointer)
                : nullptr;
}
