// A small course for the unicorn: the shipped bundle mounted (settings,
// progression tables, unicorn models), a game profile, a world with the hub,
// a stand-in for the running game, and builders for platforms, walls, cave
// entrances, stars, barriers, pickups and a giant stub. Events the unicorn
// fires are recorded by name in order.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "GameCamera.h"
#include "GameProfile.h"
#include "IGameFlow.h"
#include "IUnicornDashTarget.h"
#include "NuvRelativeFileSystemDriver.h"
#include "ObjectKindDefinition.h"
#include "ObstacleComponent.h"
#include "PickupComponent.h"
#include "PlatformDefinition.h"
#include "PropComponent.h"
#include "QirBox2DPhysicsComponent.h"
#include "QirEventsManager.h"
#include "QirGameSettings.h"
#include "QirLinuxRemoteNamedValueStorage.h"
#include "QirProfileStore.h"
#include "QirGameWorld.h"
#include "TerrainComponent.h"
#include "UnicornComponent.h"
#include "ZovEngineServices.h"
#include "ZovTestSupport.h"

namespace unicorntest {

// Course ties everything together: BundleEnvironment first mounts the bundle and loads an edited
// copy of the settings, then the store, profile and world are built on one events hub, and
// FakeGameFlow is installed as the active game. A test adds a unicorn and obstacles through the
// builders, advances the world in 1/60 s steps, then reads what was recorded. Whatever fires on
// the hub lands in the course's vectors through handlers attached in the constructor and detached
// in the destructor.
constexpr float kStep = 1.0f / 60.0f;

// The running game as the unicorn sees it.
class FakeGameFlow : public IGameFlow {
public:
    struct Effect {
        int id;
        NuvVector3 position;
    };
    bool IsInGame() const override { return inGame; }
    // Only logs the request. The null return means that no effect object exists for the caller to
    // keep or move.
    QirGameObject* SpawnEffect(int id, const NuvVector3& position) override {
        effects.push_back({id, position});
        return nullptr;
    }
    void OfferContinue() override { ++continuesOffered; }
    void CreateCompanion() override { ++companionsCreated; }
    void RemoveCompanion() override { ++companionsRemoved; }
    GameCamera* GetGameCamera() override { return camera; }
    TerrainManager* GetTerrainManager() override { return nullptr; }

    int Count(int id) const {
        int n = 0;
        for (const Effect& e : effects) n += e.id == id;
        return n;
    }

    bool inGame = true;
    // Not owned; stays null unless a test points it at a camera of its own.
    GameCamera* camera = nullptr;
    std::vector<Effect> effects;
    int continuesOffered = 0, companionsCreated = 0, companionsRemoved = 0;
};

// A giant for the contacts: a category-4 body and a record of its dashes.
class GiantStub : public QirGameObjectComponent, public IUnicornDashTarget {
    NUV_RUNTIME_TYPE(GiantStub, QirGameObjectComponent)
public:
    explicit GiantStub(QirGameObject* owner) : m_owner(owner) {}
    // Goes back to the pool that Course registers under this type, so a stub needs a world where
    // that registration has run.
    void Release() override { QirReturnToPool(this, m_owner); }
    void OnDashed(const NuvVector3& point) override {
        ++dashed;
        lastPoint = point;
    }
    QirGameObject* m_owner;
    int dashed = 0;
    NuvVector3 lastPoint;
};

// Engine services, the bundle and its game settings, once per test.
class BundleEnvironment {
public:
    // overrides: (setting name, value) written over the shipped settings.
    explicit BundleEnvironment(const std::vector<std::pair<std::string, float>>& overrides = {}) {
        EXPECT_TRUE(services.mounted);
        // Makes the temporary folder reachable as "tmp:", the prefix under which the settings are
        // loaded below.
        NuvFileSystem::Mount("tmp", new NuvRelativeFileSystemDriver(services.fs, tmp.dir().c_str()));
        std::ifstream in(std::string(zovtest::BundleDir()) + "/game_settings/qir_game_settings.xml");
        std::stringstream text;
        text << in.rdbuf();
        std::string xml = text.str();
        // Each override edits the text left by the one before, so if a name is given twice the
        // last value wins.
        for (const auto& [name, value] : overrides) {
            // Float and int settings; an int takes the value truncated.
            const size_t at = xml.find("<val>" + name + "</val></property>");
            const std::string key = "<name>value</name><type>";
            // A missing name keeps npos here, so an unknown setting and one without a value field
            // both end in the same check.
            const size_t valueAt = at == std::string::npos ? at : xml.find(key, at);
            EXPECT_NE(valueAt, std::string::npos) << name;
            // EXPECT only reports and carries on, so the loop has to skip the entry itself or the
            // replace below would work from a meaningless position.
            if (valueAt == std::string::npos) continue;
            const bool isInt = xml.compare(valueAt + key.size(), 3, "int") == 0;
            const size_t first = xml.find("<val>", valueAt) + 5;
            // Swaps the text between "<val>" (5 characters, hence the +5) and the next '<'. An
            // override of 2.7 is written as "2" for an int setting and as "2.700000" for a float.
            xml.replace(first, xml.find('<', first) - first,
                        isInt ? std::to_string(int(value)) : std::to_string(value));
        }
        // The unnamed stream is closed at the end of this statement, so the file is complete
        // before the settings read it.
        std::ofstream(tmp.path() + "/settings.xml") << xml;
        settings = new QirGameSettings(services.evds, "tmp:settings.xml");
    }
    // Runs before the members are destroyed, so the settings go while the services they were
    // loaded through still exist.
    ~BundleEnvironment() { delete settings; }

