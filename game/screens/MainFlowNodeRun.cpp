/*
 * Takes a game from its start through the intro, loading, boosts screen and play up to the
 * unicorn's death, and handles pausing on the way. StartGame clears the game's counters and enters
 * loading; UpdateIntro and UpdateLoading then advance by phase, waiting on the transition in slot
 * 0. EnterWishStart is where the ways part, depending on the tutorial, boosts, a restart and
 * earlier wishes. The unicorn and its riders are made and let go here, and m_unicorn is null while
 * there is none. Pausing passes through SetFlags, which also quiets the run's sounds until
 * EndResumeFreeze.
 */
#include "MainFlowNode.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "MainFlowNodeShared.h"
#include "QirAdvertisingManager.h"
#include "AdsScriptFunctions.h"
#include "BackgroundManager.h"
#include "BarrierComponent.h"
#include "BoostsScriptFunctions.h"
#include "CustomisationManager.h"
#include "CustomisationResource.h"
#include "GameCamera.h"
#include "GameMusic.h"
#include "GameProfile.h"
#include "GameReporting.h"
#include "GhostTrailComponent.h"
#include "NuvLog.h"
#include "NuvUIAnimationManager.h"
#include "NuvUINode.h"
#include "NuvUITextInterface.h"
#include "ObjectFollowComponent.h"
#include "ObjectKindDefinition.h"
#include "PropComponent.h"
#include "QirDaxonRenderableComponent.h"
#include "QirAudio.h"
#include "QirEventsManager.h"
#include "QirGameWorld.h"
#include "QirHUDUpdater.h"
#include "QirProfileStore.h"
#include "QirWindowSystem.h"
#include "ScoreTracker.h"
#include "ScreenNodes.h"
#include "ShadowComponent.h"
#include "TerrainManager.h"
#include "TrailComponent.h"
#include "TrailManager.h"
#include "UnicornComponent.h"
#include "UnicornFactory.h"
#include "UnicornInputManager.h"
#include "UnicornRenderableComponent.h"

namespace {

// "past_life_trail_effect", shown with the past life's ghost trail.
constexpr int kPastLifeTrailEffect = 27;
}  // namespace

// Called repeatedly while the game loads. Once the delay set by EnterGameLoading has run out,
// phase 0 starts the covering transition; later calls wait until slot 0 is done, then play the
// exit and go to STATE_WISH_START.
void MainFlowNode::UpdateIntro() {
    if (m_countdown > 0.0f) return;
    if (m_phase == 0) {
        PlayDeathTransition("anim_intro");
        m_phase = 1;
        return;
    }
    if (!IsSlotDone(0)) return;
    // The centred exit is kept for a fresh first wish that can lead to the boosts screen. A
    // tutorial, locked boosts, an ended wish or a continue in the first one selects the plain
    // exit.
    const bool outro = m_playTutorial || !IsBoostsUnlocked() || m_wishesEnded > 0 || m_continues[0] > 0;
    PlayDeathTransition(outro ? "anim_outro" : "anim_center_outro");
    m_phase = 2;
    SetGameState(STATE_WISH_START);
}

// Swaps the menu's scene for the course between two transitions. Phase 0 starts the cover, phase 1
// builds the course once slot 0 is empty, phase 2 waits for the exit to leave the slot, and the
// next call drops the menu props and enters the target state. EnterWishStart sets the phase back
// to 0 before this runs.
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
                // The old level is reset before the new one is loaded, and the start point is read
                // after loading, since the unicorn is placed on it below.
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
                // The start position has to move with the unicorn, as CreateUnicorn, which
                // otherwise sets m_startX, is not called on this branch.
                m_startX = m_unicorn->GetPosition().x;
            } else {
                CreateUnicorn(m_terrain ? m_terrain->m_startPoint : NuvVector3{});
            }
            UseMenuSkin(false);
            OpenWindow("LoadingScreen", false, 1);
            // When the boosts screen comes next, the camera is left alone: EnterPlay resets it
            // after the boosts are accepted.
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
            // m_state still tells which of the two loading states this is, and so which screen
            // follows.
            SetGameState(m_state == STATE_LOADING_TO_PLAY ? STATE_PLAY : STATE_BOOSTS);
            break;
    }
}

