/*
 * Drives the game's main flow: each frame it turns time into fixed steps, moves the state machine
 * on and answers what the player may do at that moment. Update handles a pending restart or exit
 * first, then feeds an accumulator that RunStep drains, and finally does the work that belongs to
 * frames rather than steps. SetGameState is where the state changes here, and it runs the new
 * state's entry work. IsOffered judges menu, key and script requests from that state, the wishes
 * ended and the window shown. The two resource switches create and delete the HUD and results
 * objects, so code elsewhere checks those pointers before use.
 */
#include "MainFlowNode.h"

#include <cstdio>
#include <cstring>
#include <algorithm>

#include "MainFlowNodeShared.h"
#include "CommunityServiceManager.h"
#include "CommunityStatusMenu.h"
#include "DailyLevelService.h"
#include "BackgroundManager.h"
#include "QirUIParticleAnimation.h"
#include "CameraProjection.h"
#include "GameCamera.h"
#include "GameInput.h"
#include "GameMusic.h"
#include "GameProfile.h"
#include "GameContinuePopup.h"
#include "GameReporting.h"
#include "NuvFlowControlManager.h"
#include "NuvLog.h"
#include "NuvLuaTypeDatabase.h"
#include "NuvResourceSet.h"
#include "NuvTimeSource.h"
#include "NuvUINode.h"
#include "QirApplication.h"
#include "QirAudio.h"
#include "QirCrossPromo.h"
#include "QirEventsManager.h"
#include "QirGameWorld.h"
#include "QirHUDUpdater.h"
#include "QirProfileStore.h"
#include "QirResourceSetLoader.h"
#include "QirWindow.h"
#include "QirWindowSystem.h"
#include "ResultsUpdater.h"
#include "ResultsWishScreen.h"
#include "ShadowComponent.h"
#include "ScoreTracker.h"
#include "TerrainManager.h"
#include "TrailManager.h"
#include "UnicornComponent.h"
#include "UnicornInputManager.h"
#include "UnlockManager.h"
#include "WorldEnvironment.h"

namespace {
// First part of the window paths built below, for example "RootMenuWindow/GameWindow"; the
// foreground root does the same for popups.
const char* const kRoot = "RootMenuWindow";
const char* const kForegroundRoot = "RootForegroundMenuWindow";
// The loader unloads a set by its name but loads it by its path, so each name here must stay
// matched with its path below.
const char* const kMainSet = "ZOV2MainResourceSet";
const char* const kGameSet = "ZOV2GameResourceSet";
const char* const kMainSetPath = "resourcesets/zov2main.xml";
const char* const kGameSetPath = "resourcesets/zov2game.xml";

// A set that is found but has no references counts as not loaded, and so does a null or empty
// name.
bool IsSetLoaded(const char* name) {
    const NuvResourceBase* set = name && name[0] ? NuvResourceSet::FindGlobal(name) : nullptr;
    return set && set->GetReferenceCount() > 0;
}
}  // namespace

