#include "MainFlowNode.h"

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <string>

#include "QirAdvertisingManager.h"
#include "QirStoreManager.h"
#include "QirStoreProduct.h"
#include "CommunityServiceManager.h"
#include "CommunityStatusMenu.h"
#include "BackgroundManager.h"
#include "BarrierComponent.h"
#include "InGameServices.h"
#include "LeaderboardUpdater.h"
#include "QirCrossPromo.h"
#include "QirAudio.h"
#include "NuvAny.h"
#include "QirGoal.h"
#include "QirMicroGoalsManager.h"
#include "QirUIParticleAnimation.h"
#include "CameraProjection.h"
#include "CustomisationManager.h"
#include "CustomisationResource.h"
#include "DestroyOnAnimationEndComponent.h"
#include "EffectComponent.h"
#include "EffectDefinition.h"
#include "EventLink.h"
#include "GameCamera.h"
#include "GameInput.h"
#include "GameMusic.h"
#include "GameProfile.h"
#include "GameContinuePopup.h"
#include "GameReporting.h"
#include "GhostTrailComponent.h"
#include "LevelObjectUtilities.h"
#include "NuvApplicationParameters.h"
#include "NuvControllerManager.h"
#include "NuvFlowControlManager.h"
#include "NuvLog.h"
#include "NuvLuaTypeDatabase.h"
#include "NuvResourceSet.h"
#include "NuvSDLKeyboardMouseController.h"
#include "NuvUIAnimationManager.h"
#include "NuvUINode.h"
#include "NuvUITextInterface.h"
#include "ModelUtilities.h"
#include "ObjectFollowComponent.h"
#include "ObjectKindDefinition.h"
#include "QirDaxonAnimationComponent.h"
#include "QirDaxonRenderableComponent.h"
#include "PropComponent.h"
#include "QirApplication.h"
#include "QirEventsManager.h"
#include "QirGameSettings.h"
#include "QirGameWorld.h"
#include "QirHUDUpdater.h"
#include "QirObjectGroups.h"
#include "QirProfileStore.h"
#include "QirResourceSetLoader.h"
#include "QirWindow.h"
#include "QirWindowSystem.h"
#include "ResultsUpdater.h"
#include "ResultsWishScreen.h"
#include "ScoreTracker.h"
#include "ShadowComponent.h"
#include "SharedResourceHolder.h"
#include "TerrainManager.h"
#include "TrailComponent.h"
#include "TrailManager.h"
#include "UnicornComponent.h"
#include "UnicornFactory.h"
#include "UnicornInputManager.h"
#include "UnicornRenderableComponent.h"
#include "UnlockManager.h"
#include "WorldEnvironment.h"

namespace {
const char* const kRoot = "RootMenuWindow";
const char* const kForegroundRoot = "RootForegroundMenuWindow";
const int kWorldHeap = 4;
const char* const kMainSet = "ZOV2MainResourceSet";
const char* const kGameSet = "ZOV2GameResourceSet";
const char* const kMainSetPath = "resourcesets/zov2main.xml";
const char* const kGameSetPath = "resourcesets/zov2game.xml";
const int kScoreSparklesEffect = 40;

// The equipped trail part's texture while its file is there, else the plain ribbon.
NuvString TrailTexture(const CustomisationManager* customisation) {
    const CustomisationPart* part = customisation ? customisation->GetChosenPart(SLOT_TRAIL) : nullptr;
    if (part && !PartTextureFile(part->hiTexture.c_str()).empty()) return part->hiTexture;
    return NuvString("trail_ribbon_01");
}

// The effect's model for the team (1: metal), or null when it is not used in the world.
const char* EffectName(const EffectDefinition& effect, int team, int world) {
    const bool used = world == 1 ? effect.iceWorld : world == 2 ? effect.lavaWorld : effect.skyWorld;
    return effect.enabled && used ? GetEffectModelName(effect, team != 1) : nullptr;
}

bool IsSetLoaded(const char* name) {
    const NuvResourceBase* set = name && name[0] ? NuvResourceSet::FindGlobal(name) : nullptr;
    return set && set->GetReferenceCount() > 0;
}
}  // namespace

MainFlowNode::MainFlowNode(QirAppTime* appTime, NuvPauseableTimeSource* timeSource)
    : QirGameFlowNode("MainFlowNode", appTime, timeSource),
      m_inGameServices(new InGameServices(this)),
      m_continuePopup(new GameContinuePopup(this, nullptr)) {}

MainFlowNode::~MainFlowNode() {
    if (m_world) OnExit();
}

// ---- life -------------------------------------------------------------------

void MainFlowNode::OnEnter() {
    // From here on the ad flow nodes use their own placements.
    if (QirAdvertisingManager* ads = QirAdvertisingManager::Get()) ads->SetInitialLoad(false);
    if (QirApplication* application = QirApplication::Get()) {
        Services& s = m_services;
        if (!s.hub) s.hub = application->m_eventsManager;
        if (!s.profile) s.profile = application->m_gameProfile;
        if (!s.store) s.store = application->m_profileStore;
        if (!s.windows) s.windows = application->m_windowSystem;
        if (!s.actions) s.actions = application->m_gameActions;
        if (!s.loader) s.loader = application->m_resourceSetLoader;
        if (!s.touches && application->m_controllerManager)
            s.touches = application->m_controllerManager->GetTouchController();
    }

    m_state = -1;
    m_accumulator = 0.0f;
    for (QirGameObjectHandle& effect : m_uiEffects) effect = QirGameObjectHandle();
    Subscribe(true);
    m_restartRequest = false;
    m_resumeFreeze = 0.0f;
    m_showFullIntro = true;
    QirGameFlowNode::OnEnter();

    QirApplication* application = QirApplication::Get();
    m_world = new QirGameWorld(kWorldHeap, application ? application->m_evds : nullptr);
    SetWorld(m_world);
    m_world->GetContext()->eventsManager = Hub();
    m_world->GetContext()->gameplay = this;
    IGameFlow::SetActive(this);

    PrepareEffectPools();
    delete m_camera;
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
    m_input->SetSources(m_gameInput, m_services.actions, m_services.screenWidth);

    static const char* const kShake[5] = {"intro_camera_shake_magnitude", "intro_camera_shake_scale_factor_x",
                                          "intro_camera_shake_scale_factor_y", "intro_camera_shake_damping",
                                          "intro_camera_shake_speed"};
    for (int i = 0; i < 5; ++i) m_introShake[i] = 0.0f;
    if (QirGameSettings* settings = QirGameSettings::Get())
        for (int i = 0; i < 5; ++i) settings->BindFloat(kShake[i], &m_introShake[i], nullptr);
    for (TransitionSlot& slot : m_slots) slot = TransitionSlot{};
    m_world->GetObjectGroups()->ParkAll();
    delete m_leaderboardUpdater;
    m_leaderboardUpdater = new LeaderboardUpdater(Hub());

    SetGameState(STATE_MAIN_MENU);
    CommunityServiceManager* community =
        m_services.profile ? m_services.profile->GetCommunityServices() : nullptr;
    delete m_communityMenu;
    m_communityMenu = new CommunityStatusMenu(Hub(), community);
    if (community) community->RefreshAll();
}

void MainFlowNode::OnExit() {
    Subscribe(false);
    delete m_communityMenu;
    m_communityMenu = nullptr;
    if (IGameFlow::GetActive() == this) IGameFlow::SetActive(nullptr);
    if (QirGameSettings* settings = QirGameSettings::Get()) {
        for (float& value : m_introShake) settings->Unbind(&value);
    }
    delete m_hud;
    m_hud = nullptr;
    delete m_resultsWish;
    m_resultsWish = nullptr;
    delete m_leaderboardUpdater;
    m_leaderboardUpdater = nullptr;
    delete m_resultsUpdater;
    m_resultsUpdater = nullptr;
    m_gameResources = false;
    SharedResourceHolder::GetApplicationHolder().Clear();
    delete m_coinTrail;
    m_coinTrail = nullptr;
    for (QirGameObjectHandle& effect : m_uiEffects) effect = QirGameObjectHandle();
    if (m_background) m_background->ReleaseModels();
    EmptySlots();
    DestroyMenuProps();
    delete m_terrain;
    m_terrain = nullptr;
    delete m_input;
    m_input = nullptr;
    delete m_gameInput;
    m_gameInput = nullptr;
    delete m_score;
    m_score = nullptr;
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
    QirGameFlowNode::OnExit();
}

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

