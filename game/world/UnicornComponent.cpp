/*
 * Runs the unicorn as a state machine. Each Update counts the timers down, eases the speed through
 * the gears, lets the current state move the object and look for ground by ray cast, and then
 * handles tilt and contacts. SetState winds up the old state's sounds and effects before
 * EnterState sets the new one's velocity, clip and timers. Jump, Dash and Fly do not check whether
 * they are allowed; the matching Can methods answer that. Tuning comes from the customisation
 * stats or, with the live switch on, from settings bound to the same fields.
 */
#include "UnicornComponent.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "CustomisationManager.h"
#include "DestroyOnAnimationEndComponent.h"
#include "EffectDefinition.h"
#include "GameCamera.h"
#include "GameProfile.h"
#include "IGameFlow.h"
#include "QirApplication.h"
#include "QirAudio.h"
#include "QirDaxonAnimationComponent.h"
#include "QirDaxonRenderableComponent.h"
#include "QirEventsManager.h"
#include "QirGameSettings.h"
#include "QirGameWorld.h"
#include "TerrainManager.h"
#include "ObjectFollowComponent.h"
#include "UnicornAnimationComponent.h"
#include "UnicornComponentRayCheck.h"
#include "UnicornRenderableComponent.h"

namespace {

constexpr int kEffectHeap = 2;
constexpr float kTwoPi = 6.28318548f;
constexpr const char* kSfx = "ZOV2Audio/master/sfx/game/";

// The unicorn whose tuning the live-settings callbacks update (the newest).
UnicornComponent* s_liveTarget = nullptr;

// The callback gets no component, so it reaches one through s_liveTarget.
void OnLiveTuningSwitch(void*) {
    if (s_liveTarget) s_liveTarget->OnLiveTuningChanged();
}

// Depends on the order of the state constants: whatever lies between these two counts as play and
// gets gears, tilt and contact checks.
bool IsPlayState(int state) {
    return state >= UnicornComponent::STATE_RUNNING && state <= UnicornComponent::STATE_GROUND_DASH;
}

bool IsDashState(int state) {
    return state == UnicornComponent::STATE_AIR_DASH || state == UnicornComponent::STATE_GROUND_DASH;
}

// The row order must follow the SHAKE_ constants, because BindSettings uses one index for both the
// name and the m_shakes row.
const char* const kShakeSetNames[] = {"unicorn_dash", "obstacle_smash", "unicorn_death", "unicorn_fall_death",
                                      "unicorn_gear_change"};
// This is also the order in which Shake passes the values to the camera.
const char* const kShakeFieldNames[] = {"_magnitude", "_scale_factor_x", "_scale_factor_y", "_damping",
                                        "_speed"};

}  // namespace

UnicornComponent::UnicornComponent(QirGameObject* owner, GameProfile* profile)
    : m_owner(owner), m_profile(profile) {
    if (!m_profile) {
        QirApplication* application = QirApplication::Get();
        m_profile = application ? application->m_gameProfile : nullptr;
    }
    m_customisation = m_profile ? m_profile->GetCustomisationManager() : nullptr;
    s_liveTarget = this;
    if (QirGameSettings* settings = QirGameSettings::Get())
        settings->BindBool("use_live_debug_values", &m_liveTuning, &OnLiveTuningSwitch);
    BindSettings();
    if (m_liveTuning)
        BindLiveTuning();
    else
        LoadTuningFromStats();
    m_rayCheck = new UnicornComponentRayCheck(this);
    // Sets the team now; the subscription below repeats it at each run's start.
    OnGameStarted();
    // Kept because Hub() may later answer with a different hub, while the destructor must
    // unsubscribe from this one.
    m_subscribedHub = Hub();
    if (m_subscribedHub) m_subscribedHub->RunStarted.AddMethod(this, &UnicornComponent::OnGameStarted);
}

UnicornComponent::~UnicornComponent() {
    // A live settings change must never write into a component that is gone.
    if (QirGameSettings* settings = QirGameSettings::Get()) {
        settings->Unbind(&m_liveTuning);
        UnbindLiveTuning();
        UnbindSettings();
    }
    // A newer unicorn may have taken the place already, and it must keep receiving the switch.
    if (s_liveTarget == this) s_liveTarget = nullptr;
    if (m_subscribedHub) m_subscribedHub->RunStarted.RemoveMethod(this, &UnicornComponent::OnGameStarted);
    delete m_rayCheck;
    m_effectQueue.clear();
}

void UnicornComponent::Release() {
    // The loop handles live in this component, so nothing could stop the sounds once it is back in
    // the pool.
    StopLoops();
    QirReturnToPool(this, m_owner);
}

void UnicornComponent::OnGameStarted() {
    // Without a profile the camp side is used.
    m_camp = !m_profile || m_profile->GetTeam() != GameProfile::TEAM_METAL;
}

// ---- tuning ----

void UnicornComponent::BindSettings() {
    // These stay bound for the component's whole life, whichever source the other tuning has. The
    // first shake name built below is camera_shake_unicorn_dash_magnitude.
    QirGameSettings* settings = QirGameSettings::Get();
    if (!settings) return;
    settings->BindFloat("unicorn_glide_gravity", &m_tuning.glideGravity, nullptr);
    settings->BindFloat("unicorn_dash_linger_period", &m_tuning.dashLingerPeriod, nullptr);
    for (int set = 0; set < SHAKE_SET_COUNT; ++set) {
        for (int field = 0; field < 5; ++field) {
            char name[96];
            std::snprintf(name, sizeof name, "camera_shake_%s%s", kShakeSetNames[set],
                          kShakeFieldNames[field]);
            settings->BindFloat(name, &m_shakes[set][field], nullptr);
        }
    }
    settings->BindFloat("boost_head_start_distance", &m_headStartDistance, nullptr);
    settings->BindFloat("boost_head_start_speed", &m_headStartSpeed, nullptr);
    settings->BindFloat("boost_slow_lane_acceleration_scale", &m_slowLaneScale, nullptr);
    settings->BindFloat("boost_fast_lane_acceleration_scale", &m_fastLaneScale, nullptr);
}

void UnicornComponent::UnbindSettings() {
    // Must name each field BindSettings binds, as a setting is unbound by the address it writes
    // to.
    QirGameSettings* settings = QirGameSettings::Get();
    if (!settings) return;
    settings->Unbind(&m_tuning.glideGravity);
    settings->Unbind(&m_tuning.dashLingerPeriod);
    for (auto& set : m_shakes)
        for (float& field : set) settings->Unbind(&field);
    settings->Unbind(&m_headStartDistance);
    settings->Unbind(&m_headStartSpeed);
    settings->Unbind(&m_slowLaneScale);
    settings->Unbind(&m_fastLaneScale);
}