// Sets up the intro over the menu's scene. The unicorn made for the menu is kept and plays its
// intro; the course is not touched until UpdateLoading.
void MainFlowNode::EnterGameLoading() {
    if (GameMusic* music = GameMusic::Current()) music->SetFilter(false);
    screens::PlaySound("ZOV2Audio/master/sfx/screen_transitions/unicorn_intro");
    m_playTutorial = !IsTutorialViewed();
    OpenWindow("GameLoading", false, 1);
    if (NuvUINode* root = CurrentRoot()) {
        if (auto* text =
                dynamic_cast<NuvUITextInterface*>(root->GetFirstChildWithTag(NuvString("intro_text")))) {
            char id[40];
            // The remainder of 14 plus 1 gives a text number from 1 to 14: 27 % 14 + 1 is 14, and
            // 28 % 14 + 1 is 1.
            std::snprintf(id, sizeof(id), "[ID_INTRO_FLAVOUR_TEXT_%d]", std::rand() % 14 + 1);
            text->SetText(NuvString(id));
        }
        NuvUINode* intro = root->GetFirstChildWithTag(NuvString("intro_node"));
        if (intro && m_services.windows->GetAnimationManager())
            m_services.windows->GetAnimationManager()->PlayAnimation(intro, "popup_intro", true);
    }
    // Slot 0 may still hold the menu's logo, and UpdateIntro needs that slot for its transition.
    EmptySlots();
    // UpdateIntro holds back its first transition until this delay has run out.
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

// A state that is passed through: it prepares the wish and ends by setting the next state itself.
// Coming from the game's loading it leaves the scene alone, because UpdateLoading builds the
// course; from elsewhere, such as a retry or the next wish, it builds course and unicorn at once.
void MainFlowNode::EnterWishStart(int oldState) {
    ShowBackgroundLayer(true);
    if (GameMusic* music = GameMusic::Current()) {
        music->SetFilter(false);
        music->PlayGameMusic();
    }
    m_resumeFreeze = 0.0f;
    m_playTutorial = !IsTutorialViewed();
    // Both counts belong to a single wish. The earlier wish's coins were added to the profile in
    // EnterWishResults, so clearing them here loses nothing from the results.
    m_coinsThisWish = m_premiumThisWish = 0;
    if (Hub()) Hub()->RunCurrencyChanged.Fire(0);
    // More than a question: while a swarm is active this call also empties the boost slots, so it
    // has to run even where its answer would not alter the path.
    const bool swarm = EmptyBoostsForSwarm();
    const bool boostsWanted = !swarm && !m_playTutorial && IsBoostsUnlocked();
    if (oldState != STATE_GAME_LOADING) {
        // The old run goes before the new level is loaded, so that its unicorn and objects do not
        // remain in the new course.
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
        screens::PlaySoundId(1);
    }
    ShowPauseButton(false);
    m_loadingPhase = 0;
    // A restart with boosts goes directly to the boosts screen. Other restarts, later wishes and a
    // continued or retried first wish go directly to play; a fresh game passes through the loading
    // state that fits it.
    if (m_restartRequest && boostsWanted) {
        PlayTransitionModel(1, "tron_background", false, true, {"anim", 0.0f, true});
        SetGameState(STATE_BOOSTS);
    } else if (m_restartRequest || m_wishesEnded > 0 || m_continues[0] > 0)
        SetGameState(STATE_PLAY);
    else
        SetGameState(boostsWanted ? STATE_LOADING_TO_BOOSTS : STATE_LOADING_TO_PLAY);
}

// Returns whether a swarm is active, having emptied the boost slots and refunded their cost if so.
// Without a swarm nothing is changed.
bool MainFlowNode::EmptyBoostsForSwarm() {
    if (!GAMolloSwarmActive()) return false;
    if (GameProfile* profile = m_services.profile) {
        for (int slot = 0; slot < GameProfile::kBoostSlots; ++slot) profile->ClearBoostSlot(slot);
        // Boosts paid for this game and not yet played go back to the coins.
        profile->RefundBoostCost();
    }
    return true;
}

// Hides the course, background, unicorn and shadow behind the boosts screen. EnterPlay shows them
// again, so anything more hidden here needs its counterpart there.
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
    // The boosts seen on this screen are no longer new.
    ClearBoostNewMarks();
    int count = 0;
    if (GameProfile* profile = m_services.profile) {
        for (int slot = 0; slot < 3; ++slot) {
            const int boost = profile->GetBoostSlot(slot);
            // An empty slot holds -1 and is neither announced nor counted: slots of 4, -1 and 2
            // are logged as "boosts_2".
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

// Starts the play of a wish, or carries it on after a continue. Coming from the accepted boosts it
// first undoes what EnterBoosts hid.
void MainFlowNode::EnterPlay(int oldState) {
    UnicornComponent* unicorn = m_unicorn ? m_unicorn->GetComponent<UnicornComponent>() : nullptr;
    if (oldState == STATE_BOOSTS_ACCEPTED) {
        if (m_camera) {
            m_camera->Reset();
            m_camera->SetAnimated(false, 0);
            m_camera->SetTarget(m_unicorn);
        }
        // Slot 1 holds the backdrop of the boosts screen, which would otherwise stay in front of
        // the play.
        ReleaseSlot(1);
        PlayDeathTransition("anim_outro");
        if (unicorn) unicorn->SetVisible(true);
        if (m_terrain) m_terrain->SetObjectsVisible(true);
        if (m_background) m_background->SetVisible(true);
        screens::PlaySoundId(1);
    }
    // After a continue the same run goes on: the steps below would add a second death barrier and
    // start the unicorn's run afresh.
    if (oldState == STATE_CONTINUE) return;
    // No run has a boost unpaid for its game, whichever way led to play.
    ChargeBoostsBeforePlay(m_services.profile);
    OpenWindow("GameWindow", false, 1);
    // 33 is 32 + 1, so the pause bit is cleared together with one other flag.
    SetFlags(0, 33);
    // Comes before the past life's trail and the death barrier, which both read the previous path
    // from this manager.
    if (m_trails) m_trails->BeginWish();
    EnableUnicornTrail();
    CreateCompanion();
    CreatePastLifeTrail();
    CreateLastDeathBarrier();
    // The course was built before the boosts screen: its pickups take the
    // vacuum of the boosts this wish plays with.
    if (m_terrain) m_terrain->ApplyVacuumBoost();
    if (unicorn) {
        // Boosts are applied before the unicorn sets off, whether with a head start or at a normal
        // run.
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

bool MainFlowNode::ChargeNewGameBoosts() {
    // The boosts screen comes before a game's first wish outside the tutorial.
    return ChargeBoostsForNewGame(m_services.profile, IsTutorialViewed() && IsBoostsUnlocked());
}

void MainFlowNode::StartGame() {
    // The offer is checked first so that a refused start does not charge for boosts; a charge that
    // fails stops the start as well.
    if (!CheckOffered(Offer::Start) || !ChargeNewGameBoosts()) return;
    if (QirAdvertisingManager* ads = QirAdvertisingManager::Get()) ads->RequestRewardVideo();
    // Silence through the intro and the loading: the game's music starts
    // with the wish (EnterWishStart).
    if (GameMusic* music = GameMusic::Current()) music->Stop();
    // The counters have to be cleared before the state changes, since the states that follow
    // choose their path by m_wishesEnded and m_continues.
    ResetRun();
    SetGameState(STATE_GAME_LOADING);
}

bool MainFlowNode::RestartGame() {
    if (!CheckOffered(Offer::Restart) || !ChargeNewGameBoosts()) return false;
    if (QirAdvertisingManager* ads = QirAdvertisingManager::Get()) ads->RequestRewardVideo();
    Reset();
    return true;
}

// Clears what lasts for a whole game. The coins and gems of a single wish are not touched here;
// EnterWishStart clears those.
void MainFlowNode::ResetRun() {
    m_wishesEnded = 0;
    m_fourthWishPaid = false;
    m_gameFinished = false;
    for (int& c : m_continues) c = 0;
    if (m_score) m_score->Reset();
    if (QirAudio* audio = QirAudio::Get()) audio->StopCategoryEvents("sfx");
    if (Hub()) {
        Hub()->RunStarted.Fire();
        Hub()->GameStarted.Fire();  // the menu scripts' name for it
    }
    if (m_services.reporting) m_services.reporting->RequestTopScores(GameReporting::BOARD_THREE_WISHES);
}

// Takes the run's scene down but keeps the ended wishes, continues and scores, so it also serves
// between the wishes of one game. The unicorn goes before the world is cleared, so that m_unicorn
// does not point at an object from the cleared world.
void MainFlowNode::StopRun() {
    EmptySlots();
    if (m_camera) m_camera->Reset();
    DestroyUnicorn();
    if (m_world) m_world->Clear();
    if (m_terrain) m_terrain->Reset(false);
    // This comparison relies on the order in which the states are declared; a state added to the
    // list has to be placed with that in mind.
    if (m_background) m_background->Reset(m_state > STATE_CREDITS);
    if (m_score) m_score->ResetMultiplier();
}

// Replaces any unicorn there is. m_unicorn is set only once the object and its main component
// exist, so after a failure it stays null, which the other methods check for.
void MainFlowNode::CreateUnicorn(const NuvVector3& position) {
    if (!m_world) return;
    DestroyUnicorn();
    // The equipped parts, drawn with their animation layers, and the ribbon.
    UnicornDescription description;
    description.withAnimation = true;
    description.withTrail = true;
    if (const CustomisationManager* customisation =
            m_services.profile ? m_services.profile->GetCustomisationManager() : nullptr)
        DescribeChosenUnicorn(*customisation, description);
    QirGameObject* object = CreateUnicornObject(kWorldHeap, m_world, description);
    if (!object) return;
    object->GetPositionForWrite() = position;
    UnicornComponent* unicorn = QirCreateComponent<UnicornComponent>(object, m_services.profile);
    if (!unicorn) return;
    if (auto* shadow = QirCreateComponent<ShadowComponent>(object)) shadow->SetEnabled(true);
    unicorn->Reset();
    m_unicorn = object;
    if (m_trails) m_trails->SetTarget(object);
    // The input scheme is read again for each new unicorn, so a changed setting takes effect with
    // the next one.
    if (m_input) {
        m_input->LoadInputScheme(m_services.store);
        m_input->Bind(object);
    }
    m_startX = position.x;
}

// The riders go first, since they were made to follow this unicorn, and the input is unbound
// before the object is released. Calling it with no unicorn does no harm.
void MainFlowNode::DestroyUnicorn() {
    RemoveCompanion();
    if (m_input) m_input->Bind(nullptr);
    if (m_unicorn && m_world) m_world->ReleaseObject(m_unicorn, 0);
    m_unicorn = nullptr;
}

void MainFlowNode::ResumeGame() {
    // Only a paused run counts down: never one in play, counting down
    // already, or waiting on the continue offer.
    if (!CheckOffered(Offer::Resume)) return;
    NuvLog(LOGCHANNEL_GAME, LOGTYPE_INFO, "Main flow: run resumed, count-down");
    SetFlags(0, 1);
    // A requested restart gets no count-down, because the paused run is not going on.
    if (!m_restartRequest) {
        m_resumeFreeze = 1.9f;
        // The event is fired before the HUD is asked, so that a count-down started by it is
        // already seen as playing.
        if (Hub()) Hub()->RunResumed.Fire();
        // The HUD's count-down ends the freeze; a HUD that cannot play it
        // must not leave the game frozen for good.
        if (!m_hud || !m_hud->IsResumeCountdownPlaying()) EndResumeFreeze();
    }
    ShowPauseButton(true);
}

// Pauses without opening a window, and is accepted from the pause menu as well as the game window.
// Pause, below, opens the menu and works from the game window alone.
void MainFlowNode::PauseGame() {
    if (m_state != STATE_PLAY || !(IsCurrentWindow("GamePause") || IsCurrentWindow("GameWindow"))) {
        NuvLog(LOGCHANNEL_GAME, LOGTYPE_INFO,
               "Main flow: pause refused, not offered in state %d (wishes ended %d)", m_state, m_wishesEnded);
        return;
    }
    SetFlags(1, 1);
}

void MainFlowNode::EndResumeFreeze() {
    if (m_resumeFreeze != 0.0f) NuvLog(LOGCHANNEL_GAME, LOGTYPE_INFO, "Main flow: count-down over, play");
    m_resumeFreeze = 0.0f;
    // An earlier count-down ending under the pause menu leaves it quiet.
    if (!m_pendingWorld && !(GetRequestedFlags() & 1)) PauseGameSounds(false);
}

// Catches pausing at one point: a call that sets bit 1 also holds the freeze and silences the run,
// whichever method made it. Clearing the bit does not undo this; the sounds return through
// EndResumeFreeze.
void MainFlowNode::SetFlags(int mode, int bits) {
    QirGameFlowNode::SetFlags(mode, bits);
    if (mode == 1 && (bits & 1)) {
        NuvLog(LOGCHANNEL_GAME, LOGTYPE_INFO, "Main flow: run paused");
        m_resumeFreeze = 1.9f;
        PauseGameSounds(true);
    }
}

// Acts only on a change, so repeated pauses send the audio a single request. Only the "sfx/game"
// category is paused, which leaves the screens' own sounds alone.
void MainFlowNode::PauseGameSounds(bool paused) {
    if (m_gameSoundsPaused == paused) return;
    m_gameSoundsPaused = paused;
    NuvLog(LOGCHANNEL_GAME, LOGTYPE_INFO, "Main flow: run's sounds %s", paused ? "paused" : "play on");
    if (QirAudio* audio = QirAudio::Get()) audio->SetCategoryPaused("sfx/game", paused);
}

void MainFlowNode::Pause() {
    if (m_state != STATE_PLAY || !IsCurrentWindow("GameWindow")) return;
    ReleaseSlot(0);
    OpenWindow("GamePause", false, 0);
    SetFlags(1, 1);
}

void MainFlowNode::Resume() {
    // In the main menu slot 0 holds the logo, which stays.
    if (m_state != STATE_MAIN_MENU) ReleaseSlot(0);
    ShowPauseButton(true);
}

// Drops the unicorn from the flow, the input and the camera, without releasing the object itself
// as DestroyUnicorn does. In the credits nothing is counted. Otherwise the count goes up before
// the event and the state change: the first death makes m_wishesEnded 1 and reports wish index 0.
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

// Each pickup's sound plays here, whoever collected it (the unicorn's contact
// or a vacuum pulling it in); a barrier has none.
void MainFlowNode::OnPickupCollected(QirGameObject* object) {
    if (m_state == STATE_CREDITS || !object) return;
    const int kind = GetObjectKindOf(object);
    const ObjectKindDefinition* definition = GetObjectKindDefinition(kind);
    const int value = definition ? definition->value : 0;
    QirEventsManager* hub = Hub();
    const char* sound = nullptr;
    switch (kind) {
        case kKindFairy:
            if (hub) hub->FairyCollected.Fire();
            sound = "ZOV2Audio/master/sfx/game/unicorn_hit_fairy";
            break;
        case kKindCrystal: {
            const bool doubler = m_services.profile && m_services.profile->HasCoinDoubler();
            // Shifting by one doubles the value: a crystal worth 5 gives 10 coins with the doubler
            // and 5 without.
            const int coins = value << (doubler ? 1 : 0);
            // Coins wait here until the wish's results, so a run left for the main menu midway
            // does not add them.
            m_coinsThisWish += coins;
            if (hub) {
                hub->RunCurrencyChanged.Fire(m_coinsThisWish);
                hub->CurrencyCollected.Fire(coins);
            }
            sound = "ZOV2Audio/master/sfx/game/gem_collect";
            break;
        }
        case kKindHoop:
            if (hub) hub->HoopJumped.Fire();
            sound = "ZOV2Audio/master/sfx/game/hoop_jump";
            break;
        case kKindBarrier:
            if (hub) hub->PickupKind7Collected.Fire();
            break;
        case kKindPremiumCrystal:
            m_premiumThisWish += value;
            if (m_services.profile) {
                // Unlike coins, premium currency goes into the profile at once and is kept even if
                // the wish never reaches its results.
                m_services.profile->AddPremiumCurrency(value);
                m_services.profile->SetDirty();
            }
            if (hub) {
                hub->RunPremiumCurrencyChanged.Fire(m_premiumThisWish);
                hub->PremiumCurrencyCollected.Fire(value);
            }
            sound = "ZOV2Audio/master/sfx/game/premium_gem_collect";
            break;
        default:
            break;
    }
    if (sound) screens::PlaySound(sound);
}

void MainFlowNode::OnTutorialCompleted(int kind) {
    // Other kinds are ignored; only the tutorial's completion marks it as viewed and ends its
    // pause of interstitials.
    if (kind != kKindTutorialComplete) return;
    if (m_services.profile) m_services.profile->SetTutorialViewed(true);
    if (m_services.store) QirAdvertisingManager::EndTutorialPause(*m_services.store);
}

void MainFlowNode::UseMenuSkin(bool menu) {
    auto* renderable = m_unicorn ? m_unicorn->GetComponent<UnicornRenderableComponent>() : nullptr;
    if (!renderable) return;
    if (menu)
        renderable->UseLargeTextures();
    else
        renderable->UseSmallTextures();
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
    // A path needs two points to make a trail; a single point is turned away here.
    if (!IsBoostActive(GameProfile::BOOST_PAST_LIFE_TRAIL) || m_trails->GetPreviousPath().size() < 2) return;
    TrailParameters ghost;
    ghost.texture =
        ChosenTrailRibbon(m_services.profile ? m_services.profile->GetCustomisationManager() : nullptr);
    ghost.width = 1.0f;
    ghost.points = 48;
    ghost.additive = false;
    ghost.evenTexture = false;
    ghost.flag2 = false;
    // Opaque red, laid over the player's chosen ribbon texture.
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    for (int i = 0; i < 4; ++i) ghost.colour[i] = red[i];
    if (auto* trail = QirCreateComponent<GhostTrailComponent>(m_unicorn, ghost))
        trail->SetPath(m_trails->GetPreviousPath());
    if (UnicornComponent* unicorn = m_unicorn->GetComponent<UnicornComponent>())
        unicorn->QueueBoostEffect(kPastLifeTrailEffect);
}

void MainFlowNode::CreateLastDeathBarrier() {
    // Where the previous life ended, from the second wish on (or a continued first one).
    if (!m_terrain || !m_trails || (m_wishesEnded == 0 && m_continues[0] == 0)) return;
    const std::vector<NuvVector3>& path = m_trails->GetPreviousPath();
    if (path.empty()) return;
    // The last point of the recorded path is where that life ended.
    if (QirGameObject* barrier = m_terrain->SpawnObject(path.back(), NuvQuaternion{}, kKindBarrier))
        QirCreateComponent<BarrierComponent>(barrier);
}

void MainFlowNode::CreateCompanion() {
    // Earlier riders are released first, so that calling this twice does not leave two companions
    // following.
    RemoveCompanion();
    const CustomisationManager* customisation =
        m_services.profile ? m_services.profile->GetCustomisationManager() : nullptr;
    if (!m_unicorn || !customisation) return;
    const auto* renderable = m_unicorn->GetComponent<UnicornRenderableComponent>();
    // Without a renderable there is no ribbon tail to follow, and -1 is passed on as for the
    // particles below, which follow no node.
    const int tail = renderable ? renderable->GetRibbonTailNode() : -1;
    if (QirGameObject* companion = CreateUnicornRider(customisation->GetCompanionModel(), tail, NuvVector3{}))
        m_companion.Set(companion);
    // The trail part's particles stream from the head of the ribbon.
    const NuvVector3 head{0.0f, TrailComponent::kRibbonHeight, 0.0f};
    if (QirGameObject* particles = CreateUnicornRider(customisation->GetTrailParticlesName(), -1, head)) {
        if (auto* emitters = particles->GetComponent<QirDaxonRenderableComponent>())
            emitters->CreateParticleEmitters();
        m_trailParticles.Set(particles);
    }
}

// Makes a model that follows the unicorn; the caller keeps it in a handle, through which
// RemoveCompanion later releases it. An empty name means no rider and returns null silently, while
// a named model that cannot be made is logged.
QirGameObject* MainFlowNode::CreateUnicornRider(const NuvString& model, int node, const NuvVector3& offset) {
    if (!m_unicorn || model.empty()) return nullptr;
    QirGameObject* rider = CreateModelObject(model.c_str(), false, false);
    if (!rider) {
        NuvLog(LOGCHANNEL_GAME, LOGTYPE_WARN, "Model '%s' to ride with the unicorn is missing",
               model.c_str());
        return nullptr;
    }
    const NuvVector3& at = m_unicorn->GetPosition();
    // The first position is set by hand: with the unicorn at (10, 2, 0) and an offset of (0, 1, 0)
    // the rider begins at (10, 3, 0).
    rider->GetPositionForWrite() = NuvVector3{at.x + offset.x, at.y + offset.y, at.z + offset.z};
    QirCreateComponent<ObjectFollowComponent>(rider, m_unicorn, offset, node);
    return rider;
}

void MainFlowNode::RemoveCompanion() {
    for (QirGameObjectHandle* rider : {&m_companion, &m_trailParticles}) {
        // The object is fetched before the handle is emptied, as it could not be reached for
        // release afterwards. An empty handle is passed over.
        QirGameObject* object = rider->Get();
        rider->Reset();
        if (object && m_world) m_world->ReleaseObject(object, 0);
    }
}