// ---- frame ------------------------------------------------------------------

int MainFlowNode::Update(const NuvTimeStep& step) {
    if (m_services.store && m_services.store->TakeRemoteChangeFlag()) {
        m_services.store->Load();
        if (QirApplication* application = QirApplication::Get())
            if (application->m_flowControlManager)
                application->m_flowControlManager->SetActiveNode("MainLoadingFlowNode");
        return QirGameFlowNode::Update(step);
    }
    if (m_state == -1) return 0;
    if (m_restartRequest) {
        if (Hub()) {
            Hub()->RunIntroEnded.Fire();
            Hub()->GameRestarted.Fire();  // the menu scripts' name for it
        }
        ResetRun();
        SetGameState(STATE_WISH_START);
        m_restartRequest = false;
        return 0;
    }
    if (m_exitRequest) {
        m_exitRequest = false;
        if (Hub()) Hub()->GameExited.Fire();
        SetGameState(STATE_BACK_TO_MENU);
    }
    if (NuvSDLKeyboardMouseController* keys = NuvSDLKeyboardMouseController::Get())
        if (keys->TakeBackPresses() > 0) OnBackPressed();

    // Frame time in seconds; a stall is not caught up beyond the cap.
    float dt = m_services.clock ? m_services.clock->NextFrameSeconds() : step.delta.ToSeconds();
    if (dt > kMaxFrameTime) dt = kMaxFrameTime;
    if (dt < 0.0f) dt = 0.0f;
    if (!m_pendingWorld && !IsFrozen()) m_accumulator += dt * m_timeScale;
    if (m_countdown > 0.0f) m_countdown = std::max(0.0f, m_countdown - dt);

    while (m_accumulator > kStep) {
        RunStep();
        m_accumulator -= kStep;
    }
    UpdateFrameActions(dt);
    if (m_communityMenu) m_communityMenu->UpdateTimeText();

    if (!m_pendingWorld && !IsFrozen() && m_camera && m_world && m_world->GetMainCamera())
        m_camera->ApplyTo(*m_world->GetMainCamera());
    return QirGameFlowNode::Update(step);
}

void MainFlowNode::RunStep() {
    ++m_stepCount;
    if (m_hud) m_hud->Step(m_world ? m_world->GetContext() : nullptr, kStep);
    // The results updater works from the hub's events and the community status
    // menu refreshes its time text once a frame (Update): neither steps here.
    if (m_terrain) m_terrain->Update(kStep);
    if (m_background) m_background->Update();
    if (!m_pendingWorld && !IsFrozen() && m_state != STATE_CONTINUE) {
        if (m_input) m_input->Update(m_world->GetContext(), kStep);
        if (m_gameInput) m_gameInput->Update();
    }
    if (m_state != STATE_CONTINUE) {
        if (m_state == STATE_GAME_LOADING)
            UpdateIntro();
        else if (m_state == STATE_BOOSTS_ACCEPTED && IsSlotDone(0))
            SetGameState(STATE_PLAY);
        else if (m_state == STATE_PLAY && m_pauseButtonPending && IsSlotDone(0))
            ShowPauseButton(true);
        else if (m_state == STATE_WISH_RESULTS || m_state == STATE_FINAL_RESULTS)
            UpdateScoreLightning();
        else if (m_state == STATE_MAIN_MENU)
            UpdateChangeWorldProp();
    }
    ReleaseFinishedSlots();
    if (m_coinTrail) m_coinTrail->Update(kStep);
    if (!m_pendingWorld && !IsFrozen()) {
        if (m_world) m_world->Update(kStep);
        if (m_camera) m_camera->Update(kStep);
    }
}

void MainFlowNode::UpdateIntro() {
    if (m_countdown > 0.0f) return;
    if (m_phase == 0) {
        PlayDeathTransition("anim_intro");
        m_phase = 1;
        return;
    }
    if (!IsSlotDone(0)) return;
    const bool outro = m_playTutorial || !IsBoostsUnlocked() || m_wishesEnded > 0 || m_continues[0] > 0;
    PlayDeathTransition(outro ? "anim_outro" : "anim_center_outro");
    m_phase = 2;
    SetGameState(STATE_WISH_START);
}

void MainFlowNode::UpdateFrameActions(float dt) {
    m_continuePopup->Update(dt);
    switch (m_state) {
        case STATE_LOADING_TO_BOOSTS:
        case STATE_LOADING_TO_PLAY:
            UpdateLoading();
            break;
        case STATE_PLAY:
            if (m_unicorn && m_score) m_score->SetDistance(m_unicorn->GetPosition().x - m_startX);
            if (m_trails) m_trails->Update(dt);
            break;
        case STATE_WISH_OVER:
            if (m_countdown <= 0.0f)
                SetGameState(m_wishesEnded >= 4 ? STATE_FINAL_RESULTS : STATE_WISH_RESULTS);
            break;
        case STATE_WISH_RESULTS:
        case STATE_FINAL_RESULTS:
            if (m_resultsWish) m_resultsWish->Update(dt);
            break;
        case STATE_BACK_TO_MENU:
            ++m_loadingScreenFrames;
            if (m_loadingScreenFrames == 10) SwitchToMainResources();
            if (m_loadingScreenFrames == 12) SetGameState(STATE_MAIN_MENU);
            if (m_loadingScreenFrames >= 13) m_loadingScreenFrames = 0;
            break;
        default:
            break;
    }
}

void MainFlowNode::UpdateLoading() {
    switch (m_loadingPhase) {
        case 0:
            PlayDeathTransition("anim_intro");
            m_loadingPhase = 1;
            break;
        case 1:
            if (GetTransitionSlot(0)) break;
            PlayDeathTransition("anim_center_outro");
            if (m_terrain) {
                m_terrain->Reset(true);
                if (m_playTutorial)
                    m_terrain->LoadTutorialLevel();
                else
                    m_terrain->LoadFirstLevel();
                if (m_background) m_background->SetVisible(true);
                m_terrain->ApplySponsorLook();
                m_terrain->m_chaining = true;
            }
            // The menu's unicorn goes on into the game from the course's start.
            if (m_unicorn) {
                m_unicorn->GetPositionForWrite() = m_terrain ? m_terrain->m_startPoint : NuvVector3{};
                m_startX = m_unicorn->GetPosition().x;
            } else {
                CreateUnicorn(m_terrain ? m_terrain->m_startPoint : NuvVector3{});
            }
            OpenWindow("LoadingScreen", false, 1);
            if (m_state == STATE_LOADING_TO_PLAY && m_camera) {
                m_camera->Reset();
                m_camera->SetAnimated(false, 0);
                m_camera->SetTarget(m_unicorn);
            }
            if (m_state == STATE_LOADING_TO_BOOSTS)
                PlayTransitionModel(1, "tron_background", false, true, {"anim", 0.0f, true});
            m_loadingPhase = 2;
            break;
        case 2:
            if (GetTransitionSlot(0)) break;
            m_loadingPhase = 3;
            break;
        default:
            DestroyMenuProps();
            SwitchToGameResources();
            SetGameState(m_state == STATE_LOADING_TO_PLAY ? STATE_PLAY : STATE_BOOSTS);
            break;
    }
}

void MainFlowNode::Render() {
    if (m_background) m_background->Render();
    if (m_world) m_world->Render();
}

// ---- states -----------------------------------------------------------------

void MainFlowNode::SetGameState(int state) {
    const int oldState = m_state;
    m_state = state;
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
            EmptySlots();
            for (int slot = 0; slot < 3; ++slot) SetUIEffectSlot(nullptr, slot, 0);
            OpenWindow("LoadingScreen", false, 0);
            m_loadingScreenFrames = 0;
            break;
        default:
            break;
    }
}