void UnicornComponent::NormaliseTuning() {
    // Gear 0 must exist, and the count may not pass the end of the per-gear arrays.
    m_tuning.gearCount = std::clamp(m_tuning.gearCount, 1, UnicornTuning::kMaxGears);
}

void UnicornComponent::LoadTuningFromStats() {
    m_tuning.flightAlways = false;
    // Without customisation the other fields keep the values they had.
    if (!m_customisation) return;
    const CustomisationManager& stats = *m_customisation;
    m_tuning.jumpVelocity = stats.GetStat(STAT_JUMP_VELOCITY_Y);
    m_tuning.dashTime = stats.GetStat(STAT_DASH_LENGTH_TIME);
    m_tuning.gravity = stats.GetStat(STAT_GRAVITY);
    m_tuning.jumpWindow = stats.GetStat(STAT_JUMP_INPUT_WINDOW_LENGTH);
    // Relies on the three cooldown stats being numbered in a row; the gear stats below are read
    // the same way.
    for (int i = 0; i < 3; ++i) m_tuning.dashCooldown[i] = stats.GetStat(STAT_DASH_COOLDOWN_PERIOD_1 + i);
    m_tuning.flightCeilingSpeed = stats.GetStat(STAT_FLIGHT_VELOCITY_MAX_Y);
    m_tuning.flightAcceleration = stats.GetStat(STAT_FLIGHT_ACCELERATION_Y);
    m_tuning.gearCount = int(stats.GetStat(STAT_NUM_GEARS));
    m_tuning.jumpCount = int(stats.GetStat(STAT_NUM_JUMPS));
    // Has to come before the loop, which writes one array entry per gear.
    NormaliseTuning();
    for (int g = 0; g < m_tuning.gearCount; ++g) {
        m_tuning.gearPeriod[g] = stats.GetStat(STAT_GEAR_0_PERIOD + g);
        m_tuning.gearVelocity[g] = stats.GetStat(STAT_GEAR_0_VELOCITY + g);
        m_tuning.redline[g] = stats.GetStat(STAT_REDLINE_0 + g);
    }
}

void UnicornComponent::BindLiveTuning() {
    m_tuning.flightAlways = false;
    QirGameSettings* settings = QirGameSettings::Get();
    if (settings) {
        settings->BindFloat("unicorn_jump_velocity_y", &m_tuning.jumpVelocity, nullptr);
        settings->BindFloat("unicorn_dash_length_time", &m_tuning.dashTime, nullptr);
        settings->BindFloat("unicorn_flight_acceleration_y", &m_tuning.flightAcceleration, nullptr);
        settings->BindFloat("unicorn_flight_velocity_max_y", &m_tuning.flightCeilingSpeed, nullptr);
        settings->BindFloat("unicorn_jump_input_window_length", &m_tuning.jumpWindow, nullptr);
        settings->BindFloat("unicorn_dash_cooldown_period_1", &m_tuning.dashCooldown[0], nullptr);
        settings->BindFloat("unicorn_dash_cooldown_period_2", &m_tuning.dashCooldown[1], nullptr);
        settings->BindFloat("unicorn_dash_cooldown_period_3", &m_tuning.dashCooldown[2], nullptr);
        settings->BindFloat("unicorn_gravity", &m_tuning.gravity, nullptr);
        settings->BindBool("unicorn_debug_flight_always_enabled", &m_tuning.flightAlways, nullptr);
        settings->BindInt("unicorn_num_jumps", &m_tuning.jumpCount, nullptr);
        settings->BindInt("unicorn_num_gears", &m_tuning.gearCount, nullptr);
        // Binds all the gear slots rather than just gearCount of them, since the count can itself
        // be changed live.
        for (int g = 0; g < UnicornTuning::kMaxGears; ++g) {
            char name[64];
            std::snprintf(name, sizeof name, "unicorn_gear_%d_period", g);
            settings->BindFloat(name, &m_tuning.gearPeriod[g], nullptr);
            std::snprintf(name, sizeof name, "unicorn_gear_%d_velocity", g);
            settings->BindFloat(name, &m_tuning.gearVelocity[g], nullptr);
            std::snprintf(name, sizeof name, "unicorn_redline_%d", g);
            settings->BindFloat(name, &m_tuning.redline[g], nullptr);
        }
    }
    m_tuning.gearCount = UnicornTuning::kMaxGears;
    NormaliseTuning();
}

void UnicornComponent::UnbindLiveTuning() {
    // Keep the list below in step with BindLiveTuning: a field left out would still be written to
    // after the component is gone.
    QirGameSettings* settings = QirGameSettings::Get();
    if (!settings) return;
    for (void* field :
         {(void*)&m_tuning.jumpVelocity, (void*)&m_tuning.dashTime, (void*)&m_tuning.flightAcceleration,
          (void*)&m_tuning.flightCeilingSpeed, (void*)&m_tuning.jumpWindow, (void*)&m_tuning.dashCooldown[0],
          (void*)&m_tuning.dashCooldown[1], (void*)&m_tuning.dashCooldown[2], (void*)&m_tuning.gravity,
          (void*)&m_tuning.flightAlways, (void*)&m_tuning.jumpCount, (void*)&m_tuning.gearCount})
        settings->Unbind(field);
    for (int g = 0; g < UnicornTuning::kMaxGears; ++g) {
        settings->Unbind(&m_tuning.gearPeriod[g]);
        settings->Unbind(&m_tuning.gearVelocity[g]);
        settings->Unbind(&m_tuning.redline[g]);
    }
}

void UnicornComponent::OnLiveTuningChanged() {
    // Needed in both directions: turning live tuning on must not bind a field twice, and after
    // turning it off a setting must not overwrite the loaded stats.
    UnbindLiveTuning();
    if (m_liveTuning)
        BindLiveTuning();
    else
        LoadTuningFromStats();
}

// ---- services ----

QirEventsManager* UnicornComponent::Hub() const {
    // The world's own hub comes first and the application's is the fallback. The result can be
    // null, so callers test it.
    if (QirGameWorldContext* context = m_owner->GetContext())
        if (context->eventsManager) return context->eventsManager;
    QirApplication* application = QirApplication::Get();
    return application ? application->m_eventsManager : nullptr;
}

TerrainManager* UnicornComponent::Course() const {
    // Null when no game flow is active, as is Camera below; callers have to allow for that.
    IGameFlow* game = IGameFlow::GetActive();
    return game ? game->GetTerrainManager() : nullptr;
}

