/*
 * Keeps the game window's HUD in step with the running game: score, currencies, side prompts,
 * popups and giant warnings. The constructor links the handlers to the event hub and the
 * destructor unlinks them; the handlers do most of the work, and Step does what has to follow the
 * frames. Nodes are found by path or tag at the time of use, so a missing window or node just
 * makes that update do nothing. A resume makes a round trip: OnGameResumed starts the count-down,
 * and its end returns through OnUIAnimationFinished to release the game.
 */
#include "QirHUDUpdater.h"

#include <algorithm>
#include <cstdio>

#include "CameraProjection.h"
#include "CommunityServiceManager.h"
#include "DailyLevelService.h"
#include "EventLink.h"
#include "GameProfile.h"
#include "GiantComponent.h"
#include "MainFlowNode.h"
#include "NuvApplicationParameters.h"
#include "NuvLog.h"
#include "NuvUIAnimationManager.h"
#include "NuvUINode.h"
#include "NuvUITextInterface.h"
#include "ObjectKindDefinition.h"
#include "QirApplication.h"
#include "QirEventsManager.h"
#include "QirGameWorld.h"
#include "QirLocaliseCurrency.h"
#include "QirUIPopulatorManager.h"
#include "QirWindow.h"
#include "QirWindowSystem.h"
#include "QirWorldDefinition.h"
#include "TranslatedFormat.h"
#include "UIAnimationSequence.h"
#include "UIAnimationSequenceManager.h"
#include "UnicornInputManager.h"

namespace {
// The window's own path; the node paths below are relative to this window's root node.
const char* const kWindow = "RootMenuWindow/GameWindow";
const char* const kResumePopup = "Node_Popups/popups/resume_countdown";
// The button and its frame share a name. The inner node takes the touches and the outer one is
// shown or hidden, so SetPauseButtonShown handles both.
const char* const kPauseButton = "Node_Screen/btn_pause/btn_pause";
const char* const kPauseButtonFrame = "Node_Screen/btn_pause";
const char* const kLeftPrompt = "Node_Screen/Node_LeftPrompt";
const char* const kRightPrompt = "Node_Screen/Node_RightPrompt";
const char* const kBoostIcons = "Node_Popups/popups/start/container_consumableicons";
// The running wish's coins ("hud_currency_populator").
const char* const kRunCoins = "Node_Screen/run_coins";
// Every text that names a side of the screen, and the scheme it is right
// for: the prompts under the two halves, the tutorial's lessons and the
// flight prompt. Each has its twin for the other scheme; the scheme's shows.
struct SideText {
    const char* path;
    bool swapped;
};
// LabelSides shows the entries whose flag equals the current scheme and hides the others.
// Unswapped, the left prompt reads txt_jump and the right one txt_dash; swapped, the left reads
// txt_dash and the right txt_jump. A new text needs both twins here, or it will be missing in one
// scheme.
const SideText kSideTexts[] = {
    {"Node_Screen/Node_LeftPrompt/txt_jump", false},
    {"Node_Screen/Node_LeftPrompt/txt_dash", true},
    {"Node_Screen/Node_RightPrompt/txt_jump", true},
    {"Node_Screen/Node_RightPrompt/txt_dash", false},
    {"Node_Popups/popups/dash_now/txt", false},
    {"Node_Popups/popups/dash_now/txt_swapped", true},
    {"Node_Popups/popups/jump_now/txt", false},
    {"Node_Popups/popups/jump_now/txt_swapped", true},
    {"Node_Popups/popups/fly_now/txt", false},
    {"Node_Popups/popups/fly_now/txt_swapped", true},
    {"Node_Popups/popups/hold_to_jump_now/txt", false},
    {"Node_Popups/popups/hold_to_jump_now/txt_swapped", true},
    {"Node_Popups/popups/double_jump_now/txt", false},
    {"Node_Popups/popups/double_jump_now/txt_swapped", true},
};
const int kScoreBurstEffect = 20;  // "hud_score_burst"

// The screen's size in pixels.
void ScreenSize(float& width, float& height) {
    // Width and height fall back separately, to 1024 and 768, when there are no parameters or the
    // size is not positive. The results are therefore above zero, and PlaceGiantWarnings can
    // divide by them.
    const NuvApplicationParameters* parameters = NuvApplicationParameters::GetGlobal();
    width =
        parameters && parameters->m_framebufferWidth > 0 ? float(parameters->m_framebufferWidth) : 1024.0f;
    height =
        parameters && parameters->m_framebufferHeight > 0 ? float(parameters->m_framebufferHeight) : 768.0f;
}
// Hidden together at the intro and at each wish's start. A popup left out of this list would stay
// up from one wish into the next.
const char* const kPopups[] = {
    "Node_Popups/popups/start",
    "Node_Popups/popups/death",
    "Node_Popups/popups/tutorial_start",
    "Node_Popups/popups/tutorial_complete",
    "Node_Popups/popups/game_over",
    "Node_Popups/popups/dash_now",
    "Node_Popups/popups/jump_now",
    "Node_Popups/popups/fly_now",
    "Node_Popups/popups/hold_to_jump_now",
    "Node_Popups/popups/double_jump_now",
    "Node_Popups/popups/jump_dash",
    "Node_Popups/score_popups/pickup",
    "Node_Popups/score_popups/past_life",
    "Node_Popups/score_popups/gear_up",
    "Node_Popups/popups/resume_countdown",
    "Node_Popups/popups/giant",
};

// The format must take exactly one int. The buffer holds 31 characters and snprintf cuts off more;
// the longest format used here, "[ID_HUD_POPUP_WISH_%d]", gives 21 with a one-digit number.
NuvString Format(const char* format, int value) {
    char text[32];
    std::snprintf(text, sizeof(text), format, value);
    return NuvString(text);
}
}  // namespace

