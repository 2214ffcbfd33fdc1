#pragma once
// Acts once when the object (its x plus a margin) lies beyond the right edge
// of the game camera's view at a given depth: fires its event when anybody
// listens, else releases the object at the start of the next step.
//
//     auto* gone = QirCreateComponent<OffscreenDestroyComponent2>(creature, 20.0f, -40.0f);
//     gone->m_offscreenEvent.AddMethod(this, &Background::OnCreatureGone);

#include "NuvEvent.h"
#include "QirGameObject.h"

class OffscreenDestroyComponent2 : public QirGameObjectComponent {
    NUV_RUNTIME_TYPE(OffscreenDestroyComponent2, QirGameObjectComponent)
public:
    OffscreenDestroyComponent2(QirGameObject* owner, float margin, float depth)
        : m_owner(owner), m_margin(margin), m_depth(depth) {}
    ~OffscreenDestroyComponent2() override { m_offscreenEvent.Clear(); }

    void Release() override { QirReturnToPool(this, m_owner); }
    static void Update(OffscreenDestroyComponent2* component, QirGameWorldContext* context, float dt);

    NuvEvent<QirGameObject*> m_offscreenEvent;
    QirGameObject* m_owner;
    float m_margin;
    float m_depth;
    bool m_done = false;
};