GameCamera* UnicornComponent::Camera() const {
    IGameFlow* game = IGameFlow::GetActive();
    return game ? game->GetGameCamera() : nullptr;
}

void UnicornComponent::SpawnEffect(int effectId) {
    if (IGameFlow* game = IGameFlow::GetActive()) game->SpawnEffect(effectId, m_owner->GetPosition());
}

QirSoundEvent UnicornComponent::PlaySound(const char* path) const {
    QirAudio* audio = QirAudio::Get();
    return audio ? audio->PlayEvent(path) : nullptr;
}

void UnicornComponent::PlayTeamSound(const char* stem) const {
    char path[160];
    // With the stem unicorn_dash this gives ZOV2Audio/master/sfx/game/unicorn_dash_camp, or the
    // same ending in _metal.
    std::snprintf(path, sizeof path, "%s%s%s", kSfx, stem, m_camp ? "_camp" : "_metal");
    PlaySound(path);
}

void UnicornComponent::StopLoops() {
    QirAudio* audio = QirAudio::Get();
    // Each handle is cleared even without audio, so a stopped loop is never stopped again.
    for (QirSoundEvent* loop : {&m_runLoop, &m_flyLoop, &m_glideLoop, &m_fallLoop}) {
        if (audio && *loop) audio->StopEvent(*loop);
        *loop = nullptr;
    }
}

void UnicornComponent::Shake(int set) {
    if (GameCamera* camera = Camera())
        camera->Shake(m_shakes[set][0], m_shakes[set][1], m_shakes[set][2], m_shakes[set][3],
                      m_shakes[set][4]);
}

bool UnicornComponent::BoostEquipped(int boost) const {
    return m_profile && m_profile->IsBoostEquipped(boost);
}

bool UnicornComponent::TutorialViewed() const {
    return m_profile && m_profile->IsTutorialViewed();
}

// ---- effect objects ----

QirGameObject* UnicornComponent::CreateEffectObject(int effectId) {
    // Builds an effect that follows the unicorn and stays until it is ended. Layer 0 plays the
    // intro once while layer 1 loops; UpdateEffectLoops then puts the loop clip on layer 0, and
    // EndEffectObject finishes with the outro. The caller keeps the object in a handle.
    const char* model = GetEffectModelName(GetEffectDefinition(effectId), m_camp);
    QirGameObject* object = QirCreateObject(m_owner->GetContext(), kEffectHeap);
    if (!object) return nullptr;
    object->GetPositionForWrite() = m_owner->GetPosition();
    QirCreateComponent<QirDaxonRenderableComponent>(object, model, NuvVector3{}, 0);
    QirCreateComponent<ObjectFollowComponent>(object, m_owner, NuvVector3{}, -1);
    auto* animation = QirEmplaceComponent<QirDaxonAnimationComponent>(object, kEffectHeap, object, 2);
    // A model that did not load has no layers to play on.
    if (animation && animation->GetController()) {
        char data[128];
        std::snprintf(data, sizeof data, "%s_defanim", model);
        animation->LoadAnimationData(data);
        animation->PlayAnimationOnLayer(data, "intro", 0, 0.0f, false, false);
        animation->PlayAnimationOnLayer(data, "anim", 1, 0.0f, true, false);
    }
    return object;
}

void UnicornComponent::CreateDashEffect(bool forced) {
    // Remembered because the loop and outro clips are looked up by effect number, which is 21 for
    // a forced dash and 9 otherwise.
    m_forcedDash = forced;
    QirGameWorld* world = m_owner->GetContext() ? m_owner->GetContext()->world : nullptr;
    // A dash on top of another drops the old effect at once, without its outro, since the handle
    // holds only one object.
    if (QirGameObject* old = m_dashEffect.Get(); old && world) world->ReleaseObject(old, 0);
    m_dashEffect.Set(CreateEffectObject(forced ? 21 : 9));
}

void UnicornComponent::UpdateEffectLoops() {
    auto loop = [&](QirGameObjectHandle& handle, int effectId) {
        QirGameObject* object = handle.Get();
        auto* animation = object ? object->GetComponent<QirDaxonAnimationComponent>() : nullptr;
        // Does nothing until the intro on layer 0 has run out.
        if (!animation || !animation->GetController() || !animation->IsLayerFinished(0)) return;
        char data[128];
        std::snprintf(data, sizeof data, "%s_defanim",
                      GetEffectModelName(GetEffectDefinition(effectId), m_camp));
        animation->PlayAnimationOnLayer(data, "loop", 0, 0.0f, true, false);
    };
    loop(m_dashEffect, m_forcedDash ? 21 : 9);
    loop(m_headStartEffect, 24);
}

void UnicornComponent::StartMegaDash() {
    m_megaDashEffect.Set(CreateEffectObject(10));
    m_targetTilt = 0.0f;
    Shake(SHAKE_DASH);
    if (QirEventsManager* hub = Hub()) hub->UnicornDashStarted.Fire();
    PlayTeamSound("unicorn_dash");
    // Update ends the mega dash as soon as this is false, so it must be true from the start.
    m_dashHeld = true;
    // Blocks ordinary dashes and a second mega dash until EndMegaDash clears it.
    m_megaDashActive = true;
}

void UnicornComponent::EndMegaDash() {
    if (m_megaDashActive) EndEffectObject(m_megaDashEffect, 10);
    m_megaDashActive = false;
}

// ---- reset, boosts, head start ----

void UnicornComponent::Reset() {
    // Clears the boosts' effects as well, such as the extra jump, the acceleration scale and the
    // effect queue, so ApplyBoosts has to come after this.
    m_tilt = m_targetTilt = 0.0f;
    m_velocity = NuvVector3{};
    m_airDistance = 0.0f;
    m_lunge = m_lungeTimer = 0.0f;
    m_groundObject.Reset();
    m_jumpsSinceLanding = 0;
    m_beamCooldown = 0.0f;
    m_queueTimer = 0.0f;
    m_laneDistance = m_laneLastX = 0.0f;
    m_extraJump = 0;
    m_savioursLeft = 0;
    m_effectQueue.clear();
    m_gear = 0;
    m_gearClock = 0.0f;
    m_speed = m_tuning.gearVelocity[0];
    m_accelerationScale = 1.0f;
    // Looks from 1 above the feet to 50 below. Without ground in that range the unicorn stays
    // where it is.
    SnapToGround(50.0f);
    // Taken after the snap, so that the drop to the ground does not look like movement.
    m_previousPosition = m_owner->GetPosition();
    SetState(STATE_IDLE);
    m_autoDashStar = m_autoDashGiant = m_megaDashAvailable = m_dashHeld = false;
}