    zovtest::TempDir tmp{"unicorn"};
    zovtest::EngineServices services{zovtest::BundleDir()};
    QirGameSettings* settings = nullptr;
};

// A world with the hub, a profile and the stand-in game, and the course builders.
class Course {
public:
    explicit Course(const std::vector<std::pair<std::string, float>>& overrides = {})
        : env(overrides),
          store(new QirProfileStore(new QirLinuxRemoteNamedValueStorage(
              (env.tmp.path() + "/zovrun2.prefs").c_str(), nullptr, "dev"))),
          profile(&hub, store.get()) {
        store->SetEventsManager(&hub);
        store->Load();
        // Needed before Giant() can create its stub, as the type belongs to the tests and has its
        // pool set up here.
        world.RegisterPool(QirPoolRow::Of<GiantStub>("GiantStub", 4, 0, 0));
        world.GetContext()->eventsManager = &hub;
        // The active game is one process-wide slot and the destructor sets it to null, so only one
        // Course should be alive at a time.
        IGameFlow::SetActive(&game);
        Record();
    }
    // Detaches while the game, the hub and the vectors still exist; members are destroyed only
    // after this body, the vectors before the hub.
    ~Course() {
        IGameFlow::SetActive(nullptr);
        Unrecord();
    }

    // A running unicorn with its feet at (x, y).
    UnicornComponent* Unicorn(float x, float y, bool boosts = true) {
        QirGameObject* object = QirCreateObject(world.GetContext());
        object->GetPositionForWrite() = {x, y, 0.0f};
        unicorn = QirCreateComponent<UnicornComponent>(object, &profile);
        unicorn->Reset();
        if (boosts) unicorn->ApplyBoosts();
        unicorn->StartRunning();
        // Drops what the setup itself fired, so a test sees only what follows. airUnits, laneUnits
        // and the game's counters are not reset.
        events.clear();
        game.effects.clear();
        return unicorn;
    }

    // A static box [x0, x1] x [y0, y1] of the category.
    QirGameObject* Box(float x0, float x1, float y0, float y1, uint16_t category, int tag) {
        QirGameObject* object = QirCreateObject(world.GetContext());
        object->GetPositionForWrite() = {(x0 + x1) * 0.5f, (y0 + y1) * 0.5f, 0.0f};
        b2BodyDef def;
        // The body gets the same centre as the object. Platform(0, 20) asks for [0, 20] x [-5, 0],
        // which gives the centre (10, -2.5).
        def.position.Set((x0 + x1) * 0.5f, (y0 + y1) * 0.5f);
        b2PolygonShape shape;
        // SetAsBox takes half sizes, (10, 2.5) for that platform, so x1 must be above x0 and y1
        // above y0.
        shape.SetAsBox((x1 - x0) * 0.5f, (y1 - y0) * 0.5f);
        b2FixtureDef fixture;
        fixture.shape = &shape;
        fixture.filter.categoryBits = category;
        QirCreateComponent<QirBox2DPhysicsComponent>(object, def, &fixture, 1, tag);
        return object;
    }
    // Ground from x0 to x1 with its top at y (5 deep).
    QirGameObject* Platform(float x0, float x1, float top = 0.0f, bool caveEntrance = false) {
        QirGameObject* object = Box(x0, x1, top - 5.0f, top, 1, 0);
        // Every platform shares the one piece definition, so changing it affects them all.
        auto* terrain = QirCreateComponent<TerrainComponent>(object, &piece);
        terrain->m_caveEntrance = caveEntrance;
        return object;
    }
    // Builds a prop without a Box. Fairies, crystals and hoops become pickups; any other kind
    // becomes an obstacle.
    QirGameObject* Level(int kind, float x, float y) {
        QirGameObject* object = QirCreateObject(world.GetContext());
        object->GetPositionForWrite() = {x, y, 0.0f};
        QirCreateComponent<PropComponent>(object, kind);
        if (kind == kKindFairy || kind == kKindCrystal || kind == kKindHoop)
            QirCreateComponent<PickupComponent>(object);
        else
            QirCreateComponent<ObstacleComponent>(object);
        return object;
    }
    // The box is 2 wide and 4 high, with (x, y) at the middle of its bottom edge. The returned
    // stub is where a test reads the dashes.
    GiantStub* Giant(int kind, float x, float y) {
        QirGameObject* object = Box(x - 1.0f, x + 1.0f, y, y + 4.0f, 4, 2);
        QirCreateComponent<PropComponent>(object, kind);
        return QirCreateComponent<GiantStub>(object);
    }

