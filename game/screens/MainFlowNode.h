#pragma once
// The flow node of the game itself: the main menu with its course, the
// credits, the loading of a game, the boosts screen, play, pause, the
// continue popup, the wish over and the results of up to four wishes. It owns
// the world and the managers around it (course, camera, input, score) from
// entering to leaving, keeps the game state (0..13, below) and advances
// everything in fixed steps of 1/60 s.
//
//     MainFlowNode node(appTime, timeSource);      // registered by the game set-up
//     node.SetServices(services);                  // optional: defaults to the application's
//     node.OnEnter();                              // state 0, the main menu
//     node.StartGame();                            // menu button
//     node.Update(step);  node.Render();           // every frame
//
// States: 0 main menu, 1 credits, 2 game intro, 3 wish start, 4 loading to
// the boosts screen, 5 boosts screen, 6 boosts accepted, 7 loading to play,
// 8 play, 9 wish over, 10 wish results, 11 results after the fourth wish,
// 12 back to the menu, 13 continue popup.
//
// Windows, leaderboards and analytics may be missing: each use is skipped.

#include <memory>
#include <vector>

#include "GameplayHost.h"
#include "IGameFlow.h"
#include "IQirKeyFlow.h"
#include "NuvMath.h"
#include "QirGameFlowNode.h"
#include "QirGameObject.h"

class BackgroundManager;
class GameCamera;
class GryModel;
class GameContinuePopup;
class GameInput;
class GameProfile;
class InGameServices;
class QirUIParticleAnimation;
class GameReporting;
class NuvControlActionManager;
class NuvTouchController;
class NuvUINode;
class QirEventsManager;
class QirGameObject;
class QirHUDUpdater;
class QirMicroGoal;
class QirProfileStore;
class QirResourceSetLoader;
class QirWindowSystem;
class LeaderboardUpdater;
class ResultsUpdater;
class CommunityStatusMenu;
class ResultsWishScreen;
class ScoreTracker;
class TerrainManager;
class TrailManager;
class SharedResourceHolder;
class UnicornInputManager;

class MainFlowNode : public QirGameFlowNode, public GameplayHost, public IGameFlow, public IQirKeyFlow {
    NUV_RUNTIME_TYPE(MainFlowNode, QirGameFlowNode)
public:
    enum State {
        STATE_MAIN_MENU = 0,
        STATE_CREDITS,
        STATE_GAME_LOADING,
        STATE_WISH_START,
        STATE_LOADING_TO_BOOSTS,
        STATE_BOOSTS,
        STATE_BOOSTS_ACCEPTED,
        STATE_LOADING_TO_PLAY,
        STATE_PLAY,
        STATE_WISH_OVER,
        STATE_WISH_RESULTS,
        STATE_FINAL_RESULTS,
        STATE_BACK_TO_MENU,
        STATE_CONTINUE,
    };
    static constexpr float kStep = 0.016666668f;
    // A frame never simulates more than this (seconds): a stall is not caught
    // up. The application's lock-step time source gives no longer step.
    static constexpr float kMaxFrameTime = 0.1f;

    // What the node works with; null members are taken from the application
    // (and stay null without one).
    // Seconds since the previous frame; tests give a fixed frame.
    class FrameClock {
    public:
        virtual ~FrameClock() = default;
        virtual float NextFrameSeconds() = 0;
    };

    struct Services {
        QirEventsManager* hub = nullptr;
        GameProfile* profile = nullptr;
        QirProfileStore* store = nullptr;
        QirWindowSystem* windows = nullptr;
        NuvTouchController* touches = nullptr;
        NuvControlActionManager* actions = nullptr;
        GameReporting* reporting = nullptr;
        QirResourceSetLoader* loader = nullptr;
        float screenWidth = 0.0f;     // pixels; 0: the frame buffer's width
        FrameClock* clock = nullptr;  // null: the time source's step, else the frame's
        // Emptied when the node exits.
        SharedResourceHolder* resourceHolder = nullptr;
    };

