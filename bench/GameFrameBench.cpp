// One whole frame of a game in play: the main flow node's update (HUD,
// course, background, unicorn input, world with the unicorn and its trail,
// camera, score, trail recording) and its rendering as the application does
// it (begin, clear, model warm-up, the node's render, the main queue sorted
// and flushed, end), on the shipped bundle with its models, animations and
// textures, on a headless GL surface (EGL surfaceless, 1136x640). The course goes straight into its hard
// stage (one section for each earlier stage, as the whole-game check does), so the frames run over the busy
// stage-3 sections with their giants and eruptors. The wish is played with a held jump every 40 frames and a
// dash every 37; when the unicorn dies the game is started again, and the frames before the hard stage run
// untimed, so every measured frame is a frame of play in stage 3. The live level objects are a counter; the
// label gives the budget, Google Benchmark's median the figures.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "CommunityServiceManager.h"
#include "DaxonResources.h"
#include "GameProfile.h"
#include "GryContext.h"
#include "GryRenderInterfaceOGLES2.h"
#include "GryRenderKey.h"
#include "GryRenderQueue.h"
#include "GryTextureLoaderPNG.h"
#include "GryTextureLoaderPVRT.h"
#include "GryTextureLoaderRegistry.h"
#include "NuvApplicationParameters.h"
#include "NuvEGLSurfacelessView.h"
#include "NuvPlatformEvents.h"
#include "QirResourceSetLoader.h"
#include "IGameFlow.h"
#include "LeaderboardManager.h"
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

// The renderer as the application sets it up, on a headless surface.
struct Renderer {
    Renderer() {
        NuvPlatformEvents::Create();
        NuvGLSurface::SetMain(&surface);
        root = new GryContext();
        root->GetTextureLoaders()->Register("png", &png);
        root->GetTextureLoaders()->Register("pvr", &pvr);
        root->GetRenderQueue()->SetKeyCallbacks(&EncodeSortKey, &DecodeSortKey);
    }
    NuvApplicationParameters parameters;
    NuvEGLSurfacelessView surface{1136, 640};
    GryContext* root = nullptr;  // kept for the process, as the game object
    GryTextureLoaderPNG png;
    GryTextureLoaderPVRT pvr;
};

struct Game {
    Game() {
        // The renderer's resource types and the current world's environment
        // (its models, animations and textures), as the loading nodes load it.
        DaxonModelResource::RegisterResourceType(services.registry);
        DaxonAnimationDataResource::RegisterResourceType(services.registry);
        loader.Load(0, 2, "fs:resourcesets/qirenvironment_sky.xml", 1);
        settings = new QirGameSettings(services.evds, "fs:game_settings/qir_game_settings.xml");
        const std::string prefs = tmp.path() + "/bench.prefs";
        store = new QirProfileStore(new QirLinuxRemoteNamedValueStorage(prefs.c_str(), nullptr, "dev"));
        LeaderboardManager::RegisterWithProfile();  // the profile owns them, as in the game
        CommunityServiceManager::RegisterWithProfile();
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

    // One frame as the application renders it.
    void Render() {
        GryRenderInterfaceOGLES2& device = *renderer.root->GetRenderInterface();
        GryRenderQueue& queue = *renderer.root->GetRenderQueue();
        device.BeginFrame();
        device.Clear();
        node.GetWorld()->WarmUpQueuedModels();
        node.Render();
        queue.Sort();
        queue.Flush();
        queue.Clear();
        device.EndFrame();
    }

    Renderer renderer;
    zovtest::EngineServices services{zovtest::BundleDir()};
    QirResourceSetLoader loader;
    zovtest::TempDir tmp{"gameframe"};
    QirGameSettings* settings = nullptr;
    QirEventsManager hub{nullptr};
    QirProfileStore* store = nullptr;
    GameProfile* profile = nullptr;
    NuvTouchController touches;
    FixedClock clock;
    MainFlowNode node{nullptr, nullptr};
};

void BM_GameFrame(benchmark::State& state) {
    static Game* game = new Game();
    static int frame = 0;
    double objects = 0.0;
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
        game->node.Update(NuvTimeStep{});
        game->Render();
    }
    if (state.iterations() > 0) state.counters["level_objects"] = objects / double(state.iterations());
    // Wall time includes waiting for the rasteriser's threads; CPU time is the
    // main thread's own.
    state.SetLabel("stage 3; budget: whole game step <= 2 ms of CPU");
}
BENCHMARK(BM_GameFrame)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->Repetitions(3);

}  // namespace
