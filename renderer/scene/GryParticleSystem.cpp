/*
 * Simulates a fixed pool of particles and writes them as quads into a dynamic mesh. The first
 * m_liveCount entries of the pool are the live ones: Spawn appends there, and RemoveDead closes
 * gaps by moving the last one in. Update advances motion and curves, fills the vertex streams
 * through one member function per stream, and ages the particles last. It does not remove the
 * dead; that is RemoveDead's separate step. The constructor fixes the buffers' sizes and the index
 * pattern, so later only vertex data and counts change.
 */
#include "GryParticleSystem.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "GryCamera.h"
#include "GryContainerLayout.h"
#include "GryMesh.h"
#include "GryParticleEmitter.h"
#include "GryParticleRandom.h"
#include "GryRelative.h"
#include "NuvLog.h"
#include "NuvMem.h"

namespace L = GryContainerLayout;
namespace P = GryContainerLayout::ParticleSystem;

namespace {
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// Keeps Normalize from dividing by zero; at this squared length the inverse, about 5.8e18, is
// still a finite float.
constexpr float kTiny = 3e-38f;
// An empty relative array, for a part without a mesh record.
const uint8_t kNoStreams[12] = {};

// keySize is the distance between keys in the record, while sizeof(Key) bytes of each are copied.
// An absent array gives an empty vector, which Update takes as no curve.
template <typename Key>
std::vector<Key> ReadKeys(const uint8_t* field, size_t keySize) {
    const GryRelativeArrayView keys(field);
    std::vector<Key> out;
    if (!keys.first || keys.count <= 0) return out;
    out.resize(size_t(keys.count));
    for (size_t i = 0; i < out.size(); ++i) std::memcpy(&out[i], keys.first + keySize * i, sizeof(Key));
    return out;
}

void Cross(const float* a, const float* b, float* out) {
    // The temporaries allow out to be a or b.
    const float x = a[1] * b[2] - a[2] * b[1];
    const float y = a[2] * b[0] - a[0] * b[2];
    const float z = a[0] * b[1] - a[1] * b[0];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

// Unit vector, or zero when the squared length is below the smallest float.
void Normalize(float* v) {
    const float l2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    if (l2 < kTiny) {
        v[0] = v[1] = v[2] = 0.0f;
        return;
    }
    const float inv = 1.0f / std::sqrt(l2);
    v[0] *= inv;
    v[1] *= inv;
    v[2] *= inv;
}

// Rotates v by angle about the unit axis k (Rodrigues).
void RotateAbout(const float* k, float angle, float* v) {
    const float c = std::cos(angle), s = std::sin(angle);
    float kxv[3];
    // This and kdv are taken before the loop, which overwrites v. Turning (1, 0, 0) by 90 degrees
    // about z gives (0, 1, 0).
    Cross(k, v, kxv);
    const float kdv = k[0] * v[0] + k[1] * v[1] + k[2] * v[2];
    for (int i = 0; i < 3; ++i) v[i] = v[i] * c + kxv[i] * s + k[i] * kdv * (1.0f - c);
}

// Truncates: 0.5 becomes 127 and 1 becomes 255. Nothing clamps here, so v is expected in 0 to 1.
uint8_t Byte(float v) {
    return uint8_t(int(v * 255.0f));
}

// The camera a system draws for when none was given.
const GryCamera& DefaultCamera() {
    static const GryCamera camera;
    return camera;
}
}  // namespace

GryParticleSystem::GryParticleSystem(const uint8_t* record, const uint8_t* partRecord,
                                     const std::shared_ptr<GryMaterial>& material, int heap) {
    if (heap < 0) heap = NuvMemGetCurrentHeap();
    m_name = GryHashedString("Particles", 0);
    SetMaterial(material);
    // Must come before the mesh is built, as the capacity sizes the buffers and the stretched flag
    // chooses the position writer.
    ReadRecord(record);
    m_layer = int8_t(record[P::kLayer]);

    auto mesh = GryMesh::Create("Particles", heap);
    const uint8_t* meshRecord = partRecord ? GryResolve(partRecord + L::Part::kMesh) : nullptr;
    const GryRelativeArrayView streams(meshRecord ? meshRecord + L::Mesh::kStreams : kNoStreams);
    // Four corners for each particle the pool can hold.
    const uint32_t vertices = 4 * m_capacity;
    for (int32_t i = 0; i < streams.count; ++i) {
        const uint8_t* stream = streams.PointerAt(i);
        const uint32_t kind = GryReadU32(stream + L::Stream::kSemantic);
        const uint32_t semanticIndex = GryReadU32(stream + L::Stream::kSemanticIndex);
        StreamUpdate update = nullptr;
        uint32_t typeId = 0;
        switch (kind) {
            case 0:
                typeId = 2;  // float3
                update = m_stretched ? &GryParticleSystem::UpdateStretchedPositions
                                     : &GryParticleSystem::UpdateFacingPositions;
                break;
            case 1:
                typeId = 47;  // uchar4N
                update = &GryParticleSystem::UpdateColours;
                break;
            case 3:
                typeId = 45;  // uchar2N
                update = &GryParticleSystem::UpdateTexCoords;
                break;
            default:
                NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_WARN, "Stream type has no defined update function");
                // Skips both the stream and its writer, since Update pairs the two lists by index.
                continue;
        }
        GryMesh::AddStream(*mesh, int32_t(kind), semanticIndex, vertices, typeId, 6, 0, nullptr);
        m_streamUpdates.push_back(update);
    }

