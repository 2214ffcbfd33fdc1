// UnicornComponent: what its rays meet, hazards, death, continues and the
// distance counters.

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "GameCamera.h"
#include "GameProfile.h"
#include "GryModel.h"
#include "IGameFlow.h"
#include "IUnicornDashTarget.h"
#include "TrailComponent.h"
#include "VacuumComponent.h"
#include "ObjectKindDefinition.h"
#include "ObstacleComponent.h"
#include "PickupComponent.h"
#include "PropComponent.h"
#include "TerrainComponent.h"
#include "TerrainManager.h"
#include "QirAudio.h"
#include "QirBox2DPhysicsWorld.h"
#include "QirEventsManager.h"
#include "UnicornComponent.h"
#include "UnicornComponentRayCheck.h"
#include "UnicornRenderableComponent.h"

namespace {

constexpr const char* kWhispers[3] = {"ZOV2Audio/master/sfx/game/unicorn_whisper_01",
                                      "ZOV2Audio/master/sfx/game/unicorn_whisper_02",
                                      "ZOV2Audio/master/sfx/game/unicorn_whisper_03"};

}  // namespace

// One cast can report several fixtures, each overwriting the one before. The ray check clips the
// ray at every accepted hit, so what is left when the cast returns is the closest.
void UnicornComponent::OnRayHit(QirGameObject* object, const NuvVector3& point, const NuvVector3& normal) {
    m_hit = true;
    m_hitObject = object;
    m_hitPoint = point;
    m_hitNormal = normal;
}

// The result lives in the m_hit fields until the next cast clears them, so a caller must use the
// object and point before it probes again. A true result can still come with a null object, when
// the body carries no user data.
bool UnicornComponent::CastRay(int mask, const NuvVector3& from, const NuvVector3& to) {
    m_hit = false;
    m_hitObject = nullptr;
    QirGameWorldContext* context = m_owner->GetContext();
    // A unicorn standing still meets nothing along its motion.
    if (!context || !context->physicsWorld || (from.x == to.x && from.y == to.y)) return false;
    // The mask has to be in place before the cast, because ReportFixture filters against it while
    // RayCast runs.
    m_rayCheck->m_mask = mask;
    context->physicsWorld->RayCast(m_rayCheck, b2Vec2(from.x, from.y), b2Vec2(to.x, to.y));
    return m_hit;
}

// From one unit above the feet along this frame's motion, so the ground the
// unicorn stands on is not met as a wall.
bool UnicornComponent::ProbeAhead(int mask, float dt) {
    // The ray is as long as this frame's step: at 30 units per second and a dt of 1/60 it reaches
    // 0.5 units ahead, so faster movement looks proportionally farther.
    const NuvVector3 p = m_owner->GetPosition();
    return CastRay(mask, NuvVector3{p.x, p.y + 1.0f, 0.0f},
                   NuvVector3{p.x + m_velocity.x * dt, p.y + 1.0f + m_velocity.y * dt, 0.0f});
}

// The linger time keeps the dash effective for contacts after the dash state itself has ended, and
// a mega-dash counts in whatever state it runs.
bool UnicornComponent::IsDashingForContacts() const {
    return m_unicornState == STATE_AIR_DASH || m_unicornState == STATE_GROUND_DASH || m_dashLinger > 0.0f ||
           m_megaDashActive;
}

