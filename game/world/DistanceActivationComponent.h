#pragma once
// Fires its event once the unicorn has run level with or past its object,
// then releases the object (at the world's next update). The course gives
// one to each tutorial trigger.
//
//     auto* trigger = QirCreateComponent<DistanceActivationComponent>(object);
//     trigger->m_activatedEvent.AddMethod(this, &Terrain::OnTutorialTrigger);

#include "NuvEvent.h"
#include "QirGameObject.h"

class DistanceActivationComponent : public QirGameObjectComponent {
    NUV_RUNTIME_TYPE(DistanceActivationComponent, QirGameObjectComponent)
public:
    explicit DistanceActivationComponent(QirGameObject* owner) : m_owner(owner) {}
    ~DistanceActivationComponent() override { m_activatedEvent.Clear(); }

    void Release() override { QirReturnToPool(this, m_owner); }
    // Without a game or a unicorn nothing happens.
    static void Update(DistanceActivationComponent* component, QirGameWorldContext* context, float dt);

    NuvEvent<QirGameObject*> m_activatedEvent;
    QirGameObject* m_owner;
};
