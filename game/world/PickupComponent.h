#pragma once
// Gives a fairy, crystal, premium crystal or hoop its two sensor circles
// (category 8) and its collection. The kind comes from the object's
// PropComponent, which must be added first.
//
//     QirCreateComponent<PropComponent>(hoop, kKindHoop);
//     QirCreateComponent<PickupComponent>(hoop)->Collect();

#include "QirGameObject.h"

struct ObjectKindDefinition;

class PickupComponent : public QirGameObjectComponent {
    NUV_RUNTIME_TYPE(PickupComponent, QirGameObjectComponent)
public:
    // Adds the physics body; an object without a known kind gets none (logged).
    explicit PickupComponent(QirGameObject* owner);

    void Release() override { QirReturnToPool(this, m_owner); }

    // Kinds without a hit animation are released at the next step; a hoop
    // loses its sensors and ends with its "out" animation.
    void Collect();

    const ObjectKindDefinition* GetKind() const;

    QirGameObject* m_owner;

private:
    void CreateBody();
};