// Returns early in three cases: a remote profile change, a node not yet in any state (-1), and a
// restart. Otherwise the order is exit request, time, steps, frame actions, camera.
int MainFlowNode::Update(const NuvTimeStep& step) {
    // Tested before the state, so a remote change is handled even at state -1. The store is read
    // again and the flow goes back to the loading node; the rest of the frame is skipped because
    // it would run on the old profile data.
    if (m_services.store && m_services.store->TakeRemoteChangeFlag()) {
        m_services.store->Load();
        if (QirApplication* application = QirApplication::Get())
            if (application->m_flowControlManager)
                application->m_flowControlManager->SetActiveNode("MainLoadingFlowNode");
        return QirGameFlowNode::Update(step);
    }
    if (m_state == -1) return 0;
    if (m_restartRequest) {
        // Listeners hear of the restart before ResetRun, while the old run's objects and counters
        // are still in place.
        if (Hub()) {
            Hub()->RunIntroEnded.Fire();
            Hub()->GameRestarted.Fire();  // the menu scripts' name for it
        }
        ResetRun();
        SetGameState(STATE_WISH_START);
        // Cleared last, so IsRunChanging stays true and the back key stays ignored while the
        // events and the entry work run. A Reset asked for during them is absorbed by this one.
        m_restartRequest = false;
        return 0;
    }
    // With both requests pending the restart above returns first, so the exit waits for a later
    // update. Unlike the restart, the exit lets the frame go on, so the loading screen's frame
    // count already reaches 1 in this update.
    if (m_exitRequest) {
        m_exitRequest = false;
        if (Hub()) Hub()->GameExited.Fire();
        SetGameState(STATE_BACK_TO_MENU);
    }

    // Frame time in seconds from the node's time source (bounded by it, and
    // none while a pause flag holds it); a stall is not caught up beyond the cap.
    float dt = 0.0f;
    // A given frame clock wins over the time source, and the time source over the step passed in,
    // so a test can fix the frame time without touching the rest.
    if (m_services.clock) {
        dt = m_services.clock->NextFrameSeconds();
    } else if (NuvPauseableTimeSource* source = GetTimeSource()) {
        NuvTime delta;
        source->GetDelta(delta);
        dt = delta.ToSeconds();
    } else {
        dt = step.delta.ToSeconds();
    }
    if (dt > kMaxFrameTime) dt = kMaxFrameTime;
    if (dt < 0.0f) dt = 0.0f;
    // Nothing is added while the game is held, so no backlog of steps waits to be run when the
    // hold ends.
    if (!IsHeld()) m_accumulator += dt * m_timeScale;
    // The countdown takes plain frame time: it ignores the time scale and runs on while the game
    // is held.
    if (m_countdown > 0.0f) m_countdown = std::max(0.0f, m_countdown - dt);

    // What is left over carries to the next frame. At normal speed and from an empty accumulator,
    // a frame of 0.04 s runs two steps and leaves about 0.0067 s; a short frame may run none.
    while (m_accumulator > kStep) {
        RunStep();
        m_accumulator -= kStep;
    }
    // Presses and touches made while the game is held were for what holds it
    // (the pause menu, a popup): the steps after it do not take them.
    if (m_input && IsInputHeld()) m_input->DropPresses();
    UpdateFrameActions(dt);
    if (m_communityMenu) m_communityMenu->UpdateTimeText();

    // Applied once after the frame's last step, so the world's camera shows the final position and
    // not one from the middle of the steps. While held the last view stays.
    if (!IsHeld() && m_camera && m_world && m_world->GetMainCamera())
        m_camera->ApplyTo(*m_world->GetMainCamera());
    return QirGameFlowNode::Update(step);
}

// One fixed step. HUD, terrain and background go first, then input, the state's own checks, the
// transition slots, and last the world and camera, so the world moves with this step's input.
void MainFlowNode::RunStep() {
    ++m_stepCount;
    if (m_hud) m_hud->Step(m_world ? m_world->GetContext() : nullptr, kStep);
    // The results updater works from the hub's events and the community status
    // menu refreshes its time text once a frame (Update): neither steps here.
    if (m_terrain) m_terrain->Update(kStep);
    if (m_background) m_background->Update();
    // Input stops during the continue offer as well as during a hold, while the world and camera
    // below stop only for a hold; the scene keeps moving behind the continue popup.
    if (!IsInputHeld()) {
        if (m_input) m_input->Update(m_world->GetContext(), kStep);
        if (m_gameInput) m_gameInput->Update();
    }
    if (m_state != STATE_CONTINUE) {
        // At most one branch runs per step. Leaving the accepted-boosts state waits for the
        // transition in slot 0, and an empty slot counts as done, so a transition model that is
        // not there cannot block the way to play.
        if (m_state == STATE_GAME_LOADING)
            UpdateIntro();
        else if (m_state == STATE_BOOSTS_ACCEPTED && IsSlotDone(0))
            SetGameState(STATE_PLAY);
        else if (m_state == STATE_PLAY && m_pauseButtonPending && IsSlotDone(0))
            ShowPauseButton(true);
        else if (m_state == STATE_WISH_RESULTS || m_state == STATE_FINAL_RESULTS)
            UpdateScoreLightning();
        else if (m_state == STATE_MAIN_MENU) {
            SettleMenuLogo();
            UpdateChangeWorldProp();
        }
    }
    ReleaseFinishedSlots();
    if (m_coinTrail) m_coinTrail->Update(kStep);
    // Asked afresh in each step, since something earlier in the same step may have paused or
    // frozen the game.
    if (!IsHeld()) {
        if (m_world) m_world->Update(kStep);
        if (m_camera) m_camera->Update(kStep);
    }
}

