#pragma once
// Keeps the last-death barrier and its physics body at the unicorn's height
// (x and z stay). Without a unicorn, or without a physics component on the
// barrier, the body is left where it is.
//
//     QirCreateComponent<BarrierComponent>(barrier);

#include "QirGameObject.h"

class BarrierComponent : public QirGameObjectComponent {
    NUV_RUNTIME_TYPE(BarrierComponent, QirGameObjectComponent)
public:
    explicit BarrierComponent(QirGameObject* owner) : m_owner(owner) {}

    void Release() override { QirReturnToPool(this, m_owner); }
    static void Update(BarrierComponent* component, QirGameWorldContext* context, float dt);

    QirGameObject* m_owner;
};
