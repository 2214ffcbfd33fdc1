// One step of the game world (pending lists, Box2D step, every updated class)
// with 500 and 2,000 live objects of the course's mix, over the headless
// renderer (EGL surfaceless, llvmpipe). Of every ten objects: five static
// platforms, three sensor pickups and one obstacle that loop a clip, and one
// kinematic piece that moves; each has a Box2D body and a renderable of a
// small animated model (three nodes, two parts).
//
// The reference is the bare Box2D world with the same bodies stepped the same
// way, so the ratio shows what the components (pose copies, clips, node
// matrices) and the world's walk over its pools cost on top of the physics.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BenchRatios.h"
#include "GryAnimDataWriter.h"
#include "GryContainerWriter.h"
#include "GryContext.h"
#include "NuvApplicationParameters.h"
#include "NuvEGLSurfacelessView.h"
#include "NuvFilePath.h"
#include "NuvFileSystem.h"
#include "NuvLinuxFileSystemDriver.h"
#include "NuvPlatformEvents.h"
#include "NuvResourceSet.h"
#include "QirBox2DPhysicsComponent.h"
#include "QirBox2DPhysicsWorld.h"
#include "QirDaxonAnimationComponent.h"
#include "QirDaxonRenderableComponent.h"
#include "QirGameWorld.h"
#include "ZovTestSupport.h"

namespace {

constexpr float kStep = 1.0f / 60.0f;
constexpr const char* kModel = "models/piece.gry";
constexpr const char* kAnims = "anims/piece.anim";
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

enum Kind { PLATFORM, PICKUP, OBSTACLE, MOVER };

Kind KindOf(int i) {
    const int k = i % 10;
    return k < 5 ? PLATFORM : k < 8 ? PICKUP : k == 8 ? OBSTACLE : MOVER;
}

void Populate(int count, const std::function<void(Kind, const b2BodyDef&, const b2FixtureDef&)>& add) {
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    for (int i = 0; i < count; ++i) {
        const Kind kind = KindOf(i);
        b2BodyDef def;
        def.type = kind == MOVER ? b2_kinematicBody : b2_staticBody;
        def.position.Set(float(i % 100) * 3.0f, float(i / 100) * 3.0f);
        if (kind == MOVER) def.linearVelocity.Set(-1.0f, 0.0f);
        b2FixtureDef fixture;
        fixture.shape = &box;
        fixture.isSensor = kind == PICKUP || kind == OBSTACLE;
        fixture.filter.categoryBits = kind == PLATFORM || kind == MOVER ? 1 : kind == PICKUP ? 8 : 4;
        add(kind, def, fixture);
    }
}

std::vector<uint8_t> Floats(std::initializer_list<float> values) {
    std::vector<uint8_t> out(values.size() * 4);
    std::memcpy(out.data(), std::data(values), out.size());
    return out;
}

// The renderer, the files of the model and its animation, and the resource
// set, made once for every run.
struct Renderer {
    zovtest::TempDir dir{"worldbench"};
    NuvApplicationParameters parameters;
    NuvEGLSurfacelessView surface{1136, 640};
    std::unique_ptr<GryContext> root;

    Renderer() {
        NuvFilePath::InitialisePool(256, 0);
        NuvFileSystem::Mount("fs", new NuvLinuxFileSystemDriver(dir.path().c_str()));
        NuvFileSystem::AddSearchPath("fs:");
        NuvResourceSet::CreateGlobal(0, 64);
        NuvPlatformEvents::Create();
        NuvGLSurface::SetMain(&surface);
        root = std::make_unique<GryContext>();
        WriteFiles();
    }
    ~Renderer() {
        root.reset();
        NuvGLSurface::SetMain(nullptr);
        NuvPlatformEvents::Destroy();
        NuvResourceSet::DestroyGlobal();
        NuvFileSystem::Shutdown();
    }