// Work done once per frame, after the steps, with real frame time. It runs while the game is held
// too, so the popup and the results count do not depend on the accumulator.
void MainFlowNode::UpdateFrameActions(float dt) {
    m_continuePopup->Update(dt);
    switch (m_state) {
        case STATE_LOADING_TO_BOOSTS:
        case STATE_LOADING_TO_PLAY:
            UpdateLoading();
            break;
        case STATE_PLAY:
            // Distance is measured from the run's start: with m_startX at 12 and the unicorn at x
            // 262 the score gets 250.
            if (m_unicorn && m_score) m_score->SetDistance(m_unicorn->GetPosition().x - m_startX);
            if (m_trails) m_trails->Update(dt);
            break;
        case STATE_WISH_OVER:
            // Waits out the 0.7 s set on entering this state. With m_wishesEnded at 3 the wish
            // results follow, with 4 the final ones.
            if (m_countdown <= 0.0f)
                SetGameState(m_wishesEnded >= 4 ? STATE_FINAL_RESULTS : STATE_WISH_RESULTS);
            break;
        case STATE_WISH_RESULTS:
        case STATE_FINAL_RESULTS:
            if (m_resultsWish) m_resultsWish->Update(dt);
            break;
        case STATE_BACK_TO_MENU:
            // Counts updates since the loading window was opened. The tenth swaps the resource
            // sets behind that window and the twelfth enters the main menu, so the menu's entry
            // work finds its set already requested.
            ++m_loadingScreenFrames;
            if (m_loadingScreenFrames == 10) SwitchToMainResources();
            if (m_loadingScreenFrames == 12) SetGameState(STATE_MAIN_MENU);
            if (m_loadingScreenFrames >= 13) m_loadingScreenFrames = 0;
            break;
        default:
            break;
    }
}

// The background is rendered before the world, so that the world is drawn over it.
void MainFlowNode::Render() {
    if (m_background) m_background->Render();
    if (m_world) m_world->Render();
}

// The new state is stored before its entry work, so code called from there already sees it through
// GetGameState; the old one is handed on where it matters. There is no test for an unchanged
// state: setting the same state again repeats its entry work.
void MainFlowNode::SetGameState(int state) {
    if (QirCrossPromo* promo = QirCrossPromo::Get()) promo->Pause();
    const int oldState = m_state;
    m_state = state;
    // Entering the continue state opens the offer and entering any other state closes it, so a
    // late answer to the popup is refused.
    m_continueOffered = state == STATE_CONTINUE;
    NuvLog(LOGCHANNEL_GAME, LOGTYPE_INFO, "Main flow: state %d after %d (wishes ended %d)", state, oldState,
           m_wishesEnded);
    switch (state) {
        case STATE_MAIN_MENU:
            EnterMainMenu(oldState);
            break;
        case STATE_CREDITS:
            EnterCredits();
            break;
        case STATE_GAME_LOADING:
            EnterGameLoading();
            break;
        case STATE_WISH_START:
            EnterWishStart(oldState);
            break;
        case STATE_BOOSTS:
            EnterBoosts();
            break;
        case STATE_PLAY:
            EnterPlay(oldState);
            break;
        case STATE_WISH_OVER:
            // UpdateFrameActions reads this countdown to decide when the results appear.
            m_countdown = 0.7f;
            ShowPauseButton(false);
            if (GameMusic* music = GameMusic::Current()) music->SetFilter(true);
            break;
        case STATE_WISH_RESULTS:
        case STATE_FINAL_RESULTS:
            EnterWishResults();
            break;
        case STATE_BOOSTS_ACCEPTED:
            PlayDeathTransition("anim_intro");
            break;
        case STATE_BACK_TO_MENU:
            // Transition models and menu effects are let go here, well before the tenth update
            // unloads the game's resource set.
            EmptySlots();
            for (int slot = 0; slot < 3; ++slot) SetUIEffectSlot(nullptr, slot, 0);
            OpenWindow("LoadingScreen", false, 0);
            m_loadingScreenFrames = 0;
            break;
        default:
            break;
    }
    // Only a run in play is paused. A restart (which stopped the run's
    // sounds) lets them go at once, the quit once the menu has stopped them.
    if (state != STATE_PLAY && state != STATE_BACK_TO_MENU) PauseGameSounds(false);
    // The credits' mute of the effects ends with them, however they end (the
    // main menu has applied the player's settings by now).
    if (oldState == STATE_CREDITS && state != STATE_CREDITS) ReleaseCreditsMute();
}

