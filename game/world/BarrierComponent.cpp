/*
 * Copies the unicorn's y to the owner first, then teleports the Box2D body to the owner's own x
 * and that same y with its angle set to 0, so the object and its collision shape agree.
 */
#include "BarrierComponent.h"

#include "GameplayHost.h"
#include "QirBox2DPhysicsComponent.h"

void BarrierComponent::Update(BarrierComponent* component, QirGameWorldContext* context, float) {
    QirGameObject* unicorn = context->gameplay ? context->gameplay->GetUnicornObject() : nullptr;
    if (!unicorn) return;
    QirGameObject* owner = component->m_owner;
    const float y = unicorn->GetPosition().y;
    owner->GetPositionForWrite().y = y;
    auto* physics = owner->GetComponent<QirBox2DPhysicsComponent>();
    if (physics && physics->GetBody())
        physics->GetBody()->SetTransform(b2Vec2(owner->GetPosition().x, y), 0.0f);
}