    // The time source gives each frame's step (seconds) and is paused while a
    // pause flag is in effect; the game set-up passes the application clock's
    // first lock-step source.
    MainFlowNode(QirAppTime* appTime, NuvPauseableTimeSource* timeSource);
    ~MainFlowNode() override;

    void SetServices(const Services& services) { m_services = services; }
    // Only the frame clock (a test's fixed frame), keeping the other services.
    void SetFrameClock(FrameClock* clock) { m_services.clock = clock; }

    // Flow node.
    void OnEnter() override;
    void OnExit() override;
    int Update(const NuvTimeStep& step) override;
    void LateUpdate() override {}
    void Render() override;
    void Reset() override { m_restartRequest = true; }
    // The pause menu's restart, or the next game from the goals screen: a
    // new game, whose boosts are charged first (false, and no restart, when
    // one of them cannot be paid, or when the restart is not offered).
    bool RestartGame();
    void SetFlags(int mode, int bits) override;
    void Pause() override;
    void Resume() override;

    // What a menu button, a key or a script buys, grants or changes, offered
    // only in its moment: PLAY on the main menu; the continue while its offer
    // runs (until it is taken or declined); a retry while the wish's results
    // count down (wishes 1 to 3); the fourth wish while the third wish's
    // results count down, once unlocked; the next wish on a wish's results
    // once their count has stopped (after the third only once the fourth
    // wish was paid); the game's end on the third or fourth wish's results
    // once their count has stopped, once a game; the pause menu in play with
    // the game's window current (the resume count-down included); the
    // resume, restart and settings while the run is paused; the restart and
    // the quit from the goals screen too; a goal's skip on the goals screen; a
    // world's unlock under its buy popup on the main menu; a rank-up's buy
    // under the rank-up popup; the team change under its popup. Without a
    // window system the windows are not asked.
    enum class Offer {
        Start,
        Continue,
        Retry,
        FourthWish,
        NextWish,
        FinishGame,
        PauseMenu,
        Resume,
        Restart,
        Settings,
        Quit,
        GoalSkip,
        WorldUnlock,
        RankUpBuy,
        TeamChange,
    };
    bool IsOffered(Offer offer) const;
    // IsOffered; a refusal is logged (a press, key or script that outlived
    // its moment).
    bool CheckOffered(Offer offer) const;
    // The offer's one name, the scripts' too (GAIsOffered).
    static const char* OfferName(Offer offer);
    // The offer of that name; false for a name no offer has.
    static bool FindOffer(const char* name, Offer& offer);
    // Logs a refusal of the offer for a reason of its own (e.g. a world
    // owned already).
    void LogRefusal(Offer offer, const char* reason) const;
    // The run under the pause menu (or its settings).
    bool IsPaused() const;

