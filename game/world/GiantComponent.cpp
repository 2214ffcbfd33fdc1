/*
 * Runs a giant as a state machine that Update advances with a single countdown, m_timer. The
 * constructor finds the size's definition, binds its settings and builds the sensor body, which
 * leaves the giant idle. From then on SetState does what belongs to entering a state (beam object,
 * clip, timer, sounds), while Update decides when to leave it. UpdateAim refreshes the beam's
 * origin, angle and end, which the beam object and the hit test then use, so it comes before them.
 */
#include "GiantComponent.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "GameplayHost.h"
#include "GiantBeam.h"
#include "GiantDefinition.h"
#include "GryModel.h"
#include "LevelObjectUtilities.h"
#include "ModelUtilities.h"
#include "NuvLog.h"
#include "ObjectKindDefinition.h"
#include "PropComponent.h"
#include "QirAudio.h"
#include "QirDaxonAnimationComponent.h"
#include "QirDaxonRenderableComponent.h"
#include "QirEventsManager.h"
#include "QirGameSettings.h"
#include "QirGameWorld.h"
#include "UnicornComponent.h"

namespace {
const float kThreeHalfPi = 4.712389f;
// Sounds of the audio layer's sound table.
const int kSoundChargeUp = 5;
const int kSoundBeamFire = 6;
const int kSoundBeamDash = 7;
const int kSoundBeamDashPositive = 8;
const int kHeadHitEffect = 14;

NuvVector3 Add(const NuvVector3& a, const NuvVector3& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
}  // namespace

// A null definition marks an object that is no giant: the constructor stops before anything that
// reads the definition, and Update and OnDashed then return at once.
GiantComponent::GiantComponent(QirGameObject* owner) : m_owner(owner) {
    const int kind = GetObjectKindOf(owner);
    m_definition = GetGiantDefinition(kind);
    if (!m_definition) {
        NuvLog(LOGCHANNEL_GAME, LOGTYPE_ERROR,
               "GiantComponent::GiantComponent() - object of kind %d is no giant", kind);
        return;
    }
    BindSettings();
    QirGameWorldContext* context = owner->GetContext();
    const GameplayHost* host = context ? context->gameplay : nullptr;
    const NuvString model =
        GetKindModelName(kind, host ? host->GetPlayerTeam() : 0, host ? host->GetWorldIndex() : 0);
    // The animation set and the head radius must be in place before CreateBody, which sizes the
    // head circle and ends by entering the idle state, where the set is loaded and its clip
    // played.
    m_animationData = NuvString((std::string(model.c_str()) + "_defanim").c_str());
    m_headRadius = m_definition->headRadius;
    CreateBody();
}

void GiantComponent::BindSettings() {
    QirGameSettings* settings = QirGameSettings::Get();
    if (!settings) return;
    settings->BindFloat("giant_beam_length", &m_beamLength, nullptr);
    // For the medium size the prefix is "giant_medium_", so its beam width comes from
    // giant_medium_beam_width; only the beam length is shared by the sizes.
    const std::string prefix = std::string("giant_") + m_definition->sizeWord + "_";
    const struct {
        const char* name;
        float* field;
    } bindings[] = {
        {"beam_charge_period", &m_chargePeriod},
        {"beam_attack_period", &m_attackPeriod},
        {"targetting_speed", &m_targettingSpeed},
        {"beam_width", &m_beamWidth},
        {"beam_grace_period", &m_gracePeriod},
        {"warning_bounds_left", &m_warningLeft},
        {"warning_bounds_right", &m_warningRight},
        {"warning_bounds_top", &m_warningTop},
        {"warning_bounds_bottom", &m_warningBottom},
        {"targetting_bounds_left", &m_targettingLeft},
        {"targetting_bounds_right", &m_targettingRight},
        {"targetting_bounds_top", &m_targettingTop},
        {"targetting_bounds_bottom", &m_targettingBottom},
    };
    // Each binding hands over a field's address, so the component must stay where it is while
    // bound, and a field added here needs its entry in UnbindSettings too.
    for (const auto& binding : bindings)
        settings->BindFloat((prefix + binding.name).c_str(), binding.field, nullptr);
}

void GiantComponent::UnbindSettings() {
    QirGameSettings* settings = QirGameSettings::Get();
    if (!settings) return;
    for (const float* field :
         {&m_beamLength, &m_chargePeriod, &m_attackPeriod, &m_targettingSpeed, &m_beamWidth, &m_gracePeriod,
          &m_warningLeft, &m_warningRight, &m_warningTop, &m_warningBottom, &m_targettingLeft,
          &m_targettingRight, &m_targettingTop, &m_targettingBottom})
        settings->Unbind(field);
}

// GiantRemoved goes first, while the component is still whole for the listeners; the return to the
// pool goes last, because the component must not be used after it.
void GiantComponent::Release() {
    QirGameObject* owner = m_owner;
    if (QirGameWorldContext* context = owner->GetContext())
        if (context->eventsManager) context->eventsManager->GiantRemoved.Fire(owner);
    ReleaseBeam();
    // The settings hold the addresses of this component's fields: they must
    // not outlive it.
    UnbindSettings();
    QirReturnToPool(this, owner);
}

void GiantComponent::CreateBody() {
    // The last node whose name holds "beam_origin_offset" marks the beam's
    // origin; a model without one aims from the giant's own position.
    auto* renderable = m_owner->GetComponent<QirDaxonRenderableComponent>();
    const GryModel* model = renderable ? renderable->GetModel().get() : nullptr;
    if (model) {
        for (size_t i = 0; i < model->GetNodeCount(); ++i)
            if (std::strstr(GetModelNodeName(*model, int(i)), "beam_origin_offset"))
                m_beamOriginNode = int(i);
        if (m_beamOriginNode >= 0) {
            const NuvVector3 at = GetModelNodeLocalTranslation(*model, m_beamOriginNode);
            m_beamOriginOffset = {at.x, at.y, 0.0f};
        }
    }

    b2CircleShape head;
    head.m_radius = m_headRadius;
    head.m_p.Set(m_beamOriginOffset.x, m_beamOriginOffset.y);
    b2PolygonShape body;
    // SetAsBox takes half sizes: the medium giant, 4 wide and 11 high around (0, 4.5), gets 2 and
    // 5.5 and spans y from -1 to 10 relative to its position.
    body.SetAsBox(m_definition->bodyWidth * 0.5f, m_definition->bodyHeight * 0.5f,
                  b2Vec2(m_definition->bodyCentre.x, m_definition->bodyCentre.y), 0.0f);
    const b2Shape* shapes[2] = {&head, &body};
    CreateSensorBody(m_owner, 2, 4, shapes, 2);

    m_direction = {-1.0f, 0.0f, 0.0f};
    m_beamOrigin = m_beamEnd = NuvVector3{};
    m_aimAngle = m_targetAngle = 0.0f;
    SetState(STATE_IDLE);
}

UnicornComponent* GiantComponent::GetUnicorn() const {
    return GetGameplayUnicorn(m_owner->GetContext());
}

void GiantComponent::PlaySound(const char* path) const {
    if (QirAudio* audio = QirAudio::Get()) audio->PlayEvent(path);
}

NuvVector3 GiantComponent::GetBeamOriginWorld() const {
    return Add(m_owner->GetPosition(), m_beamOriginOffset);
}

void GiantComponent::ReleaseBeam() {
    if (QirGameObject* beam = m_beam.Get()) beam->GetContext()->world->ReleaseObject(beam, 0);
    m_beam.Reset();
}

// Releasing first keeps the giant to one beam: the firing beam replaces the warning beam.
void GiantComponent::CreateBeam(bool firing) {
    ReleaseBeam();
    m_beam.Set(CreateGiantBeam(m_owner->GetContext(), m_beamOrigin, firing));
}

void GiantComponent::UpdateBeamTransform() {
    QirGameObject* beam = m_beam.Get();
    if (!beam) return;
    // A positive turn about z carries +y towards -x, opposite to the aim angle, hence the minus
    // sign. Straight left, 3pi/2, becomes -270 degrees, the same as +90, which turns the model
    // from +y to -x.
    NuvQuaternion::FromAxisAngle(beam->GetRotationForWrite(), -m_aimAngle, NuvVector3{0.0f, 0.0f, 1.0f});
    beam->GetPositionForWrite() = m_beamOrigin;
}

// Runs the entry actions of a state, also when it is entered again: a charge broken off and
// restarted gets a new warning beam and the full charge period.
void GiantComponent::SetState(int state) {
    m_giantState = state;
    auto* animation = m_owner->GetComponent<QirDaxonAnimationComponent>();
    const char* data = m_animationData.c_str();
    switch (state) {
        case STATE_IDLE:
            ReleaseBeam();
            if (animation) {
                animation->LoadAnimationData(data);
                animation->PlayAnimation(data, m_definition->idleAnimation, 0.0f, true);
            }
            break;
        case STATE_CHARGING:
            CreateBeam(false);
            m_timer = m_chargePeriod;
            if (animation) {
                animation->LoadAnimationData(data);
                animation->PlayAnimation(data, m_definition->aimAnimation, 0.15f, true);
                // The aim drives the clip's position.
                animation->PauseAnimation();
            }
            PlaySound("ZOV2Audio/master/sfx/game/giant_laser_aim");
            PlaySound(QirAudio::GetSoundEventPath(kSoundChargeUp).c_str());
            break;
        // The aim clip stays paused during the shot. The new beam object comes unrotated, so it is
        // turned to the last aim here rather than a step later.
        case STATE_FIRING:
            CreateBeam(true);
            UpdateBeamTransform();
            PlaySound(QirAudio::GetSoundEventPath(kSoundBeamFire).c_str());
            m_timer = m_attackPeriod;
            break;
        // Nothing in Update leaves this state, so a giant fires at most one shot.
        case STATE_SPENT:
            ReleaseBeam();
            if (animation) animation->PlayAnimation(data, m_definition->idleAnimation, 0.5f, true);
            break;
        default:
            break;
    }
}

void GiantComponent::Update(GiantComponent* component, QirGameWorldContext*, float dt) {
    component->Update(dt);
}

void GiantComponent::Update(float dt) {
    if (!m_definition || !m_owner->m_active) return;
    // Clamped to exactly 0, which lets the states below test for expiry with ==.
    if (m_timer > 0.0f) m_timer = std::max(0.0f, m_timer - dt);
    UnicornComponent* unicorn = GetUnicorn();
    switch (m_giantState) {
        case STATE_IDLE:
            if (!unicorn) break;
            // The flag is not cleared when a charge is broken off, so the warning goes out once. A
            // unicorn was found, so the context cannot be null here.
            if (!m_warningFired && InWarningBounds()) {
                QirGameWorldContext* context = m_owner->GetContext();
                if (context->eventsManager) context->eventsManager->GiantWarning.Fire(m_owner);
                m_warningFired = true;
            }
            if (InTargettingBounds()) {
                // CreateBeam places the warning beam at m_beamOrigin, so the aim is updated before
                // the state changes.
                UpdateAim(dt, true);
                SetState(STATE_CHARGING);
            }
            break;
        case STATE_CHARGING:
            // Expiry is tested before the box, so a charge that runs out in the step in which the
            // unicorn leaves still fires.
            if (m_timer == 0.0f) {
                SetState(STATE_FIRING);
            } else if (unicorn && InTargettingBounds()) {
                UpdateAim(dt, true);
                UpdateBeamTransform();
            } else {
                SetState(STATE_IDLE);
            }
            break;
        case STATE_FIRING: {
            if (m_timer == 0.0f) {
                SetState(STATE_SPENT);
                break;
            }
            // The timer counts down, so the grace time is the part above graceEnd: with an attack
            // of 2 s and a grace of 0.5 s the beam tracks without killing while the timer is above
            // 1.5, then keeps its direction and can kill until the timer runs out.
            const float graceEnd = m_attackPeriod - m_gracePeriod;
            UpdateAim(dt, m_timer > graceEnd);
            UpdateBeamTransform();
            if (!unicorn || m_timer > graceEnd) break;
            if (unicorn->IsVulnerable()) {
                NuvVector3 p;
                unicorn->GetParticleLocatorPosition(p);
                if (BeamHitTest(p, m_beamWidth * 0.5f, m_beamOrigin, m_beamEnd)) unicorn->HitByHazard(1);
            } else {
                PlaySound(QirAudio::GetSoundEventPath(kSoundBeamDash).c_str());
                PlaySound(QirAudio::GetSoundEventPath(kSoundBeamDashPositive).c_str());
            }
            break;
        }
        default:
            break;
    }
}

// The origin is refreshed on each call, but angle, direction and end keep their last values when
// track is false or there is no unicorn. That fixes the fired beam once the grace time ends.
void GiantComponent::UpdateAim(float dt, bool track) {
    if (m_beamOriginNode >= 0) {
        auto* renderable = m_owner->GetComponent<QirDaxonRenderableComponent>();
        if (const GryModel* model = renderable ? renderable->GetModel().get() : nullptr) {
            const NuvVector3 at = GetModelNodeLocalTranslation(*model, m_beamOriginNode);
            m_beamOriginOffset = {at.x, at.y, 0.0f};
        }
    }
    m_beamOrigin = GetBeamOriginWorld();

    UnicornComponent* unicorn = GetUnicorn();
    if (!track || !unicorn) return;
    NuvVector3 p;
    unicorn->GetParticleLocatorPosition(p);
    NuvVector3 v{p.x - m_beamOrigin.x, p.y - m_beamOrigin.y, p.z - m_beamOrigin.z};
    if (v.x * v.x + v.y * v.y + v.z * v.z < 3e-38f)
        v = {};
    else
        NuvMathNormalise(v, v);
    // With x as the first argument the angle starts at +y and grows towards +x: a unicorn straight
    // to the left, v = (-1, 0), gives -pi/2, wrapped to 3pi/2 or about 4.712.
    m_targetAngle = NuvMathWrapAngle(NuvMathAtan2(v.x, v.y));
    // Turns by at most speed times dt: 0.02 radians at 1 radian per second and a step of 0.02 s.
    // The clamp below also brings the starting angle of 0 into range on the first tracking call.
    m_aimAngle = NuvMathMoveAngleTowards(m_aimAngle, m_targetAngle, m_targettingSpeed * dt);
    m_aimAngle = std::clamp(NuvMathWrapAngle(m_aimAngle), kMinAimAngle, kMaxAimAngle);

    if (auto* animation = m_owner->GetComponent<QirDaxonAnimationComponent>()) {
        // Positive when the beam points below the horizontal.
        const float delta = NuvMathWrapAngleDifference(m_aimAngle, kThreeHalfPi);
        // Level aim maps to 0.5. The lowest aim, 0.534 below level, gives 0.5 + 0.534 / pi = 0.67;
        // above level the position falls to 0.4 at 0.314 and stays there, so the two branches meet
        // without a jump.
        animation->SetNormalisedTime(delta < -0.31415927f ? 0.4f
                                                          : 0.5f + std::min(delta, 1.2566371f) / NUV_PI);
    }

    NuvVector3 direction{std::sin(m_aimAngle), std::cos(m_aimAngle), 0.0f};
    if (direction.x * direction.x + direction.y * direction.y < 3e-38f)
        direction = {};
    else
        NuvMathNormalise(direction, direction);
    m_direction = direction;
    m_beamEnd = {m_beamOrigin.x + m_beamLength * direction.x, m_beamOrigin.y + m_beamLength * direction.y,
                 m_beamOrigin.z};
}

bool GiantComponent::BeamHitTest(const NuvVector3& p, float limit, const NuvVector3& a, const NuvVector3& b) {
    // The cross product is the distance from the line times the line's length. For a beam from (0,
    // 0) to (-100, 0) and a point at (-50, 0.4) it is -40, and 40 / 100 = 0.4 is a hit for a limit
    // of 0.5.
    const float cross = (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y);
    // Truncated toward zero: a point closer than one unit of cross product
    // counts as lying on the line.
    // A product beyond the integer range has no fraction left to drop.
    const float magnitude =
        std::fabs(cross) < 2147483520.0f ? float(std::abs(int32_t(cross))) : std::fabs(cross);
    const float length = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
    // A degenerate line gives NaN (0 / 0) or infinity, neither below the limit.
    const float distance = magnitude / length;
    return distance < limit;
}

bool GiantComponent::InBox(float left, float right, float top, float bottom) const {
    const UnicornComponent* unicorn = GetUnicorn();
    if (!unicorn) return false;
    const NuvVector3& u = unicorn->GetOwner()->GetPosition();
    const NuvVector3& g = m_owner->GetPosition();
    const float dx = u.x - g.x, dy = u.y - g.y;
    // The bounds are signed offsets from the giant, edges included: with left -20 and right -5, a
    // unicorn at x = 10 is inside for a giant at x = 25, since dx = -15.
    return left <= dx && dx <= right && bottom <= dy && dy <= top;
}

bool GiantComponent::InWarningBounds() const {
    return InBox(m_warningLeft, m_warningRight, m_warningTop, m_warningBottom);
}

bool GiantComponent::InTargettingBounds() const {
    return InBox(m_targettingLeft, m_targettingRight, m_targettingTop, m_targettingBottom);
}

void GiantComponent::OnDashed(const NuvVector3& hitPoint) {
    if (!m_definition) return;
    QirGameObject* owner = m_owner;
    QirGameWorldContext* context = owner->GetContext();
    // Computed afresh because a giant that has never aimed still has the zero origin set by
    // CreateBody.
    m_beamOrigin = GetBeamOriginWorld();
    const float dx = hitPoint.x - m_beamOrigin.x, dy = hitPoint.y - m_beamOrigin.y,
                dz = hitPoint.z - m_beamOrigin.z;
    const float squared = dx * dx + dy * dy + dz * dz;
    const float distance = squared < 3e-38f ? 0.0f : std::sqrt(squared);
    if (context->gameplay) {
        context->gameplay->SpawnEffect(m_definition->hitEffect, owner->GetPosition(), NuvVector3{});
        if (distance <= m_headRadius + 1.0f)
            context->gameplay->SpawnEffect(kHeadHitEffect, m_beamOrigin, NuvVector3{});
    }
    PlaySound(m_definition->hitSound);
    ReleaseBeam();
    context->world->ReleaseObject(owner, 0);
}
