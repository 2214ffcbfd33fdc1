#pragma once
// Base of the game world's components, and the pool protocol they follow.
//
// A component lives in a node of its class's pool (one pool per class, owned
// by the game world) and is never allocated on its own:
//
//     QirFooComponent* foo = QirCreateComponent<QirFooComponent>(object, 3.0f);   // QirGameObject.h
//     ...
//     void QirFooComponent::Release() {
//         // undo effects outside the component first (bodies, sounds, ...)
//         QirReturnToPool(this, m_owner);
//     }
//
// Every class has a non-virtual `static void Update(T*, QirGameWorldContext*,
// float dt)` (seconds) that the world calls for each element whose state word
// is exactly kActive, in the world's fixed order of classes.

#include <cstdint>

#include "NuvGameObjectComponent.h"

class QirGameObjectComponent : public NuvGameObjectComponent {
    NUV_RUNTIME_TYPE(QirGameObjectComponent, NuvGameObjectComponent)
public:
    static constexpr int32_t kActive = 1;

    // The state word is set before anything else a derived constructor does.
    QirGameObjectComponent() : m_state(kActive) {}
    ~QirGameObjectComponent() override = default;

    QirGameObjectComponent(const QirGameObjectComponent&) = delete;
    QirGameObjectComponent& operator=(const QirGameObjectComponent&) = delete;

    // 1 = active: the world updates and renders the element only then.
    int32_t m_state;
};