    void Write(const std::string& relative, const std::vector<uint8_t>& bytes) const {
        const std::string path = dir.path() + "/" + relative;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    void WriteText(const std::string& relative, const std::string& text) const {
        Write(relative, std::vector<uint8_t>(text.begin(), text.end()));
    }

    // root -> body -> crest, a square on body and crest; clip "idle" slides
    // the body and turns the crest, one second, looping.
    void WriteFiles() const {
        WriteText("shaders/colour.vert",
                  "attribute vec3 inVertex;\nuniform mat4 WorldViewProjection;\n"
                  "void main() { gl_Position = WorldViewProjection * vec4(inVertex, 1.0); }\n");
        WriteText("shaders/colour.frag",
                  "precision mediump float;\nuniform vec4 colour;\nvoid main() { gl_FragColor = colour; }\n");
        GryContainerWriter w;
        const int top = w.AddNode("root", -1, kIdentity);
        const int body = w.AddNode("body", top, kIdentity);
        const int crest = w.AddNode("crest", body, kIdentity);
        GryContainerWriter::MaterialDesc material;
        material.name = "colour";
        material.vertexPath = "shaders/colour.vert";
        material.fragmentPath = "shaders/colour.frag";
        GryContainerWriter::ParameterDesc colour;
        colour.name = "colour";
        colour.value = Floats({1, 0, 0, 1});
        material.parameters.push_back(colour);
        const int red = w.AddMaterial(material);
        GryContainerWriter::MeshDesc mesh;
        mesh.name = "square";
        mesh.vertexCount = 4;
        mesh.vertexData = Floats({-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, -0.5f, 0.5f, 0, 0.5f, 0.5f, 0});
        mesh.streams.push_back({0, 2, 0, 0, 12});
        mesh.indices = {0, 1, 2, 2, 1, 3};
        const int square = w.AddMesh(mesh);
        w.AddPart("body_part", square, red, body);
        w.AddPart("crest_part", square, red, crest);
        GryContainerWriter::AnimatableDesc slide;
        slide.type = 0;
        slide.name = "slide";
        slide.id = 1;
        slide.indices = {int16_t(body)};
        w.AddAnimatable(slide);
        GryContainerWriter::AnimatableDesc turn;
        turn.type = 1;
        turn.name = "turn";
        turn.id = 2;
        turn.indices = {int16_t(crest)};
        turn.rest[2] = 1;
        w.AddAnimatable(turn);
        Write(kModel, w.BuildFile());

        GryAnimDataWriter a;
        GryAnimDataWriter::KeyedDesc move;
        move.id = 1;
        move.components = 3;
        move.times = {0, 0.5f, 1};
        move.values = {0, 0, 0, 0, 0.3f, 0, 0, 0, 0};
        GryAnimDataWriter::KeyedDesc spin;
        spin.id = 2;
        spin.component = 3;
        spin.times = {0, 1};
        spin.values = {0, 360};
        a.AddClip("idle", 0, 1, {a.AddKeyed(move), a.AddKeyed(spin)});
        Write(kAnims, a.Build());
    }
};

Renderer& SharedRenderer() {
    static Renderer s_renderer;
    return s_renderer;
}

void BM_WorldUpdate(benchmark::State& state) {
    SharedRenderer();
    const int count = int(state.range(0));
    auto world = std::make_unique<QirGameWorld>(4, nullptr);
    Populate(count, [&](Kind kind, const b2BodyDef& def, const b2FixtureDef& fixture) {
        QirGameObject* object = QirCreateObject(world->GetContext());
        QirCreateComponent<QirBox2DPhysicsComponent>(object, def, &fixture, 1, kind == PICKUP ? 3 : 0);
        QirCreateComponent<QirDaxonRenderableComponent>(object, kModel, NuvVector3{}, 1);
        if (kind == PICKUP || kind == OBSTACLE) {
            auto* anim = QirCreateComponent<QirDaxonAnimationComponent>(object, 1);
            anim->LoadAnimationData(kAnims);
            anim->QueueAnimation(kAnims, "idle", 0, true, QirDaxonAnimationComponent::START_FROM_X);
        }
    });
    world->Update(kStep);  // the queued plays start
    zovbench::Timer timer(state, ("world " + std::to_string(count)).c_str());
    for (auto _ : state) world->Update(kStep);
    world.reset();
    state.counters["objects"] = count;
}

void BM_Box2DStep(benchmark::State& state) {
    const int count = int(state.range(0));
    QirBox2DPhysicsWorld physics(b2Vec2(0.0f, -9.8f));
    Populate(count, [&](Kind, const b2BodyDef& def, const b2FixtureDef& fixture) {
        b2Body* body = physics.CreateBody(def);
        body->CreateFixture(&fixture);
        body->SetSleepingAllowed(false);
    });
    zovbench::Timer timer(state, ("box2d " + std::to_string(count)).c_str());
    for (auto _ : state) physics.Step(kStep);
}

BENCHMARK(BM_WorldUpdate)->Arg(500)->Arg(2000)->Repetitions(5);
BENCHMARK(BM_Box2DStep)->Arg(500)->Arg(2000)->Repetitions(5);

const bool s_pairs = [] {
    zovbench::Ratios::Get().Compare("world update, 500 objects", "world 500", "box2d 500");
    zovbench::Ratios::Get().Compare("world update, 2000 objects", "world 2000", "box2d 2000");
    return true;
}();

}  // namespace
