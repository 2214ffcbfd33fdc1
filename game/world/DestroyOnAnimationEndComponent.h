#pragma once
// Acts once when the object's animation has finished (the main controller,
// or one layer): fires its event when anybody listens, else releases the
// object at the start of the next step. An object without an animation
// component is left alone.
//
//     QirCreateComponent<DestroyOnAnimationEndComponent>(star, -1);   // after the smash clip

#include "NuvEvent.h"
#include "QirGameObject.h"

class DestroyOnAnimationEndComponent : public QirGameObjectComponent {
    NUV_RUNTIME_TYPE(DestroyOnAnimationEndComponent, QirGameObjectComponent)
public:
    // layer -1 watches the animation component's main controller.
    DestroyOnAnimationEndComponent(QirGameObject* owner, int layer) : m_owner(owner), m_layer(layer) {}
    ~DestroyOnAnimationEndComponent() override { m_endedEvent.Clear(); }

    void Release() override { QirReturnToPool(this, m_owner); }
    static void Update(DestroyOnAnimationEndComponent* component, QirGameWorldContext* context, float dt);

    NuvEvent<QirGameObject*> m_endedEvent;
    bool m_done = false;
    QirGameObject* m_owner;
    int m_layer;
};