    GryParticle blank{};
    // The whole pool is allocated here, and Spawn never grows it.
    m_particles.assign(m_capacity, blank);
    // The position writers produce world space coordinates, so no further transform is needed.
    m_worldMatrix = kIdentity;

    // Particle 16383 uses vertices 65532 to 65535, the last that 16 bits can address.
    if (m_capacity > 16384)
        NuvLog(LOGCHANNEL_PARTICLE, LOGTYPE_WARN,
               "Particle system of %u particles: 16-bit indices reach only the first 16384", m_capacity);
    GryVertexStream* index = GryMesh::AddStream(*mesh, 5, 0, 6 * m_capacity, 36, 2, 0, nullptr);
    if (index && index->buffer) {
        if (auto* out = static_cast<uint16_t*>(index->buffer->Lock(2, 0, 0))) {
            for (uint32_t i = 0; i < m_capacity; ++i) {
                const uint16_t b = uint16_t(4 * i);
                // Corners are numbered bottom left, bottom right, top left, top right. The
                // triangles 0, 1, 2 and 3, 2, 1 share the diagonal and wind the same way. All
                // writers of vertex data must keep this order.
                const uint16_t quad[6] = {
                    b, uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 3), uint16_t(b + 2), uint16_t(b + 1)};
                std::memcpy(out + 6 * i, quad, sizeof quad);
            }
            index->buffer->Unlock(1);
        }
    }
    SetMesh(mesh);
}

GryParticleSystem::~GryParticleSystem() = default;