void MainFlowNode::EnterMainMenu(int oldState) {
    if (m_services.profile) m_services.profile->RefundBoostCost();
    if (m_input) m_input->SetEnabled(false);
    m_resumeFreeze = 0.0f;
    StopRun();
    if (m_terrain) m_terrain->LoadMenuLevel();
    CreateUnicorn(m_terrain ? m_terrain->m_startPoint : NuvVector3{});
    if (m_camera) {
        m_camera->SetAnimated(true, m_showFullIntro ? 1 : 0);
        m_camera->SetTarget(m_unicorn);
    }
    EmptySlots();
    if (const WorldEnvironment* world = GetWorldEnvironment(GetWorldIndex())) {
        const std::string logo = std::string("main_menu_logo_") + world->shortName;
        // Looping: the logo stays for as long as the menu does.
        PlayTransitionModel(0, logo.c_str(), true, false, {m_showFullIntro ? "anim" : "setup", 0.0f, true});
    }
    CreateMenuProps();
    ShowBackgroundLayer(false);
    if (GameMusic* music = GameMusic::Current()) music->PlayMenuMusic();
    if (QirGameObject* logo = GetTransitionSlot(0); logo && m_unicorn)
        logo->GetPositionForWrite().x = m_unicorn->GetPosition().x;
    if (oldState == STATE_CREDITS) {
        if (Hub()) Hub()->CreditsEnded.Fire();
        m_timeScale = 1.0f;
        if (UnicornComponent* u = m_unicorn ? m_unicorn->GetComponent<UnicornComponent>() : nullptr)
            u->Idle();
    } else {
        if (m_services.windows) m_services.windows->LateUpdate();
        OpenWindow("MainMenu", false, 1);
        if (m_services.profile) m_services.profile->SaveIfDirty();
    }
    if (IsTutorialViewed() && m_services.store &&
        m_services.store->GetBool(NuvString("advertising_disabled")))
        m_services.store->SetBool(NuvString("advertising_disabled"), false);
}

void MainFlowNode::EnterCredits() {
    StopRun();
    if (m_terrain) {
        m_terrain->LoadCreditsLevel();
        m_terrain->m_chaining = true;
    }
    ShowBackgroundLayer(true);
    CreateUnicorn(m_terrain ? m_terrain->m_startPoint : NuvVector3{});
    if (UnicornComponent* u = m_unicorn ? m_unicorn->GetComponent<UnicornComponent>() : nullptr)
        u->StartRunning();
    CreateCompanion();
    if (m_camera) {
        m_camera->SetAnimated(false, 0);
        m_camera->SetTarget(m_unicorn);
    }
    EnableUnicornTrail();
    m_timeScale = 0.5f;
    if (TrailComponent* trail = m_unicorn ? m_unicorn->GetComponent<TrailComponent>() : nullptr)
        trail->SetEmitInterval(0.5f);
    if (Hub()) Hub()->CreditsStarted.Fire();
}

void MainFlowNode::EnterGameLoading() {
    if (GameMusic* music = GameMusic::Current()) music->SetFilter(false);
    m_playTutorial = !IsTutorialViewed();
    OpenWindow("GameLoading", false, 1);
    if (NuvUINode* root = CurrentRoot()) {
        if (auto* text =
                dynamic_cast<NuvUITextInterface*>(root->GetFirstChildWithTag(NuvString("intro_text")))) {
            char id[40];
            std::snprintf(id, sizeof(id), "[ID_INTRO_FLAVOUR_TEXT_%d]", std::rand() % 14 + 1);
            text->SetText(NuvString(id));
        }
        NuvUINode* intro = root->GetFirstChildWithTag(NuvString("intro_node"));
        if (intro && m_services.windows->GetAnimationManager())
            m_services.windows->GetAnimationManager()->PlayAnimation(intro, "popup_intro", true);
    }
    EmptySlots();
    m_countdown = 0.8f;
    m_phase = 0;
    if (m_terrain) m_terrain->ApplySponsorLook();
    if (UnicornComponent* u = m_unicorn ? m_unicorn->GetComponent<UnicornComponent>() : nullptr)
        u->StartIntro();
    if (m_camera) {
        m_camera->PlayTransition();
        m_camera->Shake(m_introShake[0], m_introShake[1], m_introShake[2], m_introShake[3], m_introShake[4]);
    }
    if (Hub()) Hub()->RunPlayStarted.Fire();  // the game's intro started
}

void MainFlowNode::EnterWishStart(int oldState) {
    m_resumeFreeze = 0.0f;
    m_playTutorial = !IsTutorialViewed();
    m_coinsThisWish = m_premiumThisWish = 0;
    if (Hub()) Hub()->RunCurrencyChanged.Fire(0);
    const bool boostsWanted = !m_playTutorial && IsBoostsUnlocked();
    ShowBackgroundLayer(true);
    if (oldState != STATE_GAME_LOADING) {
        StopRun();
        const bool centred = boostsWanted && m_wishesEnded == 0 && m_continues[0] == 0;
        PlayDeathTransition(centred ? "anim_center_outro" : "anim_outro");
        if (m_terrain) {
            if (m_playTutorial)
                m_terrain->LoadTutorialLevel();
            else
                m_terrain->LoadFirstLevel();
            m_terrain->m_chaining = true;
        }
        CreateUnicorn(m_terrain ? m_terrain->m_startPoint : NuvVector3{});
        if (m_camera) {
            m_camera->SetAnimated(false, 0);
            m_camera->SetTarget(m_unicorn);
        }
    }
    ShowPauseButton(false);
    m_loadingPhase = 0;
    if (m_restartRequest && boostsWanted) {
        PlayTransitionModel(1, "tron_background", false, true, {"anim", 0.0f, true});
        SetGameState(STATE_BOOSTS);
    } else if (m_restartRequest || m_wishesEnded > 0 || m_continues[0] > 0)
        SetGameState(STATE_PLAY);
    else
        SetGameState(boostsWanted ? STATE_LOADING_TO_BOOSTS : STATE_LOADING_TO_PLAY);
}

void MainFlowNode::EnterBoosts() {
    OpenWindow("GameBoosts", false, 1);
    if (m_terrain) m_terrain->SetObjectsVisible(false);
    if (m_background) m_background->SetVisible(false);
    if (UnicornComponent* u = m_unicorn ? m_unicorn->GetComponent<UnicornComponent>() : nullptr)
        u->SetVisible(false);
    EnableUnicornShadow(false);
}

void MainFlowNode::AcceptBoosts() {
    if (m_state != STATE_BOOSTS) return;
    int count = 0;
    if (GameProfile* profile = m_services.profile) {
        for (int slot = 0; slot < 3; ++slot) {
            const int boost = profile->GetBoostSlot(slot);
            if (boost == -1) continue;
            if (Hub()) Hub()->BoostBought.Fire(boost);
            ++count;
        }
    }
    char parameter[32];
    std::snprintf(parameter, sizeof(parameter), "boosts_%d", count);
    LogEvent("boosts", parameter, 1.0f, 5);
    if (Hub()) Hub()->RunCurrencyChanged.Fire(m_coinsThisWish);
    SetGameState(STATE_BOOSTS_ACCEPTED);
}

