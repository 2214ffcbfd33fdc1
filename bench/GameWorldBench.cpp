// One step of the game world (pending lists, Box2D step, every updated class)
// with 500 and 2,000 live objects of the course's mix: static platforms,
// sensor pickups and obstacles, a few moving bodies. The reference is the
// bare Box2D world with the same bodies stepped the same way, so the ratio is
// what the world's pools and update order add on top of the physics.
#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

#include "BenchRatios.h"
#include "QirBox2DPhysicsComponent.h"
#include "QirBox2DPhysicsWorld.h"
#include "QirGameWorld.h"

namespace {

constexpr float kStep = 1.0f / 60.0f;

// Body type and sensor flag of object i: of every ten, five platforms, three
// pickups, one obstacle and one moving (kinematic) piece.
void Kind(int i, b2BodyType& type, bool& sensor, uint16_t& category) {
    const int k = i % 10;
    type = k == 9 ? b2_kinematicBody : b2_staticBody;
    sensor = k >= 5 && k <= 8;
    category = k < 5 ? 1 : (k < 8 ? 8 : 4);
}

void Populate(int count, const std::function<void(const b2BodyDef&, const b2FixtureDef&)>& add) {
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    for (int i = 0; i < count; ++i) {
        b2BodyDef def;
        bool sensor = false;
        uint16_t category = 1;
        Kind(i, def.type, sensor, category);
        def.position.Set(float(i % 100) * 3.0f, float(i / 100) * 3.0f);
        if (def.type == b2_kinematicBody) def.linearVelocity.Set(-1.0f, 0.0f);
        b2FixtureDef fixture;
        fixture.shape = &box;
        fixture.isSensor = sensor;
        fixture.filter.categoryBits = category;
        add(def, fixture);
    }
}

void BM_WorldUpdate(benchmark::State& state) {
    const int count = int(state.range(0));
    QirGameWorld world(4, nullptr);
    Populate(count, [&](const b2BodyDef& def, const b2FixtureDef& fixture) {
        QirGameObject* object = QirCreateObject(world.GetContext());
        QirCreateComponent<QirBox2DPhysicsComponent>(object, def, &fixture, 1, 0);
    });
    zovbench::Timer timer(("world " + std::to_string(count)).c_str());
    for (auto _ : state) world.Update(kStep);
    timer.Stop(state.iterations());
    state.counters["objects"] = count;
}

void BM_Box2DStep(benchmark::State& state) {
    const int count = int(state.range(0));
    QirBox2DPhysicsWorld physics(b2Vec2(0.0f, -9.8f));
    Populate(count, [&](const b2BodyDef& def, const b2FixtureDef& fixture) {
        b2Body* body = physics.CreateBody(def);
        body->CreateFixture(&fixture);
        body->SetSleepingAllowed(false);
    });
    zovbench::Timer timer(("box2d " + std::to_string(count)).c_str());
    for (auto _ : state) physics.Step(kStep);
    timer.Stop(state.iterations());
}

BENCHMARK(BM_WorldUpdate)->Arg(500)->Arg(2000)->Repetitions(5);
BENCHMARK(BM_Box2DStep)->Arg(500)->Arg(2000)->Repetitions(5);

const bool s_pairs = [] {
    zovbench::Ratios::Get().Compare("world update, 500 objects", "world 500", "box2d 500");
    zovbench::Ratios::Get().Compare("world update, 2000 objects", "world 2000", "box2d 2000");
    return true;
}();

}  // namespace