QirHUDUpdater::QirHUDUpdater(MainFlowNode* node, QirEventsManager* hub, QirWindowSystem* windows)
    : m_node(node), m_hub(hub), m_windows(windows) {
    Subscribe(true);
    RefreshBoostIcons();
}

// The start popup's icons of the boosts equipped for the wish.
void QirHUDUpdater::RefreshBoostIcons() {
    QirUIPopulatorManager* populators = m_windows ? m_windows->GetPopulatorManager() : nullptr;
    if (NuvUINode* icons = Find(kBoostIcons); icons && populators) populators->PopulateNode(icons, 0);
}

QirHUDUpdater::~QirHUDUpdater() {
    Subscribe(false);
}

// Linking and unlinking run through the same list, so each link made by the constructor is undone
// by the destructor. The events hold this object's address, and one left linked would call into a
// destroyed updater.
void QirHUDUpdater::Subscribe(bool add) {
    if (!m_hub) return;
    QirEventsManager& h = *m_hub;
    // Hub names: RunPlayStarted is the game's intro, WishEnded the start of a
    // wish's play, WishLost its end, RunStarted a game's reset, RunResumed the
    // resume after a pause, UIScriptEvent a finished UI animation.
    LinkEvent(add, h.RunPlayStarted, this, &QirHUDUpdater::OnGameIntroStarted);
    LinkEvent(add, h.WishEnded, this, &QirHUDUpdater::OnWishStarted);
    LinkEvent(add, h.WishLost, this, &QirHUDUpdater::OnWishOver);
    LinkEvent(add, h.RunStarted, this, &QirHUDUpdater::OnGameStarted);
    LinkEvent(add, h.ScoreChanged, this, &QirHUDUpdater::OnScoreChanged);
    LinkEvent(add, h.RunCurrencyChanged, this, &QirHUDUpdater::OnCurrencyChanged);
    LinkEvent(add, h.RunPremiumCurrencyChanged, this, &QirHUDUpdater::OnCurrencyChanged);
    LinkEvent(add, h.InputSchemeRefreshed, this, &QirHUDUpdater::OnInputSchemeChanged);
    LinkEvent(add, h.RunResumed, this, &QirHUDUpdater::OnGameResumed);
    LinkEvent(add, h.UIScriptEvent, this, &QirHUDUpdater::OnUIAnimationFinished);
    // ScoreAwarded is the bonus of a smashed barrier, MultiplierShown a gear
    // change (gear, can fly), GiantWarning a giant's appearance and
    // TutorialStep a tutorial trigger passed.
    LinkEvent(add, h.ScoreAwarded, this, &QirHUDUpdater::OnBonusPoints);
    LinkEvent(add, h.MultiplierShown, this, &QirHUDUpdater::OnGearChanged);
    LinkEvent(add, h.GiantWarning, this, &QirHUDUpdater::OnGiantAppeared);
    LinkEvent(add, h.GiantRemoved, this, &QirHUDUpdater::OnGiantRemoved);
    LinkEvent(add, h.TutorialStep, this, &QirHUDUpdater::OnTutorialCompleted);
}

