// One whole frame of a game in play: the main flow node's update (HUD,
// course, unicorn input, world with the unicorn, camera, score) and its
// render hook, on the shipped bundle without a window. The wish is played
// from the start of the course with a jump tap every 45 frames; when the
// unicorn dies the game is started again, so every measured frame is a frame
// of play on a course that keeps chaining sections. The course's stage is
// reported as a counter.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "GameProfile.h"
#include "IGameFlow.h"
#include "MainFlowNode.h"
#include "NuvFilePath.h"
#include "NuvTouchController.h"
#include "PlatformDefinition.h"
#include "PlatformNameTable.h"
#include "QirEventsManager.h"
#include "QirGameSettings.h"
#include "QirLinuxRemoteNamedValueStorage.h"
#include "QirProfileStore.h"
#include "TerrainManager.h"
#include "WorldEnvironment.h"
#include "ZovEngineServices.h"
#include "ZovTestSupport.h"

namespace {

class FixedClock : public MainFlowNode::FrameClock {
public:
    float NextFrameSeconds() override { return MainFlowNode::kStep; }
};

struct Game {
    Game() {
        settings = new QirGameSettings(services.evds, "fs:game_settings/qir_game_settings.xml");
        const std::string prefs = tmp.path() + "/bench.prefs";
        store = new QirProfileStore(new QirLinuxRemoteNamedValueStorage(prefs.c_str(), nullptr, "dev"));
        profile = new GameProfile(&hub, store);
        store->SetEventsManager(&hub);
        store->Load();
        profile->SetTutorialViewed(true);

        MainFlowNode::Services services;
        services.hub = &hub;
        services.profile = profile;
        services.store = store;
        services.touches = &touches;
        services.screenWidth = 1024.0f;
        services.clock = &clock;
        node.SetServices(services);
        std::srand(7);
        node.OnEnter();
        TerrainManager* terrain = node.GetTerrainManager();
        const char* folder = GetWorldEnvironment(0)->environmentFolder;
        for (int i = 0; i < kPlatformNameCount; ++i) {
            const std::string path =
                std::string("fs:") + folder + "_platforms/" + GetPlatformName(i)->name + ".dae.xml";
            if (PlatformDefinition* piece = terrain->GetPlatformDefinition(GetPlatformName(i)->name))
                piece->ParseCollisionFile(NuvFilePath(path.c_str()));
        }
        node.Update(NuvTimeStep{});
    }

    // Frames until the game is in play again.
    void EnsurePlay() {
        for (int i = 0; i < 2000 && node.GetGameState() != MainFlowNode::STATE_PLAY; ++i) {
            switch (node.GetGameState()) {
                case MainFlowNode::STATE_MAIN_MENU:
                    node.StartGame();
                    break;
                case MainFlowNode::STATE_BOOSTS:
                    node.AcceptBoosts();
                    break;
                case MainFlowNode::STATE_CONTINUE:
                    node.ContinueNo();
                    break;
                case MainFlowNode::STATE_WISH_RESULTS:
                case MainFlowNode::STATE_FINAL_RESULTS:
                    if (node.GetActiveWish() < 3)
                        node.ContinueGame();
                    else
                        node.RequestExit();
                    break;
                default:
                    break;
            }
            node.Update(NuvTimeStep{});
        }
    }

    void Tap() {
        NuvTouchEventList list;
        list.push_back(NuvTouchEvent(++touchId, NuvTouchSample{0.0, 100.0f, 300.0f, 0}));
        touches.OnTouchesBegan.Fire(list);
        touches.OnTouchesEnded.Fire(list);
    }

    zovtest::EngineServices services{zovtest::BundleDir()};
    zovtest::TempDir tmp{"gameframe"};
    QirGameSettings* settings = nullptr;
    QirEventsManager hub{nullptr};
    QirProfileStore* store = nullptr;
    GameProfile* profile = nullptr;
    NuvTouchController touches;
    FixedClock clock;
    MainFlowNode node{nullptr, nullptr};
    uintptr_t touchId = 100;
};

void BM_GameFrame(benchmark::State& state) {
    static Game* game = new Game();
    int frame = 0;
    for (auto _ : state) {
        state.PauseTiming();
        game->EnsurePlay();
        if (++frame % 45 == 0) game->Tap();
        state.ResumeTiming();
        game->node.Update(NuvTimeStep{});
        game->node.Render();
    }
    if (TerrainManager* terrain = game->node.GetTerrainManager()) {
        state.counters["stage"] = terrain->GetStage();
        state.counters["level_objects"] = double(terrain->GetLevelObjects().size());
    }
}
BENCHMARK(BM_GameFrame)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace
