/*
 * Pulls a pickup towards the gameplay unicorn and collects it on arrival. The constructor hangs
 * the sensors on the owner's existing body, and StartAttract raises the flag that Update waits
 * for. Update then gains speed and either collects the pickup or moves object and body one step
 * closer. Collecting lowers the flag, which ends the pull, and Release takes the sensors off the
 * body before the component goes back to its pool.
 */
#include "VacuumComponent.h"

#include <cmath>

#include <box2d/box2d.h>

#include "IGameFlow.h"
#include "LevelObjectUtilities.h"
#include "NuvLog.h"
#include "ObjectFollowComponent.h"
#include "ObjectKindDefinition.h"
#include "PickupComponent.h"
#include "PropComponent.h"
#include "QirBox2DPhysicsComponent.h"
#include "QirEventsManager.h"
#include "UnicornComponent.h"

namespace {
const int kCollectEffect = 19;
const int kAttractEffect = 22;
}  // namespace

VacuumComponent::VacuumComponent(QirGameObject* owner, float radius) : m_owner(owner), m_radius(radius) {
    auto* physics = owner->GetComponent<QirBox2DPhysicsComponent>();
    b2Body* body = physics ? physics->GetBody() : nullptr;
    if (!body) {
        NuvLog(LOGCHANNEL_GAME, LOGTYPE_ERROR, "VacuumComponent::VacuumComponent() - the pickup has no body");
        return;
    }
    const ObjectKindDefinition* kind = GetObjectKindDefinitionOf(owner);
    const float x = kind ? kind->offsetX : 0.0f, y = kind ? kind->offsetY : 0.0f;
    // Two overlapping circles one unit apart: with radius 6 and no kind offset they span x from -6
    // to 7 around the body. Zero density keeps them from adding mass.
    for (float dx : {1.0f, 0.0f}) {
        b2CircleShape circle;
        circle.m_radius = radius;
        circle.m_p.Set(x + dx, y);
        b2FixtureDef fixture;
        fixture.shape = &circle;
        fixture.isSensor = true;
        fixture.friction = 0.2f;
        fixture.restitution = 0.0f;
        fixture.density = 0.0f;
        fixture.filter.categoryBits = 32;
        fixture.filter.maskBits = 0xFFFF;
        fixture.filter.groupIndex = 0;
        m_fixtures.push_back(body->CreateFixture(&fixture));
    }
}

void VacuumComponent::Release() {
    // The sensors go with the body when the body went first.
    auto* physics = m_owner->GetComponent<QirBox2DPhysicsComponent>();
    if (b2Body* body = physics ? physics->GetBody() : nullptr)
        for (b2Fixture* fixture : m_fixtures) body->DestroyFixture(fixture);
    m_fixtures.clear();
    QirReturnToPool(this, m_owner);
}

void VacuumComponent::StartAttract() {
    // Both sensors can report the unicorn; the flag keeps the second call from spawning another
    // effect.
    if (m_attracting) return;
    m_attracting = true;
    IGameFlow* game = IGameFlow::GetActive();
    if (QirGameObject* effect = game ? game->SpawnEffect(kAttractEffect, m_owner->GetPosition()) : nullptr)
        QirCreateComponent<ObjectFollowComponent>(effect, m_owner, NuvVector3{}, -1);
}

void VacuumComponent::Update(VacuumComponent* component, QirGameWorldContext*, float dt) {
    component->Update(dt);
}

void VacuumComponent::Update(float dt) {
    if (!m_attracting) return;
    QirGameWorldContext* context = m_owner->GetContext();
    UnicornComponent* unicorn = GetGameplayUnicorn(context);
    if (!unicorn) return;
    // Speed grows before the move: with dt 1/60 the first step reaches 11.25 and covers 0.1875
    // units.
    m_speed += kAcceleration * dt;
    const NuvVector3 target = unicorn->GetPosition();
    const NuvVector3& at = m_owner->GetPosition();
    // The aim is 2 units above the unicorn's position: a pickup 5 units straight above it is 3
    // units from the target.
    NuvVector3 v{target.x - at.x, target.y + 2.0f - at.y, target.z - at.z};
    const float squared = v.x * v.x + v.y * v.y + v.z * v.z;
    const float distance = std::sqrt(squared);
    // A pickup already on the target has no direction; the zero vector avoids dividing by a zero
    // distance.
    const NuvVector3 direction =
        squared < 3e-38f ? NuvVector3{} : NuvVector3{v.x / distance, v.y / distance, v.z / distance};
    const ObjectKindDefinition* kind = GetObjectKindDefinitionOf(m_owner);
    // Without a kind the limit is 0, which no distance is below, so the pickup keeps following.
    if (distance < (kind ? kind->radius : 0.0f)) {
        if (IGameFlow* game = IGameFlow::GetActive()) game->SpawnEffect(kCollectEffect, at);
        if (context->eventsManager) context->eventsManager->ObjectCollected.Fire(m_owner);
        if (auto* pickup = m_owner->GetComponent<PickupComponent>()) pickup->Collect();
        // Collected: the pull is over (a hoop stays for its animation).
        m_attracting = false;
        return;
    }
    NuvVector3& position = m_owner->GetPositionForWrite();
    position.x += direction.x * m_speed * dt;
    position.y += direction.y * m_speed * dt;
    position.z += direction.z * m_speed * dt;
    auto* physics = m_owner->GetComponent<QirBox2DPhysicsComponent>();
    // The body is moved along so that its sensors stay with the object; Box2D has no z, and the
    // angle is set to 0.
    if (b2Body* body = physics ? physics->GetBody() : nullptr)
        body->SetTransform(b2Vec2(position.x, position.y), 0.0f);
}