void GryParticleSystem::ReadRecord(const uint8_t* r) {
    const int32_t a = GryReadI32(r + P::kCountA), b = GryReadI32(r + P::kCountB);
    // Multiplied in 64 bits so that the range check sees the true product. The upper limit also
    // keeps 6 x capacity, the index count, within 32 bits. A product outside the range gives a
    // capacity of 0, and Spawn then refuses everything.
    const int64_t capacity = int64_t(a) * int64_t(b);
    m_capacity = capacity > 0 && capacity <= 0x10000000 ? uint32_t(capacity) : 0;
    m_rotationSignMode = GryReadU32(r + P::kRotationSignMode);
    m_followsEmitter = r[P::kFollowsEmitter];
    m_stretched = r[P::kStretched];
    m_alphaScale = GryReadF32(r + P::kAlphaScale);
    m_further = GryReadF32(r + P::kFurther);
    m_sizeScale = GryReadF32(r + P::kSizeScale);
    m_sizeVariance = GryReadF32(r + P::kSizeVariance);
    m_baseRotation = GryReadF32(r + P::kBaseRotation);
    m_rotationVariance = GryReadF32(r + P::kRotationVariance);
    m_lifetime = GryReadF32(r + P::kLifetime);
    m_lifetimeVariance = GryReadF32(r + P::kLifetimeVariance);
    m_speed = GryReadF32(r + P::kSpeed);
    m_speedVariance = GryReadF32(r + P::kSpeedVariance);
    m_depthOffset = GryReadF32(r + P::kDepthOffset);
    m_stretchLength = GryReadF32(r + P::kStretchLength);
    m_stretchVelocity = GryReadF32(r + P::kStretchVelocity);
    m_frameMode = GryReadU32(r + P::kFrameMode);
    m_pivot[0] = GryReadF32(r + P::kPivot);
    m_pivot[1] = GryReadF32(r + P::kPivot + 4);
    for (int i = 0; i < 3; ++i) {
        m_acceleration[i] = GryReadF32(r + P::kAcceleration + 4 * size_t(i));
        m_damping[i] = GryReadF32(r + P::kDamping + 4 * size_t(i));
    }
    m_alphaCurve = ReadKeys<ScalarKey>(r + P::kAlphaCurve, P::kScalarKeySize);
    m_sizeCurve = ReadKeys<ScalarKey>(r + P::kSizeCurve, P::kScalarKeySize);
    m_rotationCurve = ReadKeys<ScalarKey>(r + P::kRotationCurve, P::kScalarKeySize);
    m_colourCurve = ReadKeys<ColourKey>(r + P::kColourCurve, P::kColourKeySize);
    m_frames = ReadKeys<Frame>(r + P::kFrames, P::kFrameSize);
}

void GryParticleSystem::SetFrame(GryParticle& p, int32_t frame) const {
    // A frame out of range leaves the rectangle as it was.
    if (frame >= 0 && size_t(frame) < m_frames.size()) std::memcpy(p.rect, m_frames[size_t(frame)].rect, 16);
}