void MainFlowNode::EnterPlay(int oldState) {
    UnicornComponent* unicorn = m_unicorn ? m_unicorn->GetComponent<UnicornComponent>() : nullptr;
    if (oldState == STATE_BOOSTS_ACCEPTED) {
        if (m_camera) {
            m_camera->Reset();
            m_camera->SetAnimated(false, 0);
            m_camera->SetTarget(m_unicorn);
        }
        ReleaseSlot(1);
        PlayDeathTransition("anim_outro");
        if (unicorn) unicorn->SetVisible(true);
        if (m_terrain) m_terrain->SetObjectsVisible(true);
        if (m_background) m_background->SetVisible(true);
    }
    if (GameMusic* music = GameMusic::Current()) {
        music->SetFilter(false);
        music->PlayGameMusic();
    }
    if (oldState == STATE_CONTINUE) return;
    if (m_services.profile) m_services.profile->ClearBoostCost();
    OpenWindow("GameWindow", false, 1);
    SetFlags(0, 33);
    if (m_trails) m_trails->BeginWish();
    EnableUnicornTrail();
    CreateCompanion();
    CreatePastLifeTrail();
    CreateLastDeathBarrier();
    if (unicorn) {
        unicorn->ApplyBoosts();
        if (m_services.profile && m_services.profile->IsBoostEquipped(GameProfile::BOOST_HEAD_START))
            unicorn->StartHeadStart();
        else
            unicorn->StartRunning();
    }
    EnableUnicornShadow(true);
    if (Hub()) {
        Hub()->RunCurrencyChanged.Fire(m_coinsThisWish);
        Hub()->WishEnded.Fire(m_wishesEnded);  // the play of the wish begins
    }
}

void MainFlowNode::EnterWishResults() {
    const int w = m_wishesEnded;
    if (GameReporting* reporting = m_services.reporting) {
        reporting->SubmitScore(GameReporting::BOARD_SINGLE_WISH, GetWishScore(w - 1));
        if (w > 2) reporting->SubmitScore(GameReporting::BOARD_THREE_WISHES, GetTotalScore(3));
        if (w == 4) reporting->SubmitScore(GameReporting::BOARD_FOUR_WISHES, GetTotalScore(4));
    }
    OpenWindow("ResultsWish", false, 1);
    if (m_resultsWish) m_resultsWish->Update(0.0f);
    if (GameProfile* profile = m_services.profile) {
        profile->AddCurrency(m_coinsThisWish);
        if (m_coinsThisWish != 0 || m_premiumThisWish != 0) profile->SetDirty();
        profile->SaveIfDirty();
    }
    LogEvent("game_plays/premium_currency", "gems_collected_per_wish", float(m_premiumThisWish), 33);
    if (m_premiumThisWish > 0)
        LogEvent("game_plays/premium_currency", "gems_to_score_ratio_per_wish",
                 float(int(float(GetWishScore(w - 1)) / float(m_premiumThisWish) + 0.5f)), 33);
    if (Hub()) Hub()->WishResultsShown.Fire(w - 1);
    m_countdown = 1.0f;
    m_phase = 0;
}

// ---- game operations --------------------------------------------------------

void MainFlowNode::StartGame() {
    if (QirAdvertisingManager* ads = QirAdvertisingManager::Get()) ads->RequestRewardVideo();
    // The game's music starts with play (EnterPlay).
    ResetRun();
    SetGameState(STATE_GAME_LOADING);
}

void MainFlowNode::ResetRun() {
    m_wishesEnded = 0;
    for (int& c : m_continues) c = 0;
    if (m_score) m_score->Reset();
    if (Hub()) {
        Hub()->RunStarted.Fire();
        Hub()->GameStarted.Fire();  // the menu scripts' name for it
    }
    if (m_services.reporting) m_services.reporting->RequestTopScores(GameReporting::BOARD_THREE_WISHES);
}

void MainFlowNode::StopRun() {
    EmptySlots();
    if (m_camera) m_camera->Reset();
    DestroyUnicorn();
    if (m_world) m_world->Clear();
    if (m_terrain) m_terrain->Reset(false);
    if (m_background) m_background->Reset(m_state > STATE_CREDITS);
    if (m_score) m_score->ResetMultiplier();
}

void MainFlowNode::CreateUnicorn(const NuvVector3& position) {
    if (!m_world) return;
    DestroyUnicorn();
    // The equipped parts, drawn with their animation layers.
    UnicornDescription description;
    description.withAnimation = true;
    const CustomisationManager* customisation =
        m_services.profile ? m_services.profile->GetCustomisationManager() : nullptr;
    if (customisation) {
        description.bodyPath = customisation->GetChosenAsset(SLOT_BODY);
        description.hornPath = customisation->GetChosenAsset(SLOT_HORN);
        description.manePath = customisation->GetChosenAsset(SLOT_MANE);
        description.wingsPath = customisation->GetChosenAsset(SLOT_WINGS);
    }
    QirGameObject* object = CreateUnicornObject(kWorldHeap, m_world, description);
    if (!object) return;
    object->GetPositionForWrite() = position;
    UnicornComponent* unicorn = QirCreateComponent<UnicornComponent>(object, m_services.profile);
    if (!unicorn) return;
    TrailParameters ribbon;
    ribbon.texture = TrailTexture(customisation);
    const NuvApplicationParameters* parameters = NuvApplicationParameters::GetGlobal();
    if (parameters && parameters->m_framebufferHeight > 0 &&
        float(parameters->m_framebufferWidth) / float(parameters->m_framebufferHeight) > 1.5f)
        ribbon.points = 26;
    QirCreateComponent<TrailComponent>(object, ribbon);
    if (auto* shadow = QirCreateComponent<ShadowComponent>(object)) shadow->SetEnabled(true);
    unicorn->Reset();
    m_unicorn = object;
    if (m_trails) m_trails->SetTarget(object);
    if (m_input) {
        m_input->LoadInputScheme(m_services.store);
        m_input->Bind(object);
    }
    m_startX = position.x;
}

void MainFlowNode::DestroyUnicorn() {
    RemoveCompanion();
    if (m_input) m_input->Bind(nullptr);
    if (m_unicorn && m_world) m_world->ReleaseObject(m_unicorn, 0);
    m_unicorn = nullptr;
}

void MainFlowNode::StartCredits() {
    if (QirMicroGoalsManager* goals =
            m_services.profile ? m_services.profile->GetMicroGoalsManager() : nullptr)
        goals->SetGoalsBlocked(true);
    SetGameState(STATE_CREDITS);
}

void MainFlowNode::EndCredits() {
    if (QirMicroGoalsManager* goals =
            m_services.profile ? m_services.profile->GetMicroGoalsManager() : nullptr)
        goals->SetGoalsBlocked(false);
    SetGameState(STATE_MAIN_MENU);
}

void MainFlowNode::OfferContinue() {
    SetGameState(STATE_CONTINUE);
    OpenWindow("GameContinue", true, 1);
}

void MainFlowNode::ContinueYes() {
    if (m_state != STATE_CONTINUE) return;
    LogEvent("game_plays/continues", "continue_yes", float(GetWishScore(m_wishesEnded)), 33);
    if (m_wishesEnded < 4) ++m_continues[m_wishesEnded];
    CloseForegroundWindow("GameContinue");
    if (UnicornComponent* u = m_unicorn ? m_unicorn->GetComponent<UnicornComponent>() : nullptr) u->Revive();
    SetGameState(STATE_PLAY);
}

void MainFlowNode::ContinueNo() {
    if (m_state != STATE_CONTINUE) return;
    LogEvent("game_plays/continues", "continue_no", float(GetWishScore(m_wishesEnded)), 33);
    CloseForegroundWindow("GameContinue");
    if (UnicornComponent* u = m_unicorn ? m_unicorn->GetComponent<UnicornComponent>() : nullptr)
        u->FinishDying();
}

void MainFlowNode::RetryWish() {
    const int w = m_wishesEnded;
    if (w < 1) return;
    char parameter[32];
    std::snprintf(parameter, sizeof(parameter), "redo_wish_%d", w);
    const int discarded = GetWishScore(w - 1);
    LogEvent("game_plays/results_screen", parameter, float(discarded), 9);
    if (GameProfile* profile = m_services.profile) {
        const int cost = std::min(GetRetryWishCost(), profile->GetCurrency());
        profile->SpendCurrency(cost);
    }
    if (m_services.reporting) m_services.reporting->RemoveUncommittedScores();
    if (Hub()) Hub()->WishRetried.Fire(discarded);
    m_wishesEnded = w - 1;
    // The retried wish is counted on the wish that is played again.
    ++m_continues[w - 1];
    if (m_score) m_score->ClearWish(w - 1);
    // From the results the wish plays again at once, as NEXT starts a wish.
    if (m_state == STATE_WISH_RESULTS || m_state == STATE_FINAL_RESULTS) {
        if (m_resultsWish) m_resultsWish->Finish();
        ContinueGame();
    }
}

void MainFlowNode::PlayFourthWish() {
    // Bought with coins at the results (or owned from before): logged as
    // prepaid; otherwise the wish is paid here at the product's coin price.
    QirStoreManager* store = QirStoreManager::Get();
    const NuvString product("feature_fourth_wish");
    if (store && store->IsProductOwned(product)) {
        LogEvent("game_plays/results_screen", "bonus_wish_prepaid", float(GetTotalScore(3)), 1);
        return;
    }
    const QirStoreProduct* wish = store ? store->GetProduct(product) : nullptr;
    if (wish && m_services.profile) m_services.profile->SpendCurrency(wish->m_costCurrency);
    LogEvent("game_plays/results_screen", "bonus_wish", float(GetTotalScore(3)), 1);
}

void MainFlowNode::FinishGame() {
    int premium = m_score ? m_score->GetTotalPremium() : 0;
    LogEvent("game_plays/premium_currency", "gems_collected_per_game", float(premium), 33);
    const int total = GetTotalScore(4);
    const int distance = m_score ? m_score->GetTotalDistance() : 0;
    if (QirEventsManager* hub = Hub()) {
        hub->RunScore.Fire(total);
        hub->RunDistance.Fire(distance);
        hub->RunCommunityScore.Fire(m_score ? m_score->GetTotalDashes() : 0);
        hub->GameEnded.Fire(total, distance);
    }
    // A waiting promotion page may show once the game is over.
    if (QirCrossPromo* promo = QirCrossPromo::Get()) promo->Resume();
    if (m_services.profile) m_services.profile->SaveIfDirty();
}

void MainFlowNode::SetUIEffectSlot(NuvUINode* node, int slot, int mode) {
    if (slot < 0 || slot >= 3) return;
    QirGameObjectHandle& held = m_uiEffects[slot];
    if (mode != 1) {
        if (QirGameObject* effect = held.Get(); effect && m_world) m_world->ReleaseObject(effect, 1);
        held = QirGameObjectHandle();
        return;
    }
    if (!held.Get()) held.Set(SpawnEffect(kScoreSparklesEffect, NuvVector3{}));
    QirGameObject* effect = held.Get();
    if (!effect) return;
    if (node) effect->GetPositionForWrite() = ProjectNodeToWorld(node);
    if (auto* animation = effect->GetComponent<QirDaxonAnimationComponent>();
        animation && animation->GetController())
        animation->SetNormalisedTime(float(std::rand()) / (float(RAND_MAX) + 1.0f));
}

void MainFlowNode::StartCoinTrail(NuvUINode* from, NuvUINode* to) {
    if (!m_coinTrail)
        m_coinTrail = new QirUIParticleAnimation("coin_trail", m_world, "coin_effect_trail", 0.5f);
    m_coinTrail->Start(from, to);
    if (QirAudio* audio = QirAudio::Get()) audio->PlayEvent(QirAudio::GetSoundEventPath(20).c_str());
}

void MainFlowNode::SwitchTeamEffects(int oldTeam, int newTeam) {
    if (oldTeam == newTeam || (oldTeam == 2 && newTeam == 0) || !m_world) return;
    // The pooled effects go with their set; the destroyed handler is not to
    // hand them back while they go.
    Subscribe(false);
    m_world->GetObjectGroups()->DestroyAll();
    Subscribe(true);
    if (QirResourceSetLoader* loader = m_services.loader) {
        loader->UnloadIfReferenced(oldTeam == 1 ? "QirEffectsMetalResourceSet" : "QirEffectsCampResourceSet");
        loader->Load(
            0, 2, newTeam == 1 ? "resourcesets/qireffects_metal.xml" : "resourcesets/qireffects_camp.xml", 1);
    }
    PrepareEffectPools();
    if (m_terrain) m_terrain->PrewarmObjects();
}

void MainFlowNode::ResumeGame() {
    SetFlags(0, 1);
    if (!m_restartRequest) {
        m_resumeFreeze = 1.9f;
        if (Hub()) Hub()->RunResumed.Fire();
        // The HUD's count-down ends the freeze; a HUD that cannot play it
        // must not leave the game frozen for good.
        if (!m_hud || !m_hud->IsResumeCountdownPlaying()) m_resumeFreeze = 0.0f;
    }
    ShowPauseButton(true);
}

void MainFlowNode::EndResumeFreeze() {
    m_resumeFreeze = 0.0f;
}

void MainFlowNode::SetFlags(int mode, int bits) {
    QirGameFlowNode::SetFlags(mode, bits);
    if (mode == 1 && (bits & 1)) m_resumeFreeze = 1.9f;
}

void MainFlowNode::Pause() {
    if (m_state != STATE_PLAY || !IsCurrentWindow("GameWindow")) return;
    ReleaseSlot(0);
    OpenWindow("GamePause", false, 0);
    SetFlags(1, 1);
}

void MainFlowNode::Resume() {
    ReleaseSlot(0);
    ShowPauseButton(true);
}

int MainFlowNode::GetWishScore(int wish) const {
    return m_score ? m_score->GetWishScore(wish) : 0;
}

int MainFlowNode::GetTotalScore(int n) const {
    return m_score ? m_score->GetTotalScore(n) : 0;
}

int MainFlowNode::GetRetryWishCost() const {
    const int w = m_wishesEnded;
    const int continues = w >= 1 && w <= 4 ? m_continues[w - 1] : 0;
    return w * (continues * 50 + 100);
}

int MainFlowNode::GetContinueCost() const {
    return GameContinuePopup::Cost(GetTotalContinues());
}

int MainFlowNode::GetTotalContinues() const {
    return m_continues[0] + m_continues[1] + m_continues[2] + m_continues[3];
}

// ---- hub handlers -----------------------------------------------------------

void MainFlowNode::OnUnicornDied() {
    RemoveCompanion();
    m_unicorn = nullptr;
    if (m_input) m_input->Bind(nullptr);
    if (m_camera) m_camera->SetTarget(nullptr);
    if (m_state == STATE_CREDITS) return;
    ++m_wishesEnded;
    if (Hub()) Hub()->WishLost.Fire(m_wishesEnded - 1);
    SetGameState(STATE_WISH_OVER);
}

void MainFlowNode::OnWishOver(int wish) {
    if (IsTutorialViewed() && m_score)
        LogEvent("game_plays/fairies", "collected_per_wish", float(m_score->GetFairies(wish)), 0);
}

void MainFlowNode::OnPickupCollected(QirGameObject* object) {
    if (m_state == STATE_CREDITS || !object) return;
    const int kind = GetObjectKindOf(object);
    const ObjectKindDefinition* definition = GetObjectKindDefinition(kind);
    const int value = definition ? definition->value : 0;
    QirEventsManager* hub = Hub();
    switch (kind) {
        case kKindFairy:
            if (hub) hub->FairyCollected.Fire();
            break;
        case kKindCrystal: {
            const bool doubler = m_services.profile && m_services.profile->HasCoinDoubler();
            const int coins = value << (doubler ? 1 : 0);
            m_coinsThisWish += coins;
            if (hub) {
                hub->RunCurrencyChanged.Fire(m_coinsThisWish);
                hub->CurrencyCollected.Fire(coins);
            }
            break;
        }
        case kKindHoop:
            if (hub) hub->HoopJumped.Fire();
            break;
        case kKindBarrier:
            if (hub) hub->PickupKind7Collected.Fire();
            break;
        case kKindPremiumCrystal:
            m_premiumThisWish += value;
            if (m_services.profile) {
                m_services.profile->AddPremiumCurrency(value);
                m_services.profile->SetDirty();
            }
            if (hub) {
                hub->RunPremiumCurrencyChanged.Fire(m_premiumThisWish);
                hub->PremiumCurrencyCollected.Fire(value);
            }
            break;
        default:
            break;
    }
}

void MainFlowNode::OnTutorialCompleted(int kind) {
    if (kind != kKindTutorialComplete) return;
    if (m_services.profile) m_services.profile->SetTutorialViewed(true);
    if (m_services.store) m_services.store->SetBool(NuvString("advertising_disabled"), false);
}

