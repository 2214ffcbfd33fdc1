/*
 * Decides how many particles are due in a frame and hands them to a particle system with their
 * start position, direction and age. Update reads the node's world transform and calls Emit, which
 * compares a cycle clock with the number already emitted. For each particle Emit calls the virtual
 * EmitPoint, which leaves a position and direction in node space in members, and then transforms
 * both to world space. The node's previous translation is kept between updates for inherited
 * motion, and is replaced only after Emit has used it.
 */
#include "GryParticleEmitter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "GryContainerLayout.h"
#include "GryModel.h"
#include "GryParticleSystem.h"
#include "GryParticleRandom.h"
#include "GryRelative.h"

namespace L = GryContainerLayout;
namespace E = GryContainerLayout::Emitter;

// The caller owns the emitter returned.
GryParticleEmitter* GryParticleEmitter::Create(const uint8_t* record,
                                               const std::shared_ptr<GryParticleSystem>& system,
                                               GryModel* model) {
    switch (GryReadU32(record + E::kType)) {
        case TYPE_POINT:
            return new GryParticleEmitter(record, system, model);
        case TYPE_BOX:
            return new GryBoxParticleEmitter(record, system, model);
        default:
            return nullptr;
    }
}

GryParticleEmitter::GryParticleEmitter(const uint8_t* record,
                                       const std::shared_ptr<GryParticleSystem>& system, GryModel* model)
    : m_system(system), m_model(model) {
    const auto* name = reinterpret_cast<const GryHashedStringRecord*>(record + E::kName);
    m_name = GryHashedString(name->GetText(), 1);
    if (!name->GetText()) m_name.SetHashOnly(name->hash);
    m_polarBase = GryReadF32(record + E::kAngles);
    m_polarRange = GryReadF32(record + E::kAngles + 4);
    m_azimuthBase = GryReadF32(record + E::kAngles + 8);
    m_azimuthRange = GryReadF32(record + E::kAngles + 12);
    m_inheritFactor = GryReadF32(record + E::kInheritFactor);
    m_inheritVariance = GryReadF32(record + E::kInheritVariance);
    m_perCycle = GryReadI32(record + E::kPerCycle);
    m_rate = GryReadF32(record + E::kRate);
    m_period = m_rate > 0.0f ? 1.0f / m_rate : 0.0f;
    m_duration = GryReadF32(record + E::kDuration);
    m_startDelay = GryReadF32(record + E::kStartDelay);
    m_delay = std::max(0.0f, m_startDelay);
    m_surface = record[E::kSurface];
    m_looping = record[E::kLooping];
    if (const uint8_t* node = GryResolve(record + E::kNode)) {
        // The node stays -1 without a model or when the index lies outside the model's nodes.
        // Visibility is then not checked and m_world is never refreshed.
        int16_t index;
        std::memcpy(&index, node + L::Node::kIndex, 2);
        if (model && index >= 0 && size_t(index) < model->GetNodeCount()) m_node = index;
    }
}

GryParticleEmitter::~GryParticleEmitter() {
    // Live particles keep a plain pointer to their emitter, which FollowEmitter would otherwise
    // use after the emitter is gone.
    if (m_system) m_system->ForgetEmitter(this);
}

float GryParticleEmitter::Symmetric() {
    return GryParticleRandom() * 2.0f - 1.0f;
}

// a and b in [-1, 1] swing the angles to either side of their base. Polar 0 points along +z; polar
// pi/2 with azimuth 0 points along +y.
void GryParticleEmitter::DirectionFrom(float a, float b) {
    const float polar = m_polarBase + m_polarRange * a;
    const float azimuth = m_azimuthBase + m_azimuthRange * b;
    m_direction[0] = std::sin(polar) * std::sin(azimuth);
    m_direction[1] = std::sin(polar) * std::cos(azimuth);
    m_direction[2] = std::cos(polar);
}

void GryParticleEmitter::EmitPoint() {
    m_localPosition[0] = m_localPosition[1] = m_localPosition[2] = 0.0f;
    // Two statements fix the order of the draws; as call arguments their order would be
    // unspecified, and seeded runs could differ.
    const float a = Symmetric();
    const float b = Symmetric();
    DirectionFrom(a, b);
}

