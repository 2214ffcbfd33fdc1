// The course's costs at game entry and while chaining: loading the 37
// pieces with their collision and prewarming the ~400 pooled level objects,
// and appending one section (its objects at once, its first platform) as one
// terrain update does. Headless, without renderer: models are not drawn, so
// these are the game-side costs alone (the budgets are 200 ms and 1 ms).
#include <benchmark/benchmark.h>

#include <string>

#include "FakeGameplayHost.h"
#include "LevelSectionTable.h"
#include "NuvFilePath.h"
#include "NuvFileSystem.h"
#include "NuvLinuxFileSystemDriver.h"
#include "NuvLog.h"
#include "NuvStringPool.h"
#include "PlatformDefinition.h"
#include "PlatformNameTable.h"
#include "QirEventsManager.h"
#include "QirGameWorld.h"
#include "TerrainManager.h"
#include "WorldEnvironment.h"
#include "ZovTestSupport.h"

namespace {

struct Course {
    Course() {
        if (!NuvStringPool::GetGlobal()) NuvStringPool::CreateGlobal(1024, 0);
        NuvFilePath::InitialisePool(256, 0);
        NuvFileSystem::Mount("fs", new NuvLinuxFileSystemDriver(zovtest::BundleDir()));
        world.GetContext()->eventsManager = &hub;
        world.GetContext()->gameplay = &host;
    }
    ~Course() { NuvFileSystem::Shutdown(); }

    void Load(TerrainManager& terrain) {
        terrain.LoadPlatforms();
        for (int i = 0; i < kPlatformNameCount; ++i) {
            const std::string path =
                std::string("fs:environments/env_01_platforms/") + GetPlatformName(i)->name + ".dae.xml";
            terrain.GetPlatformDefinition(GetPlatformName(i)->name)
                ->ParseCollisionFile(NuvFilePath(path.c_str()));
        }
    }

    QirEventsManager hub{nullptr};
    zovtest::FakeGameplayHost host;
    QirGameWorld world{4, nullptr};
};

void BM_LoadPlatformsAndPrewarm(benchmark::State& state) {
    for (auto _ : state) {
        Course course;
        TerrainManager terrain(&course.world, nullptr);
        course.Load(terrain);
        benchmark::DoNotOptimize(terrain.GetPlatformDefinition("platform_01"));
    }
}
BENCHMARK(BM_LoadPlatformsAndPrewarm)->Unit(benchmark::kMillisecond);

void BM_AppendSection(benchmark::State& state) {
    Course course;
    TerrainManager terrain(&course.world, nullptr);
    course.Load(terrain);
    terrain.m_levelSeed = 42;
    terrain.Reset(false);
    terrain.LoadFirstLevel();
    terrain.m_chaining = true;
    for (auto _ : state) {
        // The view reaches just past the course's end: exactly one section.
        course.host.right = terrain.GetCourseEndX() + 1.0f;
        course.host.left = course.host.right - 80.0f;
        terrain.Update(1.0f / 60.0f);
        state.PauseTiming();
        course.world.Update(1.0f / 60.0f);  // objects left behind go back to their pools
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AppendSection)->Unit(benchmark::kMicrosecond);

}  // namespace
