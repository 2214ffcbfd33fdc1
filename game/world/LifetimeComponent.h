#pragma once
// Ends its object after a time: when the time is up the expired event fires
// with the owner, or, when nobody listens, the owner is released at the next
// step.
//
//     auto* life = QirCreateComponent<LifetimeComponent>(effect, 2.0f);   // seconds
//     life->m_expiredEvent.AddMethod(this, &Spawner::OnEffectExpired);     // optional

#include "NuvEvent.h"
#include "QirGameObject.h"

class LifetimeComponent : public QirGameObjectComponent {
    NUV_RUNTIME_TYPE(LifetimeComponent, QirGameObjectComponent)
public:
    LifetimeComponent(QirGameObject* owner, float seconds) : m_owner(owner), m_timeLeft(seconds) {}

    void Release() override { QirReturnToPool(this, m_owner); }

    static void Update(LifetimeComponent* component, QirGameWorldContext* context, float dt);

    bool IsExpired() const { return m_expired; }
    float GetTimeLeft() const { return m_timeLeft; }

    NuvEvent<QirGameObject*> m_expiredEvent;
    QirGameObject* m_owner;

private:
    float m_timeLeft;
    bool m_expired = false;
};