bool GryParticleEmitter::IsExpired() const {
    if (!m_finished || !m_system) return false;
    // The longest life Spawn can draw: lifetime 2 with variance 0.25 gives 2.5 seconds. The clock
    // runs on after the emitter finishes while m_lastEmission stands still, so the difference
    // grows past it.
    const float life = m_system->GetLifetime() * (1.0f + m_system->GetLifetimeVariance());
    return m_time - m_lastEmission > life;
}

void GryParticleEmitter::GetTranslation(float out[3]) const {
    for (int k = 0; k < 3; ++k) out[k] = m_current[k];
}

void GryParticleEmitter::ReadWorld() {
    if (m_model && m_node >= 0) m_model->GetNodeWorldTransform(m_node, m_world);
    m_current[0] = m_world.m[12];
    m_current[1] = m_world.m[13];
    m_current[2] = m_world.m[14];
}

// m_totalEmitted is left alone and counts across cycles.
void GryParticleEmitter::RestartCycle() {
    m_time = 0.0f;
    m_lastEmission = 0.0f;
    m_cycleEmitted = 0;
    m_sinceRestart = 0;
    m_delay = std::max(0.0f, m_startDelay);
    m_finished = 0;
}

bool GryParticleEmitter::Update(float dt) {
    // A hidden node freezes the clock and still reports the emitter as active.
    if (m_model && m_node >= 0 && !m_model->IsNodeVisible(m_node)) {
        m_activeLastFrame = 0;
        return true;
    }
    if (!m_activeLastFrame && m_enabled) {
        RestartCycle();
        ReadWorld();
        // Without this, the first particles after a pause would inherit the whole distance the
        // node moved while it was hidden.
        std::memcpy(m_previous, m_current, sizeof m_previous);
    }
    if (!m_enabled) {
        m_activeLastFrame = 0;
        return true;
    }
    ReadWorld();
    const bool emitting = Emit(dt);
    std::memcpy(m_previous, m_current, sizeof m_previous);
    m_activeLastFrame = 1;
    return emitting || !IsExpired();
}

bool GryParticleEmitter::Emit(float dt) {
    // Advances even when finished, because IsExpired measures from it.
    m_time += dt;
    if (m_finished) return false;
    // Truncated: 10 per cycle at a multiplier of 0.55 gives 5.
    const int32_t target = int32_t(float(m_perCycle) * m_rateMultiplier);
    if (target >= 0 && m_cycleEmitted >= target) {
        if (!m_looping) {
            m_finished = 1;
            return false;
        }
        // A loop waits for the start delay again in each cycle.
        RestartCycle();
        m_carry = 0.0f;
    }
    if (m_time < m_delay) return true;

    const float rate = m_rate * m_rateMultiplier;
    int32_t due;
    if (!m_looping) {
        // Keeps the division below from meeting a zero or negative span.
        if (m_duration <= m_delay) return true;
        // Grows linearly from the delay to the duration: target 10, delay 1, duration 3 and time 2
        // give 5. Past the duration the rest is due at once.
        due = m_time > m_duration ? target
                                  : int32_t(float(target) * (m_time - m_delay) / (m_duration - m_delay));
    } else {
        // The 1 makes the first particle due as soon as the delay ends. At rate 10 and 0.25
        // seconds after the delay, 3 are due: those of 0, 0.1 and 0.2.
        due = int32_t((m_time - m_delay) * rate) + 1;
    }
    // A looping emitter with a rate of zero or less emits nothing (its period
    // would be infinite); a burst (not looping) emits its count all the same,
    // its particles a period of 0 apart.
    const int32_t n = (rate > 0.0f || !m_looping)
                          ? std::clamp(due - m_cycleEmitted, 0, std::max(0, target - m_cycleEmitted))
                          : 0;
    const float period = rate > 0.0f ? 1.0f / rate : 0.0f;

    if (n > 0 && m_system) {
        // m_carry is the time from the end of the last update to the next due particle, so this is
        // how long ago that one was due. At rate 10 with 3 emitted after 0.25 seconds the carry is
        // 0.05; a dt of 0.1 then gives an age of 0.05. Later particles of the same update are a
        // period younger each.
        float age = dt - m_carry;
        const bool still = std::fabs(dt) <= 1e-6f * std::max(1.0f, std::fabs(dt));
        for (int32_t i = 0; i < n; ++i) {
            EmitPoint();
            float direction[3] = {m_direction[0], m_direction[1], m_direction[2]};
            const float l2 =
                direction[0] * direction[0] + direction[1] * direction[1] + direction[2] * direction[2];
            if (l2 < 3e-38f) {
                direction[0] = direction[1] = direction[2] = 0.0f;
            } else {
                const float inv = 1.0f / std::sqrt(l2);
                for (float& d : direction) d *= inv;
            }
            GryParticleSpawn spawn;
            spawn.age = age;
            NuvVector3 local{direction[0], direction[1], direction[2]}, world;
            NuvMatrix4::TransformDirection(world, m_world, local);
            spawn.direction[0] = world.x;
            spawn.direction[1] = world.y;
            spawn.direction[2] = world.z;
            NuvVector3 position{m_localPosition[0], m_localPosition[1], m_localPosition[2]};
            NuvMatrix4::TransformPoint(world, m_world, position);
            spawn.position[0] = world.x;
            spawn.position[1] = world.y;
            spawn.position[2] = world.z;
            // The sign is +1 or -1, so the scale takes one of two values: factor 0.5 with variance
            // 0.2 gives 0.6 or 0.4.
            if (m_inheritFactor > 0.0f && !still) {
                const float scale = m_inheritFactor * (1.0f + GryParticleSign() * m_inheritVariance);
                for (int k = 0; k < 3; ++k)
                    spawn.inheritedVelocity[k] = (m_current[k] - m_previous[k]) * scale;
            }
            spawn.emitter = this;
            // The result is ignored: a particle the system refuses still counts as emitted, so the
            // schedule does not slip.
            m_system->Spawn(spawn);
            age -= period;
            ++m_cycleEmitted;
            ++m_totalEmitted;
            ++m_sinceRestart;
        }
    }
    m_lastEmission = m_time;
    m_carry = period * float(m_cycleEmitted) - (m_time - m_delay);
    return true;
}

