#pragma once
// Fires its event once, in the first step in which the object's x is left of
// the right edge of the game camera's view (objects enter from the right).
//
//     auto* trigger = QirCreateComponent<OnscreenActivateComponent>(object);
//     trigger->m_activatedEvent.AddMethod(this, &Terrain::OnKindActivated);

#include "NuvEvent.h"
#include "QirGameObject.h"

class OnscreenActivateComponent : public QirGameObjectComponent {
    NUV_RUNTIME_TYPE(OnscreenActivateComponent, QirGameObjectComponent)
public:
    explicit OnscreenActivateComponent(QirGameObject* owner) : m_owner(owner) {}
    ~OnscreenActivateComponent() override { m_activatedEvent.Clear(); }

    void Release() override { QirReturnToPool(this, m_owner); }
    // Without a game (no gameplay host) nothing happens.
    static void Update(OnscreenActivateComponent* component, QirGameWorldContext* context, float dt);

    NuvEvent<QirGameObject*> m_activatedEvent;
    QirGameObject* m_owner;
    bool m_activated = false;
};
