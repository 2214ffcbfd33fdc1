#pragma once
// Gives a star, a hanging star or the barrier its two sensor boxes
// (category 4) and its smash. The kind comes from the object's
// PropComponent, which must be added first.
//
//     QirCreateComponent<PropComponent>(star, kKindStar);
//     auto* obstacle = QirCreateComponent<ObstacleComponent>(star);
//     if (obstacle->IsSmashable(dashing)) obstacle->Smash();

#include "QirGameObject.h"

struct ObjectKindDefinition;

class ObstacleComponent : public QirGameObjectComponent {
    NUV_RUNTIME_TYPE(ObstacleComponent, QirGameObjectComponent)
public:
    // Adds the physics body; an object without a known kind gets none (logged).
    explicit ObstacleComponent(QirGameObject* owner);

    void Release() override { QirReturnToPool(this, m_owner); }

    // A barrier is always smashed; a star only by a dashing unicorn.
    bool IsSmashable(bool unicornDashing) const;
    // Effect 13 (barrier) or 14 at the object, then the hit animation without
    // the sensors; the object ends with the animation. A kind without a hit
    // animation, or an object without an animation component, is released at
    // the next step instead.
    void Smash();

    const ObjectKindDefinition* GetKind() const;

    QirGameObject* m_owner;

private:
    void CreateBody();
};