    // Script operations. Each that spends, grants, starts, continues,
    // finishes or leaves a run acts only while it is offered.
    // PLAY: a new game, whose boosts are charged first (no start when one of
    // them cannot be paid: it is dropped and the buy-coins popup shown).
    void StartGame();
    // The next wish from the results (NEXT's timer, the fourth wish).
    void ContinueGame();
    void ResumeGame();
    // The run paused for the pause menu as it opens (its window current by
    // then) or by a script in play: only in play with the game's or the
    // pause menu's window current; a refusal is logged.
    void PauseGame();
    // Back to the menu (the scripts' GAExitGame asks only while the quit is offered).
    void RequestExit() { m_exitRequest = true; }
    void StartCredits();
    void EndCredits();
    void AcceptBoosts();
    // True when the continue was given (the caller then takes its gems).
    bool ContinueYes();
    void ContinueNo();
    void RetryWish();
    void PlayFourthWish();
    void PlayNextWish() {}
    // The game's end after its last wish: the game's totals go out and the
    // goals screen follows.
    void FinishGame();
    // Effects and coin trails of the menus and results (their windows' scripts
    // start them): mode 1 keeps the sparkles of the slot (0..2) under the
    // node, any other mode ends them.
    void SetUIEffectSlot(NuvUINode* node, int slot, int mode);
    void StartCoinTrail(NuvUINode* from, NuvUINode* to);
    // The effects of the team (0 camp, 1 metal, 2 none) replace those of the old.
    void SwitchTeamEffects(int oldTeam, int newTeam);
    int GetActiveWish() const override { return m_wishesEnded; }
    // 1: the wish's end (death transition and the score's lightning); 2, 3,
    // 4, 6: the death transition's intro, outro, anim and centred outro.
    void PlayWishTransition(int kind);
    int GetWishScore(int wish) const override;
    int GetTotalScore(int n) const;
    int GetRetryWishCost() const;
    int GetTotalContinues() const;
    // 2 to the power of the continues taken in this game (held at INT_MAX).
    int GetContinueCost() const;
    bool GetShowFullIntro() const { return m_showFullIntro; }
    void ClearShowFullIntro() { m_showFullIntro = false; }
    void SetShowWorldSelect(bool show) { m_showWorldSelect = show; }
    bool GetShowWorldSelect() const { return m_showWorldSelect; }
    // Worlds: the menu camera pans up to the planets and back; the world
    // buttons show over them; a world change stores the world (0..2) in the
    // profile and reloads the menus in it.
    void ShowWorldSelect();
    void WorldSelectFadeIn();
    void WorldSelectFadeOut();
    void PlayChangeWorldIntro();
    void PlayChangeWorldOutro();
    void ShowCommonBackground();
    void ChangeLevel(int world);

    void SetGameState(int state);
    int GetGameState() const { return m_state; }
    bool IsInGame() const override { return m_state > STATE_CREDITS; }

    // IGameFlow.
    QirGameObject* SpawnEffect(int effectId, const NuvVector3& position) override;
    // The continue popup, or while a reward swarm is active the wish's end
    // at once.
    void OfferContinue() override;
    // What rides with the unicorn for the equipped customisation: the
    // companion on its tail (none when no chosen part names a companion
    // model) and the displayed trail part's particles at the head of its
    // ribbon (none when the part names no particles model). Both come and go
    // with the unicorn's ribbon trail.
    void CreateCompanion() override;
    void RemoveCompanion() override;
    QirGameObject* GetCompanion() const { return m_companion.Get(); }
    QirGameObject* GetTrailParticles() const { return m_trailParticles.Get(); }
    GameCamera* GetGameCamera() override { return m_camera; }
    TerrainManager* GetTerrainManager() override { return m_terrain; }

    // IQirKeyFlow (registered with the window system while the node is
    // entered). The back key no window took: the pause menu in play, back out
    // of the pause or settings menu; nothing while a run change is pending.
    bool OnBackKey() override;
    bool IsRunChanging() const override { return m_restartRequest || m_exitRequest; }

    // The effect of that id from its pool at the position, drawn at the offset;
    // followArg goes to its follow component when it follows the unicorn.
    QirGameObject* SpawnEffect(int effectId, const NuvVector3& position, int followArg,
                               const NuvVector3& offset);

    // GameplayHost.
    void GetViewExtents(float& left, float& right, float& top, float& bottom) const override;
    void GetViewExtentsAtZ(float z, float& left, float& right) const override;
    NuvVector3 GetCameraPosition() const override;
    QirGameObject* GetUnicornObject() const override { return m_unicorn; }
    bool GetUnicornGround(NuvVector3& point, NuvVector3& normal, QirGameObject*& ground) const override;
    void SpawnEffect(int effectId, const NuvVector3& position, const NuvVector3& offset) override;
    int GetWorldIndex() const override;
    // The daily level's seed while its service is enabled and has one above
    // 0 (every player then runs the same course), else 0.
    int GetDailyLevelSeed() const override;
    int GetPlayerTeam() const override;
    bool IsBoostActive(int boostId) const override;

