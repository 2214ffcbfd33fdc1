/*
 * Each update puts the owner at a source point plus a fixed offset. The source is a node of the
 * followed object's model when that node can be resolved, otherwise the object's own position. The
 * handle is resolved again on every update, so a vanished object just ends the movement.
 */
#include "ObjectFollowComponent.h"

#include "GryModel.h"
#include "QirDaxonRenderableComponent.h"
#include "UnicornRenderableComponent.h"

ObjectFollowComponent::ObjectFollowComponent(QirGameObject* owner, QirGameObject* followed,
                                             const NuvVector3& offset, int node)
    : m_owner(owner), m_followed(followed), m_offset(offset), m_node(node) {}

void ObjectFollowComponent::Release() {
    QirReturnToPool(this, m_owner);
}

NuvVector3 ObjectFollowComponent::SourcePosition(QirGameObject* followed) const {
    if (m_node >= 0) {
        const GryModel* model = nullptr;
        if (auto* unicorn = followed->GetComponent<UnicornRenderableComponent>())
            model = unicorn->GetPartModel(UnicornRenderableComponent::SLOT_BODY);
        else if (auto* renderable = followed->GetComponent<QirDaxonRenderableComponent>())
            model = renderable->GetModel().get();
        // Indices are checked against the model in use now; one past its last node falls back to
        // the object's position.
        if (model && size_t(m_node) < model->GetNodeCount()) {
            NuvMatrix4 world;
            model->GetNodeWorldTransform(m_node, world);
            return NuvVector3{world.m[12], world.m[13], world.m[14]};
        }
    }
    return followed->GetPosition();
}

void ObjectFollowComponent::Update(ObjectFollowComponent* component, QirGameWorldContext*, float) {
    QirGameObject* followed = component->m_followed.Get();
    if (!followed) return;
    const NuvVector3 source = component->SourcePosition(followed);
    const NuvVector3& offset = component->m_offset;
    // The offset is added along the world axes and does not turn with the node: source (10, 2, 0)
    // with offset (0, 1, 0) gives (10, 3, 0).
    component->m_owner->GetPositionForWrite() =
        NuvVector3{source.x + offset.x, source.y + offset.y, source.z + offset.z};
}
