#pragma once
// Moves its object at a constant velocity (world units per second), active
// or not.
//
//     QirCreateComponent<LinearVelocityComponent>(creature, NuvVector3{-4.0f, 0.0f, 0.0f});

#include "NuvMath.h"
#include "QirGameObject.h"

class LinearVelocityComponent : public QirGameObjectComponent {
    NUV_RUNTIME_TYPE(LinearVelocityComponent, QirGameObjectComponent)
public:
    LinearVelocityComponent(QirGameObject* owner, const NuvVector3& velocity)
        : m_owner(owner), m_velocity(velocity) {}

    void Release() override { QirReturnToPool(this, m_owner); }
    static void Update(LinearVelocityComponent* component, QirGameWorldContext* context, float dt) {
        (void)context;
        NuvVector3& position = component->m_owner->GetPositionForWrite();
        position.x += component->m_velocity.x * dt;
        position.y += component->m_velocity.y * dt;
        position.z += component->m_velocity.z * dt;
    }

    QirGameObject* m_owner;
    NuvVector3 m_velocity;
};