    // The world point (plane z = 0) under the UI node, through the UI camera.
    NuvVector3 ProjectNodeToWorld(const NuvUINode* node) const;
    // An analytics event through the game's reporting (none: nothing).
    void LogEvent(const char* name, const char* parameter, float value, int parameterSet);

    // Inspection.
    GameProfile* GetProfile() const { return m_services.profile; }
    QirGameWorld* GetGameWorld() const { return m_world; }
    ScoreTracker* GetScoreTracker() const { return m_score; }
    UnicornInputManager* GetInputManager() const { return m_input; }
    GameInput* GetGameInput() const { return m_gameInput; }
    QirHUDUpdater* GetHUD() const { return m_hud; }
    ResultsWishScreen* GetResultsWishScreen() const { return m_resultsWish; }
    // The leaderboard popup's listener, while this node is entered.
    LeaderboardUpdater* GetLeaderboardUpdater() const { return m_leaderboardUpdater; }
    ResultsUpdater* GetResultsUpdater() const { return m_resultsUpdater; }
    CommunityStatusMenu* GetCommunityStatusMenu() const { return m_communityMenu; }
    GameContinuePopup* GetContinuePopup() const { return m_continuePopup.get(); }
    BackgroundManager* GetBackground() const { return m_background; }
    TrailManager* GetTrails() const { return m_trails; }
    int GetContinues(int wish) const { return wish >= 0 && wish < 4 ? m_continues[wish] : 0; }
    int GetWishCoins() const override { return m_coinsThisWish; }
    int GetWishPremium() const { return m_premiumThisWish; }
    float GetAccumulator() const { return m_accumulator; }
    float GetCountdown() const { return m_countdown; }
    float GetResumeFreeze() const { return m_resumeFreeze; }
    // The resume's count-down is over: the freeze ends and the run's sounds
    // play on, unless the run was paused again meanwhile or a world swap is
    // pending.
    void EndResumeFreeze();
    int GetLoadingPhase() const { return m_loadingPhase; }
    int GetLoadingScreenFrames() const { return m_loadingScreenFrames; }
    int GetStepCount() const { return m_stepCount; }
    bool IsGameResourcesLoaded() const { return m_gameResources; }
    // The transition and results models held loaded while the node is entered.
    int GetPreloadedModelCount() const { return int(m_preloadedModels.size()); }
    // Transition slots: 0 transitions and the menu logo, 1 the world-change
    // prop and the boosts' background, 2 the score's lightning. Null: empty.
    QirGameObject* GetUIEffectSlot(int slot) const {
        return slot >= 0 && slot < 3 ? m_uiEffects[slot].Get() : nullptr;
    }
    QirGameObject* GetTransitionSlot(int slot) const {
        return slot >= 0 && slot < kSlotCount ? m_slots[slot].object.Get() : nullptr;
    }
    float GetTimeScale() const { return m_timeScale; }

private:
    static constexpr int kSlotCount = 3;
    struct TransitionSlot {
        QirGameObjectHandle object;
        bool autoRelease = false;
    };
    // Members left out of a brace list are zero: no clip, no fade, no loop.
    struct Clip {
        const char* name;  // null: no clip on that layer
        float fade;
        bool loop;
    };