void MainFlowNode::ReleaseCreditsMute() {
    if (QirAudio* audio = QirAudio::Get()) audio->HoldCategoryMute("sfx", false);
}

// Builds a path such as "RootMenuWindow/LoadingScreen" and looks it up before switching, so a
// window that does not exist leaves the present one in place.
void MainFlowNode::OpenWindow(const char* name, bool foreground, int transition) {
    QirWindowSystem* windows = m_services.windows;
    if (!windows) return;
    char path[128];
    std::snprintf(path, sizeof(path), "%s/%s", foreground ? kForegroundRoot : kRoot, name);
    if (!QirWindowSystem::FindWindowOrWarn(path)) return;
    if (foreground)
        windows->SetForegroundWindowByName(path, transition);
    else
        windows->SetCurrentWindowByName(path, transition);
}

// Casts a ray from the node's screen position through the UI camera and returns where it meets the
// plane z = 0. Without a node or camera the result is a default vector, which callers cannot tell
// from a real point.
NuvVector3 MainFlowNode::ProjectNodeToWorld(const NuvUINode* node) const {
    GryCamera* camera = m_world ? m_world->GetUICamera() : nullptr;
    if (!node || !camera) return NuvVector3{};
    const NuvVector3& at = node->GetAbsolutePosition();
    NuvVector3 origin, direction;
    ScreenPointToRay(*camera, NuvVector2{at.x, at.y}, origin, direction);
    return IntersectRayWithPlaneZ(origin, direction, 0.0f);
}

// The foreground is known to be non-null before the comparison, so a name that finds no window
// never matches, and another popup that has taken the slot stays open.
void MainFlowNode::CloseForegroundWindow(const char* name) {
    QirWindowSystem* windows = m_services.windows;
    if (!windows || !windows->GetForegroundWindow()) return;
    char path[128];
    std::snprintf(path, sizeof(path), "%s/%s", kForegroundRoot, name);
    if (windows->GetForegroundWindow() == QirWindowSystem::FindWindow(path))
        windows->SetForegroundWindow(nullptr, 1);
}

NuvUINode* MainFlowNode::CurrentRoot() const {
    QirWindow* window = m_services.windows ? m_services.windows->GetCurrentWindow() : nullptr;
    return window ? window->GetRootNode() : nullptr;
}

// Reads the requested flags, while IsHeld reads the applied ones, so a pause counts here as soon
// as it is asked for. Only the lowest bit matters.
bool MainFlowNode::IsPaused() const {
    return m_state == STATE_PLAY && (GetRequestedFlags() & 1) != 0;
}

// A missing results screen counts as stopped, so the next wish and the game's end do not hang on
// an object that was never created.
bool MainFlowNode::IsResultsCountStopped() const {
    return !m_resultsWish || !m_resultsWish->IsRunning();
}

