/*
 * Tries an object's components in order with dynamic_cast, because the interface itself is no
 * component type; a null object gives null.
 */
#include "IUnicornDashTarget.h"

#include "QirGameObject.h"

IUnicornDashTarget* IUnicornDashTarget::Find(const QirGameObject* object) {
    if (!object) return nullptr;
    for (int i = 0; i < object->GetComponentCount(); ++i)
        if (auto* target = dynamic_cast<IUnicornDashTarget*>(object->GetComponentAt(i))) return target;
    return nullptr;
}
