#pragma once
// The player: a unicorn that gallops through gears, jumps (with air jumps),
// glides, flies, dashes and mega-dashes, and dies when it leaves the band
// -50 < y < 50 or meets a platform side, a star, a giant or a laser without
// dashing. It has no body of its own: it integrates its own velocity, finds
// the ground with downward ray casts and what lies ahead with ray casts along
// its motion (terrain 1, vacuum sensors 32, stars, giants and pickups 12).
//
//     QirGameObject* unicorn = CreateUnicornObject(4, world, description);   // UnicornFactory.h
//     UnicornComponent* u = unicorn->GetComponent<UnicornComponent>();
//     u->Reset();
//     u->ApplyBoosts();
//     u->StartRunning();
//     if (u->CanJump()) u->Jump(); else if (u->CanFly()) u->Fly();    // input
//     world->Update(1.0f / 60.0f);                                     // calls Update
//
// Units: world units, seconds, radians; y up. The running game is reached
// through IGameFlow (effects, continue, camera, course), the player's record
// through the game profile; both may be absent (menus, tests). Its game
// settings are bound while it lives.

#include "NuvEvent.h"
#include "NuvMath.h"
#include "NuvVector.h"
#include "QirGameObject.h"
#include "UnicornTuning.h"

class CustomisationManager;
class GameCamera;
class GameProfile;
class QirEventsManager;
class TerrainManager;
class UnicornAnimationComponent;
class UnicornComponentRayCheck;
typedef struct QirSoundEventTag* QirSoundEvent;

class UnicornComponent : public QirGameObjectComponent {
    NUV_RUNTIME_TYPE(UnicornComponent, QirGameObjectComponent)
public:
    enum State {
        STATE_NONE = -1,
        STATE_IDLE = 0,
        STATE_IDLE_ALT,
        STATE_INTRO,
        STATE_RUNNING,
        STATE_FALLING,
        STATE_GLIDING,
        STATE_JUMPING,
        STATE_JUMP_RELEASED,
        STATE_FLYING,
        STATE_AIR_DASH,
        STATE_GROUND_DASH,
        STATE_DEAD,
        STATE_HEAD_START,
        STATE_RESPAWNING,
        STATE_AWAITING_CONTINUE,
    };
    // How a wish ends; each fires its own hub event when the death is final.
    enum DeathCause { DEATH_PLATFORM, DEATH_FALL, DEATH_STAR, DEATH_GIANT, DEATH_LASER, DEATH_NONE };
    // Fixture category bits the rays select.
    enum { MASK_TERRAIN = 1, MASK_OBJECTS = 4 | 8, MASK_ATTRACTORS = 32 };
    // The playable band of the course and the lanes.
    static constexpr float kBandLimit = 50.0f;
    static constexpr float kLaneLimit = 16.666666f;

    // profile: the player's record; null takes the application's (none in tests).
    explicit UnicornComponent(QirGameObject* owner, GameProfile* profile = nullptr);
    // Drops the settings bindings and the hub subscription, deletes the ray check.
    ~UnicornComponent() override;

    // Stops the loop sounds, then returns to the pool.
    void Release() override;
    static void Update(UnicornComponent* component, QirGameWorldContext* context, float dt);
    void Update(float dt);

    void Reset();
    void ApplyBoosts();
    void Idle() { SetState(STATE_IDLE); }
    void StartIntro() { SetState(STATE_INTRO); }
    void StartRunning() { SetState(STATE_RUNNING); }
    void StartHeadStart();

    bool CanJump() const;
    void Jump();
    void ReleaseJump() { SetState(STATE_JUMP_RELEASED); }
    bool CanDash() const;
    void Dash(bool forced);
    bool CanFly() const;
    void Fly();
    void StopGliding();
    bool CanMegaDash() const;
    // Written every frame by the input: the dash control is held.
    void SetDashHeld(bool held) { m_dashHeld = held; }

    // Contacts, hazards, death and continues.
    bool IsVulnerable() const;
    void HitByHazard(int flag);
    void Die(DeathCause cause, bool fall);
    void Revive() { StartRespawn(true); }
    void FinishDying();
    void SetVisible(bool on);
    // The body model's "particle_locator" node, else the unicorn's position.
    void GetParticleLocatorPosition(NuvVector3& out) const;
    bool IsDashingForContacts() const;