NuvUINode* QirHUDUpdater::Root() const {
    QirWindow* window = QirWindowSystem::FindWindow(kWindow);
    return window ? window->GetRootNode() : nullptr;
}

NuvUINode* QirHUDUpdater::Find(const char* path) const {
    NuvUINode* root = Root();
    return root ? root->GetChildByContext(NuvString(path)) : nullptr;
}

// The text interface is reached by a dynamic_cast from the node, so a path that finds nothing or a
// node without text is passed over.
void QirHUDUpdater::SetText(const char* path, const NuvString& text) {
    if (auto* node = dynamic_cast<NuvUITextInterface*>(Find(path))) node->SetText(text);
}

void QirHUDUpdater::SetVisible(const char* path, bool visible) {
    if (NuvUINode* node = Find(path)) node->SetVisible(visible);
}

// Accepts a null node, which lets callers pass the result of a lookup straight in.
void QirHUDUpdater::PlayAnimation(NuvUINode* node, const char* animation) {
    NuvUIAnimationManager* animations = m_windows ? m_windows->GetAnimationManager() : nullptr;
    if (node && animations) animations->PlayAnimation(node, animation, true);
}

// The popup is made visible before its animation starts. What m_lastPopup keeps is the animation's
// name, not the popup's path.
void QirHUDUpdater::ShowPopup(const char* path, const char* animation) {
    if (NuvUINode* popup = Find(path)) {
        popup->SetVisible(true);
        PlayAnimation(popup, animation);
    }
    m_lastPopup = NuvString(animation);
}

bool QirHUDUpdater::IsResumeCountdownPlaying() const {
    NuvUIAnimationManager* animations = m_windows ? m_windows->GetAnimationManager() : nullptr;
    NuvUINode* popup = Find(kResumePopup);
    return popup && animations && animations->IsAnimationPlaying(popup, "resume_countdown");
}

void QirHUDUpdater::PulseCurrency() {
    // The texts are brought up to date first, so the pulse already shows the new amounts.
    RefreshCurrencyTexts();
    if (NuvUINode* root = Root())
        PlayAnimation(root->GetFirstChildWithTag(NuvString("currency_container")), "currency_pulse");
}

// Hiding the frame takes the button off the screen; switching off enabled and touchable stops it
// from taking input. IsPauseButtonShown asks for all three, so they have to change together.
void QirHUDUpdater::SetPauseButtonShown(bool shown) {
    if (NuvUINode* button = Find(kPauseButton)) {
        button->SetEnabled(shown);
        button->SetTouchable(shown);
        if (NuvUINode* parent = Find(kPauseButtonFrame)) parent->SetVisible(shown);
    }
}

bool QirHUDUpdater::IsPauseButtonShown() const {
    const NuvUINode* button = Find(kPauseButton);
    const NuvUINode* parent = Find(kPauseButtonFrame);
    return button && parent && parent->IsVisible() && button->IsEnabled() && button->IsTouchable();
}

void QirHUDUpdater::Step(QirGameWorldContext*, float dt) {
    // The timer is idle at 0 or below, so each start gives one burst. Started at 0.01, it runs out
    // in the first Step at 60 frames a second: 0.01 - 0.0167 is below zero. The burst is spawned
    // from where the locator stands at that time.
    if (m_burstTimer > 0.0f) {
        m_burstTimer -= dt;
        NuvUINode* locator =
            m_burstTimer <= 0.0f ? Find("Node_Popups/score_popups/pickup/particle_locator") : nullptr;
        if (locator && m_node) m_node->SpawnEffect(kScoreBurstEffect, m_node->ProjectNodeToWorld(locator));
    }
    PlaceGiantWarnings();
    // Gems spent during a game (a paid continue) show at once.
    const GameProfile* profile = m_node ? m_node->GetProfile() : nullptr;
    // Comparing with the amount last shown avoids writing the texts every frame;
    // RefreshCurrencyTexts stores the new amount, which ends the difference.
    if (profile && profile->GetPremiumCurrency() != m_shownPremium) RefreshCurrencyTexts();
}