bool GryParticleSystem::Spawn(const GryParticleSpawn& spawn) {
    // Rejected before the first draw, so a full pool or an overaged particle uses up no random
    // values.
    if (spawn.age > m_lifetime + 0.001f || m_liveCount >= m_capacity) return false;
    GryParticle& p = m_particles[m_liveCount];
    // The order of the draws is part of the behaviour: seeded runs repeat.
    const float s1 = GryParticleSign();
    const float e = m_lifetimeVariance * GryParticleRandom();
    const float u = GryParticleRandom();
    const float s2 = GryParticleSign();
    const float m = m_sizeVariance * GryParticleRandom();
    // Mode 2 turns one way, mode 1 picks a way at random and any other mode turns the opposite
    // way. Only mode 1 takes an extra random value.
    float rotationSign = m_rotationSignMode == 2 ? 1.0f : -1.0f;
    if (m_rotationSignMode == 1) rotationSign = GryParticleRandom() > 0.5f ? 1.0f : -1.0f;

    std::memcpy(p.position, spawn.position, 12);
    // A speed of 10 with variance 0.5 ends up between 7.5 and 12.5, as 0.5 squared is 0.25.
    const float s3 = GryParticleSign();
    const float q = GryParticleRandom();
    // The variance enters squared.
    const float speed = m_speed + m_speed * m_speedVariance * s3 * m_speedVariance * q;
    for (int i = 0; i < 3; ++i) p.velocity[i] = spawn.inheritedVelocity[i] + spawn.direction[i] * speed;

    // Size 1 and white are what a particle keeps when the system has no curve to replace them.
    p.size = 1.0f;
    p.sizeJitter = s2 * m;
    p.colour[0] = p.colour[1] = p.colour[2] = p.colour[3] = 1.0f;
    // Lifetime 2 with variance 0.25 gives between 1.5 and 2.5 seconds.
    p.lifetime = m_lifetime * (1.0f + s1 * e);
    p.age = spawn.age;
    // Tested again because the particle's own life may be shorter than the system's. m_liveCount
    // has not moved yet, so the half-filled slot is reused by the next spawn. The negated form
    // also refuses an age or lifetime that is not a number.
    if (!(p.age < p.lifetime + 0.001f)) return false;

    p.rotation = 0.0f;
    // Never on both sides of zero by itself; rotationSign later flips the whole angle.
    p.rotationOffset = m_rotationVariance * u;
    p.rotationSign = rotationSign;
    std::memset(p.cursors, 0, sizeof p.cursors);
    p.startFrame = 0;
    // The whole texture, unless a frame gives the rectangle.
    const float whole[4] = {0.0f, 1.0f, 1.0f, 0.0f};
    std::memcpy(p.rect, whole, 16);
    if (m_frameMode == FRAMES_RANDOM || m_frameMode == FRAMES_RANDOM_LOOP) {
        p.startFrame = m_frames.empty() ? 0 : int32_t(std::rand() % int(m_frames.size()));
        SetFrame(p, p.startFrame);
    } else if (m_frameMode == FRAMES_FIRST) {
        SetFrame(p, 0);
    }
    p.emitter = spawn.emitter;
    // Where the emitter stands now, the starting point for FollowEmitter's first difference.
    if (p.emitter)
        p.emitter->GetTranslation(p.followed);
    else
        std::memset(p.followed, 0, sizeof p.followed);
    ++m_liveCount;
    return true;
}

namespace {
// The key that starts the segment holding x, searched from the cursor
// onwards, and the fraction f into the segment; the last key (f = 0) when x
// is its time within rounding; -1 when none.
template <typename Key>
int Segment(const std::vector<Key>& curve, uint32_t& cursor, float x, float& f) {
    // The curve must not be empty; callers check that. The search never goes back, so x must not
    // fall from one call to the next for the same cursor. With keys at 0, 0.5 and 1, x = 0.75
    // gives key 1 and f = 0.5. The half-open test also guarantees a divisor above zero.
    const size_t n = curve.size();
    for (size_t i = cursor; i + 1 < n; ++i) {
        if (curve[i].time <= x && x < curve[i + 1].time) {
            cursor = uint32_t(i);
            f = (x - curve[i].time) / (curve[i + 1].time - curve[i].time);
            return int(i);
        }
    }
    const float last = curve[n - 1].time;
    // Age divided by lifetime may miss the last key's time by a rounding error; without the
    // tolerance the value would drop to 0 there.
    if (std::fabs(x - last) < 1e-6f * std::max({1.0f, std::fabs(x), std::fabs(last)})) {
        cursor = uint32_t(n - 1);
        f = 0.0f;
        return int(n - 1);
    }
    return -1;
}

float Lerp(float a, float b, float f) {
    return f == 0.0f ? a : a + (b - a) * f;
}
}  // namespace

float GryParticleSystem::Scalar(const std::vector<ScalarKey>& curve, uint32_t& cursor, float x) const {
    float f;
    const int i = Segment(curve, cursor, x, f);
    // Outside the keys the value is 0, not the nearest key's.
    if (i < 0) return 0.0f;
    const ScalarKey& a = curve[size_t(i)];
    // At the last key both ends are the same key.
    const ScalarKey& b = curve[std::min(size_t(i) + 1, curve.size() - 1)];
    return Lerp(a.value, b.value, f);
}