// Has no side effects, so it can be polled. A retry and the fourth wish need the results count
// running, while the next wish and the game's end need it stopped; the two groups are therefore
// never offered together.
bool MainFlowNode::IsOffered(Offer offer) const {
    const bool results = m_state == STATE_WISH_RESULTS || m_state == STATE_FINAL_RESULTS;
    switch (offer) {
        case Offer::Start:
            return m_state == STATE_MAIN_MENU && WindowsAllow(IsCurrentWindow("MainMenu"));
        case Offer::Continue:
            return m_state == STATE_CONTINUE && m_continueOffered;
        case Offer::Retry:
            // Its button pulses with the results' count-down and goes with it.
            return m_state == STATE_WISH_RESULTS && m_wishesEnded >= 1 && m_wishesEnded <= 3 &&
                   m_resultsWish && m_resultsWish->IsRunning();
        case Offer::FourthWish: {
            const UnlockManager* unlocks =
                m_services.profile ? m_services.profile->GetUnlockManager() : nullptr;
            return m_state == STATE_WISH_RESULTS && m_wishesEnded == 3 && m_resultsWish &&
                   m_resultsWish->IsRunning() && unlocks && unlocks->IsUnlocked(NuvString("fourthwish"));
        }
        // After wish 2 a stopped count is enough; after wish 3 the fourth must also be paid for.
        // After wish 4 the state is the final results, so nothing is offered.
        case Offer::NextWish:
            // NEXT stops the count first; the fourth wish is played once paid.
            return m_state == STATE_WISH_RESULTS && m_wishesEnded >= 1 &&
                   (m_wishesEnded < 3 || (m_wishesEnded == 3 && m_fourthWishPaid)) && IsResultsCountStopped();
        case Offer::FinishGame:
            return results && m_wishesEnded >= 3 && !m_gameFinished && IsResultsCountStopped();
        case Offer::PauseMenu:
            return m_state == STATE_PLAY && IsCurrentWindow("GameWindow");
        case Offer::Restart:
            // From the pause menu, and from the goals screen that ends a game
            // (a reward closed there plays the next game at once).
            return IsPaused() || (results && IsCurrentWindow("ResultsGoals"));
        case Offer::Resume:
        case Offer::Settings:
            return IsPaused();
        case Offer::Quit:
            // The goals screen comes after the game's results (the state stays theirs).
            return IsPaused() || IsCurrentWindow("ResultsGoals");
        case Offer::GoalSkip:
            // A rank-up popup lying over the goals screen blocks the skip until it is closed.
            return results && IsCurrentWindow("ResultsGoals") && !IsForegroundWindow("PopupRankUp");
        case Offer::WorldUnlock:
            // Matching by prefix covers each buy popup whose root name starts this way, without a
            // list of worlds.
            return m_state == STATE_MAIN_MENU && IsForegroundWindow("popup_buy_", true);
        case Offer::RankUpBuy:
            return results && IsForegroundWindow("PopupRankUp");
        case Offer::TeamChange:
            return m_state == STATE_MAIN_MENU && IsForegroundWindow("PopupChangeTeams");
    }
    return false;
}

namespace {
// Every offer under its one name, the scripts' (GAIsOffered) and the log's.
struct OfferEntry {
    MainFlowNode::Offer offer;
    const char* name;
};
// A new Offer needs a row here: without one OfferName gives "?" and scripts cannot find it by
// name.
constexpr OfferEntry kOffers[] = {
    {MainFlowNode::Offer::Start, "start"},
    {MainFlowNode::Offer::Continue, "continue"},
    {MainFlowNode::Offer::Retry, "retry"},
    {MainFlowNode::Offer::FourthWish, "fourth_wish"},
    {MainFlowNode::Offer::NextWish, "next_wish"},
    {MainFlowNode::Offer::FinishGame, "finish_game"},
    {MainFlowNode::Offer::PauseMenu, "pause_menu"},
    {MainFlowNode::Offer::Resume, "resume"},
    {MainFlowNode::Offer::Restart, "restart"},
    {MainFlowNode::Offer::Settings, "settings"},
    {MainFlowNode::Offer::Quit, "quit"},
    {MainFlowNode::Offer::GoalSkip, "goal_skip"},
    {MainFlowNode::Offer::WorldUnlock, "world_unlock"},
    {MainFlowNode::Offer::RankUpBuy, "rank_up_buy"},
    {MainFlowNode::Offer::TeamChange, "team_change"},
};
}  // namespace

const char* MainFlowNode::OfferName(Offer offer) {
    for (const OfferEntry& entry : kOffers)
        if (entry.offer == offer) return entry.name;
    return "?";
}

// On false the offer argument is left as it was, so use it only after true. A null name finds
// nothing.
bool MainFlowNode::FindOffer(const char* name, Offer& offer) {
    for (const OfferEntry& entry : kOffers)
        if (name && std::strcmp(entry.name, name) == 0) {
            offer = entry.offer;
            return true;
        }
    return false;
}

void MainFlowNode::LogRefusal(Offer offer, const char* reason) const {
    NuvLog(LOGCHANNEL_GAME, LOGTYPE_INFO, "Main flow: %s refused, %s in state %d (wishes ended %d)",
           OfferName(offer), reason, m_state, m_wishesEnded);
}