// Runs each Step, and once more when a giant appears, to hold each marker over the screen position
// of its giant.
void QirHUDUpdater::PlaceGiantWarnings() {
    QirGameWorld* world = m_node ? m_node->GetGameWorld() : nullptr;
    GryCamera* camera = world ? world->GetMainCamera() : nullptr;
    float width = 0.0f, height = 0.0f;
    ScreenSize(width, height);
    for (int i = 0; i < kWarnings; ++i) {
        // A null stored pointer means the slot is free. A stored pointer whose handle gives null
        // means the giant no longer exists, which is the case handled below.
        if (!m_warnings[i].object) continue;
        char path[40];
        std::snprintf(path, sizeof(path), "Node_Screen/giant_warning_%d", i);
        NuvUINode* warning = Find(path);
        QirGameObject* giant = m_warnings[i].Get();
        if (!giant) {
            // Gone without a word: the warning is free again.
            m_warnings[i] = QirGameObjectHandle();
            if (warning) warning->SetVisible(false);
            continue;
        }
        // Without a node or camera the slot is kept, and the placing is tried again at the next
        // Step.
        if (!warning || !camera) continue;
        // Where its beam leaves from, the height the warning belongs at.
        const GiantComponent* component = giant->GetComponent<GiantComponent>();
        const NuvVector3 at = component ? component->GetBeamOriginWorld() : giant->GetPosition();
        // Kept on the screen, then placed in its parent's space: the HUD
        // spans the safe zone, which a wide screen shows with room at the
        // sides.
        const NuvVector2 screen = ProjectToScreen(*camera, at);
        // A giant outside the view gets its marker at the nearest edge. At a width of 1024, x =
        // 1200 gives a ratio of 1.17, clamped to 1 and so 1024; x = -50 gives 0.
        const NuvVector2 onScreen{std::clamp(screen.x / width, 0.0f, 1.0f) * width,
                                  std::clamp(screen.y / height, 0.0f, 1.0f) * height};
        NuvVector3 anchor = warning->AnchorAtScreenPoint(onScreen);
        anchor.z = 0.0f;
        warning->SetAnchor(anchor);
    }
}

// Frees the slots as well as hiding the markers, so PlaceGiantWarnings no longer follows giants
// from before.
void QirHUDUpdater::HideGiantWarnings() {
    for (int i = 0; i < kWarnings; ++i) {
        m_warnings[i] = QirGameObjectHandle();
        char path[40];
        std::snprintf(path, sizeof(path), "Node_Screen/giant_warning_%d", i);
        SetVisible(path, false);
    }
}

void QirHUDUpdater::RefreshCurrencyTexts() {
    const GameProfile* profile = m_node ? m_node->GetProfile() : nullptr;
    // The amount shown is the profile's coins plus those of the running wish: 1200 in the profile
    // and 35 picked up show as 1235.
    const int coins = (m_node ? m_node->GetWishCoins() : 0) + (profile ? profile->GetCurrency() : 0);
    m_coinsText = QirLocaliseCurrency(coins);
    // Step compares against this value, so it must be stored whenever the premium text is written.
    m_shownPremium = profile ? profile->GetPremiumCurrency() : 0;
    m_premiumText = QirLocaliseCurrency(m_shownPremium);
    QirUIPopulatorManager* populators = m_windows ? m_windows->GetPopulatorManager() : nullptr;
    if (NuvUINode* runCoins = Find(kRunCoins); runCoins && populators) populators->PopulateNode(runCoins, 0);
    if (NuvUINode* root = Root()) {
        if (auto* text =
                dynamic_cast<NuvUITextInterface*>(root->GetFirstChildWithTag(NuvString("currency_text"))))
            text->SetText(m_coinsText);
        if (auto* text = dynamic_cast<NuvUITextInterface*>(
                root->GetFirstChildWithTag(NuvString("premium_currency_text"))))
            text->SetText(m_premiumText);
    }
}

