// One update of the running unicorn with its five ray casts (ground probe,
// landing prediction, terrain, attraction sensors and objects ahead) on a
// course of 300 static bodies: platforms with gaps, stars and crystals on
// category 1, 4 and 8, the shipped starting tuning (a new player's parts).
// The unicorn runs along the course; when it reaches the end it is put back
// at the start.
//
// "unicorn update" is UnicornComponent::Update alone; "step with unicorn" is
// the Box2D step plus the update, the physics part of the budget of 0.2 ms.
// The reference for both is the Box2D step alone on the same world in the
// same state: the unicorn runs there too, its update untimed.
#include <benchmark/benchmark.h>

#include <memory>

#include "BenchRatios.h"
#include "GameProfile.h"
#include "QirBox2DPhysicsComponent.h"
#include "QirBox2DPhysicsWorld.h"
#include "QirEventsManager.h"
#include "QirGameSettings.h"
#include "QirGameWorld.h"
#include "QirLinuxRemoteNamedValueStorage.h"
#include "QirProfileStore.h"
#include "UnicornComponent.h"
#include "ZovEngineServices.h"
#include "ZovTestSupport.h"

namespace {

constexpr float kStep = 1.0f / 60.0f;
constexpr int kBodies = 300;

// The engine services, the shipped settings and a new player (whose parts
// tune the unicorn) for the process.
struct Environment {
    Environment() {
        store->SetEventsManager(&hub);
        store->Load();
    }
    zovtest::EngineServices services{zovtest::BundleDir()};
    QirGameSettings settings{services.evds, "fs:game_settings/qir_game_settings.xml"};
    zovtest::TempDir home{"unicornbench"};
    QirEventsManager hub;
    std::unique_ptr<QirProfileStore> store{new QirProfileStore(
        new QirLinuxRemoteNamedValueStorage((home.path() + "/zovrun2.prefs").c_str(), nullptr, "dev"))};
    GameProfile profile{&hub, store.get()};
};

Environment& Env() {
    static Environment* s_environment = new Environment();  // kept for the process
    return *s_environment;
}

void StaticBox(QirGameWorld& world, float x0, float x1, float y0, float y1, uint16_t category) {
    QirGameObject* object = QirCreateObject(world.GetContext());
    b2BodyDef def;
    def.position.Set((x0 + x1) * 0.5f, (y0 + y1) * 0.5f);
    b2PolygonShape shape;
    shape.SetAsBox((x1 - x0) * 0.5f, (y1 - y0) * 0.5f);
    b2FixtureDef fixture;
    fixture.shape = &shape;
    fixture.isSensor = category != 1;
    fixture.filter.categoryBits = category;
    QirCreateComponent<QirBox2DPhysicsComponent>(object, def, &fixture, 1, category == 1 ? 0 : 2);
}

// Of every three bodies: a platform 40 long with a 6-unit gap after it
// (crossed by the probes, never fallen into at full pace: the unicorn is put
// back on the platform), a star high above the lane and a crystal below it.
float BuildCourse(QirGameWorld& world) {
    float x = 0.0f;
    for (int i = 0; i < kBodies / 3; ++i) {
        StaticBox(world, x, x + 40.0f, -5.0f, 0.0f, 1);
        StaticBox(world, x + 20.0f, x + 21.0f, 12.0f, 16.0f, 4);
        StaticBox(world, x + 30.0f, x + 31.0f, -12.0f, -10.0f, 8);
        x += 46.0f;
    }
    return x;
}

struct Run {
    Run() {
        Env();
        end = BuildCourse(world);
        QirGameObject* object = QirCreateObject(world.GetContext());
        object->GetPositionForWrite() = {1.0f, 0.0f, 0.0f};
        unicorn = QirCreateComponent<UnicornComponent>(object, &Env().profile);
        unicorn->Reset();
        unicorn->StartRunning();
    }
    // Back on a platform before the course ends or when it left the lane.
    void KeepOnCourse() {
        const NuvVector3 p = unicorn->GetPosition();
        const float inPiece = p.x - 46.0f * float(int(p.x / 46.0f));
        if (p.x > end - 100.0f || inPiece > 38.0f || unicorn->GetState() != UnicornComponent::STATE_RUNNING) {
            unicorn->GetOwner()->GetPositionForWrite() = {p.x > end - 100.0f ? 1.0f : p.x + 10.0f, 0.0f,
                                                          0.0f};
            unicorn->StartRunning();
        }
    }
    QirGameWorld world{4, nullptr};
    UnicornComponent* unicorn = nullptr;
    float end = 0.0f;
};

void BM_UnicornUpdate(benchmark::State& state) {
    Run run;
    zovbench::Timer timer(state, "unicorn update");
    for (auto _ : state) {
        run.unicorn->Update(kStep);
        timer.Pause();
        run.KeepOnCourse();
        timer.Resume();
    }
}
BENCHMARK(BM_UnicornUpdate)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_StepWithUnicorn(benchmark::State& state) {
    Run run;
    zovbench::Timer timer(state, "step with unicorn");
    for (auto _ : state) {
        run.world.GetPhysicsWorld()->Step(kStep);
        run.unicorn->Update(kStep);
        timer.Pause();
        run.KeepOnCourse();
        timer.Resume();
    }
}
BENCHMARK(BM_StepWithUnicorn)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_StepAlone(benchmark::State& state) {
    Run run;
    zovbench::Timer timer(state, "box2d step");
    for (auto _ : state) {
        run.world.GetPhysicsWorld()->Step(kStep);
        timer.Pause();
        run.unicorn->Update(kStep);
        run.KeepOnCourse();
        timer.Resume();
    }
}
BENCHMARK(BM_StepAlone)->Repetitions(5)->ReportAggregatesOnly(true);

const bool kCompared = [] {
    zovbench::Ratios::Get().Compare("unicorn update on 300 bodies", "unicorn update", "box2d step");
    zovbench::Ratios::Get().Compare("box2d step with the unicorn", "step with unicorn", "box2d step");
    return true;
}();

}  // namespace
