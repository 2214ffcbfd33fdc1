#pragma once
// A particle system: a fixed-capacity array of particles that emitters spawn
// into, advanced on the CPU and drawn as one renderable whose "Particles" mesh
// holds four vertices and six indices per particle (camera-facing or
// velocity-stretched quads, rebuilt at every update step).
//
//     auto system = std::make_shared<GryParticleSystem>(systemRecord, partRecord, material);
//     registry.Add(system, "sparks");
//     ...
//     system->Spawn(spawn);                   // from GryParticleEmitter::Emit
//     system->Update(dt, camera);             // physics, curves, vertex streams
//     queue.Submit(system.get(), device, camera);
//     system->RemoveDead();                   // after the frame's submission
//
// Random draws use the C library's rand() (RAND_MAX 2^31 - 1): r() = rand()
// x 2^-31 in [0, 1), sign() = +1 or -1; seed with srand for repeatable runs.
// Times are seconds, angles radians. Everything the system needs from its
// container record is copied: the container may unload before the last
// reference to the system goes.

#include <cstdint>
#include <memory>
#include <vector>

#include "GryRenderable.h"

class GryCamera;
class GryParticleEmitter;
struct GryVertexStream;

struct GryParticle {
    float position[3];
    float colour[4];
    float rotation;
    float rotationOffset;
    float velocity[3];
    float size;
    float sizeJitter;
    float age;
    float lifetime;
    float rotationSign;
    float rect[4];  // u0, v0, u1, v1
    // Curve cursors: alpha, size, rotation, colour, frames.
    uint32_t cursors[5];
    int32_t startFrame;
    // The emitter that spawned the particle; cleared when the emitter goes.
    GryParticleEmitter* emitter;
    // The emitter's translation the particle last moved with: a follower
    // moves by the emitter's travel since then, whichever of the two
    // updates first in a frame.
    float followed[3];
};

struct GryParticleSpawn {
    float age = 0.0f;
    float position[3] = {0.0f, 0.0f, 0.0f};
    float direction[3] = {0.0f, 0.0f, 0.0f};
    float inheritedVelocity[3] = {0.0f, 0.0f, 0.0f};
    GryParticleEmitter* emitter = nullptr;
};

class GryParticleSystem : public GryRenderable {
public:
    enum FrameMode : uint32_t {
        FRAMES_FIRST = 0,        // the first frame, fixed
        FRAMES_RANDOM = 1,       // a random frame, fixed
        FRAMES_LOOP = 2,         // by age, looping over the last frame time
        FRAMES_RANDOM_LOOP = 3,  // by age from a random start frame
        FRAMES_OVER_LIFE = 4,    // once over the particle's life
    };
    struct ScalarKey {
        float time, value;
    };
    struct ColourKey {
        float time, r, g, b;
    };
    struct Frame {
        float time, rect[4];
    };

    // systemRecord and partRecord are container records (read here only);
    // the part's vertex layout chooses the streams.
    GryParticleSystem(const uint8_t* systemRecord, const uint8_t* partRecord,
                      const std::shared_ptr<GryMaterial>& material, int heap = -1);
    ~GryParticleSystem() override;

    // False when the system is full or the particle would already be dead.
    bool Spawn(const GryParticleSpawn& spawn);
    // Advances the particles by max(dt, minimum step) once the accumulated
    // time reaches it; rebuilds the vertex streams of the live particles.
    void Update(float dt, const GryCamera* camera);
    void RemoveDead();
    // A camera that overrides the one passed to Update and SubmitAll.
    void SetCamera(GryCamera* camera) { m_camera = camera; }
    GryCamera* GetCamera() const { return m_camera; }
    // Particles spawned by emitter no longer refer to it.
    void ForgetEmitter(const GryParticleEmitter* emitter);

    uint32_t GetCapacity() const { return m_capacity; }
    uint32_t GetLiveCount() const { return m_liveCount; }
    const GryParticle& GetParticle(uint32_t i) const { return m_particles[i]; }
    GryParticle& GetParticle(uint32_t i) { return m_particles[i]; }
    float GetLifetime() const { return m_lifetime; }
    float GetLifetimeVariance() const { return m_lifetimeVariance; }
    bool FollowsEmitter() const { return m_followsEmitter != 0; }
    void SetMinimumStep(float step) { m_minimumStep = step; }
    void SetSizeCurveScale(float scale) { m_sizeCurveScale = scale; }

private:
    using StreamUpdate = void (GryParticleSystem::*)(uint8_t* out, const GryCamera& camera);

    void ReadRecord(const uint8_t* record);
    void UpdateColours(uint8_t* out, const GryCamera& camera);
    void UpdateTexCoords(uint8_t* out, const GryCamera& camera);
    void UpdateFacingPositions(uint8_t* out, const GryCamera& camera);
    void UpdateStretchedPositions(uint8_t* out, const GryCamera& camera);
    void FollowEmitter(GryParticle& p) const;
    float Scalar(const std::vector<ScalarKey>& curve, uint32_t& cursor, float x) const;
    void Colour(uint32_t& cursor, float x, float out[3]) const;
    void FrameRect(GryParticle& p, float x) const;
    void SetFrame(GryParticle& p, int32_t frame) const;

    uint32_t m_capacity = 0;
    uint32_t m_liveCount = 0;
    float m_pivot[2] = {0.0f, 0.0f};
    float m_alphaScale = 1.0f;
    float m_further = 0.0f;  // carried by the record, not used by the renderer
    float m_sizeScale = 1.0f;
    float m_sizeVariance = 0.0f;
    float m_speed = 0.0f;
    float m_speedVariance = 0.0f;
    float m_baseRotation = 0.0f;
    float m_rotationVariance = 0.0f;
    float m_lifetime = 0.0f;
    float m_lifetimeVariance = 0.0f;
    uint32_t m_rotationSignMode = 0;  // 0: -1, 1: random, 2: +1
    float m_acceleration[3] = {0.0f, 0.0f, 0.0f};
    float m_damping[3] = {0.0f, 0.0f, 0.0f};
    uint8_t m_stretched = 0;
    uint8_t m_followsEmitter = 0;
    float m_stretchLength = 0.0f;
    float m_stretchVelocity = 0.0f;
    float m_halfWidth = 0.5f;
    float m_halfHeight = 0.5f;
    float m_depthOffset = 0.0f;
    uint32_t m_frameMode = FRAMES_FIRST;
    std::vector<ScalarKey> m_alphaCurve, m_sizeCurve, m_rotationCurve;
    std::vector<ColourKey> m_colourCurve;
    std::vector<Frame> m_frames;

    std::vector<GryParticle> m_particles;
    // One update function per vertex stream, in stream order (null: no data).
    std::vector<StreamUpdate> m_streamUpdates;
    float m_minimumStep = 0.0f;
    float m_accumulator = 0.0f;
    float m_sizeCurveScale = 1.0f;
    GryCamera* m_camera = nullptr;
};