void QirHUDUpdater::RefreshScoreText() {
    // The score is that of the active wish, not a sum over the wishes.
    const int score = m_node ? m_node->GetWishScore(m_node->GetActiveWish()) : 0;
    m_scoreText = QirLocaliseCurrency(score);
    SetText("Node_Screen/score", m_scoreText);
    if (NuvUINode* root = Root()) {
        // Besides the main score text, every node tagged "score" gets the same value, so other
        // places in the window that repeat the score agree with it.
        NuvVector<NuvUINode*> nodes;
        root->GetChildrenWithTag(NuvString("score"), nodes);
        for (NuvUINode* node : nodes)
            if (auto* text = dynamic_cast<NuvUITextInterface*>(node)) text->SetText(m_scoreText);
    }
}

void QirHUDUpdater::SetCurrencyTextsVisible(bool visible) {
    if (NuvUINode* root = Root())
        for (const char* tag : {"currency_text", "premium_currency_text"})
            if (NuvUINode* text = root->GetFirstChildWithTag(NuvString(tag))) text->SetVisible(visible);
}

// Clears the screen for the intro. OnWishStarted brings back the pause button, the score and the
// currencies, and the prompts where they apply.
void QirHUDUpdater::OnGameIntroStarted() {
    SetPauseButtonShown(false);
    for (const char* path : {"Node_Screen/score", kLeftPrompt, kRightPrompt}) SetVisible(path, false);
    SetCurrencyTextsVisible(false);
    for (const char* path : kPopups) SetVisible(path, false);
    HideGiantWarnings();
}

void QirHUDUpdater::ShowPrompts() {
    for (const char* path : {kLeftPrompt, kRightPrompt}) {
        if (NuvUINode* prompt = Find(path)) {
            prompt->SetVisible(true);
            // The fade-out started by OnScoreChanged can leave the prompts transparent, so making
            // them visible is not enough.
            prompt->SetAlpha(1.0f);
        }
    }
    m_promptsShown = true;
    LabelSides();
}

// Old popups are hidden before the start popup is shown; the other way round, the list would hide
// the new popup too.
void QirHUDUpdater::OnWishStarted(int wish) {
    SetPauseButtonShown(true);
    SetVisible("Node_Screen/score", true);
    SetCurrencyTextsVisible(true);
    for (const char* path : kPopups) SetVisible(path, false);
    HideGiantWarnings();
    // The wish counts from 0 and the text ids from 1: wish 0 takes [ID_HUD_POPUP_WISH_1] and wish
    // 3 takes [ID_HUD_POPUP_WISH_4]. Outside 0 to 3 the old text stays.
    if (wish >= 0 && wish < 4)
        SetText("Node_Popups/popups/start/txt_start", Format("[ID_HUD_POPUP_WISH_%d]", wish + 1));
    ShowDailyLevelName(wish);
    ShowPopup("Node_Popups/popups/start", "hud_popup");
    const UnicornInputManager* input = m_node ? m_node->GetInputManager() : nullptr;
    m_promptsScoreMark = 0;
    // Without an input manager the prompts are shown, as if there were on-screen controls.
    if (!input || input->HasOnscreenControls()) {
        ShowPrompts();
    } else {
        SetVisible(kLeftPrompt, false);
        SetVisible(kRightPrompt, false);
        m_promptsShown = false;
    }
    RefreshBoostIcons();
}

// The first wish's start popup names the daily level when the course is the
// day's shared one; otherwise the name is hidden.
void QirHUDUpdater::ShowDailyLevelName(int wish) {
    NuvUINode* start = Find("Node_Popups/popups/start");
    NuvUINode* label = start ? start->GetFirstChildWithTag(NuvString("LevelName")) : nullptr;
    if (!label) return;
    NuvString name;
    // The name stays empty for later wishes, for a seed of 0 or less, and when the profile or one
    // of the services is missing; an empty name hides the label at the end.
    if (wish == 0 && m_node && m_node->GetDailyLevelSeed() > 0) {
        const GameProfile* profile = m_node->GetProfile();
        CommunityServiceManager* community = profile ? profile->GetCommunityServices() : nullptr;
        if (const DailyLevelService* daily = community ? community->GetDailyLevelService() : nullptr)
            name = daily->FormatLevelName(GetWorldDefinition(m_node->GetWorldIndex()));
    }
    if (!name.empty()) {
        m_levelNameText =
            FormatTranslatedText(TranslatedText("[ID_COMMON_LEVEL_NAME_PLACEHOLDER_GAME]"), {name});
        if (auto* text = dynamic_cast<NuvUITextInterface*>(label)) text->SetText(m_levelNameText);
    }
    label->SetVisible(!name.empty());
}

