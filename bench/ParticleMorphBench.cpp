// Particle and morph costs on llvmpipe (EGL surfaceless):
//  - one update step of a system of 1,000 live particles (physics, curves,
//    camera-facing quads, colours and texture coordinates written and
//    uploaded), against a plain loop that moves 1,000 points and writes their
//    four corners into an array;
//  - one re-blend of a morph over a 1,000-vertex float3 mesh with one target
//    (read base and target, write and upload the destination), against a
//    plain loop of base + weight x target over the same floats.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "BenchRatios.h"
#include "GryCamera.h"
#include "GryContainer.h"
#include "GryContainerWriter.h"
#include "GryContext.h"
#include "GryMesh.h"
#include "GryModel.h"
#include "GryMorphController.h"
#include "GryParticleSystem.h"
#include "GryRenderable.h"
#include "NuvApplicationParameters.h"
#include "NuvEGLSurfacelessView.h"

namespace {
namespace L = GryContainerLayout;
// Used by both sides of each pair: particles against points, and mesh vertices against plain
// floats. The labels spell out 1000 as text and don't follow a change here.
constexpr int kCount = 1000;

// Copies the floats' bytes unchanged, four per float: the 3,000 floats of a mesh become 12,000
// bytes, or 12 for each of its 1,000 vertices.
std::vector<uint8_t> Floats(const std::vector<float>& v) {
    std::vector<uint8_t> out(v.size() * 4);
    std::memcpy(out.data(), v.data(), out.size());
    return out;
}

// A GL context and a container with a 1,000-particle system and a morph of
// a 1,000-vertex mesh.
struct Bench {
    NuvApplicationParameters parameters;
    NuvEGLSurfacelessView surface{64, 64};
    std::unique_ptr<GryContext> root;
    // Owned by this struct and deleted in the destructor while the GL context still exists.
    GryContainer* container = nullptr;
    GryCamera camera;

    Bench() {
        // GryContext is given no surface, so the surface is made the main one before the context
        // is built.
        NuvGLSurface::SetMain(&surface);
        root = std::make_unique<GryContext>();
        GryContainerWriter w;
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        w.AddNode("root", -1, identity);
        std::vector<float> base(3 * kCount), offsets(3 * kCount);
        for (int i = 0; i < 3 * kCount; ++i) {
            // Repeating ramps give the same data on each run: base goes from 0 to 0.96, and index
            // 100 gives 100 % 97 = 3, so 0.03. Offsets stay between 0 and 0.012.
            base[size_t(i)] = float(i % 97) * 0.01f;
            offsets[size_t(i)] = float(i % 13) * 0.001f;
        }
        GryContainerWriter::MeshDesc mesh;
        mesh.name = "body";
        mesh.vertexCount = kCount;
        mesh.streams = {{0, 2, 0, 0, 12}, {1, 47, 0, 0, 12}, {3, 45, 0, 0, 12}};
        mesh.vertexData = Floats(base);
        // The target starts as a copy of the body, which keeps the vertex count equal. It then
        // keeps one stream and takes the offsets as its data.
        GryContainerWriter::MeshDesc target = mesh;
        target.name = "body_target";
        target.streams = {{0, 2, 0, 0, 12}};
        target.vertexData = Floats(offsets);
        GryContainerWriter::MaterialDesc material;
        material.name = "none";
        // The body is added first because both the part and the morph refer to it by this index.
        const int b = w.AddMesh(mesh);
        w.AddPart("body", b, w.AddMaterial(material), 0);
        w.AddMorph("morph", 1, {b}, {w.AddMesh(target)}, {0.0f, 0.5f});
        GryContainerWriter::ParticleSystemDesc system;
        system.name = "sparks";
        system.counts[0] = kCount;
        // At 1/60 per update it would take 60 million updates to reach this age, so the particles
        // stay alive through the timed loop.
        system.lifetime = 1e6f;
        system.speed = 1.0f;
        system.acceleration[1] = -9.8f;
        system.alpha = {{0.0f, 1.0f}, {1.0f, 0.0f}};
        system.size = {{0.0f, 1.0f}, {1.0f, 2.0f}};
        system.colour = {{0.0f, 1, 1, 1}, {1.0f, 1, 0, 0}};
        w.AddParticleSystem(system);
        const std::vector<uint8_t> payload = w.BuildPayload();
        std::string reason;
        container = GryContainer::FromPayload(payload.data(), payload.size(), 0, reason);
        camera.SetOrthographicExtents(-20, 20, -1, 1, -1, 1);
        camera.m_eye = {0, 0, 10};
        camera.m_target = {0, 0, 0};
        camera.Update();
    }
    // The order matters: the container goes while the context is alive, then the context, then the
    // main surface pointer. The surface itself is a member and is destroyed after this body.
    ~Bench() {
        delete container;
        root.reset();
        NuvGLSurface::SetMain(nullptr);
    }
    // Gives the address of record i in the array that a root field refers to. The benchmarks use
    // these addresses only while their Bench is alive.
    const uint8_t* Record(size_t field, int32_t i = 0) const { return container->Array(field).PointerAt(i); }
};

void BM_ParticleUpdate(benchmark::State& state) {
    Bench bench;
    // Declared after bench, so it is destroyed first, while the context and the container still
    // exist.
    GryParticleSystem system(bench.Record(L::Root::kParticleSystems), bench.Record(L::Root::kParts), nullptr,
                             0);
    // Fixes the std::rand sequence, so whatever draws on it during spawning or updating repeats
    // from run to run.
    std::srand(1);
    GryParticleSpawn spawn;
    spawn.direction[0] = 1.0f;
    for (int i = 0; i < kCount; ++i) system.Spawn(spawn);
    zovbench::Timer timer(state, "particle_update_1000");
    for (auto _ : state) system.Update(1.0f / 60.0f, &bench.camera);
    // Reports how many particles were alive after the last update, which shows whether the run
    // really measured 1,000 of them.
    state.counters["live"] = system.GetLiveCount();
}
BENCHMARK(BM_ParticleUpdate);

void BM_PlainParticleLoop(benchmark::State& state) {
    std::vector<float> position(3 * kCount, 0.0f), velocity(3 * kCount, 1.0f), corners(12 * kCount);
    zovbench::Timer timer(state, "plain_points_and_corners_1000");
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            float* p = &position[3 * size_t(i)];
            float* v = &velocity[3 * size_t(i)];
            // Velocity changes before position. In the first step y velocity goes from 1 to about
            // 0.837 and y position from 0 to about 0.014. Both carry over into the next pass.
            v[1] += (1.0f / 60.0f) * -9.8f;
            for (int k = 0; k < 3; ++k) p[k] += (1.0f / 60.0f) * v[k];
            float* c = &corners[12 * size_t(i)];
            // Offsets of a unit quad in the xy plane. Each point writes four corners of three
            // floats, hence 12 floats per point, with z copied unchanged.
            const float d[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {-0.5f, 0.5f}, {0.5f, 0.5f}};
            for (int q = 0; q < 4; ++q) {
                c[3 * q] = p[0] + d[q][0];
                c[3 * q + 1] = p[1] + d[q][1];
                c[3 * q + 2] = p[2];
            }
        }
        benchmark::DoNotOptimize(corners.data());
    }
}
BENCHMARK(BM_PlainParticleLoop);

