/*
 * Builds the game's world and the objects that work in it when the node is entered, and takes them
 * down when it is left. OnEnter fills in the services, creates the world, then the camera,
 * terrain, background, input and score around it, and ends by going to the main menu. OnExit cuts
 * the event links first, then deletes the parts in an order set by who still uses whom. Subscribe
 * holds one list of links for both directions, and m_world being non-null marks a node that has
 * been entered but not left.
 */
#include "MainFlowNode.h"
#include "MainFlowNodeShared.h"

#include "BackgroundManager.h"
#include "CameraProjection.h"
#include "CommunityServiceManager.h"
#include "CommunityStatusMenu.h"
#include "EventLink.h"
#include "GameCamera.h"
#include "GameContinuePopup.h"
#include "GameInput.h"
#include "GameProfile.h"
#include "GoalsSequence.h"
#include "InGameServices.h"
#include "LeaderboardUpdater.h"
#include "ModelUtilities.h"
#include "NuvControllerManager.h"
#include "QirAdvertisingManager.h"
#include "QirApplication.h"
#include "QirAudio.h"
#include "QirEventsManager.h"
#include "QirGameSettings.h"
#include "QirGameWorld.h"
#include "QirHUDUpdater.h"
#include "QirObjectGroups.h"
#include "QirUIParticleAnimation.h"
#include "QirWindowSystem.h"
#include "ResultsUpdater.h"
#include "ResultsWishScreen.h"
#include "ScoreTracker.h"
#include "SharedResourceHolder.h"
#include "TerrainManager.h"
#include "TrailManager.h"
#include "UnicornInputManager.h"

// The node's life: what it builds around the world on entering, and lets go
// of on leaving.

MainFlowNode::MainFlowNode(QirAppTime* appTime, NuvPauseableTimeSource* timeSource)
    : QirGameFlowNode("MainFlowNode", appTime, timeSource),
      m_inGameServices(new InGameServices(this)),
      m_continuePopup(new GameContinuePopup(this, nullptr)) {}

// OnExit sets m_world to null, so a node that was left normally is not torn down twice. Called
// from a destructor, OnExit resolves to this class's version even if a derived class overrides it.
MainFlowNode::~MainFlowNode() {
    if (m_world) OnExit();
}

void MainFlowNode::OnEnter() {
    // From here on the ad flow nodes use their own placements.
    if (QirAdvertisingManager* ads = QirAdvertisingManager::Get()) ads->SetInitialLoad(false);
    if (QirApplication* application = QirApplication::Get()) {
        // Only empty entries are filled, so a service that was set beforehand is kept.
        Services& s = m_services;
        if (!s.hub) s.hub = application->m_eventsManager;
        if (!s.profile) s.profile = application->m_gameProfile;
        if (!s.store) s.store = application->m_profileStore;
        if (!s.windows) s.windows = application->m_windowSystem;
        if (!s.actions) s.actions = application->m_gameActions;
        if (!s.loader) s.loader = application->m_resourceSetLoader;
        if (!s.resourceHolder) s.resourceHolder = application->m_sharedResourceHolder;
        if (!s.touches && application->m_controllerManager)
            s.touches = application->m_controllerManager->GetTouchController();
    }

    m_state = -1;
    m_accumulator = 0.0f;
    for (QirGameObjectHandle& effect : m_uiEffects) effect = QirGameObjectHandle();
    // The handlers are linked before the world exists, so they must cope with a null m_world, as
    // OnGameObjectDestroyed does.
    Subscribe(true);
    m_restartRequest = false;
    m_resumeFreeze = 0.0f;
    m_showFullIntro = true;
    QirGameFlowNode::OnEnter();

    QirApplication* application = QirApplication::Get();
    m_world = new QirGameWorld(kWorldHeap, application ? application->m_evds : nullptr);
    SetWorld(m_world);
    // The context is completed before the pools below are filled, because CreateModelObject
    // creates its objects with it.
    m_world->GetContext()->eventsManager = Hub();
    m_world->GetContext()->gameplay = this;
    IGameFlow::SetActive(this);
    if (m_services.windows) m_services.windows->SetKeyFlow(this);

    PreloadModels();
    // Has to follow the creation of the world; without m_world it returns at once and SpawnEffect
    // would find no pools.
    PrepareEffectPools();
    delete m_camera;
    // Comes before the background and the input manager, which are both handed this camera.
    m_camera = new GameCamera(m_world);
    if (GryCamera* ui = m_world->GetUICamera(); ui && ModelExists("ui_camera"))
        LoadCameraFromModel(*ui, "ui_camera");
    delete m_terrain;
    m_terrain = new TerrainManager(m_world, this);
    m_terrain->LoadPlatforms();
    delete m_background;
    m_background = new BackgroundManager(GetWorldIndex(), m_world, m_camera);
    m_background->PreloadModels();
    delete m_input;
    m_input = new UnicornInputManager(m_world, m_camera, Hub());
    delete m_score;
    m_score = new ScoreTracker(Hub());
    m_score->Reset();
    delete m_trails;
    m_trails = new TrailManager(m_world);
    m_trails->Reset(m_world);
    m_coinsThisWish = m_premiumThisWish = 0;
    delete m_gameInput;
    m_gameInput = new GameInput(m_services.touches);
    // The input manager is built first and joined to its touch source here, once m_gameInput
    // exists.
    m_input->SetSources(m_gameInput, m_services.actions, m_services.screenWidth);

    static const char* const kShake[5] = {"intro_camera_shake_magnitude", "intro_camera_shake_scale_factor_x",
                                          "intro_camera_shake_scale_factor_y", "intro_camera_shake_damping",
                                          "intro_camera_shake_speed"};
    // The defaults are set before binding, so without a settings object the intro has zero shake
    // and play runs at speed 1.
    for (int i = 0; i < 5; ++i) m_introShake[i] = 0.0f;
    m_debugPlaySpeed = 1.0f;
    if (QirGameSettings* settings = QirGameSettings::Get()) {
        // Names and values are paired by index: i = 3 ties "intro_camera_shake_damping" to
        // m_introShake[3]. The settings are given the members' addresses, which is why OnExit must
        // unbind the same ones.
        for (int i = 0; i < 5; ++i) settings->BindFloat(kShake[i], &m_introShake[i], nullptr);
        settings->BindFloat("world_debug_play_speed", &m_debugPlaySpeed, nullptr);
    }
    for (TransitionSlot& slot : m_slots) slot = TransitionSlot{};
    m_world->GetObjectGroups()->ParkAll();
    // Every kind of pooled model is drawn once, off screen, before play
    // first needs it.
    m_world->GetObjectGroups()->QueueForWarmUp(m_world);
    delete m_leaderboardUpdater;
    m_leaderboardUpdater = new LeaderboardUpdater(Hub());

    // Runs once the world, camera, terrain, input and score exist, so the code it starts can use
    // them. The community menu is made only afterwards.
    SetGameState(STATE_MAIN_MENU);
    CommunityServiceManager* community =
        m_services.profile ? m_services.profile->GetCommunityServices() : nullptr;
    delete m_communityMenu;
    // Without a profile, community is null; the menu is still created and only the refresh is
    // skipped.
    m_communityMenu = new CommunityStatusMenu(Hub(), community);
    if (community) community->RefreshAll();
}