    QirEventsManager* Hub() const { return m_services.hub; }
    // Plays the model in the slot (replacing what it held) with its
    // "<model>_defanim" clips on layers 0 and 1. A model that is not there
    // leaves the slot empty, which counts as a finished transition.
    void PlayTransitionModel(int slot, const char* model, bool autoRelease, bool uiCamera, Clip layer0,
                             Clip layer1 = {});
    void PlayDeathTransition(const char* clip) {
        PlayTransitionModel(0, "death_transitions_in", true, true, {clip, 0.0f, false});
    }
    void ReleaseSlot(int slot);
    void EmptySlots();
    // Empty, or its layer-0 clip has finished.
    bool IsSlotDone(int slot) const;
    void ReleaseFinishedSlots();
    void UpdateScoreLightning();
    // The world-change prop (slot 1) in the main menu: settles after its
    // intro, hides after its outro and stands at the current window's
    // "ChangeLevelModelLocator" node.
    void UpdateChangeWorldProp();
    // The menu logo (slot 0 in the main menu) drops in once; once that has
    // played it floats where it landed.
    void SettleMenuLogo();
    // The world select's planets drawn only while its pan shows them.
    void ShowWorldPlanets();
    void CreateMenuProps();
    void DestroyMenuProps();
    void PrepareEffectPools();
    void PreloadModels();
    // The unicorn's maps: the large ones for the menu, the small ones in a game.
    void UseMenuSkin(bool menu);
    QirGameObject* CreateModelObject(const char* model, bool uiCamera, bool animated);
    void Subscribe(bool add);
    void RunStep();
    void UpdateFrameActions(float dt);
    void UpdateLoading();
    void UpdateIntro();
    void StopRun();
    void ResetRun();
    void CreateUnicorn(const NuvVector3& position);
    void DestroyUnicorn();
    void EnterMainMenu(int oldState);
    void EnterCredits();
    // Lets go of the credits' hold on the effects' mute.
    void ReleaseCreditsMute();
    void EnterGameLoading();
    void EnterWishStart(int oldState);
    void EnterBoosts();
    void EnterPlay(int oldState);
    void EnterWishResults();
    void SwitchToGameResources();
    void SwitchToMainResources();
    // Shows or hides the world's sky layer of the background.
    void ShowBackgroundLayer(bool show);
    void EnableUnicornTrail();
    void EnableUnicornShadow(bool enabled);
    void CreatePastLifeTrail();
    // An object of the model that follows the unicorn (at the node of its
    // body model, -1: its origin) at the offset; null (a missing model is
    // logged) without a unicorn or a model.
    QirGameObject* CreateUnicornRider(const NuvString& model, int node, const NuvVector3& offset);
    void CreateLastDeathBarrier();
    // Opens the window (a name the bundle lacks is skipped, with one warning).
    void OpenWindow(const char* name, bool foreground, int transition);
    // Clears the foreground slot when it holds that window.
    void CloseForegroundWindow(const char* name);
    // The current menu window's root, or null.
    NuvUINode* CurrentRoot() const;
    bool IsCurrentWindow(const char* name) const;
    // The foreground window's root is named so (or starts so with prefix).
    bool IsForegroundWindow(const char* name, bool prefix = false) const;
    // The window check of an offer: no window system, or the test passes.
    bool WindowsAllow(bool shown) const { return !m_services.windows || shown; }
    // The results' count-down is not running (stopped, or never started).
    bool IsResultsCountStopped() const;
    // A wish starts from the results (the next wish, a retry).
    void StartWishFromResults();
    // While a reward swarm is active a wish is played without boosts: the
    // three slots are emptied. True then.
    bool EmptyBoostsForSwarm();
    // The declined continue's end of the wish: logged, and the unicorn's
    // dying finished (its death ends the wish).
    void EndDying();
    void ShowPauseButton(bool show);
    // The run's sounds ("sfx/game": its loops and what is in flight) held
    // under the pause menu and let go as play comes back.
    void PauseGameSounds(bool paused);
    bool IsFrozen() const { return m_resumeFreeze != 0.0f; }
    // The steps, the input, the world and the camera wait: a world swap is
    // pending, the resume count-down runs, or a pause flag is in effect (the
    // pause menu over a run, whatever ended the count-down).
    bool IsHeld() const { return m_pendingWorld || IsFrozen() || GetAppliedFlags() != 0; }
    // The unicorn's input waits and drops what comes (presses, touches): the
    // game is held, or a continue is offered. The steps take input only
    // outside it, and every frame in it ends dropping what no step took.
    bool IsInputHeld() const { return IsHeld() || m_state == STATE_CONTINUE; }
    bool IsTutorialViewed() const;
    bool IsBoostsUnlocked() const;
    // A new game's boosts charged (ChargeBoostsForNewGame).
    bool ChargeNewGameBoosts();