void GryParticleSystem::Colour(uint32_t& cursor, float x, float out[3]) const {
    float f;
    const int i = Segment(m_colourCurve, cursor, x, f);
    if (i < 0) {
        out[0] = out[1] = out[2] = 0.0f;
        return;
    }
    const ColourKey& a = m_colourCurve[size_t(i)];
    const ColourKey& b = m_colourCurve[std::min(size_t(i) + 1, m_colourCurve.size() - 1)];
    out[0] = Lerp(a.r, b.r, f);
    out[1] = Lerp(a.g, b.g, f);
    out[2] = Lerp(a.b, b.b, f);
}

// Needs at least one frame. The last entry marks the end of the loop, so n entries make n - 1
// steps.
void GryParticleSystem::FrameRect(GryParticle& p, float x) const {
    const size_t n = m_frames.size();
    const float last = m_frames[n - 1].time;
    // A last frame time of zero or less cannot be looped over.
    if (last > 0.0f && x > last) x = std::fmod(x, last) == 0.0f ? last : std::fmod(x, last);
    uint32_t& cursor = p.cursors[4];
    for (size_t i = cursor; i + 1 < n; ++i) {
        if (m_frames[i].time <= x && x <= m_frames[i + 1].time) {
            cursor = uint32_t(i);
            size_t frame = i + size_t(std::max(p.startFrame, 0));
            // Wraps by the number of steps. With 5 frames, start frame 3 and segment 2 the sum is
            // 5, which becomes frame 1.
            if (frame > n - 1) frame -= n - 1;
            SetFrame(p, int32_t(frame));
            return;
        }
    }
    // Reached when the time has wrapped to before the cursor, or when there is a single frame. The
    // start frame is shown for this update and the reset cursor lets the next one search from the
    // beginning.
    SetFrame(p, p.startFrame);
    cursor = 0;
}

void GryParticleSystem::Update(float dt, const GryCamera* camera) {
    // At most one step is taken per call. With a minimum step of 0.03 and dt 0.02, the first call
    // only saves up; the second has 0.04, steps by 0.03 and leaves 0.01.
    m_accumulator += dt;
    const float step = std::max(dt, m_minimumStep);
    if (step > m_accumulator) return;
    m_accumulator -= step;
    // A camera set on the system wins over the one passed in.
    if (m_camera) camera = m_camera;
    const GryCamera& view = camera ? *camera : DefaultCamera();

    for (uint32_t i = 0; i < m_liveCount; ++i) {
        GryParticle& p = m_particles[i];
        for (int k = 0; k < 3; ++k) {
            // Velocity changes first and the position then uses the new value. Damping pulls
            // against velocity, so acceleration 10 with damping 2 settles at 5.
            p.velocity[k] += step * (m_acceleration[k] - m_damping[k] * p.velocity[k]);
            p.position[k] += step * p.velocity[k];
        }
        // Taken before this step's ageing, so a particle spawned with age 0 is first drawn at the
        // start of its curves.
        const float t = p.age / p.lifetime;
        if (!m_alphaCurve.empty())
            p.colour[3] = std::clamp(Scalar(m_alphaCurve, p.cursors[0], t), 0.0f, 1.0f);
        if (!m_sizeCurve.empty()) p.size = Scalar(m_sizeCurve, p.cursors[1], t) * m_sizeCurveScale;
        if (!m_rotationCurve.empty()) p.rotation = Scalar(m_rotationCurve, p.cursors[2], t);
        if (!m_colourCurve.empty()) Colour(p.cursors[3], t, p.colour);
        if (!m_frames.empty() && m_frameMode >= FRAMES_LOOP && m_frameMode <= FRAMES_OVER_LIFE)
            FrameRect(p, m_frameMode == FRAMES_OVER_LIFE ? t : p.age);
    }

    if (m_liveCount && m_mesh) {
        for (size_t s = 0; s < m_mesh->m_streams.size() && s < m_streamUpdates.size(); ++s) {
            GryVertexStream& stream = *m_mesh->m_streams[s];
            if (!stream.buffer || !m_streamUpdates[s]) continue;
            // Locks just the part that holds live quads.
            auto* out = static_cast<uint8_t*>(stream.buffer->Lock(2, 0, stream.stride * 4 * m_liveCount));
            if (!out) continue;
            (this->*m_streamUpdates[s])(out, view);
            stream.count = 4 * m_liveCount;
            stream.buffer->Unlock(1);
        }
        if (m_mesh->m_indexStream) m_mesh->m_indexStream->count = 6 * m_liveCount;
    }
    // Comes after the streams are written, so they show the age the curves were read at.
    for (uint32_t i = 0; i < m_liveCount; ++i) m_particles[i].age += step;
}

