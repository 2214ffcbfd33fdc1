// Moments of a run played through the real start-up and the shipped windows:
// the trail part's particles stream from the ribbon in play; a micro-goal
// completed under the pause menu shows its notice once the game's window
// comes back; particles that expire while a window covers the whole screen
// are gone, not kept until it uncovers; a paid continue pulses the HUD's
// currency; the results' sparkles draw a render layer above their locator.
#include <gtest/gtest.h>

#include <iostream>
#include <string>

#include "GameProfile.h"
#include "GryContext.h"
#include "GryModel.h"
#include "GryParticleSystem.h"
#include "GryParticleSystemRegistry.h"
#include "GryRenderable.h"
#include "MainFlowNode.h"
#include "NuvAny.h"
#include "NuvUIAnimationManager.h"
#include "NuvUINode.h"
#include "QirApplication.h"
#include "QirDaxonRenderableComponent.h"
#include "QirEventsManager.h"
#include "QirGameObject.h"
#include "QirMicroGoalsManager.h"
#include "QirWindowSystem.h"
#include "WholeAppHarness.h"
#include "ZovTestSupport.h"

namespace {

using wholeapp::WholeApp;

// Null until the application exists. The steps below use the result unchecked, which holds because
// they first wait for the main menu.
GameProfile* Profile() {
    QirApplication* application = QirApplication::Get();
    return application ? application->m_gameProfile : nullptr;
}

GryParticleSystemRegistry* Particles() {
    GryContext* renderer = GryContext::GetInstance();
    return renderer ? renderer->GetParticleSystems() : nullptr;
}

// Live particles past their lifetime, over every system.
int ExpiredParticles() {
    // Age equal to lifetime still counts as live; only a particle past it is expired. Without a
    // registry the count stays 0.
    int expired = 0;
    if (GryParticleSystemRegistry* systems = Particles())
        for (const auto& [name, system] : systems->GetSystems())
            for (uint32_t i = 0; i < system->GetLiveCount(); ++i)
                expired += system->GetParticle(i).age > system->GetParticle(i).lifetime ? 1 : 0;
    return expired;
}

// Tells which trail model is in use and whether its sparks flow. A missing game, object or
// component gives one fixed text instead of a crash, so the report stays readable.
std::string TrailParticles() {
    MainFlowNode* game = WholeApp::Game();
    QirGameObject* particles = game ? game->GetTrailParticles() : nullptr;
    auto* renderable = particles ? particles->GetComponent<QirDaxonRenderableComponent>() : nullptr;
    if (!renderable) return "no trail particles";
    const std::string model = renderable->GetModelName().c_str();
    GryParticleSystemRegistry* systems = Particles();
    // The particle system is looked up by the model's name plus a suffix: trail_particles_camp
    // leads to trail_particles_camp_sparks. One live particle is enough for "streaming"; a system
    // that is missing or empty reads "still".
    const auto sparks = systems ? systems->Find(model + "_sparks") : nullptr;
    return "trail particles " + model + (sparks && sparks->GetLiveCount() > 0 ? " streaming" : " still");
}

// Found by its path and not as the current window, so the HUD can still be read while the pause
// menu is the current one.
NuvUINode* GameWindowRoot() {
    QirWindow* window = QirWindowSystem::FindWindow("RootMenuWindow/GameWindow");
    return window ? window->GetRootNode() : nullptr;
}

// Gives the animation's name followed by its state. A null node or a missing manager reads
// "still", just like an animation that has ended.
std::string Playing(NuvUINode* node, const char* animation) {
    QirWindowSystem* windows = QirWindowSystem::Get();
    NuvUIAnimationManager* animations = windows ? windows->GetAnimationManager() : nullptr;
    return std::string(animation) +
           (node && animations && animations->IsAnimationPlaying(node, animation) ? " playing" : " still");
}

// The game window's micro-goal mark and notice.
std::string Notice() {
    NuvUINode* root = GameWindowRoot();
    NuvUINode* notice = root ? root->GetFirstChildWithTag(NuvString("Microgoals")) : nullptr;
    // The mark is read as a string; a property that is absent or holds another type shows as "-".
    const NuvAny* mark = root ? root->GetProperty("show_microgoal") : nullptr;
    const NuvString* text = mark ? mark->Get<NuvString>() : nullptr;
    // The animation's state must stay last in this text: a step below waits until the notice ends
    // with "game_goalcomplete still".
    return std::string("show_microgoal ") + (text ? text->c_str() : "-") + ", notice " +
           (notice && notice->IsVisible() ? "shown" : "hidden") + ", " + Playing(notice, "game_goalcomplete");
}

std::string CurrencyPulse() {
    NuvUINode* root = GameWindowRoot();
    return Playing(root ? root->GetFirstChildWithTag(NuvString("currency_container")) : nullptr,
                   "currency_pulse");
}

// The results' sparkles: their render layer against the locator's.
std::string Sparkles() {
    MainFlowNode* game = WholeApp::Game();
    QirGameObject* sparkles = game ? game->GetUIEffectSlot(0) : nullptr;
    auto* renderable = sparkles ? sparkles->GetComponent<QirDaxonRenderableComponent>() : nullptr;
    QirWindow* window = WholeApp::Current();
    // The locator is searched in the current window, so this gives a layer only while the results
    // window is the current one.
    NuvUINode* locator = window && window->GetRootNode()
                             ? window->GetRootNode()->GetFirstChildWithTag(NuvString("ScoreParticleLocator"))
                             : nullptr;
    if (!renderable || !renderable->GetModel() || !locator) return "no sparkles";
    // Each part of the model must sit exactly one layer above the locator. The first that does not
    // ends the check with both numbers: a part on 4 over a locator on 4 reads "sparkles on layer
    // 4, locator on 4". Null parts are skipped.
    for (const std::shared_ptr<GryRenderable>& part : renderable->GetModel()->GetParts())
        if (part && part->GetLayer() != locator->GetRenderLayer() + 1)
            return "sparkles on layer " + std::to_string(part->GetLayer()) + ", locator on " +
                   std::to_string(locator->GetRenderLayer());
    return "sparkles one layer above the locator";
}

// Plays one run as a list of steps whose reports end up in a single summary text, and checks that
// text after the run. The locals above the list are captured by reference, so they must outlive
// the call to Run.
TEST(RunMoments, ParticlesNoticesAndPulsesOfARun) {
    WholeApp app;
    // Shared by the boosts and pause steps and never reset. A test of ++waited % 30 == 1 acts on
    // counts 1, 31, 61 and so on, which repeats an input that did not take without sending it at
    // every check.
    int waited = 0;
    int goal = -1;
    std::string pulse = "no pulse seen";
    const std::vector<wholeapp::Step> steps = {
        {"main menu",
         [] { return WholeApp::IsCurrent("MainMenu") && WholeApp::GameIn(MainFlowNode::STATE_MAIN_MENU); },
         [] {
             GameProfile* p = Profile();
             p->AddPremiumCurrency(50);
             p->SetTutorialViewed(true);
         },
         30},
        {"PLAY", nullptr,
         [&] {
             // Seeded before the tap, so that the game starts from the fixed seed.
             app.Seed(7);
             app.Tap(WholeApp::Current(), "btn_play");
         },
         4},
        {"playing",
         [&] {
             // The counter comes last in the condition, so it advances only while the boosts
             // screen is up.
             if (WholeApp::IsCurrent("GameBoosts") && WholeApp::GameIn(MainFlowNode::STATE_BOOSTS) &&
                 ++waited % 30 == 1)
                 app.Tap(WholeApp::Current(), "btn_go");
             return WholeApp::Playing();
         },
         nullptr, 20, 5400, [] { return WholeApp::Stack() + ", " + TrailParticles(); }},
        {"continue offered",
         [] { return WholeApp::GameIn(MainFlowNode::STATE_CONTINUE) && WholeApp::Foreground(); }, nullptr, 20,
         5400},
        {"continue taken", nullptr, [&] { app.Tap(WholeApp::Foreground(), "Button"); }, 0},
        // Looked at in the frame play comes back: the pulse lasts 0.3 s of
        // the menus' real time.
        {"back in play",
         [&] {
             if (!WholeApp::GameIn(MainFlowNode::STATE_PLAY)) return false;
             // Read inside the condition, at the very check that finds play again; the report only
             // prints the stored text.
             pulse = CurrencyPulse();
             return true;
         },
         nullptr, 0, 900, [&] { return WholeApp::Stack() + ", " + pulse; }},
        {"paused",
         [&] {
             // Checked before the key is sent, so no further Escape goes out once the pause menu
             // is up.
             if (WholeApp::IsCurrent("GamePause")) return true;
             if (WholeApp::Playing() && ++waited % 30 == 1) app.Key(SDLK_ESCAPE);
             return false;
         },
         nullptr, 4},
        {"goal completed under the pause menu", nullptr,
         [&] {
             QirMicroGoalsManager* goals = Profile()->GetMicroGoalsManager();
             // Stops at the first active slot that has a goal. With slot 0 inactive and slot 1
             // holding id 12, goal becomes 12 and the loop ends; with no such slot it stays -1.
             for (int slot = 0; slot < QirMicroGoalsManager::SLOT_COUNT && goal < 0; ++slot)
                 if (goals->GetSlot(slot).active && goals->GetSlot(slot).goal) goal = goals->GetSlot(slot).id;
             // The completion event is fired directly, so the notice does not depend on how the
             // run is played.
             QirApplication::Get()->m_eventsManager->MicroGoalCompleted.Fire(goal);
         },
         2, 900, Notice},
        // What played under the pause menu was never seen: it ends there.
        {"notice ended under the pause menu", [] { return Notice().ends_with("game_goalcomplete still"); },
         nullptr, 2, 900, Notice},
        {"resumed", nullptr, [&] { app.Tap(WholeApp::Current(), "btn_resume"); }, 4, 900, Notice},
        {"covered", [] { return WholeApp::Playing(); },
         [] {
             // A pickup's burst of sparks, then a window over the whole screen.
             MainFlowNode* game = WholeApp::Game();
             // The burst is spawned before the window covers the screen, so its particles are
             // already there when covering begins.
             if (QirGameObject* unicorn = game->GetUnicornObject())
                 game->SpawnEffect(19, unicorn->GetPosition());
             QirWindowSystem::Get()->SetCurrentWindowByName("RootMenuWindow/LoadingScreen", 0);
         },
         45, 900,
         [] {
             // The cover is reported beside the count because zero expired particles proves the
             // point only while the screen is covered.
             return "screen covered " +
                    std::string(QirWindowSystem::Get()->GetUIManager()->CoversScreen() ? "yes" : "no") +
                    ", expired particles " + std::to_string(ExpiredParticles());
         }},
        {"uncovered", nullptr,
         [] {
             // The game's window is brought back only if play is still going on; if the run has
             // moved to another state, the window is left alone.
             if (WholeApp::GameIn(MainFlowNode::STATE_PLAY))
                 QirWindowSystem::Get()->SetCurrentWindowByName("RootMenuWindow/GameWindow", 0);
         },
         2},
        {"results",
         [] {
             return WholeApp::IsCurrent("ResultsWish") && WholeApp::GameIn(MainFlowNode::STATE_WISH_RESULTS);
         },
         nullptr, 10, 5400, Sparkles},
    };
    zovtest::TempDir home("runmoments");
    const std::string summary = app.Run(zovtest::BundleDir(), home.path(), steps, {"--skip_tutorial"});
    std::cout << summary;
    // Looks for the text anywhere in the summary. A miss does not end the test, so one run reports
    // every missing text.
    auto expect = [&summary](const std::string& text) {
        EXPECT_NE(summary.find(text), std::string::npos) << "missing: " << text << "\n" << summary;
    };
    expect("playing: window GameWindow");
    expect(", trail particles trail_particles_camp streaming");
    // Zero is a valid id; only the initial -1, meaning no active goal was found, fails here.
    EXPECT_GE(goal, 0) << summary;
    // Under the pause menu the notice waits for the game's window; it shows
    // as the window comes back, and the mark is cleared.
    expect("goal completed under the pause menu: show_microgoal 1");
    expect("resumed: show_microgoal 0, notice shown, game_goalcomplete playing");
    expect("covered: screen covered yes, expired particles 0");
    expect("back in play: window GameWindow, foreground -, flow MainFlowNode, state 8");
    // Fails both for "currency_pulse still" and for the initial "no pulse seen".
    expect("currency_pulse playing");
    expect("results: sparkles one layer above the locator");
}

}  // namespace