void MainFlowNode::OnGameObjectDestroyed(QirGameObject* object) {
    if (!object) return;
    if (object == m_unicorn) m_unicorn = nullptr;
    for (QirGameObjectHandle& effect : m_uiEffects)
        if (effect.object == object) effect = QirGameObjectHandle();
    // An effect goes back to its pool, ready for the next spawn.
    const auto* effect = object->GetComponent<EffectComponent>();
    if (!effect || !m_world || !object->m_keep) return;
    const char* name = EffectName(GetEffectDefinition(effect->m_effectId), GetPlayerTeam(), GetWorldIndex());
    if (!name) return;
    RemoveAndReleaseComponent<DestroyOnAnimationEndComponent>(object);
    RemoveAndReleaseComponent<ObjectFollowComponent>(object);
    if (auto* renderable = object->GetComponent<QirDaxonRenderableComponent>()) renderable->m_visible = false;
    m_world->GetObjectGroups()->Return(NuvString(name), object);
}

void MainFlowNode::OnMicroGoalCompleted(int goalId) {
    QirWindow* game = QirWindowSystem::FindWindow("RootMenuWindow/GameWindow");
    NuvUINode* root = game ? game->GetRootNode() : nullptr;
    NuvUINode* notice = root ? root->GetFirstChildWithTag(NuvString("Microgoals")) : nullptr;
    QirMicroGoalsManager* goals = m_services.profile ? m_services.profile->GetMicroGoalsManager() : nullptr;
    const QirGoal* goal = goals ? goals->FindGoalByDefinition(goalId) : nullptr;
    if (!notice || !goal) return;
    const int stars = goals->GetStarValueForGoal(goalId);
    for (int i = 0; i < 3; ++i) {
        char path[48];
        std::snprintf(path, sizeof(path), "btn_square_small/Stars_Node/star_%d", i);
        if (NuvUINode* star = notice->GetChildByContext(NuvString(path))) star->SetVisible(i < stars);
    }
    if (auto* text = dynamic_cast<NuvUITextInterface*>(
            notice->GetChildByContext(NuvString("btn_square_small/Text_Complete"))))
        text->SetText(goal->GetTargetTitle());
    // Shown at once during play; otherwise the window shows it when it comes back.
    const bool playing = IsCurrentWindow("GameWindow");
    root->SetProperty("show_microgoal", NuvAny(NuvString(playing ? "0" : "1")));
    notice->SetVisible(true);
    if (NuvUIAnimationManager* animations =
            m_services.windows ? m_services.windows->GetAnimationManager() : nullptr)
        animations->PlayAnimation(notice, "game_goalcomplete", true);
    if (QirAudio* audio = QirAudio::Get()) {
        if (playing) audio->PlayEvent("ZOV2Audio/master/sfx/goal_screen/microgoal_appear");
        audio->PlayEvent(QirAudio::GetSoundEventPath(4).c_str());
    }
}

void MainFlowNode::OnMicroGoalSkipped(const QirMicroGoal*) {
    QirWindow* game = QirWindowSystem::FindWindow("RootMenuWindow/GameWindow");
    if (NuvUINode* root = game ? game->GetRootNode() : nullptr)
        root->SetProperty("show_microgoal", NuvAny(NuvString("0")));
}

// ---- helpers ----------------------------------------------------------------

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

NuvVector3 MainFlowNode::ProjectNodeToWorld(const NuvUINode* node) const {
    GryCamera* camera = m_world ? m_world->GetUICamera() : nullptr;
    if (!node || !camera) return NuvVector3{};
    const NuvVector3& at = node->GetAbsolutePosition();
    NuvVector3 origin, direction;
    ScreenPointToRay(*camera, NuvVector2{at.x, at.y}, origin, direction);
    return IntersectRayWithPlaneZ(origin, direction, 0.0f);
}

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

void MainFlowNode::OnBackPressed() {
    // The back key does what the pause button and the pause and settings
    // menus' back buttons do.
    const char* function = nullptr;
    if (m_state == STATE_PLAY && IsCurrentWindow("GameWindow") && !IsFrozen())
        function = "IGRaisePauseMenu";
    else if (IsCurrentWindow("GamePause"))
        function = "IGDismissPauseMenu";
    else if (IsCurrentWindow("GameSettings"))
        function = "IGDismissSettingsMenu";
    if (NuvLuaTypeDatabase::Function* call = function ? NuvLuaTypeDatabase::FindFunction(function) : nullptr)
        call->Invoke(0, nullptr, nullptr, 0, nullptr);
}

bool MainFlowNode::IsCurrentWindow(const char* name) const {
    QirWindowSystem* windows = m_services.windows;
    if (!windows || !windows->GetCurrentWindow()) return false;
    char path[128];
    std::snprintf(path, sizeof(path), "%s/%s", kRoot, name);
    return windows->GetCurrentWindow() == QirWindowSystem::FindWindow(path);
}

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

void MainFlowNode::SwitchToGameResources() {
    if (m_gameResources) return;
    m_gameResources = true;
    QirResourceSetLoader* loader = m_services.loader;
    if (loader && !IsSetLoaded(kGameSet)) {
        loader->UnloadIfReferenced(kMainSet);
        if (const WorldEnvironment* world = GetWorldEnvironment(GetWorldIndex()))
            loader->UnloadIfReferenced(world->menuResourceSetName);
        loader->Load(0, 2, kGameSetPath, 1);
        if (m_services.windows) m_services.windows->LateUpdate();
    }
    if (!m_hud) m_hud = new QirHUDUpdater(this, Hub(), m_services.windows);
    if (!m_resultsWish) m_resultsWish = new ResultsWishScreen(this);
    if (!m_resultsUpdater)
        m_resultsUpdater =
            new ResultsUpdater(this, m_services.windows ? m_services.windows->GetUIManager() : nullptr,
                               "RootMenuWindow/GameWindow", Hub(), m_services.windows);
}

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
    delete m_hud;
    m_hud = nullptr;
    delete m_resultsWish;
    m_resultsWish = nullptr;
    delete m_resultsUpdater;
    m_resultsUpdater = nullptr;
}

void MainFlowNode::ShowBackgroundLayer(bool show) {
    if (m_background)
        m_background->SetNodeVisible(GetWorldIndex() == 1 ? "bg_layer_03" : "bg_layer_07", show);
}

void MainFlowNode::EnableUnicornShadow(bool enabled) {
    if (ShadowComponent* shadow = m_unicorn ? m_unicorn->GetComponent<ShadowComponent>() : nullptr)
        shadow->SetEnabled(enabled);
}

void MainFlowNode::EnableUnicornTrail() {
    if (TrailComponent* trail = m_unicorn ? m_unicorn->GetComponent<TrailComponent>() : nullptr)
        trail->SetEnabled(true);
}

void MainFlowNode::CreatePastLifeTrail() {
    // From the second wish on (or a continued first one), with the boost and a recorded path.
    if (!m_unicorn || !m_trails || (m_wishesEnded == 0 && m_continues[0] == 0)) return;
    if (!IsBoostActive(GameProfile::BOOST_PAST_LIFE_TRAIL) || m_trails->GetPreviousPath().size() < 2) return;
    TrailParameters ghost;
    ghost.texture =
        TrailTexture(m_services.profile ? m_services.profile->GetCustomisationManager() : nullptr);
    ghost.width = 1.0f;
    ghost.points = 48;
    ghost.additive = false;
    ghost.evenTexture = false;
    ghost.flag2 = false;
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    for (int i = 0; i < 4; ++i) ghost.colour[i] = red[i];
    if (auto* trail = QirCreateComponent<GhostTrailComponent>(m_unicorn, ghost))
        trail->SetPath(m_trails->GetPreviousPath());
}