void QirHUDUpdater::HideTutorialPrompts() {
    for (const char* path : {"Node_Popups/popups/dash_now", "Node_Popups/popups/jump_now",
                             "Node_Popups/popups/fly_now", "Node_Popups/popups/hold_to_jump_now",
                             "Node_Popups/popups/double_jump_now", "Node_Popups/popups/jump_dash"}) {
        NuvUINode* prompt = Find(path);
        if (!prompt) continue;
        // Animations are stopped before the node is hidden, so that none keeps running on a prompt
        // that is gone.
        if (m_windows && m_windows->GetAnimationManager())
            m_windows->GetAnimationManager()->StopAllAnimations(prompt);
        prompt->SetVisible(false);
    }
}

void QirHUDUpdater::OnWishOver(int wish) {
    SetPauseButtonShown(false);
    // The death's popup stands where the prompts do: a prompt still up goes.
    HideTutorialPrompts();
    // The wish counts from 0, so wishes 0 to 2 end with the death popup and its rainbow, and the
    // fourth, 3, with the game over popup.
    if (wish > 2) {
        ShowPopup("Node_Popups/popups/game_over", "hud_popup");
    } else {
        ShowPopup("Node_Popups/popups/death", "hud_popup");
        PlayAnimation(Find("Node_Popups/popups/death/rainbow"), "rainbow_basic");
    }
}

void QirHUDUpdater::OnGameStarted() {
    RefreshScoreText();
    RefreshCurrencyTexts();
}

void QirHUDUpdater::OnScoreChanged(int now, int old, int multiplier, bool popup) {
    RefreshScoreText();
    const GameProfile* profile = m_node ? m_node->GetProfile() : nullptr;
    // The prompts go once the score is more than 500 above the mark and the tutorial has been
    // viewed. With a mark of 0 they are still there at 500 and fade at 501. Clearing the flag
    // makes the fade start once.
    if (m_promptsShown && now > m_promptsScoreMark + 500 && profile && profile->IsTutorialViewed()) {
        m_promptsShown = false;
        PlayAnimation(Find(kLeftPrompt), "slow_fade_out");
        PlayAnimation(Find(kRightPrompt), "slow_fade_out");
    }
    // The score text and the prompts are already dealt with here; a change without a popup needs
    // no more.
    if (!popup) return;
    // The popup shows the gain, not the total: from 1000 to 1250 it reads 250. A multiplier of 3
    // reads "x3", while 1 leaves its text empty and selects the smaller animation.
    m_pickupText = Format("%d", now - old);
    m_pickupMultiplierText = multiplier == 1 ? NuvString("") : Format("x%d", multiplier);
    if (NuvUINode* pickup = Find("Node_Popups/score_popups/pickup")) {
        NuvVector<NuvUINode*> nodes;
        pickup->GetChildrenWithTag(NuvString("pickup_score"), nodes);
        for (NuvUINode* node : nodes)
            if (auto* text = dynamic_cast<NuvUITextInterface*>(node)) text->SetText(m_pickupText);
        // The list is reused, and emptying it keeps the multiplier from being written over the
        // score nodes.
        nodes.clear();
        pickup->GetChildrenWithTag(NuvString("pickup_multiplier"), nodes);
        for (NuvUINode* node : nodes)
            if (auto* text = dynamic_cast<NuvUITextInterface*>(node)) text->SetText(m_pickupMultiplierText);
    }
    ShowPopup("Node_Popups/score_popups/pickup", multiplier == 1 ? "pickup_small" : "pickup_with_multiplier");
    // Leaves the burst to Step. Another pickup before then only restarts the timer, so the two
    // share one burst.
    m_burstTimer = 0.01f;
}