void GryParticleSystem::RemoveDead() {
    for (uint32_t i = 0; i < m_liveCount;) {
        if (m_particles[i].age > m_particles[i].lifetime) {
            // i stays put, because the particle moved in has not been tested yet. Order is not
            // kept: of A, B, C, D with B dead, A, D, C remain.
            m_particles[i] = m_particles[m_liveCount - 1];
            --m_liveCount;
        } else {
            ++i;
        }
    }
}

void GryParticleSystem::ForgetEmitter(const GryParticleEmitter* emitter) {
    // Goes through the whole pool, not just the live part, so no slot keeps the pointer.
    for (GryParticle& p : m_particles)
        if (p.emitter == emitter) p.emitter = nullptr;
}

void GryParticleSystem::UpdateColours(uint8_t* out, const GryCamera&) {
    for (uint32_t i = 0; i < m_liveCount; ++i) {
        const GryParticle& p = m_particles[i];
        // The four corners share one colour, and m_alphaScale applies to alpha alone. Vertices are
        // written 4 bytes apart, 16 to a quad.
        const uint8_t rgba[4] = {Byte(p.colour[0]), Byte(p.colour[1]), Byte(p.colour[2]),
                                 Byte(m_alphaScale * p.colour[3])};
        for (int v = 0; v < 4; ++v) std::memcpy(out + 16 * i + 4 * size_t(v), rgba, 4);
    }
}

void GryParticleSystem::UpdateTexCoords(uint8_t* out, const GryCamera&) {
    for (uint32_t i = 0; i < m_liveCount; ++i) {
        const float* r = m_particles[i].rect;
        // With the default rectangle 0, 1, 1, 0 the corners get (0, 0), (1, 0), (0, 1) and (1, 1),
        // in the order the indices expect. Vertices are 2 bytes apart.
        const uint8_t uv[8] = {Byte(r[0]), Byte(r[3]), Byte(r[2]), Byte(r[3]),
                               Byte(r[0]), Byte(r[1]), Byte(r[2]), Byte(r[1])};
        std::memcpy(out + 8 * i, uv, 8);
    }
}

void GryParticleSystem::FollowEmitter(GryParticle& p) const {
    if (!m_followsEmitter || !p.emitter) return;
    float now[3];
    p.emitter->GetTranslation(now);
    for (int k = 0; k < 3; ++k) {
        // Adds the emitter's movement since the last call and stores the new place, so a shift
        // counts once: from 3 to 5 moves the particle by 2. Once ForgetEmitter has cleared the
        // pointer, the particle carries on from where it is.
        p.position[k] += now[k] - p.followed[k];
        p.followed[k] = now[k];
    }
}

