#pragma once
// Tags an effect object with its row of the effect table.
//
//     QirCreateComponent<EffectComponent>(object, effectId);

#include "QirGameObject.h"

class EffectComponent : public QirGameObjectComponent {
    NUV_RUNTIME_TYPE(EffectComponent, QirGameObjectComponent)
public:
    EffectComponent(QirGameObject* owner, int effectId) : m_owner(owner), m_effectId(effectId) {}
    void Release() override { QirReturnToPool(this, m_owner); }

    QirGameObject* m_owner;
    int m_effectId;
};
