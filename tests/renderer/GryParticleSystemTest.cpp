// Particle systems built from containers: spawning, the seeded draws, the
// quads that reach the GPU, curves and frame modes, emitters and the
// registry.
#include <gtest/gtest.h>

#include <cstdint>

#include <cmath>
#include <cstdlib>

#include "ParticleFixture.h"

using namespace zovtest;

namespace {

// Fixture for tests that spawn particles by hand: a system goes into a container, the container is
// loaded as the fixture's model, and the registry hands back the system that came out of it.
class ParticleSystem : public ParticleFiles {
protected:
    // The description's name serves both as the file name and as the registry key, so a test that
    // loads several systems gives each its own name.
    std::shared_ptr<GryParticleSystem> Load(const ParticleSystemDesc& desc) {
        GryContainerWriter w = ParticleWriter();
        w.AddParticleSystem(desc);
        UseModel("models/" + desc.name + ".gry", w);
        return Registry().Find(desc.name);
    }
    // Sets position and age alone; direction and inherited velocity keep the defaults of
    // GryParticleSpawn. A non-zero age means the particle has already lived that long when it is
    // spawned.
    static GryParticleSpawn At(float x, float y, float z, float age = 0.0f) {
        GryParticleSpawn s;
        s.position[0] = x;
        s.position[1] = y;
        s.position[2] = z;
        s.age = age;
        return s;
    }
};

TEST_F(ParticleSystem, IsBuiltWithTheModelAndRefusesSpawnsWhenFullOrExpired) {
    ParticleSystemDesc d;
    d.name = "sparks";
    d.counts[0] = 1;
    d.counts[1] = 3;
    d.lifetime = 1.0f;
    auto system = Load(d);
    ASSERT_TRUE(system);
    ASSERT_EQ(model->GetParticleSystems().size(), 1u);
    EXPECT_EQ(model->GetParticleSystems()[0], system);
    EXPECT_EQ(system->GetCapacity(), 3u);
    EXPECT_TRUE(model->GetParts().empty()) << "the system's part is skipped";
    // The system's part record points at the model's world matrix of the
    // part's node where its 32 bits reach that far, and holds 0 where not.
    GryContainer* container = model->GetResource()->GetContainer();
    ASSERT_NE(container, nullptr);
    const uint8_t* part = container->Array(GryContainerLayout::Root::kParts).PointerAt(0);
    const uint8_t* field = part + GryContainerLayout::Part::kWorldMatrix;
    const auto* world = reinterpret_cast<const uint8_t*>(model->GetWorldMatrices());
    const intptr_t distance = reinterpret_cast<intptr_t>(world) - reinterpret_cast<intptr_t>(field);
    // The field holds a signed 32-bit distance counted from its own address. How far apart the
    // container and the model's matrices lie depends on the allocator, so either outcome is valid
    // and the test has to accept both.
    if (distance >= INT32_MIN && distance <= INT32_MAX)
        EXPECT_EQ(GryResolve(field), world);
    else
        EXPECT_EQ(GryReadI32(field), 0);

    // Two triangles per particle.
    const GryVertexStream& index = *system->m_mesh->m_indexStream;
    // 3 particles x 6 indices x 2 bytes = 36 bytes. Particle n uses vertices 4n to 4n + 3, and its
    // second triangle runs 3, 2, 1 so that it shares the edge 1-2 with the first.
    const std::vector<uint8_t> bytes = ReadBack(*index.buffer, 36, true);
    std::vector<uint16_t> indices(18);
    std::memcpy(indices.data(), bytes.data(), 36);
    EXPECT_EQ(indices, (std::vector<uint16_t>{0, 1, 2, 3, 2, 1, 4, 5, 6, 7, 6, 5, 8, 9, 10, 11, 10, 9}));

    EXPECT_FALSE(system->Spawn(At(0, 0, 0, 1.5f))) << "older than its life";
    // 0.0005 s past its life but accepted. This is the particle that has to be gone after the
    // update below, when it is 1.1005 s old and the other two are 0.1 s old.
    EXPECT_TRUE(system->Spawn(At(0, 0, 0, 1.0005f))) << "within the tolerance";
    EXPECT_TRUE(system->Spawn(At(0, 0, 0)));
    EXPECT_TRUE(system->Spawn(At(0, 0, 0)));
    EXPECT_FALSE(system->Spawn(At(0, 0, 0))) << "full";
    EXPECT_EQ(system->GetLiveCount(), 3u);

    // The old particle goes after the frame; its slot serves a new spawn.
    system->Update(0.1f, nullptr);
    system->RemoveDead();
    EXPECT_EQ(system->GetLiveCount(), 2u);
    EXPECT_TRUE(system->Spawn(At(0, 0, 0)));

    // With a lifetime variance the drawn lifetime can end before the spawn age.
    ParticleSystemDesc v = d;
    v.name = "short";
    // Drawn lifetimes spread over 1 x (1 ± 0.9), that is 0.1 to 1.9 s, so a spawn aged 0.9 s is
    // refused when the draw falls short of that. With 30 slots for 20 tries, a refusal cannot come
    // from a full system.
    v.lifetimeVariance = 0.9f;
    v.counts[1] = 30;
    auto shortLived = Load(v);
    int refused = 0;
    std::srand(3);
    for (int i = 0; i < 20; ++i) refused += shortLived->Spawn(At(0, 0, 0, 0.9f)) ? 0 : 1;
    EXPECT_GT(refused, 0);
    for (uint32_t i = 0; i < shortLived->GetLiveCount(); ++i)
        EXPECT_LT(shortLived->GetParticle(i).age, shortLived->GetParticle(i).lifetime + 0.001f);
}

// Spawn takes its random values from std::rand in a fixed order. The test seeds the generator,
// spawns, seeds it again and repeats the draws by hand, so adding, dropping or reordering a draw
// in Spawn breaks the expectations here.
TEST_F(ParticleSystem, SeededSpawnsAndTheQuadsTheyDraw) {
    ParticleSystemDesc d;
    d.name = "seeded";
    d.counts[0] = 2;
    d.lifetime = 2.0f;
    d.lifetimeVariance = 0.5f;
    d.sizeVariance = 0.25f;
    d.rotationVariance = 0.3f;
    d.rotationSignMode = 1;
    d.speed = 4.0f;
    d.speedVariance = 0.5f;
    d.sizeScale = 2.0f;
    d.alphaScale = 0.5f;
    d.frameMode = 2;
    auto system = Load(d);
    ASSERT_TRUE(system);

    GryParticleSpawn spawn = At(1, 2, 0);
    // A unit direction along x puts the drawn speed into velocity[0] alone, while the inherited
    // velocity arrives unscaled in velocity[1].
    spawn.direction[0] = 1.0f;
    spawn.inheritedVelocity[1] = 3.0f;
    std::srand(42);
    ASSERT_TRUE(system->Spawn(spawn));

    // The draws in their order, replayed.
    std::srand(42);
    auto r = [] { return float(std::rand()) * (1.0f / 2147483648.0f); };
    auto sign = [] { return float((std::rand() % 2) * 2 - 1); };
    // The declarators of one declaration are evaluated from left to right, which fixes the order
    // of the draws. Folding them into a single expression would leave that order to the compiler.
    const float s1 = sign(), e = 0.5f * r(), u = r(), s2 = sign(), m = 0.25f * r();
    const float rotationSign = r() > 0.5f ? 1.0f : -1.0f;
    const float s3 = sign(), q = r();
    const GryParticle& p = system->GetParticle(0);
    EXPECT_FLOAT_EQ(p.lifetime, 2.0f * (1.0f + s1 * e));
    EXPECT_FLOAT_EQ(p.rotationOffset, 0.3f * u);
    EXPECT_FLOAT_EQ(p.sizeJitter, s2 * m);
    EXPECT_EQ(p.rotationSign, rotationSign);
    // The variance counts for half: 4 x 0.5 x 0.5 = 1, so speeds run from 3 to 5 rather than from
    // 2 to 6.
    const float speed = 4.0f + 4.0f * 0.5f * s3 * 0.5f * q;
    EXPECT_FLOAT_EQ(p.velocity[0], speed);
    EXPECT_FLOAT_EQ(p.velocity[1], 3.0f);

    // One particle with a known pose, drawn for a camera looking down -z:
    // right is +x, up +y. Size 2 x (1 + jitter), turned by the rotation.
    GryParticle& known = system->GetParticle(0);
    // With the velocity at zero the quad stays centred on the spawn point (1, 2, 0). The lifetime
    // keeps its drawn value, which is at least 2 x 0.5 = 1 s, so the 0.5 s update cannot outlast
    // it.
    known.velocity[0] = known.velocity[1] = known.velocity[2] = 0.0f;
    known.sizeJitter = 0.0f;
    known.rotationOffset = float(M_PI / 2);
    known.rotationSign = 1.0f;
    GryCamera camera;
    FrontCamera(camera);
    system->Update(0.5f, &camera);
    const std::vector<float> corners = ReadFloats(*system->m_mesh->m_streams[0]->buffer, 12);
    // Corners (-1,-1), (1,-1), (-1,1), (1,1) turned by 90 degrees about (1, 2).
    const float expected[12] = {2, 1, 0, 2, 3, 0, 0, 1, 0, 0, 3, 0};
    // Size 2 gives half extents of 1. The corner (-1, -1) turns to (1, -1), and adding the centre
    // (1, 2) gives (2, 1, 0), the first three components.
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(corners[size_t(i)], expected[i], 1e-5f) << "component " << i;

    // Colour once per vertex: alpha x 0.5; texture corners of (0, 1, 1, 0).
    const std::vector<uint8_t> colours = ReadBack(*system->m_mesh->m_streams[1]->buffer, 16);
    // Full alpha times 0.5 is 127.5, which is cut to 127 rather than rounded up.
    for (int v = 0; v < 4; ++v)
        EXPECT_EQ(std::vector<uint8_t>(colours.begin() + 4 * v, colours.begin() + 4 * v + 4),
                  (std::vector<uint8_t>{255, 255, 255, 127}));
    // Two bytes per vertex, u then v, with 1.0 stored as 255, in the same corner order as the
    // positions.
    EXPECT_EQ(ReadBack(*system->m_mesh->m_streams[2]->buffer, 8),
              (std::vector<uint8_t>{0, 0, 255, 0, 0, 255, 255, 255}));
    // The system has room for two particles, but the counts cover just the live one: 4 vertices
    // and 6 indices.
    EXPECT_EQ(system->m_mesh->m_streams[0]->count, 4u);
    EXPECT_EQ(system->m_mesh->m_indexStream->count, 6u);
    EXPECT_FLOAT_EQ(system->GetParticle(0).age, 0.5f);
}

TEST_F(ParticleSystem, CurvesFollowTheLifeAndFramesRunOnceOrLoop) {
    ParticleSystemDesc d;
    d.counts[0] = 1;
    d.lifetime = 2.0f;
    // Alpha keys are time and value, with time as a fraction of the life. Frame keys are a time
    // followed by the rectangle u0, v0, u1, v1.
    d.alpha = {{0.0f, 1.0f}, {1.0f, 0.0f}};
    d.frames = {{0.0f, 0.0f, 0.0f, 0.25f, 0.25f}, {0.5f, 0.5f, 0.5f, 0.75f, 0.75f}, {1.0f, 1, 1, 1, 1}};
    // At age 1.25 of a 2 s life, mode 4 stretches the frames over the life: 1.25 / 2 = 0.625 falls
    // in the second frame, u0 0.5. Mode 2 loops them in seconds: 1.25 wraps at the last key's time
    // of 1.0 to 0.25, back in the first frame, u0 0.
    const struct {
        uint32_t mode;
        float u0;  // of the frame at age 1.25
    } cases[] = {{4, 0.5f}, {2, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        d.name = "frames" + std::to_string(c.mode);
        d.frameMode = c.mode;
        auto system = Load(d);
        ASSERT_TRUE(system);
        ASSERT_TRUE(system->Spawn(At(0, 0, 0)));
        // An update evaluates the curves before it advances the age, so these five steps see ages
        // 0, 0.25, 0.5, 0.75 and 1.0 and leave the particle at 1.25.
        for (int step = 0; step < 5; ++step) system->Update(0.25f, nullptr);
        // The fifth step evaluated the particle at age 1.0 (t = 0.5).
        EXPECT_FLOAT_EQ(system->GetParticle(0).colour[3], 0.5f);
        system->Update(0.25f, nullptr);  // at age 1.25
        EXPECT_FLOAT_EQ(system->GetParticle(0).rect[0], c.u0);
    }
    // Frames that all sit at time 0 cannot loop: the first frame stays.
    d.name = "still_frames";
    d.frameMode = 2;
    // The last key's time is the loop length, here zero, so there is nothing to wrap by. The two
    // u0 values differ to show which frame was picked.
    d.frames = {{0.0f, 0.5f, 0.5f, 1, 1}, {0.0f, 0, 0, 1, 1}};
    auto still = Load(d);
    ASSERT_TRUE(still->Spawn(At(0, 0, 0)));
    still->Update(0.25f, nullptr);
    still->Update(0.25f, nullptr);
    EXPECT_FLOAT_EQ(still->GetParticle(0).rect[0], 0.5f);
}

class Emitter : public ParticleSystem {
protected:
    // The system takes the name the emitter refers to and is written to the same container, so the
    // emitter finds it registered. Room for 100 particles keeps a full system from hiding a wrong
    // emission count.
    std::shared_ptr<GryParticleSystem> LoadWithEmitter(const EmitterDesc& emitter, float lifetime = 5.0f) {
        ParticleSystemDesc d;
        d.name = emitter.system;
        d.counts[0] = 100;
        d.lifetime = lifetime;
        GryContainerWriter w = ParticleWriter();
        w.AddParticleSystem(d);
        w.AddEmitter(emitter);
        UseModel("models/" + emitter.system + ".gry", w);
        return Registry().Find(emitter.system);
    }
};

TEST_F(Emitter, LoopsFirstAtTheDelayThenOncePerPeriod) {
    auto system = LoadWithEmitter(LoopingEmitter("loop", 10.0f, 0.25f));
    ASSERT_EQ(instance->GetParticleEmitters().size(), 1u);
    // 1/32 is exact in binary, so the summed time reaches 0.25 s exactly on step 8 with no
    // rounding drift.
    const float dt = 1.0f / 32.0f;
    for (int k = 1; k <= 40; ++k) {
        EXPECT_TRUE(instance->UpdateParticleEmitters(dt, 1.0f));
        // T = k / 32: nothing before 0.25 s, then one at 0.25 and one per 0.1 s.
        const uint32_t expected = k < 8 ? 0u : uint32_t((k - 8) * 10 / 32 + 1);
        // Step 11 is 0.094 s after the first particle and still gives 30 / 32 + 1 = 1; step 12
        // gives 40 / 32 + 1 = 2; step 40 gives 11. The system itself is not updated, so nothing
        // ages or dies.
        ASSERT_EQ(system->GetLiveCount(), expected) << "at " << k << "/32 s";
    }
    // The first particle was spawned 1/32 s old, at the node's origin.
    EXPECT_FLOAT_EQ(system->GetParticle(0).age, dt);
}

TEST_F(Emitter, AHiddenNodeStopsTheEmitterAndShowingItRestartsTheCycle) {
    auto system = LoadWithEmitter(LoopingEmitter("hide", 10.0f, 0.25f));
    const float dt = 1.0f / 32.0f;
    for (int k = 0; k < 16; ++k) instance->UpdateParticleEmitters(dt, 1.0f);
    const uint32_t before = system->GetLiveCount();
    ASSERT_GT(before, 0u);
    model->SetNodeVisible(0, false);
    // A hidden emitter still reports that it is active; it merely emits nothing.
    for (int k = 0; k < 16; ++k) EXPECT_TRUE(instance->UpdateParticleEmitters(dt, 1.0f));
    EXPECT_EQ(system->GetLiveCount(), before);
    // Shown again: the delay runs from the start.
    ShowNodes();
    // Seven steps make 0.21875 s, just short of the delay; the eighth reaches 0.25 s. Had the
    // clock kept the 0.5 s from before hiding, particles would appear sooner.
    for (int k = 0; k < 7; ++k) instance->UpdateParticleEmitters(dt, 1.0f);
    EXPECT_EQ(system->GetLiveCount(), before);
    instance->UpdateParticleEmitters(dt, 1.0f);
    EXPECT_EQ(system->GetLiveCount(), before + 1);
    EXPECT_EQ(instance->GetParticleEmitters()[0]->GetTime(), 0.25f);
}

TEST_F(Emitter, AFinishedEmitterIsDeletedOnceItsParticlesHadTimeToDie) {
    // Four particles over one second, each living half a second.
    EmitterDesc e;
    e.name = "burst";
    e.system = "burst";
    e.perCycle = 4;
    e.duration = 1.0f;
    e.rate = 4.0f;
    e.node = 0;
    auto system = LoadWithEmitter(e, 0.5f);
    // Counts the calls that still reported activity: 8 steps to the end of emission at 1 s and 4
    // more for the last particles' 0.5 s. The limit of 100 ends the loop should the emitter stay
    // active.
    int frames = 0;
    while (instance->UpdateParticleEmitters(0.125f, 1.0f) && frames < 100) ++frames;
    EXPECT_EQ(instance->GetParticleEmitters()[0]->GetTotalEmitted(), 4u);
    EXPECT_TRUE(instance->GetParticleEmitters()[0]->IsFinished());
    // Emission ended at 1 s; the emitter reports idle once 0.5 s more passed.
    EXPECT_EQ(frames, 12);
    // The call that reports idle leaves the finished emitter in the list, which is why its totals
    // could be read above; the next call removes it.
    instance->UpdateParticleEmitters(0.125f, 1.0f);
    EXPECT_TRUE(instance->GetParticleEmitters().empty());
}

// A burst (not looping) emits its count once its duration has passed,
// its particles a period (1 / rate) apart in age; a rate of 0 gives them
// all the same age.
TEST_F(Emitter, ABurstEmitsItsCountWhateverItsRate) {
    for (const float rate : {4.0f, 0.0f}) {
        SCOPED_TRACE("rate " + std::to_string(rate));
        EmitterDesc e;
        e.name = e.system = rate > 0.0f ? "burst_rated" : "burst_unrated";
        e.perCycle = 4;
        e.duration = 0.25f;
        e.rate = rate;
        e.node = 0;
        auto system = LoadWithEmitter(e);
        // One step longer than the whole duration, so the entire burst falls into a single update.
        const float dt = 0.5f;
        EXPECT_TRUE(instance->UpdateParticleEmitters(dt, 1.0f));
        ASSERT_EQ(system->GetLiveCount(), 4u);
        const float period = rate > 0.0f ? 1.0f / rate : 0.0f;
        // At rate 4 the ages are 0.5, 0.25, 0 and -0.25: the last particle is spawned with a
        // negative age. At rate 0 all four are 0.5.
        for (uint32_t i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(system->GetParticle(i).age, dt - float(i) * period);
        instance->UpdateParticleEmitters(dt, 1.0f);
        EXPECT_EQ(system->GetLiveCount(), 4u) << "once only";
        EXPECT_TRUE(instance->GetParticleEmitters()[0]->IsFinished());
    }
}

TEST_F(Emitter, ParticlesOutliveTheirEmitterAndStopFollowingIt) {
    ParticleSystemDesc d;
    d.name = "trail";
    d.counts[0] = 10;
    d.lifetime = 5.0f;
    d.followsEmitter = 1;
    GryContainerWriter w = ParticleWriter();
    w.AddParticleSystem(d);
    w.AddEmitter(LoopingEmitter("trail", 10.0f, 0.0f));
    UseModel("models/trail.gry", w);
    auto system = Registry().Find("trail");
    instance->UpdateParticleEmitters(0.1f, 1.0f);
    ASSERT_GT(system->GetLiveCount(), 0u);
    // The particle refers to its emitter by plain address and does not keep it alive. Destroying
    // the instance must therefore clear that address, or the system's next update would follow a
    // dangling pointer.
    EXPECT_EQ(system->GetParticle(0).emitter, instance->GetParticleEmitters()[0].get());
    instance.reset();
    EXPECT_EQ(system->GetParticle(0).emitter, nullptr);
    GryCamera camera;
    FrontCamera(camera);
    system->Update(0.1f, &camera);
    EXPECT_FLOAT_EQ(system->GetParticle(0).position[0], 0.0f);
}

// A follower moves with its emitter's travel whether the emitters or the
// system update first in a frame (the system first sees it a frame late).
TEST_F(Emitter, FollowersMoveWithTheirEmitterInEitherUpdateOrder) {
    for (const bool emittersFirst : {true, false}) {
        ParticleSystemDesc d;
        d.name = emittersFirst ? "follow_a" : "follow_b";
        d.counts[0] = 10;
        d.lifetime = 50.0f;
        d.followsEmitter = 1;
        GryContainerWriter w = ParticleWriter();
        w.AddParticleSystem(d);
        // Half a particle per second: the 0.7 s this test runs produce a single one, so index 0 is
        // the same particle throughout.
        w.AddEmitter(LoopingEmitter(d.name, 0.5f, 0.0f));
        UseModel("models/" + d.name + ".gry", w);
        auto system = Registry().Find(d.name);
        GryCamera camera;
        FrontCamera(camera);
        instance->UpdateParticleEmitters(0.1f, 1.0f);
        ASSERT_EQ(system->GetLiveCount(), 1u);
        float x = 0.0f;
        for (int frame = 0; frame < 6; ++frame) {
            // The emitter travels 2 units in each of the first five frames and rests in the sixth,
            // which gives a system that updates first the chance to catch up.
            if (frame < 5) x += 2.0f;
            instance->UpdateNodes(NuvMatrix4::Translation({x, 0.0f, 0.0f}), true);
            if (emittersFirst) instance->UpdateParticleEmitters(0.1f, 1.0f);
            system->Update(0.1f, &camera);
            if (!emittersFirst) instance->UpdateParticleEmitters(0.1f, 1.0f);
            // With the system first, frame 0 has the node at 2 and the particle still at 0; by
            // frame 4 they are at 10 and 8, and in the resting frame 5 both are at 10.
            const float expected = emittersFirst || frame == 5 ? x : x - 2.0f;
            EXPECT_NEAR(system->GetParticle(0).position[0], expected, 1e-4f)
                << (emittersFirst ? "emitters first" : "system first") << ", frame " << frame;
        }
    }
}

TEST_F(Emitter, ARateMultiplierOfZeroEmitsNothing) {
    auto system = LoadWithEmitter(LoopingEmitter("zero", 10.0f, 0.0f));
    for (int k = 0; k < 10; ++k) instance->UpdateParticleEmitters(0.1f, 0.0f);
    EXPECT_EQ(system->GetLiveCount(), 0u);
    // The second at multiplier zero did not finish the emitter: it emits again as soon as the
    // multiplier is back.
    instance->UpdateParticleEmitters(0.1f, 1.0f);
    EXPECT_GT(system->GetLiveCount(), 0u);
}

TEST_F(Emitter, OnlyPointAndBoxEmittersWithARegisteredSystemAreMade) {
    ParticleSystemDesc d;
    d.name = "known";
    GryContainerWriter w = ParticleWriter();
    w.AddParticleSystem(d);
    EmitterDesc point = LoopingEmitter("known", 1, 0), missing = LoopingEmitter("unknown", 1, 0),
                line = LoopingEmitter("known", 1, 0), box = LoopingEmitter("known", 1, 0);
    point.name = "point";
    line.type = 1;
    box.type = 3;
    box.name = "box";
    // The box holds full edge lengths centred on the node, so a side of 2 allows positions from -1
    // to 1.
    box.box[0] = box.box[1] = box.box[2] = 2.0f;
    for (const EmitterDesc& e : {point, missing, line, box}) w.AddEmitter(e);
    UseModel("models/kinds.gry", w);
    const auto& emitters = instance->GetParticleEmitters();
    ASSERT_EQ(emitters.size(), 2u);
    EXPECT_STREQ(emitters[0]->GetName().GetText(), "point");
    EXPECT_STREQ(emitters[1]->GetName().GetText(), "box");
    ASSERT_NE(dynamic_cast<GryBoxParticleEmitter*>(emitters[1].get()), nullptr);

    // Box spawns stay inside the box around the node.
    auto system = Registry().Find("known");
    std::srand(5);
    // Updates the box emitter directly, so the point emitter, which feeds the same system, adds
    // nothing. The system is not updated either, so the particles are still where they were
    // spawned.
    for (int k = 0; k < 20; ++k) emitters[1]->Update(1.0f);
    ASSERT_GT(system->GetLiveCount(), 0u);
    for (uint32_t i = 0; i < system->GetLiveCount(); ++i)
        for (float c : system->GetParticle(i).position) EXPECT_LE(std::fabs(c), 1.0f);
}

TEST_F(ParticleSystem, RegistryRunsInNameOrderAndSubmitAllRemovesExpiredParticles) {
    ParticleSystemDesc b;
    b.name = "b_live";
    b.counts[0] = 2;
    b.lifetime = 1.0f;
    ParticleSystemDesc a = b;
    a.name = "a_expiring";
    GryContainerWriter w = ParticleWriter();
    // Added out of alphabetical order, so that the sorted names below cannot come from the order
    // of insertion.
    w.AddParticleSystem(b);
    w.AddParticleSystem(a);
    ParticleSystemDesc idle = b;
    idle.name = "c_idle";
    w.AddParticleSystem(idle);
    UseModel("models/registry.gry", w);
    std::vector<std::string> names;
    for (const auto& [name, system] : Registry().GetSystems()) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"a_expiring", "b_live", "c_idle"}));
    EXPECT_FALSE(Registry().Add(Registry().Find("b_live"), "b_live"));