void UnicornComponent::ApplyBoosts() {
    m_extraJump = BoostEquipped(GameProfile::BOOST_EXTRA_JUMP) ? 1 : 0;
    m_autoDashStar = BoostEquipped(GameProfile::BOOST_AUTO_DASH_STAR);
    m_autoDashGiant = BoostEquipped(GameProfile::BOOST_AUTO_DASH_GIANT);
    m_megaDashAvailable = BoostEquipped(GameProfile::BOOST_MEGA_DASH);
    // With both lane boosts equipped the fast lane wins.
    if (BoostEquipped(GameProfile::BOOST_FAST_LANE)) {
        m_accelerationScale = m_fastLaneScale;
        m_effectQueue.push_back(29);
    } else if (BoostEquipped(GameProfile::BOOST_SLOW_LANE)) {
        m_accelerationScale = m_slowLaneScale;
        m_effectQueue.push_back(28);
    } else {
        m_accelerationScale = 1.0f;
    }
    m_savioursLeft = 1;
    // The queue is emptied from the back, so this effect shows first and the lane effect a second
    // later.
    if (BoostEquipped(GameProfile::BOOST_FLIGHT_ALWAYS)) m_effectQueue.push_back(25);
}

void UnicornComponent::StartHeadStart() {
    // Both effects exist before the state changes; SetState leaves them running for
    // STATE_HEAD_START and ends them when that state is left.
    CreateDashEffect(false);
    m_headStartEffect.Set(CreateEffectObject(24));
    PlaySound(QirAudio::GetSoundEventPath(17).c_str());
    SetState(STATE_HEAD_START);
}

// ---- the frame ----

void UnicornComponent::Update(UnicornComponent* component, QirGameWorldContext*, float dt) {
    component->Update(dt);
}

void UnicornComponent::Update(float dt) {
    // Looked up again each update, as SetState does too, so a removed component is not used from
    // an earlier frame.
    m_animation = m_owner->GetComponent<UnicornAnimationComponent>();
    m_previousPosition = m_owner->GetPosition();
    // The clamp ends each timer at exactly 0, which CanDash and the jump and intro steps compare
    // against.
    for (float* timer : {&m_stateTimer, &m_dashCooldown, &m_beamCooldown})
        if (*timer > 0.0f) *timer = std::max(0.0f, *timer - dt);
    UpdateEffectQueue(dt);
    if (IsPlayState(m_unicornState)) {
        UpdateGears(dt);
        UpdateDashLunge(dt);
        PredictLanding();
    }
    UpdateEffectLoops();
    UpdateState(dt);
    // Asked a second time because UpdateState may have left or entered play.
    if (IsPlayState(m_unicornState)) {
        UpdateTilt(dt);
        CountLaneDistance();
        // Letting go of the dash input ends the mega dash here.
        if (m_megaDashActive && !m_dashHeld) EndMegaDash();
        CheckContacts(dt);
    }
    // Comes last because everything above still uses the owner.
    if (m_unicornState == STATE_DEAD && m_owner->GetContext() && m_owner->GetContext()->world)
        m_owner->GetContext()->world->ReleaseObject(m_owner, 0);
}

void UnicornComponent::UpdateEffectQueue(float dt) {
    if (m_effectQueue.empty()) return;
    m_queueTimer = std::max(0.0f, m_queueTimer - dt);
    if (m_queueTimer > 0.0f) return;
    // Shows the newest entry, then waits a second before the next. Reset sets the timer to 0, so
    // the first effect does not wait.
    const int effect = m_effectQueue.back();
    m_effectQueue.pop_back();
    SpawnEffect(effect);
    m_queueTimer = 1.0f;
}

void UnicornComponent::UpdateGears(float dt) {
    // The top gear has nothing to ease towards, and this test also keeps m_gear + 1 inside the
    // arrays below.
    if (m_gear >= m_tuning.gearCount - 1) return;
    // A clock still at 0 in gear 0 marks the start of a run, when the first multiplier is
    // announced.
    if (std::fabs(m_gearClock) < 1e-6f && m_gear == 0) {
        if (QirEventsManager* hub = Hub()) hub->MultiplierShown.Fire(0, CanFly());
    }
    // The lane boosts work here: a scale of 2 takes the unicorn through the gears in half the
    // time.
    m_gearClock += dt * m_accelerationScale;
    const float p = m_tuning.gearPeriod[m_gear], r = m_tuning.redline[m_gear];
    // The speed follows a quarter sine from a to b over p seconds, then holds b for r seconds.
    // With a = 10, b = 14 and p = 8, a clock of 4 gives 10 + 4 x 0.707 = 12.83. As b is the next
    // gear's speed, the shift itself causes no jump.
    const float a = m_tuning.gearVelocity[m_gear], b = m_tuning.gearVelocity[m_gear + 1];
    // A gear without a period (0 or less) holds the next gear's speed through
    // its redline: the easing below, the only division, needs clock < p.
    if (m_gearClock >= p + r)
        ShiftUp();
    else if (m_gearClock >= p)
        m_speed = b;
    else
        m_speed = a + (b - a) * std::sin(m_gearClock / p * GameCamera::kPi * 0.5f);
}

void UnicornComponent::ShiftUp() {
    ++m_gear;
    m_gearClock = 0.0f;
    m_speed = m_tuning.gearVelocity[m_gear];
    // Asked after the gear has risen, so reaching gear 4 with wings unfolds them in this same
    // update.
    if (CanFly()) {
        UnfoldWings(true);
        SpawnEffect(12);
    } else {
        SpawnEffect(2);
    }
    Shake(SHAKE_GEAR_CHANGE);
    if (GameCamera* camera = Camera()) camera->StepZoom();
    char path[96];
    // Named after the gear being left: the shift from 0 to 1 plays gear_0.
    std::snprintf(path, sizeof path, "%sgear_%d", kSfx, m_gear - 1);
    PlaySound(path);
    if (QirEventsManager* hub = Hub()) hub->MultiplierShown.Fire(m_gear, CanFly());
}

void UnicornComponent::UnfoldWings(bool withSound) {
    // The flag stops each later landing or shift from restarting the clip and the sound.
    if (m_wingsUnfolded) return;
    if (withSound) PlaySound(QirAudio::GetSoundEventPath(9).c_str());
    if (m_animation) m_animation->SetAnimation(kUnicornAnimationFile, "unfolded_wings", 3, 0.25f, true);
    m_wingsUnfolded = true;
}