void MainFlowNode::CreateLastDeathBarrier() {
    // Where the previous life ended, from the second wish on (or a continued first one).
    if (!m_terrain || !m_trails || (m_wishesEnded == 0 && m_continues[0] == 0)) return;
    const std::vector<NuvVector3>& path = m_trails->GetPreviousPath();
    if (path.empty()) return;
    if (QirGameObject* barrier = m_terrain->SpawnObject(path.back(), NuvQuaternion{}, kKindBarrier))
        QirCreateComponent<BarrierComponent>(barrier);
}

// ---- transitions and effects --------------------------------------------------

void MainFlowNode::CreateCompanion() {
    RemoveCompanion();
    const CustomisationManager* customisation =
        m_services.profile ? m_services.profile->GetCustomisationManager() : nullptr;
    if (!m_unicorn || !customisation) return;
    const NuvString model = customisation->GetCompanionModel();
    if (model.empty()) return;
    QirGameObject* companion = CreateModelObject(model.c_str(), false, false);
    if (!companion) {
        NuvLog(LOGCHANNEL_GAME, LOGTYPE_WARN, "Companion model '%s' is missing", model.c_str());
        return;
    }
    const auto* renderable = m_unicorn->GetComponent<UnicornRenderableComponent>();
    const int tail = renderable ? renderable->GetRibbonTailNode() : -1;
    companion->GetPositionForWrite() = m_unicorn->GetPosition();
    QirCreateComponent<ObjectFollowComponent>(companion, m_unicorn, NuvVector3{}, tail);
    m_companion.Set(companion);
}

void MainFlowNode::RemoveCompanion() {
    QirGameObject* companion = m_companion.Get();
    m_companion.Reset();
    if (companion && m_world) m_world->ReleaseObject(companion, 0);
}

QirGameObject* MainFlowNode::CreateModelObject(const char* model, bool uiCamera, bool animated) {
    if (!m_world || !ModelExists(model)) return nullptr;
    QirGameObject* object = QirCreateObject(m_world->GetContext(), kWorldHeap);
    if (!object) return nullptr;
    auto* renderable = QirCreateComponent<QirDaxonRenderableComponent>(object, model, NuvVector3{}, 1);
    if (renderable && uiCamera && m_world->GetUICamera()) renderable->SetCamera(m_world->GetUICamera());
    const std::string clips = std::string(model) + "_defanim";
    if (animated && ModelExists(clips.c_str())) {
        // Two layers, so that clips play by layer.
        auto* animation = QirCreateComponent<QirDaxonAnimationComponent>(object, 2);
        if (animation && animation->GetController()) animation->LoadAnimationData(clips.c_str());
    }
    return object;
}

void MainFlowNode::PlayTransitionModel(int slot, const char* model, bool autoRelease, bool uiCamera,
                                       Clip layer0, Clip layer1) {
    ReleaseSlot(slot);
    QirGameObject* object = CreateModelObject(model, uiCamera, true);
    if (!object) return;
    m_slots[slot].object.Set(object);
    m_slots[slot].autoRelease = autoRelease;
    auto* animation = object->GetComponent<QirDaxonAnimationComponent>();
    if (!animation || !animation->GetController()) return;
    const std::string clips = std::string(model) + "_defanim";
    int layer = 0;
    for (const Clip& clip : {layer0, layer1}) {
        if (clip.name)
            animation->PlayAnimationOnLayer(clips.c_str(), clip.name, layer, clip.fade, clip.loop, false);
        ++layer;
    }
}

void MainFlowNode::ReleaseSlot(int slot) {
    TransitionSlot& s = m_slots[slot];
    if (QirGameObject* object = s.object.Get(); object && m_world) m_world->ReleaseObject(object, 1);
    s.object = QirGameObjectHandle();
    s.autoRelease = false;
}

void MainFlowNode::EmptySlots() {
    for (int slot = 0; slot < kSlotCount; ++slot) ReleaseSlot(slot);
}

bool MainFlowNode::IsSlotDone(int slot) const {
    QirGameObject* object = m_slots[slot].object.Get();
    const auto* animation = object ? object->GetComponent<QirDaxonAnimationComponent>() : nullptr;
    if (!animation || !animation->GetController() || animation->GetLayerCount() < 1) return true;
    return animation->IsLayerFinished(0);
}

void MainFlowNode::ReleaseFinishedSlots() {
    for (int slot = 0; slot < kSlotCount; ++slot) {
        if (!m_slots[slot].object.Get())
            m_slots[slot] = TransitionSlot{};
        else if (m_slots[slot].autoRelease && IsSlotDone(slot))
            ReleaseSlot(slot);
    }
}

void MainFlowNode::UpdateScoreLightning() {
    QirGameObject* lightning = GetTransitionSlot(2);
    if (NuvUINode* root = CurrentRoot(); root && lightning)
        if (NuvUINode* locator = root->GetFirstChildWithTag(NuvString("ScoreParticleLocator")))
            lightning->GetPositionForWrite() = ProjectNodeToWorld(locator);
    // Once its intro has played, the lightning settles into its looping set-up.
    auto* animation = lightning ? lightning->GetComponent<QirDaxonAnimationComponent>() : nullptr;
    if (m_phase != 0 || !animation || !animation->GetController() || !animation->IsLayerFinished(0)) return;
    animation->PlayAnimationOnLayer("score_lightning_defanim", "setup", 0, 0.0f, true, false);
    m_phase = 1;
}

void MainFlowNode::PlayWishTransition(int kind) {
    switch (kind) {
        case 1:
            EmptySlots();
            PlayTransitionModel(0, "death_transitions_out", true, true, {"anim", 0.0f, false});
            PlayTransitionModel(2, "score_lightning", false, true, {"intro", 0.0f, false},
                                {"idle", 0.0f, true});
            m_phase = 0;
            break;
        case 2:
            PlayDeathTransition("anim_intro");
            break;
        case 3:
            PlayDeathTransition("anim_outro");
            break;
        case 4:
            PlayDeathTransition("anim");
            break;
        case 6:
            PlayDeathTransition("anim_center_outro");
            break;
        default:
            break;
    }
}

void MainFlowNode::ShowWorldSelect() {
    if (m_camera) m_camera->PlayMenuPanUp(false);
}

void MainFlowNode::WorldSelectFadeOut() {
    if (m_camera) m_camera->PlayMenuPanUp(true);
}

void MainFlowNode::WorldSelectFadeIn() {
    QirWindowSystem* windows = m_services.windows;
    if (!IsCurrentWindow("WorldSelect") || !windows->GetCurrentWindow()->GetRootNode()) return;
    NuvUINode* root = windows->GetCurrentWindow()->GetRootNode();
    // Each world's button sits over its planet: the prop's "locator" node seen
    // by the world camera, as a fraction of the UI's part of the screen (the
    // whole screen unless the UI is letterboxed on a wider one).
    const char* const tags[] = {"sky_select_button", "ice_select_button", "inferno_select_button"};
    const ScreenMetrics screen = GetScreenMetrics();
    const float width = screen.width - 2.0f * screen.offsetX, height = screen.height - 2.0f * screen.offsetY;
    GryCamera* camera = m_world ? m_world->GetMainCamera() : nullptr;
    for (int i = 0; i < 3; ++i) {
        NuvUINode* button = root->GetFirstChildWithTag(NuvString(tags[i]));
        if (!button) continue;
        const size_t slot = kFirstPlanetProp + size_t(i);
        QirGameObject* prop = slot < m_menuProps.size() ? m_menuProps[slot].Get() : nullptr;
        auto* renderable = prop ? prop->GetComponent<QirDaxonRenderableComponent>() : nullptr;
        if (camera && renderable && renderable->GetModel() && width > 0.0f && height > 0.0f) {
            const NuvVector2 at =
                ProjectToScreen(*camera, GetModelNodePosition(*renderable->GetModel(), "locator"));
            button->SetAnchor(
                NuvVector3{(at.x - screen.offsetX) / width, (at.y - screen.offsetY) / height, 0.0f});
        }
        button->SetVisible(true);
    }
}