void BM_MorphBlend(benchmark::State& state) {
    Bench bench;
    GryModel model(0);
    const uint8_t* part = bench.Record(L::Root::kParts);
    auto renderable = std::make_shared<GryRenderable>(part, nullptr, nullptr, nullptr);
    const uint8_t* meshRecord = GryResolve(part + L::Part::kMesh);
    // The part record leads to its mesh record, and the container supplies the buffer holding that
    // mesh's vertices.
    renderable->SetMesh(GryMesh::CreateFromRecord(meshRecord, 0, bench.container->GetMeshBuffer(meshRecord)));
    model.AddPart(renderable);
    const uint8_t* morph = bench.Record(L::Root::kMorphs);
    const uint8_t* targetRecord = GryRelativeArrayView(morph + L::Morph::kTargets).PointerAt(0);
    auto target = GryMesh::CreateFromRecord(targetRecord, 0, bench.container->GetMeshBuffer(targetRecord));
    // Registers the target's vertex buffer under the address of its record, before the controller
    // is built on this model.
    model.SetMorphBuffer(targetRecord, target->m_streams[0]->buffer);
    GryMorphController controller(model, morph, 0);
    float weights[2] = {0.0f, 0.5f};
    zovbench::Timer timer(state, "morph_blend_1000_vertices");
    for (auto _ : state) {
        // Flips between 0.5 and 0.25, so each Blend gets weights that differ from those of the
        // pass before. The first pass uses 0.25.
        weights[1] = weights[1] == 0.5f ? 0.25f : 0.5f;
        controller.SetWeights(weights, 2);
        controller.Blend();
    }
}
BENCHMARK(BM_MorphBlend);

void BM_PlainBlendLoop(benchmark::State& state) {
    std::vector<float> base(3 * kCount, 1.0f), target(3 * kCount, 2.0f), out(3 * kCount);
    float w = 0.5f;
    zovbench::Timer timer(state, "plain_blend_1000_vertices");
    for (auto _ : state) {
        w = w == 0.5f ? 0.25f : 0.5f;
        // With base 1 and target 2, a weight of 0.25 gives 1.25 and 0.5 gives 1.5. The weight
        // flips here as in BM_MorphBlend.
        for (size_t i = 0; i < out.size(); ++i) out[i] = (1.0f - w) * base[i] + w * target[i];
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_PlainBlendLoop);

// The constructor of g_pairs runs before main and registers both comparisons. The label strings
// must match those given to the timers above.
struct Pairs {
    Pairs() {
        zovbench::Ratios::Get().Compare("particle update + vertex fill per 1000", "particle_update_1000",
                                        "plain_points_and_corners_1000");
        zovbench::Ratios::Get().Compare("morph re-blend of 1000 vertices", "morph_blend_1000_vertices",
                                        "plain_blend_1000_vertices");
    }
} g_pairs;

}  // namespace