bool QirHUDUpdater::IsSwapped() const {
    const UnicornInputManager* input = m_node ? m_node->GetInputManager() : nullptr;
    return input && input->IsSwapped();
}

void QirHUDUpdater::LabelSides() {
    const bool swapped = IsSwapped();
    for (const SideText& text : kSideTexts) SetVisible(text.path, text.swapped == swapped);
}

// The new sides need to be read again, so the prompts return with the mark at the current score:
// after a change at 2000 they stay until the score passes 2500. Outside a game nothing is shown.
void QirHUDUpdater::OnInputSchemeChanged() {
    if (!m_node || !m_node->IsInGame()) return;
    m_promptsScoreMark = m_node->GetWishScore(m_node->GetActiveWish());
    ShowPrompts();
}

void QirHUDUpdater::OnGameResumed() {
    // A count-down left from an earlier resume (the game was paused again
    // during its digits) stops: its end would end this resume's freeze early.
    NuvUIAnimationManager* animations = m_windows ? m_windows->GetAnimationManager() : nullptr;
    // The stop has to come before ShowPopup, or it would end the count-down just started.
    if (NuvUINode* popup = Find(kResumePopup); popup && animations) animations->StopAllAnimations(popup);
    ShowPopup(kResumePopup, "resume_countdown");
}

void QirHUDUpdater::OnUIAnimationFinished(const NuvUINode* node, const NuvString& name) {
    if (!m_node || name != NuvString("resume_countdown")) return;
    // The event reports other animations too, so both name and node must match. The null test
    // keeps a missing node from matching a popup that was not found.
    if (node && node == Find(kResumePopup)) m_node->EndResumeFreeze();
}

// Points and multiplier are each written to a text and to its txt_dropshad twin; the two must stay
// the same or the shadow would show another number.
void QirHUDUpdater::OnBonusPoints(int points, int multiplier) {
    const char* const popup = "Node_Popups/score_popups/past_life";
    const NuvString text = Format("%d", points);
    const NuvString times = multiplier == 1 ? NuvString("") : Format("x%d", multiplier);
    SetText("Node_Popups/score_popups/past_life/txt_dropshad", text);
    SetText("Node_Popups/score_popups/past_life/txt", text);
    SetText("Node_Popups/score_popups/past_life/multiplier/txt_dropshad", times);
    SetText("Node_Popups/score_popups/past_life/multiplier/txt", times);
    ShowPopup(popup, "past_life");
}

void QirHUDUpdater::OnGearChanged(int gear, bool canFly) {
    if (!canFly) return;
    const GameProfile* profile = m_node ? m_node->GetProfile() : nullptr;
    // With the always-fly boost equipped, the flight prompt shows for gear 0 only; later gears
    // would repeat what the player can already do. Without the boost it shows at each gear change
    // that allows flight.
    if (gear != 0 && profile && profile->IsBoostEquipped(GameProfile::BOOST_FLIGHT_ALWAYS)) return;
    LabelSides();
    ShowPopup("Node_Popups/popups/fly_now", "hud_popup");
}

// Takes the first slot whose handle gives no giant, which covers both unused slots and those of
// giants that are gone. With all slots in use the popup still shows, but the giant gets no marker.
void QirHUDUpdater::OnGiantAppeared(QirGameObject* giant) {
    ShowPopup("Node_Popups/popups/giant", "hud_popup");
    for (int i = 0; i < kWarnings; ++i) {
        if (m_warnings[i].Get()) continue;
        m_warnings[i].Set(giant);
        char path[40];
        std::snprintf(path, sizeof(path), "Node_Screen/giant_warning_%d", i);
        if (NuvUINode* warning = Find(path)) {
            warning->SetVisible(true);
            PlayAnimation(warning, "giant_warning_anim");
        }
        // One slot per giant: without the break, one giant would fill all the free ones.
        break;
    }
    // Places the new marker at once, so it does not wait for the next Step at its old position.
    PlaceGiantWarnings();
}