GryBoxParticleEmitter::GryBoxParticleEmitter(const uint8_t* record,
                                             const std::shared_ptr<GryParticleSystem>& system,
                                             GryModel* model)
    : GryParticleEmitter(record, system, model) {
    m_width = GryReadF32(record + E::kBox);
    m_height = GryReadF32(record + E::kBox + 4);
    m_depth = GryReadF32(record + E::kBox + 8);
}

void GryBoxParticleEmitter::EmitPoint() {
    float r[5];
    // All five numbers are drawn before the branch, so volume and surface boxes use up the same
    // number of random values.
    for (float& v : r) v = Symmetric();
    const float w = m_width * 0.5f, h = m_height * 0.5f, d = m_depth * 0.5f;
    if (!m_surface) {
        m_localPosition[0] = w * r[0];
        m_localPosition[1] = h * r[1];
        m_localPosition[2] = d * r[2];
    } else {
        const float hd = m_height * m_depth, dw = m_depth * m_width, hw = m_height * m_width;
        const float area = hd + dw + hw;
        // Picks a pair of faces in proportion to its area. A box of 1 x 2 x 3 has 6, 3 and 2 of
        // 11, so x faces get about 55%, y faces 27% and z faces the remaining 18%. With height 0
        // the y share is 1 and the flat sheet is covered.
        const float shareX = hd > 0.0f && area > 0.0f ? hd / area : 0.0f;
        const float shareY = dw > 0.0f && area > 0.0f ? dw / area : 0.0f;
        // r[0] serves twice: its sign picks the side and its magnitude the pair of faces. The
        // position on the face therefore comes from r[1] and r[2].
        const float g = r[0] < 0.0f ? -1.0f : 1.0f;
        const float a = std::fabs(r[0]);
        if (a < shareX) {
            m_localPosition[0] = w * g;
            m_localPosition[1] = h * r[1];
            m_localPosition[2] = d * r[2];
        } else if (a > 1.0f - shareY) {
            m_localPosition[0] = w * r[1];
            m_localPosition[1] = h * g;
            m_localPosition[2] = d * r[2];
        } else {
            m_localPosition[0] = w * r[1];
            m_localPosition[1] = h * r[2];
            m_localPosition[2] = d * g;
        }
    }
    DirectionFrom(r[3], r[4]);
}