// The checks run from the most final to the least: leaving the band, then terrain, then vacuum
// sensors, then objects. The first two end the frame's checks, so a unicorn that dies on a
// platform cannot also collect a pickup or die a second time in the same call.
void UnicornComponent::CheckContacts(float dt) {
    const float y = m_owner->GetPosition().y;
    // The limits themselves are deadly: y = 50 or y = -50 already counts as a fall.
    if (y <= -kBandLimit || y >= kBandLimit) {
        Die(DEATH_FALL, true);
        return;
    }
    if (ProbeAhead(MASK_TERRAIN, dt)) {
        QirGameObject* platform = m_hitObject;
        const TerrainComponent* terrain = platform ? platform->GetComponent<TerrainComponent>() : nullptr;
        // Only a cave entrance gives way, and only to a dash. Other terrain met by this ray kills
        // even a dashing unicorn.
        if (terrain && terrain->m_caveEntrance && IsDashingForContacts()) {
            SpawnEffect(15);
            if (TerrainManager* course = Course()) course->RemovePlatform(platform);
            // The ground handle is dropped along with the platform, so that nothing goes on
            // treating a removed platform as the ground.
            m_groundObject.Reset();
            if (QirEventsManager* hub = Hub()) {
                hub->CaveEntranceDashed.Fire();
                hub->StarDashed.Fire();
            }
        } else {
            Die(DEATH_PLATFORM, false);
        }
        return;
    }
    // Meeting a vacuum sensor does not end the checks. The objects ray is cast afterwards and
    // overwrites the hit fields, so the sensor is used at once.
    if (ProbeAhead(MASK_ATTRACTORS, dt) && m_hitObject)
        if (auto* vacuum = m_hitObject->GetComponent<VacuumComponent>()) vacuum->StartAttract();
    // Only the closest object is handled in a frame; one behind it has to be met by a later
    // frame's ray.
    if (ProbeAhead(MASK_OBJECTS, dt)) ContactObject(m_hitObject);
}

// Uses an auto-dash consumable when it is still there: a forced dash instead
// of a death. False when it was already used.
bool UnicornComponent::UseAutoDash(bool& available, int effectId) {
    // The flag is the caller's own member passed by reference, so clearing it below is what makes
    // the consumable work once.
    if (!available) return false;
    Dash(true);
    available = false;
    PlaySound("ZOV2Audio/master/sfx/game/use_consumable");
    m_effectQueue.push_back(effectId);
    return true;
}

// The component decides the treatment, tested as pickup, then obstacle, then giant, and the first
// match wins. The kind only selects which extra event is fired.
void UnicornComponent::ContactObject(QirGameObject* hit) {
    if (!hit) return;
    IGameFlow* game = IGameFlow::GetActive();
    const bool inGame = game && game->IsInGame();
    QirEventsManager* hub = Hub();
    const int kind = GetObjectKindOf(hit);
    if (PickupComponent* pickup = hit->GetComponent<PickupComponent>()) {
        if (game) game->SpawnEffect(19, hit->GetPosition());
        // The main flow plays the pickup's sound when it hears of it.
        if (hub) hub->ObjectCollected.Fire(hit);
        // Listeners hear of the pickup before it runs its own collection, so they receive it in
        // its uncollected state.
        pickup->Collect();
    } else if (ObstacleComponent* obstacle = hit->GetComponent<ObstacleComponent>()) {
        // The order of the two tests matters: the auto-dash is tried only when the obstacle would
        // otherwise kill, so a star that can be smashed anyway does not use it up.
        if (!obstacle->IsSmashable(IsDashingForContacts()) && !UseAutoDash(m_autoDashStar, 32)) {
            Die(DEATH_STAR, false);
            return;
        }
        Shake(SHAKE_OBSTACLE_SMASH);
        obstacle->Smash();
        if (inGame && hub) {
            if (kind == kKindHangingStar)
                hub->HangingStarDashed.Fire();
            else if (kind == kKindBarrier)
                hub->PickupKind7Collected.Fire();
            else if (kind == kKindStar)
                hub->StarDashed.Fire();
        }
        PlaySound("ZOV2Audio/master/sfx/game/star_explosion");
    } else if (IUnicornDashTarget* giant = IUnicornDashTarget::Find(hit)) {
        if (!IsDashingForContacts() && !UseAutoDash(m_autoDashGiant, 33)) {
            Die(DEATH_GIANT, false);
            return;
        }
        Shake(SHAKE_OBSTACLE_SMASH);
        giant->OnDashed(m_hitPoint);
        // GiantDashed fires whenever there is a hub, while the events for each giant size also
        // need a running game.
        if (hub) {
            hub->GiantDashed.Fire();
            if (inGame) {
                if (kind == kKindGiantSmall)
                    hub->GiantType3Dashed.Fire();
                else if (kind == kKindGiantMedium)
                    hub->GiantType4Dashed.Fire();
                else if (kind == kKindGiantLarge)
                    hub->GiantType5Dashed.Fire();
            }
        }
    }
}