void QirHUDUpdater::OnGiantRemoved(QirGameObject* giant) {
    for (int i = 0; i < kWarnings; ++i) {
        // Compares the stored pointer instead of Get(), so the slot is found even if the handle no
        // longer gives the object. The null test keeps free slots, whose pointer is null, from
        // matching.
        if (!giant || m_warnings[i].object != giant) continue;
        m_warnings[i] = QirGameObjectHandle();
        char path[40];
        std::snprintf(path, sizeof(path), "Node_Screen/giant_warning_%d", i);
        if (NuvUINode* warning = Find(path)) {
            if (m_windows && m_windows->GetAnimationManager())
                m_windows->GetAnimationManager()->StopAllAnimations(warning);
            warning->SetVisible(false);
        }
    }
}

void QirHUDUpdater::Burst(NuvUINode* prompt, float delay, float hold) {
    QirApplication* application = QirApplication::Get();
    UIAnimationSequenceManager* sequences = application ? application->m_animationSequenceManager : nullptr;
    if (!prompt || !sequences) return;
    UIAnimationSequence* burst = sequences->CreateSequence(false);
    burst->AddWaitStep(delay);
    burst->AddAnimationStep("hud_burst_in", prompt, false, 0.0f);
    if (hold > 0.0f) burst->AddWaitStep(hold);
    burst->AddAnimationStep("hud_burst_out", prompt, false, 0.0f);
    burst->Start();
}

void QirHUDUpdater::OnTutorialCompleted(int kind) {
    struct Step {
        int kind;
        const char* popup;      // or null
        const char* parameter;  // analytics, or null
    };
    // One row per tutorial trigger. A null popup shows nothing and a null parameter logs no
    // analytics event, so the flight lesson has a popup but no event, and the start has an event
    // but no popup.
    static const Step kSteps[] = {
        {kKindTutorialStart, nullptr, "tutorial_start"},
        {kKindTutorialComplete, "Node_Popups/popups/tutorial_complete", "tutorial_complete"},
        {kKindTutorialJump, "Node_Popups/popups/jump_now", "tutorial_jump"},
        {kKindTutorialHoldToJump, "Node_Popups/popups/hold_to_jump_now", "tutorial_hold_to_jump"},
        {kKindTutorialDash, "Node_Popups/popups/dash_now", "tutorial_dash"},
        {kKindTutorialDoubleJump, "Node_Popups/popups/double_jump_now", "tutorial_double_jump"},
        {kKindTutorialJumpDash, "Node_Popups/popups/jump_dash", "tutorial_jump_dash"},
        {kKindTutorialFly, "Node_Popups/popups/fly_now", nullptr},
    };
    const Step* step = nullptr;
    for (const Step& s : kSteps)
        if (s.kind == kind) step = &s;
    // Kinds without a row are ignored, with no log line.
    if (!step) return;
    NuvLog(LOGCHANNEL_GAME, LOGTYPE_INFO, "HUD: tutorial prompt %d (%s)", kind,
           step->parameter ? step->parameter : "tutorial_fly");
    // The side texts are set before the popup shows, so it opens with the twin for the current
    // scheme.
    LabelSides();
    if (step->popup) ShowPopup(step->popup, "hud_popup");
    const bool swapped = IsSwapped();
    // Jump is on the left and dash on the right, exchanged when swapped. The lessons below ask for
    // a side by its action, so they need no knowledge of the scheme.
    NuvUINode* jumpSide = Find(swapped ? kRightPrompt : kLeftPrompt);
    NuvUINode* dashSide = Find(swapped ? kLeftPrompt : kRightPrompt);
    switch (kind) {
        case kKindTutorialJump:
        case kKindTutorialDoubleJump:
            Burst(jumpSide, 0.4f, 0.0f);
            break;
        case kKindTutorialHoldToJump:
            Burst(jumpSide, 0.4f, 0.5f);
            break;
        case kKindTutorialDash:
            // Uses a single animation that starts at once, where the jump lessons use a sequence
            // with a delay.
            PlayAnimation(dashSide, "hud_burst");
            break;
        case kKindTutorialJumpDash:
            // The two sides light in the order of the move: jump after 0.4 and dash after 0.7, so
            // 0.3 apart.
            Burst(jumpSide, 0.4f, 0.0f);
            Burst(dashSide, 0.7f, 0.0f);
            break;
        // The start, completion and flight steps light neither side.
        default:
            break;
    }
    if (step->parameter && m_node) m_node->LogEvent("game_plays/tutorial", step->parameter, 1.0f, 2);
}