    void Step(int frames = 1) {
        // The step is fixed, so Step(60) is one simulated second however long it takes to run.
        for (int i = 0; i < frames; ++i) world.Update(kStep);
    }
    // Steps until the predicate holds (true) or the frames run out (false).
    template <class F>
    bool StepUntil(F&& done, int frames = 600) {
        // The predicate is asked before each step, so one that already holds costs no step. The
        // check after the loop covers the last step; the default 600 frames are 10 simulated
        // seconds.
        for (int i = 0; i < frames; ++i) {
            if (done()) return true;
            Step();
        }
        return done();
    }
    // Matches whole names: "giant" does not count "giant_small", nor "gear 2" the entry "gear 2
    // fly".
    int Count(const std::string& name) const {
        int n = 0;
        for (const std::string& e : events) n += e == name;
        return n;
    }
    // The recorded events among the names, in order.
    std::vector<std::string> Only(const std::vector<std::string>& names) const {
        // Order comes from the recording, not from names: with "jumped", "pickup", "landed"
        // recorded, asking for {"landed", "jumped"} gives "jumped", "landed". A name listed twice
        // yields its events twice.
        std::vector<std::string> out;
        for (const std::string& e : events)
            for (const std::string& n : names)
                if (e == n) out.push_back(e);
        return out;
    }

    // Declaration order matters: members are built in this order whatever the initializer list
    // says. The store's path needs env's folder, and the profile takes the hub's address and the
    // store's pointer.
    BundleEnvironment env;
    QirEventsManager hub{nullptr};
    std::unique_ptr<QirProfileStore> store;
    GameProfile profile;
    QirGameWorld world{4, nullptr};
    FakeGameFlow game;
    PlatformDefinition piece{"platform_01"};
    UnicornComponent* unicorn = nullptr;
    std::vector<std::string> events;
    std::vector<int> airUnits, laneUnits;

private:
    void On(const char* name) { events.push_back(name); }
// clang-format off (one event a line; the formatter reflows such lists anew on every pass)
#define UNICORN_EVENTS(X)                    \
    X(UnicornDashed, "dash")                 \
    X(UnicornDashStarted, "mega_dash")       \
    X(UnicornDied, "died")                   \
    X(UnicornJumped, "jumped")               \
    X(StarDashed, "star")                    \
    X(HangingStarDashed, "hanging_star")     \
    X(CaveEntranceDashed, "cave")            \
    X(GiantDashed, "giant")                  \
    X(GiantType3Dashed, "giant_small")       \
    X(GiantType4Dashed, "giant_medium")      \
    X(GiantType5Dashed, "giant_large")       \
    X(UnicornLanded, "landed")               \
    X(PickupKind7Collected, "barrier")       \
    X(WishEndedOnPlatform, "death_platform") \
    X(WishEndedByFall, "death_fall")         \
    X(WishEndedOnStar, "death_star")         \
    X(WishEndedByGiant, "death_giant")       \
    X(WishEndedByGiantLaser, "death_laser")
// clang-format on
#define UNICORN_HANDLER(member, name) \
    void On##member() {               \
        On(name);                     \
    }
    // Expands to one handler per row of the list. The same list drives Record and Unrecord, so a
    // new event without arguments needs only a new row.
    UNICORN_EVENTS(UNICORN_HANDLER)
    void OnPickup(QirGameObject*) {
        On("pickup");
    }
    void OnGear(int gear, bool flight) {
        // Gear 3 in flight is recorded as "gear 3 fly", and on the ground as "gear 3".
        events.push_back("gear " + std::to_string(gear) + (flight ? " fly" : ""));
    }
    void OnAir(int n) {
        airUnits.push_back(n);
    }
    // Shared by the high, middle and low distance events, so laneUnits keeps the amounts in order
    // but not which lane each came from.
    void OnLane(int n) {
        laneUnits.push_back(n);
    }

    void Record() {
#define UNICORN_ADD(member, name) hub.member.AddMethod(this, &Course::On##member);
        UNICORN_EVENTS(UNICORN_ADD)
        hub.ObjectCollected.AddMethod(this, &Course::OnPickup);
        hub.MultiplierShown.AddMethod(this, &Course::OnGear);
        hub.AirTime.AddMethod(this, &Course::OnAir);
        for (auto* lane : {&hub.DistanceHigh, &hub.DistanceMiddle, &hub.DistanceLow})
            lane->AddMethod(this, &Course::OnLane);
    }
    // Must mirror Record: a handler added there by hand, outside the list, has to be removed here
    // too, or the hub would keep a method of a Course that is going away.
    void Unrecord() {
#define UNICORN_REMOVE(member, name) hub.member.RemoveMethod(this, &Course::On##member);
        UNICORN_EVENTS(UNICORN_REMOVE)
        hub.ObjectCollected.RemoveMethod(this, &Course::OnPickup);
        hub.MultiplierShown.RemoveMethod(this, &Course::OnGear);
        hub.AirTime.RemoveMethod(this, &Course::OnAir);
        for (auto* lane : {&hub.DistanceHigh, &hub.DistanceMiddle, &hub.DistanceLow})
            lane->RemoveMethod(this, &Course::OnLane);
    }
};

}  // namespace unicorntest