// Writes a log line on refusal, so use it for an actual request and IsOffered for polling.
bool MainFlowNode::CheckOffered(Offer offer) const {
    if (IsOffered(offer)) return true;
    LogRefusal(offer, "not offered");
    return false;
}

// Picks the script function that fits the window shown and calls it by name, so the key takes the
// same path as the buttons. Returns false when no window fits or the function is not registered.
bool MainFlowNode::OnBackKey() {
    // The back key does what the pause button and the pause and settings
    // menus' back buttons do: it pauses whenever the button is up and takes
    // a tap, the resume count-down's digits included. A restart or a way out
    // asked for in this frame leaves it nothing to act on.
    if (m_state == -1 || IsRunChanging()) return false;
    const char* function = nullptr;
    if (IsOffered(Offer::PauseMenu) && m_hud && m_hud->IsPauseButtonShown())
        function = "IGRaisePauseMenu";
    else if (IsCurrentWindow("GamePause"))
        function = "IGDismissPauseMenu";
    else if (IsCurrentWindow("GameSettings"))
        function = "IGDismissSettingsMenu";
    NuvLuaTypeDatabase::Function* call = function ? NuvLuaTypeDatabase::FindFunction(function) : nullptr;
    if (!call) return false;
    call->Invoke(0, nullptr, nullptr, 0, nullptr);
    return true;
}

// Compares the name of the window's root node, not its path. With prefix, "popup_buy_" is checked
// against the first 10 characters only; without it the whole name must match.
bool MainFlowNode::IsForegroundWindow(const char* name, bool prefix) const {
    QirWindowSystem* windows = m_services.windows;
    QirWindow* window = windows ? windows->GetForegroundWindow() : nullptr;
    NuvUINode* root = window ? window->GetRootNode() : nullptr;
    if (!root) return false;
    const char* shown = root->GetNodeName().c_str();
    return prefix ? std::strncmp(shown, name, std::strlen(name)) == 0 : std::strcmp(shown, name) == 0;
}

// Compares window objects found by path, unlike the foreground test. The current window is known
// to be non-null, so a failed lookup cannot pass as a match.
bool MainFlowNode::IsCurrentWindow(const char* name) const {
    QirWindowSystem* windows = m_services.windows;
    if (!windows || !windows->GetCurrentWindow()) return false;
    char path[128];
    std::snprintf(path, sizeof(path), "%s/%s", kRoot, name);
    return windows->GetCurrentWindow() == QirWindowSystem::FindWindow(path);
}

// Hiding also marks the button as pending, and RunStep shows it again in play once slot 0 is done.
// A hide during play with no transition running therefore lasts only until the next step.
void MainFlowNode::ShowPauseButton(bool show) {
    m_pauseButtonPending = !show;
    if (m_hud) m_hud->SetPauseButtonShown(show);
}

bool MainFlowNode::IsTutorialViewed() const {
    return m_services.profile ? m_services.profile->IsTutorialViewed() : false;
}

bool MainFlowNode::IsBoostsUnlocked() const {
    const GameProfile* profile = m_services.profile;
    const UnlockManager* unlocks = profile ? profile->GetUnlockManager() : nullptr;
    return unlocks && unlocks->IsUnlocked(NuvString("boosts"));
}

void MainFlowNode::LogEvent(const char* name, const char* parameter, float value, int parameterSet) {
    if (m_services.reporting) m_services.reporting->LogEvent(name, parameter, value, parameterSet);
}

// Does nothing when the game resources are already in. The menu sets are unloaded before the game
// set is loaded, so that the two need not be held together.
void MainFlowNode::SwitchToGameResources() {
    if (m_gameResources) return;
    m_gameResources = true;
    QirResourceSetLoader* loader = m_services.loader;
    if (loader && !IsSetLoaded(kGameSet)) {
        loader->UnloadIfReferenced(kMainSet);
        if (const WorldEnvironment* world = GetWorldEnvironment(GetWorldIndex()))
            loader->UnloadIfReferenced(world->menuResourceSetName);
        loader->Load(0, 2, kGameSetPath, 1);
        // The windows get their late update after the load and before the HUD and results objects
        // below are built on them.
        if (m_services.windows) m_services.windows->LateUpdate();
    }
    if (!m_hud) m_hud = new QirHUDUpdater(this, Hub(), m_services.windows);
    if (!m_resultsWish) m_resultsWish = new ResultsWishScreen(this);
    if (!m_resultsUpdater)
        m_resultsUpdater =
            new ResultsUpdater(this, m_services.windows ? m_services.windows->GetUIManager() : nullptr,
                               "RootMenuWindow/GameWindow", Hub(), m_services.windows);
}