bool UnicornComponent::SnapToGround(float length) {
    // Looks for terrain down to length below the feet. On a hit the unicorn is put on it, its
    // vertical speed is cleared and its target tilt follows the slope; on a miss it stays put,
    // levels out and has no ground object.
    m_groundObject.Reset();
    const NuvVector3 p = m_owner->GetPosition();
    // Normally the ray starts 1 above the feet, to find ground that a slope or a step has already
    // carried them into. During a jump it starts at the feet, or a platform being passed on the
    // way up would pull the unicorn onto it.
    const bool fromFeet = m_unicornState == STATE_JUMPING || m_unicornState == STATE_JUMP_RELEASED;
    if (CastRay(MASK_TERRAIN, NuvVector3{p.x, fromFeet ? p.y : p.y + 1.0f, 0.0f},
                NuvVector3{p.x, p.y - length, 0.0f})) {
        m_groundPoint = m_hitPoint;
        m_groundNormal = m_hitNormal;
        m_groundObject.Set(m_hitObject);
        m_owner->GetPositionForWrite() = m_hitPoint;
        // Flat ground with normal (0, 1) gives 0. A slope rising to the right with normal (-0.5,
        // 0.866) gives about +0.52, or 30 degrees.
        m_targetTilt = -NuvMathAtan2(m_hitNormal.x, m_hitNormal.y);
        m_velocity.y = 0.0f;
        return true;
    }
    m_owner->GetPositionForWrite() = p;
    m_targetTilt = 0.0f;
    return false;
}

void UnicornComponent::Integrate(float dt) {
    NuvVector3& p = m_owner->GetPositionForWrite();
    p.x += m_velocity.x * dt;
    p.y += m_velocity.y * dt;
    p.z += m_velocity.z * dt;
    // Set only from the position after a move, so the answers of CanJump, CanDash and CanFly hold
    // until the next one.
    m_aboveCeiling = p.y > kBandLimit;
}

void UnicornComponent::UpdateTilt(float dt) {
    if (m_tilt == m_targetTilt) return;
    const float from = NuvMathWrapAngle(m_tilt), to = NuvMathWrapAngle(m_targetTilt);
    // Takes the short way round: from 350 to 10 degrees the difference is -340, which becomes +20.
    float turn = to - from;
    if (turn > GameCamera::kPi) turn -= kTwoPi;
    if (turn < -GameCamera::kPi) turn += kTwoPi;
    // Closes a share of the gap each update, 20% at a dt of 0.02, so the turn slows as it nears
    // the target.
    m_tilt += dt * 10.0f * turn;
    NuvQuaternion::FromAxisAngle(m_owner->GetRotationForWrite(), m_tilt, NuvVector3{0.0f, 0.0f, 1.0f});
}

void UnicornComponent::PredictLanding() {
    m_landingPredicted = false;
    // Only a falling unicorn has a landing to predict.
    if (m_velocity.y >= 0.0f) return;
    const NuvVector3 p = m_owner->GetPosition();
    // The ray spans one second of movement at the current velocity. Gravity is left out, so the
    // point is an estimate.
    if (CastRay(MASK_TERRAIN, NuvVector3{p.x, p.y + 1.0f, 0.0f},
                NuvVector3{p.x + m_velocity.x, p.y + 1.0f + m_velocity.y, 0.0f})) {
        m_landingPredicted = true;
        m_predictedLanding = m_hitPoint;
    }
}

void UnicornComponent::UpdateDashLunge(float dt) {
    if (m_dashLinger > 0.0f) m_dashLinger = std::max(0.0f, m_dashLinger - dt);
    if (IsDashState(m_unicornState)) {
        m_lungeTimer += dt;
        // The model slides 1 unit ahead within 0.13 s of a dash, so 0.065 s gives 0.5. After the
        // dash it returns over 0.4 s, from the timer SetState put back to 0. Only the drawn model
        // shifts; the object's position does not.
        m_lunge = m_lungeTimer >= 0.13f ? 1.0f : m_lungeTimer / 0.13f;
    } else if (m_lunge > 0.0f) {
        m_lungeTimer += dt;
        m_lunge = m_lungeTimer >= 0.4f ? 0.0f : 1.0f - m_lungeTimer / 0.4f;
    }
    if (auto* renderable = m_owner->GetComponent<UnicornRenderableComponent>())
        renderable->m_modelOffset = NuvVector3{m_lunge, 0.0f, 0.0f};
}

// ---- input ----

bool UnicornComponent::CanJump() const {
    if (m_jumpLock || m_aboveCeiling) return false;
    const bool grounded = m_unicornState == STATE_RUNNING || IsDashState(m_unicornState);
    // Once flight is available there are no air jumps; a dash still counts as grounded, even in
    // the air.
    if (CanFly()) return grounded;
    if (grounded) return true;
    // Gliding is not listed, so no jump starts from a glide.
    if (m_unicornState == STATE_FALLING || m_unicornState == STATE_JUMP_RELEASED) return m_jumpsLeft > 0;
    return false;
}

void UnicornComponent::Jump() {
    if (m_unicornState == STATE_RUNNING || m_unicornState == STATE_GROUND_DASH) {
        // The ground jump uses one: a jumpCount of 2 plus 1 extra leaves 2 for the air.
        m_jumpsLeft = m_tuning.jumpCount + m_extraJump - 1;
    } else if (m_gear <= 3) {
        const int before = m_jumpsLeft;
        --m_jumpsLeft;
        // The boost's jumps are spent last. With 2 left and 1 extra, the first air jump shows
        // nothing and the second, taken with 1 left, shows the effect.
        if (m_extraJump > 0 && m_extraJump >= before) SpawnEffect(23);
    }
    m_targetTilt = 0.0f;
    SetState(STATE_JUMPING);
}

bool UnicornComponent::CanDash() const {
    // The range relies on the order of the state constants and leaves out both dash states.
    return !m_aboveCeiling && !m_megaDashActive && m_dashCooldown == 0.0f &&
           m_unicornState >= STATE_RUNNING && m_unicornState <= STATE_FLYING;
}

void UnicornComponent::Dash(bool forced) {
    const bool grounded = m_unicornState == STATE_RUNNING || m_unicornState == STATE_GROUND_DASH;
    // A dash gives the jumps back. With a jumpCount of 2 and no extra, it leaves 2 from the ground
    // and 1 from the air.
    m_jumpsLeft = m_tuning.jumpCount + m_extraJump - (grounded ? 0 : 1);
    CreateDashEffect(forced);
    m_targetTilt = 0.0f;
    Shake(SHAKE_DASH);
    if (QirEventsManager* hub = Hub()) hub->UnicornDashed.Fire();
    // A dash begun during a ground dash enters as an air dash; UpdateDash settles which of the two
    // it is at each step.
    SetState(m_unicornState == STATE_RUNNING ? STATE_GROUND_DASH : STATE_AIR_DASH);
}

