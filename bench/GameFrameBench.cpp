// One whole frame of a game in play: the main flow node's update (HUD,
// course, background, unicorn input, world with the unicorn and its trail,
// camera, score, trail recording) and its render hook, on the shipped bundle
// without a window. The course goes straight into its hard stage (one section
// for each earlier stage, as the whole-game check does), so the frames run
// over the busy stage-3 sections with their giants and eruptors. The wish is
// played with a held jump every 40 frames and a dash every 37; when the
// unicorn dies the game is started again, and the frames before the hard
// stage run untimed, so every measured frame is a frame of play in stage 3.
// The live level objects are a counter; at exit the median frame is printed
// beside its budget.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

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
#include "QirGameWorld.h"
#include "QirProfileStore.h"
#include "TerrainManager.h"
#include "TerrainSettings.h"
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
        // One section of each earlier stage: the hard stage follows at once.
        TerrainSettings& course = terrain->GetSettings();
        for (int stage = 0; stage < 3; ++stage) course.sectionsMin[stage] = course.sectionsMax[stage] = 1;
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

    // A touch going down or up on the left (jump) or right (dash) half.
    void Touch(bool down, bool left) {
        NuvTouchEventList list;
        list.push_back(NuvTouchEvent(left ? 11 : 12, NuvTouchSample{0.0, left ? 100.0f : 924.0f, 300.0f, 0}));
        if (down)
            touches.OnTouchesBegan.Fire(list);
        else
            touches.OnTouchesEnded.Fire(list);
    }
    void Input(int frame) {
        if (frame % 40 == 0) Touch(true, true);
        if (frame % 40 == 30) Touch(false, true);
        if (frame % 37 == 0) Touch(true, false);
        if (frame % 37 == 2) Touch(false, false);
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
};

// Prints the median of the runs' frame times beside the budget at exit.
struct Budget {
    ~Budget() {
        if (frames.empty()) return;
        std::sort(frames.begin(), frames.end());
        std::printf("whole game step: %.3f ms per frame (budget: whole game step <= 2 ms)\n",
                    frames[frames.size() / 2] / 1e6);
    }
    std::vector<double> frames;  // nanoseconds per frame, one per run
};
Budget g_budget;

void BM_GameFrame(benchmark::State& state) {
    static Game* game = new Game();
    static int frame = 0;
    double objects = 0.0;
    std::chrono::steady_clock::duration measured{};
    int64_t measuredFrames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Untimed frames until the wish is in play on the hard stage.
        for (int i = 0; i < 20000; ++i) {
            game->EnsurePlay();
            const TerrainManager* terrain = game->node.GetTerrainManager();
            if (terrain && terrain->GetStage() == 3) break;
            game->Input(++frame);
            game->node.Update(NuvTimeStep{});
        }
        game->Input(++frame);
        const TerrainManager* terrain = game->node.GetTerrainManager();
        objects += double(terrain ? terrain->GetLevelObjects().size() : 0);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        game->node.Update(NuvTimeStep{});
        game->node.Render();
        measured += std::chrono::steady_clock::now() - start;
        ++measuredFrames;
    }
    if (measuredFrames > 0) {
        g_budget.frames.push_back(
            double(std::chrono::duration_cast<std::chrono::nanoseconds>(measured).count()) /
            double(measuredFrames));
        state.counters["level_objects"] = objects / double(measuredFrames);
    }
    state.SetLabel("stage 3; budget: whole game step <= 2 ms");
}
BENCHMARK(BM_GameFrame)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->Repetitions(3);

}  // namespace