// ---- hazards ----

bool UnicornComponent::IsVulnerable() const {
    if (m_megaDashActive) return false;
    // The range relies on the order of the State enum: 3 (running) to 8 (flying) are vulnerable,
    // the dashes at 9 and 10 are not, and head start at 12 is added by name. A state inserted
    // inside the range becomes vulnerable without further change.
    return (m_unicornState >= STATE_RUNNING && m_unicornState <= STATE_FLYING) ||
           m_unicornState == STATE_HEAD_START;
}

void UnicornComponent::HitByHazard(int flag) {
    if (m_megaDashActive) return;
    // The boost absorbs every hit. The cooldown only spaces out the effect, to one per two seconds
    // at most, and the exact comparison needs the countdown to stop at precisely 0.
    if (BoostEquipped(GameProfile::BOOST_BEAM_IMMUNITY)) {
        if (m_beamCooldown == 0.0f) {
            SpawnEffect(26);
            m_beamCooldown = 2.0f;
        }
        return;
    }
    // The giant auto-dash answers only flag 0; with another flag the hit is deadly even while the
    // consumable is unused.
    if (flag == 0 && m_autoDashGiant) {
        m_jumpLock = true;
        UseAutoDash(m_autoDashGiant, 33);
        return;
    }
    Die(DEATH_LASER, false);
}

// ---- death and continues ----

void UnicornComponent::FireDeathEvent(DeathCause cause) {
    // DEATH_NONE matches no case, so finishing without a pending death fires no cause event.
    QirEventsManager* hub = Hub();
    if (!hub) return;
    switch (cause) {
        case DEATH_PLATFORM:
            hub->WishEndedOnPlatform.Fire();
            break;
        case DEATH_FALL:
            hub->WishEndedByFall.Fire();
            break;
        case DEATH_STAR:
            hub->WishEndedOnStar.Fire();
            break;
        case DEATH_GIANT:
            hub->WishEndedByGiant.Fire();
            break;
        case DEATH_LASER:
            hub->WishEndedByGiantLaser.Fire();
            break;
        default:
            break;
    }
}

void UnicornComponent::Die(DeathCause cause, bool fall) {
    EndMegaDash();
    SpawnEffect(30);
    Shake(SHAKE_DEATH);
    PlayTeamSound("unicorn_death");
    SetVisible(false);
    // With a saviour left the death is only pending: cause and fall are stored until Revive or
    // FinishDying settles it. Otherwise it is final at once and the cause event follows
    // immediately.
    if (m_savioursLeft > 0 && TutorialViewed()) {
        m_pendingDeath = cause;
        m_pendingFall = fall;
        // The game may decline at once (FinishDying): the wait comes first.
        SetState(STATE_AWAITING_CONTINUE);
        if (IGameFlow* game = IGameFlow::GetActive()) game->OfferContinue();
        return;
    }
    FinishDeath(fall);
    m_pendingDeath = DEATH_NONE;
    FireDeathEvent(cause);
}

void UnicornComponent::FinishDeath(bool fall) {
    PlayTeamSound("unicorn_death");
    PlaySound(kWhispers[std::rand() % 3]);
    SpawnEffect(fall ? 1 : 0);
    Shake(fall ? SHAKE_FALL_DEATH : SHAKE_DEATH);
    // This fires before the state changes, so a listener asking GetState still sees the state the
    // unicorn died in. The cause event comes after STATE_DEAD is set.
    if (QirEventsManager* hub = Hub()) hub->UnicornDied.Fire();
    EndMegaDash();
    SetState(STATE_DEAD);
}

void UnicornComponent::FinishDying() {
    FinishDeath(m_pendingFall);
    // The pending values are copied and cleared before the event, so a listener finds no death
    // still waiting.
    const DeathCause cause = m_pendingDeath;
    m_pendingDeath = DEATH_NONE;
    m_pendingFall = false;
    FireDeathEvent(cause);
}

void UnicornComponent::StartRespawn(bool saviour) {
    m_arrived = false;
    if (!saviour) {
        m_respawnTimer = 0.0f;
    } else if (m_savioursLeft > 0 && TutorialViewed()) {
        PlaySound(QirAudio::GetSoundEventPath(18).c_str());
        // The saviour is spent here, on revival, and not when the continue is offered, so
        // declining costs nothing.
        --m_savioursLeft;
        m_respawnTimer = 0.5f;
    }
    const NuvVector3 p = m_owner->GetPosition();
    TerrainManager* course = Course();
    m_respawnPoint = course ? course->FindRespawnPoint(p.x, p.y, p.z) : p;
    // The course answers the query point itself when it knows no better one:
    // coming back exactly there would meet the same ground or gap again.
    if (m_respawnPoint.x == p.x && m_respawnPoint.y == p.y && m_respawnPoint.z == p.z)
        m_respawnPoint.y += 2.0f;
    SetState(STATE_RESPAWNING);
}

// Model, trail and companion switch together, and whichever is absent is skipped.
void UnicornComponent::SetVisible(bool on) {
    if (auto* renderable = m_owner->GetComponent<UnicornRenderableComponent>()) renderable->m_visible = on;
    if (auto* trail = m_owner->GetComponent<TrailComponent>()) trail->SetEnabled(on);
    if (IGameFlow* game = IGameFlow::GetActive()) {
        if (on)
            game->CreateCompanion();
        else
            game->RemoveCompanion();
    }
}

void UnicornComponent::GetParticleLocatorPosition(NuvVector3& out) const {
    // The owner's position is written first so that each early return leaves a usable result.
    out = m_owner->GetPosition();
    auto* renderable = m_owner->GetComponent<UnicornRenderableComponent>();
    const GryModel* body =
        renderable ? renderable->GetPartModel(UnicornRenderableComponent::SLOT_BODY) : nullptr;
    const int node = renderable ? renderable->GetParticleLocatorNode() : -1;
    if (!body || node < 0) return;
    NuvMatrix4 world;
    body->GetNodeWorldTransform(node, world);
    out = NuvVector3{world.m[12], world.m[13], world.m[14]};
}

// ---- distance counters ----

void UnicornComponent::CountAirDistance() {
    // Whole units are reported and the fraction is kept: 0.7 carried plus a move of 0.5 gives 1.2,
    // so 1 is fired and 0.2 stays. The last x must be current when counting begins, or the gap
    // since then is counted too.
    const float x = m_owner->GetPosition().x;
    m_airDistance += x - m_airLastX;
    m_airLastX = x;
    const int n = int(m_airDistance);
    if (n > 0) {
        if (QirEventsManager* hub = Hub()) hub->AirTime.Fire(n);
        m_airDistance -= float(n);
    }
}

void UnicornComponent::CountLaneDistance() {
    const NuvVector3 p = m_owner->GetPosition();
    m_laneDistance += p.x - m_laneLastX;
    m_laneLastX = p.x;
    // The whole amount goes to the lane the unicorn is in now, even if part of it was covered in
    // another. A y exactly on a lane limit counts as the middle.
    const int n = int(m_laneDistance);
    if (n <= 0) return;
    if (QirEventsManager* hub = Hub()) {
        if (p.y > kLaneLimit)
            hub->DistanceHigh.Fire(n);
        else if (p.y < -kLaneLimit)
            hub->DistanceLow.Fire(n);
        else
            hub->DistanceMiddle.Fire(n);
    }
    m_laneDistance -= float(n);
}