    // Hub handlers.
    void OnUnicornDied();
    void OnPickupCollected(QirGameObject* object);
    void OnTutorialCompleted(int kind);
    void OnWishOver(int wish);
    void OnGameObjectDestroyed(QirGameObject* object);
    void OnMicroGoalCompleted(int goalId);
    void OnMicroGoalSkipped(const QirMicroGoal* goal);

    Services m_services;
    bool m_restartRequest = false;
    bool m_exitRequest = false;
    int m_state = -1;
    float m_countdown = 0.0f;
    int m_phase = 0;
    bool m_playTutorial = false;
    float m_resumeFreeze = 0.0f;
    bool m_showFullIntro = true;
    float m_accumulator = 0.0f;
    float m_timeScale = 1.0f;
    bool m_pauseButtonPending = false;
    int m_loadingPhase = 0;
    int m_loadingScreenFrames = 0;
    bool m_gameResources = false;
    bool m_pendingWorld = false;
    // "sfx/game" is paused by this node (PauseGameSounds).
    bool m_gameSoundsPaused = false;
    // The continue offer runs: neither taken nor declined yet.
    bool m_continueOffered = false;
    // The fourth wish is paid for and not started yet.
    bool m_fourthWishPaid = false;
    // The game's end has gone out (FinishGame) since the game started.
    bool m_gameFinished = false;

    QirGameWorld* m_world = nullptr;
    QirHUDUpdater* m_hud = nullptr;
    ResultsWishScreen* m_resultsWish = nullptr;
    LeaderboardUpdater* m_leaderboardUpdater = nullptr;
    ResultsUpdater* m_resultsUpdater = nullptr;
    CommunityStatusMenu* m_communityMenu = nullptr;  // the main menu's community panel
    TerrainManager* m_terrain = nullptr;
    UnicornInputManager* m_input = nullptr;
    GameCamera* m_camera = nullptr;
    BackgroundManager* m_background = nullptr;
    TrailManager* m_trails = nullptr;
    ScoreTracker* m_score = nullptr;
    GameInput* m_gameInput = nullptr;
    QirGameObject* m_unicorn = nullptr;

    int m_wishesEnded = 0;
    int m_continues[4] = {};
    int m_coinsThisWish = 0;
    int m_premiumThisWish = 0;
    float m_startX = 0.0f;
    float m_introShake[5] = {};
    float m_debugPlaySpeed = 1.0f;  // read from the game settings, not applied
    bool m_showWorldSelect = false;
    TransitionSlot m_slots[kSlotCount];
    // Starry sky, transition, then the sky, ice and lava planets.
    std::vector<QirGameObjectHandle> m_menuProps;
    static constexpr size_t kFirstPlanetProp = 2;
    // The world select's camera pan: none (the planets are not drawn), up or
    // there, or going back down.
    enum WorldSelectPan { PAN_NONE, PAN_UP, PAN_DOWN };
    WorldSelectPan m_worldSelectPan = PAN_NONE;
    // The camera's pan between the menu and the world select (its clip's
    // length), and what is left of the pan back down.
    static constexpr float kWorldSelectPanSeconds = 1.0f;
    float m_worldSelectPanLeft = 0.0f;
    int m_stepCount = 0;
    QirGameObjectHandle m_uiEffects[3];
    QirGameObjectHandle m_companion;
    QirGameObjectHandle m_trailParticles;
    QirUIParticleAnimation* m_coinTrail = nullptr;
    std::vector<std::shared_ptr<GryModel>> m_preloadedModels;
    std::unique_ptr<InGameServices> m_inGameServices;
    std::unique_ptr<GameContinuePopup> m_continuePopup;
};
