#pragma once
// Tags a pooled level object with its object kind (ObjectKindDefinition.h),
// so that contacts, scoring and recycling can tell what the object is.
//
//     QirCreateComponent<PropComponent>(object, kKindStar);
//     int kind = object->GetComponent<PropComponent>()->m_kind;

#include "QirGameObject.h"

class PropComponent : public QirGameObjectComponent {
    NUV_RUNTIME_TYPE(PropComponent, QirGameObjectComponent)
public:
    PropComponent(QirGameObject* owner, int kind) : m_owner(owner), m_kind(kind) {}
    void Release() override { QirReturnToPool(this, m_owner); }

    QirGameObject* m_owner;
    int m_kind;
};

// The kind of an object's PropComponent; -1 for an object without one.
inline int GetObjectKindOf(const QirGameObject* object) {
    const PropComponent* prop = object ? object->GetComponent<PropComponent>() : nullptr;
    return prop ? prop->m_kind : -1;
}