    // Called by the ray check for each accepted fixture.
    void OnRayHit(QirGameObject* object, const NuvVector3& point, const NuvVector3& normal);

    // Queries.
    int GetState() const { return m_unicornState; }
    const NuvVector3& GetVelocity() const { return m_velocity; }
    NuvVector3 GetPosition() const { return m_owner->GetPosition(); }
    void GetGroundContact(NuvVector3& point, NuvVector3& normal) const {
        point = m_groundPoint;
        normal = m_groundNormal;
    }
    QirGameObject* GetGroundObject() const { return m_groundObject.Get(); }
    bool HasPredictedLanding() const { return m_landingPredicted; }
    const NuvVector3& GetPredictedLanding() const { return m_predictedLanding; }
    int GetGear() const { return m_gear; }
    float GetGearClock() const { return m_gearClock; }
    float GetSpeed() const { return m_speed; }
    int GetJumpsLeft() const { return m_jumpsLeft; }
    float GetDashCooldown() const { return m_dashCooldown; }
    float GetDashLinger() const { return m_dashLinger; }
    float GetStateTimer() const { return m_stateTimer; }
    float GetTilt() const { return m_tilt; }
    float GetLunge() const { return m_lunge; }
    bool IsAboveCeiling() const { return m_aboveCeiling; }
    bool IsMegaDashActive() const { return m_megaDashActive; }
    bool AreWingsUnfolded() const { return m_wingsUnfolded; }
    int GetSavioursLeft() const { return m_savioursLeft; }
    bool IsCamp() const { return m_camp; }
    bool IsLiveTuning() const { return m_liveTuning; }
    const UnicornTuning& GetTuning() const { return m_tuning; }
    const NuvVector3& GetRespawnPoint() const { return m_respawnPoint; }
    QirGameObject* GetDashEffect() const { return m_dashEffect.Get(); }
    int GetQueuedEffectCount() const { return (int)m_effectQueue.size(); }
    const NuvVector<int>& GetQueuedEffects() const { return m_effectQueue; }
    // One more active boost's effect, shown after those queued before it.
    void QueueBoostEffect(int effectId) { m_effectQueue.push_back(effectId); }
    QirGameObject* GetOwner() const { return m_owner; }

    // Used by the live-settings callback; public for it only.
    void OnLiveTuningChanged();
    void OnGameStarted();

private:
    // Movement.
    void SetState(int state);
    void EnterState(int oldState);
    // The behaviour of the current state, one frame.
    void UpdateState(float dt);
    // Idle again (four times in five) or the other idle.
    void ChooseNextIdle();
    void UpdateIntro(bool layerFinished);
    void UpdateRunning(float dt);
    void UpdateFalling(float dt, bool layerFinished);
    void UpdateGliding(float dt);
    void UpdateJumping(float dt);
    void UpdateJumpReleased(float dt);
    void UpdateFlying(float dt);
    // Flying into the ceiling: back under it, and falling.
    void NudgeUnderCeiling();
    void UpdateDash(float dt);
    void UpdateHeadStart(float dt);
    void UpdateRespawning(float dt);
    void ArriveAtRespawnPoint();
    void UpdateGears(float dt);
    void ShiftUp();
    void UnfoldWings(bool withSound);
    bool SnapToGround(float length);
    void Integrate(float dt);
    void UpdateTilt(float dt);
    void PredictLanding();
    void UpdateDashLunge(float dt);
    void UpdateEffectQueue(float dt);
    void UpdateEffectLoops();
    void LandCheck(float dt);
    void GravityStep(float dt) { m_velocity.y += m_tuning.gravity * dt; }
    void StartMegaDash();
    void EndMegaDash();
    QirGameObject* CreateEffectObject(int effectId);
    void CreateDashEffect(bool forced);
    void EndEffectObject(QirGameObjectHandle& handle, int effectId);

    // Tuning.
    void LoadTuningFromStats();
    void BindLiveTuning();
    void UnbindLiveTuning();
    void BindSettings();
    void UnbindSettings();
    // The gear count held to 1..kMaxGears, the bound of the gear arrays; the
    // other values are used as the stats or settings give them.
    void NormaliseTuning();

