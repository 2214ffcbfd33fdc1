#pragma once
// Keeps its owner on another object, or on a node of that object's model, at
// an offset: trails and effects that ride with the unicorn, the companion.
//
//     QirCreateComponent<ObjectFollowComponent>(effect, unicorn, NuvVector3{}, -1);
//
// The followed object is held by handle: once it is gone the owner stays
// where it was last put.

#include "NuvMath.h"
#include "QirGameObject.h"

class ObjectFollowComponent : public QirGameObjectComponent {
    NUV_RUNTIME_TYPE(ObjectFollowComponent, QirGameObjectComponent)
public:
    // node: a node index of the followed object's model, or -1 for the object itself.
    ObjectFollowComponent(QirGameObject* owner, QirGameObject* followed, const NuvVector3& offset, int node);
    ~ObjectFollowComponent() override = default;

    void Release() override;
    static void Update(ObjectFollowComponent* component, QirGameWorldContext* context, float dt);

    QirGameObject* GetFollowed() const { return m_followed.Get(); }

private:
    NuvVector3 SourcePosition(QirGameObject* followed) const;

    QirGameObject* m_owner;
    QirGameObjectHandle m_followed;
    NuvVector3 m_offset;
    int m_node;
};
