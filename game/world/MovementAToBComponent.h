#pragma once
// Moves its object along the straight line from A to B over a duration
// (seconds), then releases it: each step places it at the fraction reached
// before that step's time is added, so the first step leaves it at A and the
// step after the duration has passed releases it.
//
//     QirCreateComponent<MovementAToBComponent>(object, a, b, 1.0f);

#include "NuvMath.h"
#include "QirGameObject.h"

class MovementAToBComponent : public QirGameObjectComponent {
    NUV_RUNTIME_TYPE(MovementAToBComponent, QirGameObjectComponent)
public:
    MovementAToBComponent(QirGameObject* owner, const NuvVector3& a, const NuvVector3& b, float duration)
        : m_owner(owner), m_start(a), m_delta{b.x - a.x, b.y - a.y, b.z - a.z}, m_duration(duration) {}

    void Release() override { QirReturnToPool(this, m_owner); }
    static void Update(MovementAToBComponent* component, QirGameWorldContext* context, float dt);

    QirGameObject* m_owner;
    NuvVector3 m_start;
    NuvVector3 m_delta;
    float m_duration;
    float m_elapsed = 0.0f;
};
