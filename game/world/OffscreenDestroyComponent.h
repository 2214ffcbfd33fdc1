#pragma once
// Removes a course object once the camera has left it behind: when its right
// end (x + rightExtent) lies more than 50 units left of the view's left edge
// at z = 0, the game event hub's GameObjectOffScreen fires with the object,
// then the object is released at the start of the next step. Inactive
// objects are left alone.
//
//     QirCreateComponent<OffscreenDestroyComponent>(platform, bounds.right);
//     QirCreateComponent<OffscreenDestroyComponent>(star, 0.0f);

#include "QirGameObject.h"

class OffscreenDestroyComponent : public QirGameObjectComponent {
    NUV_RUNTIME_TYPE(OffscreenDestroyComponent, QirGameObjectComponent)
public:
    OffscreenDestroyComponent(QirGameObject* owner, float rightExtent)
        : m_owner(owner), m_rightExtent(rightExtent) {}

    void Release() override { QirReturnToPool(this, m_owner); }
    static void Update(OffscreenDestroyComponent* component, QirGameWorldContext* context, float dt);

    static constexpr float kBehindDistance = 50.0f;

    QirGameObject* m_owner;
    float m_rightExtent;
};