bool UnicornComponent::CanFly() const {
    if (m_aboveCeiling || !m_customisation || !m_customisation->HasWings()) return false;
    // Out of play (the head start, a respawn, the continue's wait, death) it
    // never flies, whatever the gear: a flight from a respawn would leave
    // from where it died, beside what it hit.
    if (m_unicornState == STATE_HEAD_START || m_unicornState == STATE_RESPAWNING ||
        m_unicornState == STATE_AWAITING_CONTINUE || m_unicornState == STATE_DEAD)
        return false;
    // Gear 4 is the first in which wings alone are enough; below it the boost or the tuning switch
    // is needed.
    if (m_tuning.flightAlways || m_gear > 3) return true;
    return BoostEquipped(GameProfile::BOOST_FLIGHT_ALWAYS);
}

void UnicornComponent::Fly() {
    m_targetTilt = 0.0f;
    SetState(STATE_FLYING);
}

void UnicornComponent::StopGliding() {
    if (m_unicornState == STATE_GLIDING || m_unicornState == STATE_FLYING) SetState(STATE_FALLING);
}

bool UnicornComponent::CanMegaDash() const {
    // SetState asks this after storing the new state, so an air dash that ends in falling already
    // qualifies.
    return !m_aboveCeiling && m_unicornState != STATE_HEAD_START && !m_megaDashActive &&
           m_megaDashAvailable && CanFly() &&
           (m_unicornState == STATE_FALLING || m_unicornState == STATE_FLYING);
}

// ---- states ----

void UnicornComponent::SetState(int state) {
    // The new state is stored before the clean-up, which reads it through CanMegaDash, and
    // EnterState runs last because it starts new loops and effects that the clean-up would
    // otherwise remove.
    const int old = m_unicornState;
    m_unicornState = state;
    m_animation = m_owner->GetComponent<UnicornAnimationComponent>();
    StopLoops();
    QirGameWorld* world = m_owner->GetContext() ? m_owner->GetContext()->world : nullptr;
    if (QirGameObject* run = m_runEffect.Get(); run && world) world->ReleaseObject(run, 0);
    m_runEffect.Reset();
    if (IsDashState(old) && !IsDashState(state)) {
        // Restarts the lunge timer for the model's slide back. If the dash input is still held,
        // the dash may pass straight into a mega dash.
        m_lungeTimer = 0.0f;
        m_dashLinger = m_tuning.dashLingerPeriod;
        if (CanMegaDash() && m_dashHeld) StartMegaDash();
    }
    // Moving between the two dash states keeps the effect, and so does the head start, which
    // borrows it.
    if (m_dashEffect.Get() && !IsDashState(state) && state != STATE_HEAD_START)
        EndEffectObject(m_dashEffect, m_forcedDash ? 21 : 9);
    // A mega dash outlasts falling and flying, but not a landing.
    if (m_megaDashEffect.Get() && m_megaDashActive && state == STATE_RUNNING) EndMegaDash();
    if (m_headStartEffect.Get() && state != STATE_HEAD_START) EndEffectObject(m_headStartEffect, 24);
    if (old == STATE_RESPAWNING) SetVisible(true);
    EnterState(old);
}

void UnicornComponent::EnterState(int old) {
    UnicornAnimationComponent* animation = m_animation;
    auto play = [animation](const char* clip, float blend, bool loop) {
        if (animation) animation->SetAnimation(kUnicornAnimationFile, clip, 0, blend, loop);
    };
    const NuvVector3 position = m_owner->GetPosition();
    char path[160];
    switch (m_unicornState) {
        case STATE_IDLE:
            m_velocity = NuvVector3{};
            play("idle01", 0.0f, false);
            break;
        case STATE_IDLE_ALT:
            play("idle02", 0.3f, false);
            break;
        case STATE_INTRO:
            m_velocity = NuvVector3{};
            play("rearIntro01", 0.0f, false);
            m_introStep = 0;
            break;
        case STATE_RUNNING: {
            m_velocity = NuvVector3{m_speed, 0.0f, 0.0f};
            // Touching ground starts the dash chain again, so the next dash gets the first and not
            // a later cooldown.
            m_dashesSinceLanding = 0;
            m_dashCooldown = 0.0f;
            play(m_gear > 1 ? "gallop02" : "gallop01", 0.1f, true);
            if (old != STATE_RUNNING) {
                SpawnEffect(8);
                std::snprintf(path, sizeof path, "%sunicorn_land", kSfx);
                PlaySound(path);
                IGameFlow* game = IGameFlow::GetActive();
                m_runEffect.Set(game ? game->SpawnEffect(3, position) : nullptr);
                std::snprintf(path, sizeof path, "%sunicorn_run_%s%s", kSfx, m_camp ? "camp" : "metal",
                              m_gear > 1 ? "_faster" : "");
                m_runLoop = PlaySound(path);
            }
            m_jumpsSinceLanding = 0;
            if (CanFly()) UnfoldWings(true);
            if (QirEventsManager* hub = Hub()) hub->UnicornLanded.Fire();
            break;
        }
        case STATE_FALLING:
            m_airLastX = position.x;
            // After a released jump the jump clip plays on; UpdateFalling changes to the dive once
            // that clip is over.
            if (old != STATE_JUMP_RELEASED) play("dive01", 0.25f, true);
            std::snprintf(path, sizeof path, "%sunicorn_fall_wind", kSfx);
            m_fallLoop = PlaySound(path);
            break;
        case STATE_GLIDING:
            play("glide01", 0.25f, true);
            std::snprintf(path, sizeof path, "%sunicorn_glide_loop", kSfx);
            m_glideLoop = PlaySound(path);
            break;
        case STATE_JUMPING: {
            m_velocity.y = m_tuning.jumpVelocity;
            // The jump rises for as long as this timer runs, so the window sets the greatest
            // height.
            m_stateTimer = m_tuning.jumpWindow;
            m_jumpAnimationSpeed = 1.0f;
            m_airLastX = position.x;
            ++m_jumpsSinceLanding;
            const bool fromGround = old == STATE_RUNNING || old == STATE_GROUND_DASH;
            play("jump01", fromGround ? 0.25f : 0.0f, false);
            if (animation) animation->SetLayerSpeed(1.0f, 0);
            SpawnEffect(fromGround ? 4 : 6);
            SpawnEffect(fromGround ? 5 : 7);
            // A first jump taken in the air, after running off an edge, still gets the plain jump
            // sound. The second gets the double and later ones the triple.
            if (fromGround || m_jumpsSinceLanding == 1)
                PlayTeamSound("unicorn_jump");
            else
                PlayTeamSound(m_jumpsSinceLanding == 2 ? "unicorn_jump_double" : "unicorn_jump_triple");
            if (QirEventsManager* hub = Hub()) hub->UnicornJumped.Fire();
            break;
        }
        case STATE_JUMP_RELEASED:
            if (old == STATE_JUMPING) {
                // The earlier the release, the faster the rest of the clip plays: 0.2 s left of a
                // 0.4 s window gives speed 1.5, a full hold 1.0. A window of 0 would divide by
                // zero and gives 1.
                m_jumpAnimationSpeed =
                    m_tuning.jumpWindow > 0.0f ? m_stateTimer / m_tuning.jumpWindow + 1.0f : 1.0f;
                if (animation) animation->SetLayerSpeed(m_jumpAnimationSpeed, 0);
            }
            break;
        case STATE_FLYING:
            play("flying01", 0.25f, true);
            std::snprintf(path, sizeof path, "%sunicorn_glide_loop", kSfx);
            m_flyLoop = PlaySound(path);
            // Does nothing if SetState has already started the mega dash on the way here, because
            // CanMegaDash refuses while one is active.
            if (m_dashHeld && CanMegaDash()) StartMegaDash();
            break;
        case STATE_AIR_DASH:
        case STATE_GROUND_DASH:
            // The first dash after a landing uses entry 0, the second entry 1, and later ones
            // entry 2. The time counts from the start of the dash, not its end.
            m_dashCooldown = m_tuning.dashCooldown[std::min(m_dashesSinceLanding, 2)];
            ++m_dashesSinceLanding;
            // UpdateDash applies no gravity, so from here the dash runs level.
            m_velocity.y = 0.0f;
            m_stateTimer = m_tuning.dashTime;
            m_lunge = m_lungeTimer = 0.0f;
            play("dash01", 0.1f, true);
            PlayTeamSound("unicorn_dash");
            break;
        case STATE_HEAD_START:
            // Moves at its own fixed speed; the gears do not run in this state.
            m_velocity = NuvVector3{m_headStartSpeed, 0.0f, 0.0f};
            if (auto* renderable = m_owner->GetComponent<UnicornRenderableComponent>())
                renderable->m_visible = false;
            play("dash01", 0.1f, true);
            break;
        case STATE_RESPAWNING:
            SetVisible(false);
            // Twice the distance per second covers it in half a second: 30 units away means 60
            // units per second. The respawn point must therefore be set before this state is
            // entered.
            m_velocity = NuvVector3{2.0f * (m_respawnPoint.x - position.x),
                                    2.0f * (m_respawnPoint.y - position.y), 0.0f};
            m_tilt = m_targetTilt = 0.0f;
            break;
        default:  // Dead, AwaitingContinue
            break;
    }
}