void GryParticleSystem::UpdateFacingPositions(uint8_t* out, const GryCamera& camera) {
    const NuvVector3& eye = camera.m_eye;
    // Points from the target to the eye, so a positive depth offset moves quads towards the
    // viewer.
    float forward[3] = {eye.x - camera.m_target.x, eye.y - camera.m_target.y, eye.z - camera.m_target.z};
    Normalize(forward);
    const float up[3] = {camera.m_up.x, camera.m_up.y, camera.m_up.z};
    float right[3];
    // Not normalised: the quad keeps its proportions when up is a unit vector at right angles to
    // the view direction.
    Cross(up, forward, right);
    auto* v = reinterpret_cast<float*>(out);
    for (uint32_t i = 0; i < m_liveCount; ++i) {
        GryParticle& p = m_particles[i];
        // Size 2, scale 0.5 and jitter 0.25 give 1.25.
        const float s = p.size * m_sizeScale * (1.0f + p.sizeJitter);
        // A pivot of 0 centres the quad on the particle. With a half width of 0.5, a pivot of 0.5
        // puts its left edge there instead, and the rotation below turns about that edge.
        const float x0 = (m_pivot[0] - m_halfWidth) * s, x1 = (m_pivot[0] + m_halfWidth) * s;
        const float y0 = (m_pivot[1] - m_halfHeight) * s, y1 = (m_pivot[1] + m_halfHeight) * s;
        const float corners[4][2] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}};
        const float angle = (p.rotation + p.rotationOffset + m_baseRotation) * p.rotationSign;
        const float c = std::cos(angle), sn = std::sin(angle);
        // Moves the particle itself, so it must precede the centre.
        FollowEmitter(p);
        float centre[3];
        for (int k = 0; k < 3; ++k) centre[k] = p.position[k] + forward[k] * m_depthOffset;
        for (int corner = 0; corner < 4; ++corner) {
            const float x = corners[corner][0] * c - corners[corner][1] * sn;
            const float y = corners[corner][0] * sn + corners[corner][1] * c;
            // Twelve floats per quad, three per corner.
            float* w = v + 12 * size_t(i) + 3 * size_t(corner);
            for (int k = 0; k < 3; ++k) w[k] = centre[k] + x * right[k] + y * up[k];
        }
    }
}

void GryParticleSystem::UpdateStretchedPositions(uint8_t* out, const GryCamera& camera) {
    auto* v = reinterpret_cast<float*>(out);
    for (uint32_t i = 0; i < m_liveCount; ++i) {
        GryParticle& p = m_particles[i];
        const float s = p.size * m_sizeScale * (1.0f + p.sizeJitter);
        // Half the quad's length, since the corners lie at plus and minus d. Velocity 10 with
        // factor 0.1 gives 1; if longest is 0.5, d shrinks to 0.5 and the quad is 1 long.
        float d[3] = {p.velocity[0] * m_stretchVelocity, p.velocity[1] * m_stretchVelocity,
                      p.velocity[2] * m_stretchVelocity};
        float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        if (length < kTiny) length = 0.0f;
        const float longest = s * m_stretchLength;
        if (length > longest && length > 0.0f)
            for (float& k : d) k *= longest / length;
        FollowEmitter(p);
        float toEye[3] = {camera.m_eye.x - p.position[0], camera.m_eye.y - p.position[1],
                          camera.m_eye.z - p.position[2]};
        float side[3];
        // Perpendicular to both motion and view, which turns the quad about its direction of
        // travel to face the eye. For a particle at rest or moving straight at the eye the result
        // is zero, and the quad has no area.
        Cross(d, toEye, side);
        Normalize(side);
        for (float& k : side) k *= s * m_halfWidth;
        // RotateAbout needs a unit axis.
        Normalize(toEye);
        const float angle = (p.rotation + p.rotationOffset + m_baseRotation) * p.rotationSign;
        float offsets[4][3];
        for (int k = 0; k < 3; ++k) {
            // Same corner order as the facing quads: the texture's first axis runs across the
            // motion and its second along it.
            offsets[0][k] = -d[k] - side[k];
            offsets[1][k] = side[k] - d[k];
            offsets[2][k] = d[k] - side[k];
            offsets[3][k] = d[k] + side[k];
        }
        for (int corner = 0; corner < 4; ++corner) {
            if (angle != 0.0f) RotateAbout(toEye, angle, offsets[corner]);
            float* w = v + 12 * size_t(i) + 3 * size_t(corner);
            for (int k = 0; k < 3; ++k) w[k] = p.position[k] + offsets[corner][k];
        }
    }
}