// The way back: the game set goes first, then the world's menu set is loaded if it is not in yet,
// then the main set.
void MainFlowNode::SwitchToMainResources() {
    if (!m_gameResources) return;
    m_gameResources = false;
    QirResourceSetLoader* loader = m_services.loader;
    if (loader && !IsSetLoaded(kMainSet)) {
        loader->UnloadIfReferenced(kGameSet);
        if (const WorldEnvironment* world = GetWorldEnvironment(GetWorldIndex()))
            if (!IsSetLoaded(world->menuResourceSetName)) loader->Load(0, 2, world->menuResourceSet, 1);
        loader->Load(0, 2, kMainSetPath, 1);
    }
    // These objects belong to this node and live only as long as the game resources. The pointers
    // are cleared because their null value is what the rest of the code tests.
    delete m_hud;
    m_hud = nullptr;
    delete m_resultsWish;
    m_resultsWish = nullptr;
    delete m_resultsUpdater;
    m_resultsUpdater = nullptr;
}

// World 1 has a layer of its own; the other worlds, and a missing profile (index 0), use
// bg_layer_07.
void MainFlowNode::ShowBackgroundLayer(bool show) {
    if (m_background)
        m_background->SetNodeVisible(GetWorldIndex() == 1 ? "bg_layer_03" : "bg_layer_07", show);
}

void MainFlowNode::GetViewExtents(float& left, float& right, float& top, float& bottom) const {
    if (!m_camera) {
        left = right = top = bottom = 0.0f;
        return;
    }
    // The camera's array is ordered left, right, top, bottom; a change of that order must be made
    // here too.
    const float(&e)[4] = m_camera->GetExtents();
    left = e[0];
    right = e[1];
    top = e[2];
    bottom = e[3];
}

void MainFlowNode::GetViewExtentsAtZ(float z, float& left, float& right) const {
    left = right = 0.0f;
    if (m_camera) m_camera->GetExtentsAtZ(z, left, right);
}

NuvVector3 MainFlowNode::GetCameraPosition() const {
    return m_camera ? m_camera->GetEye() : NuvVector3{};
}

// Read the outputs only after true: on false the point and normal are untouched and ground may
// have been set to null.
bool MainFlowNode::GetUnicornGround(NuvVector3& point, NuvVector3& normal, QirGameObject*& ground) const {
    const UnicornComponent* u = m_unicorn ? m_unicorn->GetComponent<UnicornComponent>() : nullptr;
    if (!u) return false;
    if (!ShadowComponent::IsGroundState(u->GetState())) return false;
    ground = u->GetGroundObject();
    if (!ground) return false;
    u->GetGroundContact(point, normal);
    return true;
}

int MainFlowNode::GetDailyLevelSeed() const {
    CommunityServiceManager* community =
        m_services.profile ? m_services.profile->GetCommunityServices() : nullptr;
    const DailyLevelService* daily = community ? community->GetDailyLevelService() : nullptr;
    // 0 stands for no daily level, so a seed of 0 or below is treated as none: 417 is returned as
    // 417 while the service is enabled, -3 as 0.
    return daily && daily->IsEnabled() && daily->GetSeed() > 0 ? daily->GetSeed() : 0;
}

int MainFlowNode::GetWorldIndex() const {
    return m_services.profile ? m_services.profile->GetWorld() : 0;
}

int MainFlowNode::GetPlayerTeam() const {
    // Without a profile the answer is 2, the value for no team, since 0 is a real team.
    return m_services.profile ? m_services.profile->GetTeam() : 2;
}

bool MainFlowNode::IsBoostActive(int boostId) const {
    return m_services.profile && m_services.profile->IsBoostEquipped(boostId);
}