void UnicornComponent::LandCheck(float dt) {
    // The reach grows with the speed of the fall, so a fast drop does not pass through the ground:
    // at -30 and a dt of 0.02 it is 0.1 + 0.6 = 0.7. While rising it is just 0.1.
    if (SnapToGround(0.1f - std::min(0.0f, m_velocity.y) * dt)) SetState(STATE_RUNNING);
}

void UnicornComponent::UpdateState(float dt) {
    // Without an animation component the layer counts as finished, so the idle and intro states
    // still move on.
    const bool layerFinished = !m_animation || m_animation->IsLayerFinished(0);
    switch (m_unicornState) {
        case STATE_IDLE:
            if (layerFinished) ChooseNextIdle();
            break;
        case STATE_IDLE_ALT:
            if (layerFinished) SetState(STATE_IDLE);
            break;
        case STATE_INTRO:
            UpdateIntro(layerFinished);
            break;
        case STATE_RUNNING:
            UpdateRunning(dt);
            break;
        case STATE_FALLING:
            UpdateFalling(dt, layerFinished);
            break;
        case STATE_GLIDING:
            UpdateGliding(dt);
            break;
        case STATE_JUMPING:
            UpdateJumping(dt);
            break;
        case STATE_JUMP_RELEASED:
            UpdateJumpReleased(dt);
            break;
        case STATE_FLYING:
            UpdateFlying(dt);
            break;
        case STATE_AIR_DASH:
        case STATE_GROUND_DASH:
            UpdateDash(dt);
            break;
        case STATE_HEAD_START:
            UpdateHeadStart(dt);
            break;
        case STATE_RESPAWNING:
            UpdateRespawning(dt);
            break;
        default:  // Dead, AwaitingContinue
            break;
    }
}

void UnicornComponent::ChooseNextIdle() {
    // About four times in five idle01 is played again directly, without going through SetState;
    // otherwise the other idle has its turn.
    if (float(std::rand()) * (1.0f / 2147483648.0f) <= 0.8f) {
        if (m_animation) m_animation->SetAnimation(kUnicornAnimationFile, "idle01", 0, 0.0f, false);
    } else {
        SetState(STATE_IDLE_ALT);
    }
}

void UnicornComponent::UpdateIntro(bool layerFinished) {
    SnapToGround(0.5f);
    // Step 0 waits for the rearing clip to end. Step 1 holds the loop for 0.5 s, counted down by
    // Update, and then goes idle.
    if (m_introStep == 0) {
        if (layerFinished) {
            m_introStep = 1;
            if (m_animation) m_animation->SetAnimation(kUnicornAnimationFile, "rearLoop01", 0, 0.0f, true);
            m_stateTimer = 0.5f;
        }
    } else if (m_stateTimer == 0.0f) {
        SetState(STATE_IDLE);
    }
}

void UnicornComponent::UpdateRunning(float dt) {
    m_airLastX = m_owner->GetPosition().x;
    m_velocity.x = m_speed;
    GravityStep(dt);
    Integrate(dt);
    // The reach of 0.5 keeps the unicorn on ground that falls away gently; a larger drop counts as
    // an edge.
    if (!SnapToGround(0.5f)) {
        // Running off an edge used no ground jump, so all jumps are left: 2 where a jump from the
        // ground would leave 1.
        m_jumpsLeft = m_tuning.jumpCount + m_extraJump;
        SetState(STATE_FALLING);
    }
}

void UnicornComponent::UpdateFalling(float dt, bool layerFinished) {
    CountAirDistance();
    UnicornAnimationComponent* animation = m_animation;
    // Changes to the dive when a glide has just ended or the previous clip is over, which lets a
    // jump clip finish first.
    if (animation && !animation->IsPlaying(kUnicornAnimationFile, "dive01", 0) &&
        (animation->IsPlaying(kUnicornAnimationFile, "glide01", 0) || layerFinished))
        animation->SetAnimation(kUnicornAnimationFile, "dive01", 0, 0.25f, true);
    m_velocity.x = m_speed;
    GravityStep(dt);
    Integrate(dt);
    LandCheck(dt);
}