void MainFlowNode::PlayChangeWorldIntro() {
    const WorldEnvironment* world = GetWorldEnvironment(GetWorldIndex());
    if (!world) return;
    const std::string model = std::string("change_world_") + world->shortName;
    PlayTransitionModel(1, model.c_str(), true, true, {"anim", 0.0f, true}, {"intro", 0.0f, false});
    m_phase = 0;
    // It stands at its locator from its first frame, not at the origin.
    UpdateChangeWorldProp();
}

void MainFlowNode::PlayChangeWorldOutro() {
    const WorldEnvironment* world = GetWorldEnvironment(GetWorldIndex());
    QirGameObject* object = GetTransitionSlot(1);
    auto* animation = object ? object->GetComponent<QirDaxonAnimationComponent>() : nullptr;
    if (!world || !animation) return;
    const std::string set = std::string("change_world_") + world->shortName + "_defanim";
    animation->PlayAnimationOnLayer(set.c_str(), "outro", 1, 0.0f, false, false);
    m_phase = -1;
}

void MainFlowNode::UpdateChangeWorldProp() {
    QirGameObject* prop = GetTransitionSlot(1);
    if (!prop) return;
    auto* animation = prop->GetComponent<QirDaxonAnimationComponent>();
    const WorldEnvironment* world = GetWorldEnvironment(GetWorldIndex());
    const bool layerDone = animation && animation->GetController() && animation->GetLayerCount() > 1 &&
                           animation->IsLayerFinished(1);
    if (m_phase == 0 && layerDone && world) {
        // The intro has played: the planet settles into its looping set-up.
        const std::string set = std::string("change_world_") + world->shortName + "_defanim";
        animation->PlayAnimationOnLayer(set.c_str(), "setup", 1, 0.0f, true, false);
        m_phase = 1;
    } else if (m_phase == -1 && layerDone) {
        if (auto* renderable = prop->GetComponent<QirDaxonRenderableComponent>())
            renderable->m_visible = false;
        m_phase = 1;
    }
    if (NuvUINode* root = CurrentRoot())
        if (NuvUINode* locator = root->GetFirstChildWithTag(NuvString("ChangeLevelModelLocator")))
            prop->GetPositionForWrite() = ProjectNodeToWorld(locator);
}

void MainFlowNode::ShowCommonBackground() {
    PlayTransitionModel(1, "tron_background", false, false, {"anim", 0.0f, true});
    // The common background stands alone: the world's scenery and course go.
    if (m_background) m_background->ReleaseAll();
    if (m_terrain) m_terrain->ClearObjects();
}

void MainFlowNode::ChangeLevel(int world) {
    if (GameProfile* profile = m_services.profile) {
        profile->SetWorld(world);
        profile->Save();
    }
    if (QirApplication* application = QirApplication::Get())
        if (application->m_flowControlManager)
            application->m_flowControlManager->SetActiveNode("MainLoadingFlowNode");
}

void MainFlowNode::CreateMenuProps() {
    DestroyMenuProps();
    const WorldEnvironment* world = GetWorldEnvironment(GetWorldIndex());
    if (!m_world || !world) return;
    struct Prop {
        std::string model;
        const char* clip;
        float fade;
    };
    const Prop props[] = {{"starry_sky", "stary_sky_idle", 0.0f},
                          {std::string("transition_") + world->shortName, nullptr, 0.0f},
                          {"change_world_sky", "planet_sky_anim", 0.5f},
                          {"change_world_ice", "ice_world_anim", 0.5f},
                          {"change_world_lava", "lava_lava_world_anim", 0.5f}};
    for (const Prop& prop : props) {
        // A prop whose model is missing keeps its place (empty).
        QirGameObject* object = CreateModelObject(prop.model.c_str(), false, prop.clip != nullptr);
        m_menuProps.push_back(QirGameObjectHandle(object));
        if (!object) continue;
        auto* animation = object->GetComponent<QirDaxonAnimationComponent>();
        if (prop.clip && animation && animation->GetController())
            animation->PlayAnimationOnLayer((prop.model + "_defanim").c_str(), prop.clip, 0, prop.fade, true,
                                            false);
    }
}

void MainFlowNode::DestroyMenuProps() {
    for (QirGameObjectHandle& prop : m_menuProps)
        if (QirGameObject* object = prop.Get(); object && m_world) m_world->ReleaseObject(object, 1);
    m_menuProps.clear();
}

void MainFlowNode::PrepareEffectPools() {
    if (!m_world) return;
    QirObjectGroups* groups = m_world->GetObjectGroups();
    for (int id = 0; id < kEffectCount; ++id) {
        const EffectDefinition& effect = GetEffectDefinition(id);
        const char* name = EffectName(effect, GetPlayerTeam(), GetWorldIndex());
        // An effect whose model is missing keeps no pool and never shows.
        if (!name || !ModelExists(name) || groups->GetEntryCount(NuvString(name)) > 0) continue;
        for (int i = 0; i < effect.instanceCount; ++i) {
            QirGameObject* object = CreateModelObject(name, effect.uiCamera, true);
            if (!object) break;
            QirCreateComponent<EffectComponent>(object, id);
            if (auto* renderable = object->GetComponent<QirDaxonRenderableComponent>())
                renderable->m_visible = false;
            groups->Add(NuvString(name), object);
        }
    }
}

QirGameObject* MainFlowNode::SpawnEffect(int effectId, const NuvVector3& position, int followArg,
                                         const NuvVector3& offset) {
    if (!m_world || effectId < 0 || effectId >= kEffectCount) return nullptr;
    const EffectDefinition& effect = GetEffectDefinition(effectId);
    const char* name = EffectName(effect, GetPlayerTeam(), GetWorldIndex());
    QirGameObject* object = name ? m_world->GetObjectGroups()->Acquire(NuvString(name)) : nullptr;
    if (!object) return nullptr;
    object->GetPositionForWrite() = position;
    if (auto* renderable = object->GetComponent<QirDaxonRenderableComponent>()) {
        renderable->CreateParticleEmitters();
        renderable->m_offset = offset;
        renderable->m_visible = true;
    }
    auto* animation = object->GetComponent<QirDaxonAnimationComponent>();
    if (animation && animation->GetController()) {
        const std::string clips = std::string(name) + "_defanim";
        animation->PlayAnimationOnLayer(clips.c_str(), "anim", 0, 0.0f, !effect.destroysItself, false);
    }
    if (effect.destroysItself) QirCreateComponent<DestroyOnAnimationEndComponent>(object, 0);
    if (effect.followsUnicorn && m_unicorn)
        QirCreateComponent<ObjectFollowComponent>(object, m_unicorn, NuvVector3{}, followArg);
    return object;
}

// ---- gameplay host ----------------------------------------------------------

void MainFlowNode::GetViewExtents(float& left, float& right, float& top, float& bottom) const {
    if (!m_camera) {
        left = right = top = bottom = 0.0f;
        return;
    }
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

bool MainFlowNode::GetUnicornGround(NuvVector3& point, NuvVector3& normal, QirGameObject*& ground) const {
    const UnicornComponent* u = m_unicorn ? m_unicorn->GetComponent<UnicornComponent>() : nullptr;
    if (!u) return false;
    const int state = u->GetState();
    if (state != UnicornComponent::STATE_IDLE && state != UnicornComponent::STATE_RUNNING &&
        state != UnicornComponent::STATE_GROUND_DASH)
        return false;
    ground = u->GetGroundObject();
    if (!ground) return false;
    u->GetGroundContact(point, normal);
    return true;
}

QirGameObject* MainFlowNode::SpawnEffect(int effectId, const NuvVector3& position) {
    return SpawnEffect(effectId, position, -1, NuvVector3{});
}

void MainFlowNode::SpawnEffect(int effectId, const NuvVector3& position, const NuvVector3& offset) {
    SpawnEffect(effectId, position, -1, offset);
}

int MainFlowNode::GetWorldIndex() const {
    return m_services.profile ? m_services.profile->GetWorld() : 0;
}

int MainFlowNode::GetPlayerTeam() const {
    return m_services.profile ? m_services.profile->GetTeam() : 2;
}

bool MainFlowNode::IsBoostActive(int boostId) const {
    return m_services.profile && m_services.profile->IsBoostEquipped(boostId);
}