    // Contacts.
    void CheckContacts(float dt);
    bool CastRay(int mask, const NuvVector3& from, const NuvVector3& to);
    bool ProbeAhead(int mask, float dt);
    void ContactObject(QirGameObject* hit);
    bool UseAutoDash(bool& available, int effectId);
    void FinishDeath(bool fall);
    void StartRespawn(bool saviour);
    void CountAirDistance();
    void CountLaneDistance();

    // Services.
    QirEventsManager* Hub() const;
    GameCamera* Camera() const;
    TerrainManager* Course() const;
    void FireDeathEvent(DeathCause cause);
    void SpawnEffect(int effectId);
    QirSoundEvent PlaySound(const char* path) const;
    void PlayTeamSound(const char* stem) const;
    void StopLoops();
    void Shake(int set);
    int ShakeSetOf(const char* name) const;
    bool BoostEquipped(int boost) const;
    bool TutorialViewed() const;

    QirGameObject* m_owner;
    GameProfile* m_profile;
    CustomisationManager* m_customisation = nullptr;
    UnicornAnimationComponent* m_animation = nullptr;
    bool m_liveTuning = false;
    bool m_camp = true;

    int m_unicornState = STATE_NONE;
    int m_introStep = 0;
    float m_stateTimer = 0.0f;

    NuvVector3 m_velocity;
    bool m_aboveCeiling = false;
    NuvVector3 m_previousPosition;
    float m_tilt = 0.0f;
    float m_targetTilt = 0.0f;

    int m_jumpsLeft = 0;
    bool m_jumpLock = false;
    int m_jumpsSinceLanding = 0;
    float m_jumpAnimationSpeed = 1.0f;

    float m_dashCooldown = 0.0f;
    int m_dashesSinceLanding = 0;
    float m_lunge = 0.0f;
    float m_lungeTimer = 0.0f;
    float m_dashLinger = 0.0f;
    bool m_forcedDash = false;
    QirGameObjectHandle m_dashEffect;

    bool m_megaDashActive = false;
    bool m_megaDashAvailable = false;
    bool m_dashHeld = false;
    QirGameObjectHandle m_megaDashEffect;

    int m_gear = 0;
    float m_gearClock = 0.0f;
    float m_speed = 0.0f;
    float m_accelerationScale = 1.0f;

    NuvVector3 m_groundPoint, m_groundNormal;
    QirGameObjectHandle m_groundObject;
    bool m_landingPredicted = false;
    NuvVector3 m_predictedLanding;

    UnicornTuning m_tuning;

    int m_extraJump = 0;
    bool m_autoDashStar = false;
    bool m_autoDashGiant = false;
    int m_savioursLeft = 0;
    float m_headStartExtension = 0.0f;

    NuvVector<int> m_effectQueue;
    float m_queueTimer = 0.0f;
    QirGameObjectHandle m_runEffect;
    QirGameObjectHandle m_headStartEffect;
    float m_beamCooldown = 0.0f;

    QirSoundEvent m_runLoop = nullptr;
    QirSoundEvent m_flyLoop = nullptr;
    QirSoundEvent m_glideLoop = nullptr;
    QirSoundEvent m_fallLoop = nullptr;
    bool m_wingsUnfolded = false;

    float m_airDistance = 0.0f, m_airLastX = 0.0f;
    float m_laneDistance = 0.0f, m_laneLastX = 0.0f;

    DeathCause m_pendingDeath = DEATH_NONE;
    bool m_pendingFall = false;
    NuvVector3 m_respawnPoint;
    bool m_arrived = false;
    float m_respawnTimer = 0.0f;

    UnicornComponentRayCheck* m_rayCheck = nullptr;
    bool m_hit = false;
    QirGameObject* m_hitObject = nullptr;
    NuvVector3 m_hitPoint, m_hitNormal;

    // Shake sets: magnitude, scale x, scale y, damping, speed.
    enum {
        SHAKE_DASH,
        SHAKE_OBSTACLE_SMASH,
        SHAKE_DEATH,
        SHAKE_FALL_DEATH,
        SHAKE_GEAR_CHANGE,
        SHAKE_SET_COUNT
    };
    float m_shakes[SHAKE_SET_COUNT][5] = {};
    float m_headStartDistance = 0.0f;
    float m_headStartSpeed = 0.0f;
    float m_slowLaneScale = 1.0f;
    float m_fastLaneScale = 1.0f;
    QirEventsManager* m_subscribedHub = nullptr;
};