void UnicornComponent::UpdateGliding(float dt) {
    CountAirDistance();
    m_velocity.x = m_speed;
    // Uses glideGravity in place of the normal gravity step, which is what sets a glide apart from
    // a fall.
    m_velocity.y += m_tuning.glideGravity * dt;
    Integrate(dt);
    LandCheck(dt);
}

void UnicornComponent::UpdateJumping(float dt) {
    m_velocity.x = m_speed;
    // Set anew at each step, so the climb is steady and its height is speed times time held: 20
    // for 0.25 s gives 5.
    m_velocity.y = m_tuning.jumpVelocity;
    CountAirDistance();
    Integrate(dt);
    // The result is not used: touching terrain may move the unicorn, but it does not end the jump.
    SnapToGround(0.1f);
    if (m_stateTimer == 0.0f) SetState(STATE_JUMP_RELEASED);
}

void UnicornComponent::UpdateJumpReleased(float dt) {
    m_velocity.x = m_speed;
    GravityStep(dt);
    CountAirDistance();
    Integrate(dt);
    // The same reach as LandCheck, written out because a miss at the top of the arc must choose
    // between flying and gliding.
    if (SnapToGround(0.1f - std::min(0.0f, m_velocity.y) * dt))
        SetState(STATE_RUNNING);
    else if (m_velocity.y <= 0.0f)
        SetState(CanFly() ? STATE_FLYING : STATE_GLIDING);
}

void UnicornComponent::UpdateFlying(float dt) {
    CountAirDistance();
    m_velocity.x = m_speed;
    // Only a climb slower than the limit is sped up; a faster one is left as it is.
    if (m_velocity.y < m_tuning.flightCeilingSpeed)
        m_velocity.y = std::min(m_velocity.y + m_tuning.flightAcceleration * dt, m_tuning.flightCeilingSpeed);
    Integrate(dt);
    // Above the ceiling the nudge sets both height and state, so no landing is looked for in that
    // step.
    if (m_aboveCeiling)
        NudgeUnderCeiling();
    else
        LandCheck(dt);
}

// Only the height is put back; the progress in x from this step is kept.
void UnicornComponent::NudgeUnderCeiling() {
    SpawnEffect(11);
    PlayTeamSound("sky_nudge");
    // Back under the ceiling where the frame began, and no longer rising: the
    // band's edge would otherwise kill the unicorn in this same frame. The
    // flag holds until the next integration.
    m_owner->GetPositionForWrite().y = m_previousPosition.y;
    m_velocity.y = std::min(m_velocity.y, 0.0f);
    SetState(STATE_FALLING);
}

void UnicornComponent::UpdateDash(float dt) {
    m_velocity.x = m_speed;
    Integrate(dt);
    // The second fall of the frame: a dash lasts half its dash time.
    m_stateTimer -= dt;
    // With a dashTime of 0.6 this comes after about 0.3 s, as Update has already taken its dt from
    // the same timer.
    if (m_stateTimer <= 0.0f) {
        m_jumpLock = false;
        SetState(SnapToGround(0.1f) ? STATE_RUNNING : STATE_FALLING);
    } else {
        // Written directly, not through SetState, because EnterState would restart the timer, the
        // cooldown and the sound whenever the ground comes or goes under a dash.
        m_unicornState = SnapToGround(0.1f) ? STATE_GROUND_DASH : STATE_AIR_DASH;
    }
    m_airLastX = m_owner->GetPosition().x;
}

void UnicornComponent::UpdateHeadStart(float dt) {
    m_airLastX = m_owner->GetPosition().x;
    Integrate(dt);
    const float x = m_owner->GetPosition().x;
    // The head start ends only where the course has a spawn point ahead. Otherwise it goes on in
    // steps of 50, and once the extension passes 300 it ends regardless.
    if (x >= m_headStartDistance + m_headStartExtension) {
        TerrainManager* course = Course();
        if ((course && course->HasSpawnPointAhead(x)) || m_headStartExtension > 300.0f)
            StartRespawn(false);
        else
            m_headStartExtension += 50.0f;
    } else if (GameCamera* camera = Camera()) {
        camera->Rumble(1.0f);
    }
}

void UnicornComponent::UpdateRespawning(float dt) {
    // One timer serves two waits: the delay before the unicorn sets off and, after arrival, the
    // pause before it runs.
    m_respawnTimer -= dt;
    if (m_respawnTimer > 0.0f) return;
    if (m_arrived) {
        SetState(STATE_RUNNING);
        return;
    }
    m_airLastX = m_owner->GetPosition().x;
    Integrate(dt);
    const NuvVector3 p = m_owner->GetPosition();
    const float dx = m_respawnPoint.x - p.x, dy = m_respawnPoint.y - p.y, dz = m_respawnPoint.z - p.z;
    const float squared = dx * dx + dy * dy + dz * dz;
    // Within 2 units counts as arrived, since a step at this speed would seldom end exactly on the
    // point.
    if (squared < 3e-38f || std::sqrt(squared) < 2.0f) ArriveAtRespawnPoint();
}

void UnicornComponent::ArriveAtRespawnPoint() {
    // Replaces the travel velocity with running speed; z is kept.
    m_velocity = NuvVector3{m_speed, 0.0f, m_velocity.z};
    // The state is still STATE_RESPAWNING, so the ray starts 1 above the feet, and reaches 50 down
    // in case the point hangs above the course.
    SnapToGround(50.0f);
    SpawnEffect(31);
    m_arrived = true;
    // UpdateRespawning waits this long before it enters STATE_RUNNING.
    m_respawnTimer = 0.66f;
}

// The effect object plays its outro and ends with it.
void UnicornComponent::EndEffectObject(QirGameObjectHandle& handle, int effectId) {
    QirGameObject* object = handle.Get();
    // Freed at once, so a new effect can take the handle while the old object plays its outro by
    // itself. The effectId has to be the one the object was made with, because the clip data's
    // name is derived from it.
    handle.Reset();
    if (!object) return;
    auto* animation = object->GetComponent<QirDaxonAnimationComponent>();
    if (animation && animation->GetController()) {
        char data[128];
        std::snprintf(data, sizeof data, "%s_defanim",
                      GetEffectModelName(GetEffectDefinition(effectId), m_camp));
        animation->PlayAnimationOnLayer(data, "outro", 0, 0.0f, false, false);
    }
    QirCreateComponent<DestroyOnAnimationEndComponent>(object, 0);
}
