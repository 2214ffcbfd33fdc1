#pragma once
// Emitters spawn particles into a particle system from a node of a model:
// a point emitter from the node's origin, a box emitter from the volume or
// the surface of a box around it. Directions are drawn inside a cone given
// by polar and azimuth angles (radians) in the node's space.
//
//     GryParticleEmitter* e = GryParticleEmitter::Create(record, system, model);  // null: no emitter
//     e->SetRateMultiplier(1.0f);
//     bool busy = e->Update(dt);      // false once finished and its particles died
//
// A looping emitter emits rate x multiplier particles a second after its
// start delay; a non-looping one spreads its per-cycle count over its
// duration and then finishes. Hiding the node stops the emitter; showing it
// again restarts the cycle and the delay. The model must outlive the
// emitter; the system is shared.

#include <cstdint>
#include <memory>

#include "GryHashedString.h"
#include "NuvMath.h"

class GryModel;
class GryParticleSystem;

class GryParticleEmitter {
public:
    enum Type : uint32_t { TYPE_POINT = 0, TYPE_BOX = 3 };

    // A point emitter (type 0) or a box emitter (type 3); null for other types.
    static GryParticleEmitter* Create(const uint8_t* record, const std::shared_ptr<GryParticleSystem>& system,
                                      GryModel* model);

    GryParticleEmitter(const uint8_t* record, const std::shared_ptr<GryParticleSystem>& system,
                       GryModel* model);
    virtual ~GryParticleEmitter();
    GryParticleEmitter(const GryParticleEmitter&) = delete;
    GryParticleEmitter& operator=(const GryParticleEmitter&) = delete;

    // Emits what is due. True while active; false once the emitter finished
    // and its last particles had time to expire.
    virtual bool Update(float dt);
    // Local emission position and direction for one particle.
    virtual void EmitPoint();

    void SetRateMultiplier(float multiplier) { m_rateMultiplier = multiplier; }
    bool IsFinished() const { return m_finished != 0; }
    // Finished, and the time since the last emission exceeds the longest
    // particle life of the system.
    bool IsExpired() const;
    // The node's translation as of the emitter's last update.
    void GetTranslation(float out[3]) const;

    const GryHashedString& GetName() const { return m_name; }
    const std::shared_ptr<GryParticleSystem>& GetSystem() const { return m_system; }
    int GetNode() const { return m_node; }
    float GetTime() const { return m_time; }
    uint32_t GetTotalEmitted() const { return m_totalEmitted; }
    uint32_t GetCycleEmitted() const { return m_cycleEmitted; }

protected:
    // Uniform in [-1, 1).
    static float Symmetric();
    void DirectionFrom(float a, float b);

    GryHashedString m_name;
    float m_polarBase = 0.0f, m_polarRange = 0.0f, m_azimuthBase = 0.0f, m_azimuthRange = 0.0f;
    float m_localPosition[3] = {0.0f, 0.0f, 0.0f};
    float m_direction[3] = {0.0f, 0.0f, 0.0f};
    float m_inheritFactor = 0.0f;
    float m_inheritVariance = 0.0f;
    int32_t m_cycleEmitted = 0;
    int32_t m_perCycle = 0;
    uint32_t m_totalEmitted = 0;
    uint32_t m_sinceRestart = 0;
    float m_rate = 0.0f;
    float m_period = 0.0f;
    float m_time = 0.0f;
    float m_duration = 0.0f;
    float m_startDelay = 0.0f;
    float m_delay = 0.0f;
    float m_lastEmission = 0.0f;
    float m_carry = 0.0f;
    uint8_t m_surface = 0;
    uint8_t m_looping = 0;
    uint8_t m_finished = 0;
    uint8_t m_enabled = 1;
    std::shared_ptr<GryParticleSystem> m_system;
    GryModel* m_model;
    int m_node = -1;
    NuvMatrix4 m_world;
    uint8_t m_activeLastFrame = 0;
    float m_previous[3] = {0.0f, 0.0f, 0.0f};
    float m_current[3] = {0.0f, 0.0f, 0.0f};
    float m_rateMultiplier = 1.0f;

private:
    bool Emit(float dt);
    void RestartCycle();
    void ReadWorld();
};

class GryBoxParticleEmitter : public GryParticleEmitter {
public:
    GryBoxParticleEmitter(const uint8_t* record, const std::shared_ptr<GryParticleSystem>& system,
                          GryModel* model);
    void EmitPoint() override;

private:
    float m_width = 0.0f, m_height = 0.0f, m_depth = 0.0f;
};