void MainFlowNode::OnExit() {
    // Must come first: the teardown below destroys objects, and OnGameObjectDestroyed would
    // otherwise try to return effects to pools that are going away.
    Subscribe(false);
    PauseGameSounds(false);
    if (QirAudio* audio = QirAudio::Get()) audio->StopCategoryEvents("sfx");
    if (m_state == STATE_CREDITS) ReleaseCreditsMute();
    delete m_communityMenu;
    m_communityMenu = nullptr;
    // Cleared only if this node is still the active one, so a flow that has already taken over is
    // left alone. The key flow below follows the same rule.
    if (IGameFlow::GetActive() == this) IGameFlow::SetActive(nullptr);
    if (m_services.windows && m_services.windows->GetKeyFlow() == this)
        m_services.windows->SetKeyFlow(nullptr);
    if (QirGameSettings* settings = QirGameSettings::Get()) {
        for (float& value : m_introShake) settings->Unbind(&value);
        settings->Unbind(&m_debugPlaySpeed);
    }
    // OnEnter does not create the HUD or the results objects, so these pointers may be null here,
    // which delete allows.
    delete m_hud;
    m_hud = nullptr;
    delete m_resultsWish;
    m_resultsWish = nullptr;
    delete m_leaderboardUpdater;
    m_leaderboardUpdater = nullptr;
    delete m_resultsUpdater;
    m_resultsUpdater = nullptr;
    GoalsSequence::Abandon();
    m_gameResources = false;
    m_preloadedModels.clear();
    if (m_services.resourceHolder) m_services.resourceHolder->Clear();
    delete m_coinTrail;
    m_coinTrail = nullptr;
    for (QirGameObjectHandle& effect : m_uiEffects) effect = QirGameObjectHandle();
    // The background gives up its models while the world still exists, although the manager itself
    // is deleted after the world.
    if (m_background) m_background->ReleaseModels();
    // Needs m_world, since ReleaseSlot hands each transition object back to it.
    EmptySlots();
    DestroyMenuProps();
    delete m_terrain;
    m_terrain = nullptr;
    // Goes before m_gameInput, which it was given as a source in OnEnter.
    delete m_input;
    m_input = nullptr;
    delete m_gameInput;
    m_gameInput = nullptr;
    delete m_score;
    m_score = nullptr;
    // Cleared by hand, because the destroyed handler that normally does it is no longer linked.
    m_unicorn = nullptr;
    // The camera hands its animated object back to the world, so it goes first.
    delete m_camera;
    m_camera = nullptr;
    delete m_world;
    m_world = nullptr;
    delete m_background;
    m_background = nullptr;
    delete m_trails;
    m_trails = nullptr;
    // A background window a menu script put behind the game goes with it.
    if (m_services.windows) m_services.windows->SetBackgroundWindow(nullptr);
    QirGameFlowNode::OnExit();
}

// With add true the handlers are linked, with false the same list is unlinked, so an event added
// here is also undone on exit. SwitchTeamEffects uses the pair to silence the node for a moment,
// which stops all of these events and not just GameObjectDestroyed. Without a hub nothing happens.
void MainFlowNode::Subscribe(bool add) {
    QirEventsManager* hub = Hub();
    if (!hub) return;
    // Hub names: ObjectCollected is a pickup, TutorialStep a tutorial
    // trigger, WishLost the end of a wish's unicorn.
    LinkEvent(add, hub->UnicornDied, this, &MainFlowNode::OnUnicornDied);
    LinkEvent(add, hub->ObjectCollected, this, &MainFlowNode::OnPickupCollected);
    LinkEvent(add, hub->TutorialStep, this, &MainFlowNode::OnTutorialCompleted);
    LinkEvent(add, hub->GameObjectDestroyed, this, &MainFlowNode::OnGameObjectDestroyed);
    LinkEvent(add, hub->WishLost, this, &MainFlowNode::OnWishOver);
    LinkEvent(add, hub->MicroGoalCompleted, this, &MainFlowNode::OnMicroGoalCompleted);
    LinkEvent(add, hub->GoalSkipped, this, &MainFlowNode::OnMicroGoalSkipped);
}
