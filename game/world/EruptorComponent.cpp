/*
 * Drives a geyser that charges when the unicorn comes near, erupts, and is then spent. Update
 * counts the shared timer down and decides when to move on, while SetState does the work of
 * entering a state: swapping the beam object, setting the timer and sending the dash event. At
 * most one beam is held at a time, through m_eruption.
 */
#include "EruptorComponent.h"

#include <algorithm>

#include "GiantBeam.h"
#include "LevelObjectUtilities.h"
#include "QirAudio.h"
#include "QirEventsManager.h"
#include "QirGameWorld.h"
#include "UnicornComponent.h"

EruptorComponent::EruptorComponent(QirGameObject* owner) : m_owner(owner) {}

void EruptorComponent::Release() {
    // The beam is a separate world object, so it has to be released before the component goes back
    // to its pool.
    ReleaseEruption();
    QirReturnToPool(this, m_owner);
}

void EruptorComponent::ReleaseEruption() {
    // The handle may already be empty, in which case there is nothing to release.
    if (QirGameObject* eruption = m_eruption.Get()) eruption->GetContext()->world->ReleaseObject(eruption, 0);
    m_eruption.Reset();
}

void EruptorComponent::CreateEruption(bool firing) {
    // Drops the charging beam before the firing one takes its place in the handle.
    ReleaseEruption();
    m_eruption.Set(CreateGiantBeam(m_owner->GetContext(), m_owner->GetPosition(), firing));
}

void EruptorComponent::SetState(int state) {
    m_eruptorState = state;
    switch (state) {
        case STATE_IDLE:
            ReleaseEruption();
            // A new run starts without credit for an earlier dash.
            m_dashedThrough = false;
            break;
        case STATE_CHARGING:
            CreateEruption(false);
            m_timer = m_chargePeriod;
            if (QirAudio* audio = QirAudio::Get())
                audio->PlayEvent("ZOV2Audio/master/sfx/game/geyser_charge_and_fire");
            break;
        case STATE_ERUPTING:
            CreateEruption(true);
            m_timer = kEruptionPeriod;
            break;
        case STATE_SPENT: {
            ReleaseEruption();
            QirGameWorldContext* context = m_owner->GetContext();
            // The dash is reported only here, once the eruption is over, and not at the moment of
            // contact.
            if (m_dashedThrough && context->eventsManager) context->eventsManager->EruptorDashed.Fire();
            break;
        }
        default:
            break;
    }
}

bool EruptorComponent::InTriggerBounds(const NuvVector3& unicorn) const {
    const float dx = unicorn.x - m_owner->GetPosition().x, dy = unicorn.y - m_owner->GetPosition().y;
    // Edges count as inside here, whereas the kill zone below leaves its edges out.
    return m_triggerLeft <= dx && dx <= m_triggerRight && m_triggerBottom <= dy && dy <= m_triggerTop;
}

bool EruptorComponent::InKillZone(const NuvVector3& unicorn) const {
    const float dx = unicorn.x - m_owner->GetPosition().x, dy = unicorn.y - m_owner->GetPosition().y;
    return -m_killHalfWidth < dx && dx < m_killHalfWidth && -1.0f < dy && dy < m_killHeight;
}

void EruptorComponent::Update(EruptorComponent* component, QirGameWorldContext*, float dt) {
    component->Update(dt);
}

void EruptorComponent::Update(float dt) {
    if (!m_owner->m_active) return;
    // Clamping to exactly 0 is what lets the states below test the timer with ==.
    if (m_timer > 0.0f) m_timer = std::max(0.0f, m_timer - dt);
    UnicornComponent* unicorn = GetGameplayUnicorn(m_owner->GetContext());
    switch (m_eruptorState) {
        case STATE_IDLE:
            if (unicorn && InTriggerBounds(unicorn->GetPosition())) SetState(STATE_CHARGING);
            break;
        case STATE_CHARGING:
            // Expiry is checked first, so a unicorn leaving on the very step the charge ends still
            // sets off the eruption; leaving earlier cancels it.
            if (m_timer == 0.0f)
                SetState(STATE_ERUPTING);
            else if (!unicorn || !InTriggerBounds(unicorn->GetPosition()))
                SetState(STATE_IDLE);
            break;
        case STATE_ERUPTING:
            if (m_timer == 0.0f) {
                SetState(STATE_SPENT);
            } else if (unicorn && InKillZone(unicorn->GetPosition())) {
                // Runs on each step spent in the zone. One step while not vulnerable sets the
                // flag, and it stays set until the eruption ends.
                if (unicorn->IsVulnerable())
                    unicorn->HitByHazard(1);
                else
                    m_dashedThrough = true;
            }
            break;
        default:
            break;
    }
}