    auto expiring = Registry().Find("a_expiring"), live = Registry().Find("b_live");
    // After the 0.5 s update this particle is 1.4 s old, past its 1 s life, while the other is at
    // 0.5 s.
    ASSERT_TRUE(expiring->Spawn(At(0, 0, 0, 0.9f)));
    ASSERT_TRUE(live->Spawn(At(0, 0, 0)));
    GryCamera camera;
    FrontCamera(camera);
    Registry().UpdateAll(0.5f, &camera);
    GryRenderQueue queue(&files.renderer.Device(), 8);
    // Expired particles are dropped after their system is queued, so the expiring one is still
    // submitted for this frame and ends with no live particles.
    Registry().SubmitAll(&queue, &files.renderer.Device(), &camera);
    ASSERT_EQ(queue.GetEntries().size(), 2u) << "the idle system is not submitted";
    EXPECT_EQ(queue.GetEntries()[0].renderable, expiring.get());
    EXPECT_EQ(expiring->GetLiveCount(), 0u);
    EXPECT_EQ(live->GetLiveCount(), 1u);

    // The model's release drops its systems from the registry.
    instance.reset();
    // The test still holds shared pointers to two of the systems, so the empty registry shows that
    // the model takes its systems out itself rather than their vanishing with the last reference.
    model.reset();
    EXPECT_EQ(Registry().GetCount(), 0u);
}

}  // namespace
