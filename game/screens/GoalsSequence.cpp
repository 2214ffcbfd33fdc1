/*
 * Plays the reward show as one queue of steps that is built up front and run later. Start copies
 * the profile's stars and rank, lets AnimateCompletedGoal queue the steps of the finished goals
 * while it advances those copies, and then queues the new goals, the save and the buttons. The
 * callbacks do the real paying when their step comes, so while the queue is built the profile
 * still holds its old values. They reach the show through a static pointer, which stays set after
 * the end; a separate flag tells whether a show is running.
 */
#include "GoalsSequence.h"

#include "CommunityGoalService.h"
#include "CommunityServiceManager.h"
#include "GameProfile.h"
#include "GameScriptFunctions.h"
#include "MainFlowNode.h"
#include "NuvLog.h"
#include "NuvAny.h"
#include "NuvUIAnimationManager.h"
#include "NuvUINode.h"
#include "QirApplication.h"
#include "QirEventsManager.h"
#include "QirGoal.h"
#include "QirMicroGoalsManager.h"
#include "QirWindow.h"
#include "QirWindowSystem.h"
#include "RankBoxPopulator.h"
#include "ResultsUpdater.h"
#include "ScreenNodes.h"
#include "SingleMicrogoalPopulator.h"
#include "StatusBarPopulator.h"
#include "UIAnimationSequence.h"
#include "UIAnimationSequenceManager.h"
#include "UIForegroundWindowBlockAnimation.h"
#include "UIMicrogoalStarAnimation.h"
#include "UIUncoveredWindowBlockAnimation.h"
#include "UnlockManager.h"

using namespace screens;

namespace {

constexpr int kSoundRankStarLand = 24;         // "rank_star_land"
constexpr int kSoundCompleteBannerFlash = 26;  // "goal_complete_banner_transition_intro_flash"
constexpr int kSoundGoalTransitionOutro = 27;  // "goal_transition_outro"
constexpr int kSoundCompleteBannerOutro = 28;  // "goal_complete_banner_transition_outro"
constexpr int kSoundGoalNewIconAlert = 29;     // "goal_new_icon_alert"
constexpr int kHighestRank = GameProfile::kMaxRank;
constexpr float kStarFlight = 0.3f;

// The running show's state (the steps' callbacks take a node only).
std::unique_ptr<GoalsSequence> s_current;
// While this is true a new Start is refused, which keeps s_current from being replaced under steps
// still queued.
bool s_running = false;

QirMicroGoalsManager* MicroGoals() {
    return Profile() ? Profile()->GetMicroGoalsManager() : nullptr;
}

void PlayAnimation(NuvUINode* node, const char* name) {
    QirWindowSystem* windows = QirWindowSystem::Get();
    if (node && windows && windows->GetAnimationManager())
        windows->GetAnimationManager()->PlayAnimation(node, name, true);
}

// Set to 1 while the queue is built and back to 0 just before the card is filled with its next
// goal.
void SetAnimating(NuvUINode* card, int on) {
    if (card) card->SetProperty("animating", NuvAny(on));
}

// Answers an empty string for a missing card, a missing property or one that holds another type,
// so such a card does not count as "locked".
NuvString StateOf(NuvUINode* card) {
    const NuvAny* property = card ? card->GetProperty("state") : nullptr;
    const NuvString* text = property ? property->Get<NuvString>() : nullptr;
    return text ? *text : NuvString();
}

// An index outside the children gives null, so a star number past the end of the row is harmless
// to look up.
NuvUINode* Child(NuvUINode* node, int index) {
    return node && index >= 0 && index < node->GetNumChildren() ? node->GetChildByIndex(index) : nullptr;
}

CommunityGoalService* CommunityGoals() {
    CommunityServiceManager* community = Profile() ? Profile()->GetCommunityServices() : nullptr;
    return community ? community->GetCommunityGoalService() : nullptr;
}

bool CommunityGoalsUnlocked() {
    return Unlocks() && Unlocks()->IsUnlocked(NuvString("community_goals"));
}

// ---- the steps' callbacks ---------------------------------------------------

void ShowCompleteFace(NuvUINode* card) {
    SetVisible(Tagged(card, "IncompleteNode"), false);
    SetVisible(Tagged(card, "CompleteNode"), true);
    PlaySoundId(kSoundCompleteBannerFlash);
}

// Runs when the flight is over: the filled star in the rank box appears at this moment, as if it
// were the one that landed.
void StarLanded(NuvUINode* full) {
    PlaySoundId(kSoundRankStarLand);
    SetVisible(full, true);
}

// The position goes back to the origin as well, so the node does not keep an offset when it is
// shown again.
void HideFlownStar(NuvUINode* star) {
    if (!star) return;
    star->SetVisible(false);
    star->SetPosition(NuvVector3{0.0f, 0.0f, 0.0f});
}

// Queued at the highest rank in place of a landing. One star pays 200 coins, so three stars bring
// 600, on top of the coins the goal itself may carry. The burst is looked up beside the currency
// node, through its parent.
void ConvertStarToCoins(NuvUINode* currency) {
    if (Profile()) Profile()->AddCurrency(GoalsSequence::kCoinsPerStarAtTopRank);
    GAUpdateStatusBar();
    NuvUINode* parent = currency ? currency->GetParent() : nullptr;
    PlayAnimation(parent ? parent->GetChildByContext(NuvString("currency_burst")) : nullptr,
                  "currency_burst");
}

void PlayGoalExitSound(NuvUINode*) {
    PlaySoundId(kSoundCompleteBannerOutro);
}

// The goals screen's status bar shows the coins and the rank a reward brought
// at once: the rank-up popup raised in the same step copies it.
void RefreshStatusBarNow() {
    StatusBarPopulator().FillNode(Tagged(GoalsSequence::CurrentGoalsRoot(), "StatusBar"), 0);
}

// Pays one card's goal, found by the card's slot: 0 to 2 are held by the micro goals manager, 3 is
// the community goal.
void ClaimMicroGoalReward(NuvUINode* card) {
    GameProfile* profile = Profile();
    QirMicroGoalsManager* goals = MicroGoals();
    const int slot = GoalCardSlot(card);
    if (!profile || !goals || slot < 0 || slot > 3) return;
    // The community goal has no slot in the manager: it pays a fixed three stars and is then
    // switched off in its service. AnimateCompletedGoal flies the same number, so the two must
    // change together.
    if (slot == 3) {
        profile->AddStars(3);
        if (CommunityGoalService* service = CommunityGoals()) service->ActivateServerGoal(false);
        RefreshStatusBarNow();
        return;
    }
    if (!goals->GetGoal(slot)) return;  // paid already
    // Both values are read while the goal is still in its slot. ClearSlot follows them, and it
    // also makes a repeated claim stop at the check above.
    profile->AddStars(goals->GetSlotStarValue(slot));
    const int coins = goals->GetSlotCurrencyValue(slot);
    if (coins > 0) {
        profile->AddCurrency(coins);
        QirApplication* app = QirApplication::Get();
        if (app && app->m_eventsManager) app->m_eventsManager->CoinsAwarded.Fire(coins);
    }
    // The goal is paid: its slot is emptied for the next one.
    goals->ClearSlot(slot);
    RefreshStatusBarNow();
}

// Queued behind the claim, so the profile already has the goal's stars when the popups are raised.
void RaiseRankUpPopups(NuvUINode*) {
    NuvLog(LOGCHANNEL_UI, LOGTYPE_INFO, "GoalsSequence: rank up, the show waits for the reward popups");
    ShowRankUpRewardPopup();
}

NuvUINode* Root() {
    return GoalsSequence::CurrentGoalsRoot();
}

// The rank-up may just have unlocked the online goals. The "new" mark is taken off here, so the
// two cards are refilled once and a later rank-up in the same show leaves them alone.
void RefreshOnlineCardsAfterUnlock(NuvUINode*) {
    UnlockManager* unlocks = Unlocks();
    const NuvString id("community_goals");
    if (!unlocks || !unlocks->IsNew(id)) return;
    unlocks->SetNew(id, false);
    FillGoalCard(Tagged(Root(), "DailyGoal"));
    FillGoalCard(Tagged(Root(), "CommunityGoal"));
}

// A random goal is drawn for slots 0 and 1 alone. It has to be assigned before the card is filled,
// or the card would be filled from the slot the claim emptied.
void BringInNewMicroGoal(NuvUINode* card) {
    const int slot = GoalCardSlot(card);
    if (QirMicroGoalsManager* goals = MicroGoals(); goals && (slot == 0 || slot == 1))
        goals->AssignRandomGoal(slot);
    // The sequence lets go of the card before it is filled, so that the new
    // goal's face is there to come in.
    SetAnimating(card, 0);
    FillGoalCard(card);
    PlayGoalEnter(card);
}

// The daily goal is not drawn at random: the manager is asked to check for the online goal, and
// the card is filled from what it then holds.
void BringInDailyGoal(NuvUINode* card) {
    if (QirMicroGoalsManager* goals = MicroGoals()) goals->CheckOnlineGoal();
    SetAnimating(card, 0);
    FillGoalCard(card);
    PlayGoalEnter(card);
}

// Draws no new goal: the card is filled again after the claim has switched the paid one off, and
// its incomplete face is animated directly.
void BringInCommunityGoal(NuvUINode* card) {
    SetAnimating(card, 0);
    FillGoalCard(card);
    PlayAnimation(Tagged(card, "IncompleteNode"), "goal_enter");
    PlaySoundId(kSoundGoalTransitionOutro);
    PlaySoundId(kSoundGoalNewIconAlert);
}

void RefreshRankBox(NuvUINode*) {
    RefreshPopulated(Tagged(Root(), "rank_node"));
}

void ShowNode(NuvUINode* node) {
    SetVisible(node, true);
}

// The rank skip is offered once the sequence has settled the rank, unless
// there is no rank above.
void ShowRankSkip(NuvUINode* node) {
    SetVisible(node, Profile() && !Profile()->IsMaxRank());
}

void RestoreBuyButton(NuvUINode* bar) {
    SetVisible(Tagged(bar, "BuyCurrencyButton"), true);
    if (bar) bar->SetProperty("hide_currency_button", NuvAny(NuvString("0")));
}

// Undoes the true that Start passed for both micro goal cards, once their new goals are in.
void EnableSkipButton(NuvUINode* card) {
    UpdateSkipButton(card, false);
}

void SaveProfile(NuvUINode*) {
    if (Profile()) Profile()->Save();
}

// Only the flag is cleared. s_current stays, so CurrentGoalsRoot still answers for this window
// until the next Start.
void Finished(NuvUINode*) {
    s_running = false;
}

// A results updater without an owner gives a null world, which Start accepts; a missing sequence
// manager makes Start refuse.
void StartFromResults(ResultsUpdater& updater) {
    QirApplication* app = QirApplication::Get();
    MainFlowNode* owner = updater.GetOwner();
    GoalsSequence::Start(CurrentRoot(), owner ? owner->GetGameWorld() : nullptr,
                         app ? app->m_animationSequenceManager : nullptr);
}

}  // namespace

NuvUINode* GoalsSequence::CurrentGoalsRoot() {
    return s_current ? s_current->m_root : nullptr;
}

bool GoalsSequence::IsRunning() {
    return s_running;
}

// After this RunningSequence answers null, so the pointer to a sequence that goes away with its
// manager is no longer handed out.
void GoalsSequence::Abandon() {
    s_running = false;
}

UIAnimationSequence* GoalsSequence::RunningSequence() {
    return s_running && s_current ? s_current->m_sequence : nullptr;
}

// Nothing is changed before the checks pass, so a refused call leaves the screen and the previous
// show as they were.
bool GoalsSequence::Start(NuvUINode* root, QirGameWorld* world, UIAnimationSequenceManager* sequences) {
    GameProfile* profile = Profile();
    if (!root || !sequences || !profile || s_running) return false;
    // This frees the previous show together with the custom animations it owned.
    s_current = std::make_unique<GoalsSequence>();
    GoalsSequence& show = *s_current;
    show.m_root = root;
    show.m_world = world;
    NuvUINode* next = Tagged(root, "NextButton");
    NuvUINode* bar = Tagged(root, "StatusBar");
    // The order matters: the position in this list is the card's slot, which selects the goal to
    // read and the stars to count.
    const char* const names[4] = {"Goal0", "Goal1", "DailyGoal", "CommunityGoal"};
    for (int i = 0; i < 4; ++i) {
        show.m_cards[i].node = Tagged(root, names[i]);
        show.m_cards[i].slot = i;
    }
    // The two micro goal cards are partners, since filling a rank with one can open the other when
    // it is locked. The online cards keep -1, no partner.
    show.m_cards[0].partner = 1;
    show.m_cards[1].partner = 0;
    // The way on, the skips and the buy button are taken away while rewards are being paid; steps
    // at the end of the queue bring them back.
    SetVisible(next, false);
    NuvUINode* rankSkip = Tagged(root, "SkipRank");
    SetVisible(rankSkip, false);
    UpdateSkipButton(show.m_cards[0].node, true);
    UpdateSkipButton(show.m_cards[1].node, true);
    SetVisible(Tagged(bar, "BuyCurrencyButton"), false);
    if (bar) bar->SetProperty("hide_currency_button", NuvAny(NuvString("1")));

    // Working copies: the goals below are planned one after another, before any of them has been
    // paid into the profile.
    show.m_stars = profile->GetStars();
    show.m_rank = profile->GetRank();
    show.m_sequence = sequences->CreateSequence(false);
    s_running = true;

    // Nothing of the show plays under the interstitial, an outside page or a
    // foreground window: it waits until the screen is uncovered.
    show.m_customs.push_back(std::make_unique<UIUncoveredWindowBlockAnimation>());
    // The sequence gets a bare pointer. m_customs owns the animation and has to keep it for as
    // long as the sequence may run it.
    show.m_sequence->AddCustomAnimationStep(show.m_customs.back().get(), nullptr, 0.0f);

    QirMicroGoalsManager* goals = MicroGoals();
    // An empty slot is passed over entirely, so the played mark its partner may have set on it
    // survives.
    for (int i = 0; i < 2; ++i) {
        QirGoal* goal = goals ? goals->GetGoal(i) : nullptr;
        if (goal) show.AnimateCompletedGoal(i, goal->GetCompleted());
    }
    // Before the unlock the online cards get no steps at all.
    if (CommunityGoalsUnlocked()) {
        if (QirGoal* goal = goals ? goals->GetGoal(2) : nullptr)
            show.AnimateCompletedGoal(2, goal->GetCompleted());
        CommunityGoalService* service = CommunityGoals();
        // The community goal counts as completed only when its service has been updated; a missing
        // service counts as not completed.
        show.AnimateCompletedGoal(3, service && service->IsUpdated() && service->IsCompleted());
    }

    UIAnimationSequence* s = show.m_sequence;
    Card* cards = show.m_cards;
    // New goals come in after the steps of all completed goals, so no card is refilled while
    // another is still being paid. A card counts as played when its own goal was completed or when
    // its partner opened it.
    if (cards[0].played) s->AddEventStep(&BringInNewMicroGoal, cards[0].node);
    if (cards[1].played) s->AddEventStep(&BringInNewMicroGoal, cards[1].node);
    if (cards[2].played) s->AddEventStep(&BringInDailyGoal, cards[2].node);
    if (cards[3].played) s->AddEventStep(&BringInCommunityGoal, cards[3].node);
    s->AddEventStep(&RefreshRankBox, nullptr);
    s->AddEventStep(&EnableSkipButton, cards[0].node);
    s->AddEventStep(&EnableSkipButton, cards[1].node);
    // Saved after the new goals are assigned, so that the payments and the goals that replace the
    // paid ones are stored together.
    s->AddEventStep(&SaveProfile, nullptr);
    // After a rank-up the way on shows too once the popups have closed: the
    // screen has no other way out.
    s->AddEventStep(&ShowNode, next);
    s->AddAnimationStep("tooltip_popin", next, false, 0.0f);
    s->AddEventStep(&ShowRankSkip, rankSkip);
    s->AddEventStep(&RestoreBuyButton, bar);
    // Has to stay the last step: it lets another show start, which would replace this one.
    s->AddEventStep(&Finished, nullptr);
    s->Start();
    return true;
}

// Queues one card's whole part: completed face, star flights, exit, claim and, when the rank is
// full, the popups. Nothing is paid here. m_stars and m_rank run ahead of the profile, so the
// goals must be handled in the order in which they will play.
void GoalsSequence::AnimateCompletedGoal(int index, bool completed) {
    Card& card = m_cards[index];
    if (!card.node) return;
    // An unfinished goal adds no steps, and its card is released for normal filling.
    if (!completed) {
        card.played = false;
        SetAnimating(card.node, 0);
        return;
    }
    GameProfile* profile = Profile();
    QirMicroGoalsManager* goals = MicroGoals();
    UIAnimationSequence* s = m_sequence;
    NuvUINode* complete = Tagged(card.node, "CompleteNode");
    s->AddEventStep(&ShowCompleteFace, card.node);
    s->AddAnimationStep("goal_completed", complete, false, 0.0f);

    // goals cannot be null here for slots 0 to 2, since a completed goal was just read from it;
    // the community card does not touch it.
    const int n = card.slot == 3 ? 3 : goals->GetSlotStarValue(card.slot);
    // The requirement follows the tracked rank m_rank, which an earlier goal of this show may have
    // raised, while before is the rank still stored in the profile.
    const int need = profile->GetStarRequirementForRank(m_rank);
    const int before = profile->GetRank();
    NuvUINode* stars = Tagged(m_root, "Stars");
    NuvUINode* bursts = Tagged(m_root, "StarBursts");
    NuvUINode* flyer = Tagged(m_root, "AnimatedStar");
    NuvUINode* currency = Tagged(m_root, "Currency");
    NuvUINode* cardStars = Tagged(complete, "stars_node");
    for (int i = 0; i < n; ++i) {
        const int u = m_stars + i;
        // With 4 stars, a goal worth 3 and a need of 5, the first star flies to place 4, the
        // second would be place 5 and the loop ends.
        if (before < kHighestRank && u >= need) break;  // the bar is full
        NuvUINode* star = Child(cardStars, i);
        // A star without a node gets no flight, but it still counts, because the whole n is added
        // below.
        if (!star || !flyer) continue;
        if (before < kHighestRank) {
            // u is the star's place in the rank box counted from 0: with 2 stars already there,
            // the goal's first star goes to child 2.
            NuvUINode* slot = Child(stars, u);
            s->AddAnimationStep("star_microgoal_bump", star, false, 0.0f);
            m_customs.push_back(std::make_unique<UIMicrogoalStarAnimation>(m_world, star, slot));
            s->AddCustomAnimationStep(m_customs.back().get(), flyer, kStarFlight);
            s->AddEventStep(&StarLanded, Tagged(slot, "Full"));
            s->AddEventStep(&HideFlownStar, star);
            s->AddAnimationStep("microgoals_star_burst", Tagged(Child(bursts, u), "Burst"), false, 0.01f);
        } else {
            m_customs.push_back(std::make_unique<UIMicrogoalStarAnimation>(m_world, star, currency));
            s->AddCustomAnimationStep(m_customs.back().get(), flyer, kStarFlight);
            s->AddEventStep(&ConvertStarToCoins, currency);
        }
    }
    // All n stars are added, including those that did not fly because the bar was full; they carry
    // over into the next rank.
    m_stars += n;

    Card* partner = card.partner >= 0 ? &m_cards[card.partner] : nullptr;
    // Tested before need is taken off m_stars. When the rank fills and the partner card is locked,
    // its locked face leaves along with this card, and the played mark makes Start queue a new
    // goal for it.
    if (m_stars >= need && partner && partner->node && StateOf(partner->node) == "locked") {
        NuvUINode* locked = Tagged(partner->node, "LockedNode");
        s->AddEventStep(&PlayGoalExitSound, locked);
        s->AddAnimationStep("goal_exit", locked, false, 0.001f);
        partner->played = true;
        s->AddAnimationStep("goal_exit", complete, false, 0.0f);
    } else {
        s->AddEventStep(&PlayGoalExitSound, complete);
        s->AddAnimationStep("goal_exit", complete, false, 0.0f);
    }
    // Done now and not as a step, so the card is already held when the sequence begins.
    SetAnimating(card.node, 1);
    s->AddEventStep(&ClaimMicroGoalReward, card.node);
    // In the example above 4 + 3 = 7 reaches 5, so 2 stars stay and the rank goes up by one; the
    // next goal's first star then flies to place 2. At the highest rank nothing is subtracted and
    // no popup is queued.
    if (m_stars >= need && m_rank < kHighestRank) {
        s->AddEventStep(&RaiseRankUpPopups, nullptr);
        m_stars -= need;
        ++m_rank;
        m_customs.push_back(std::make_unique<UIForegroundWindowBlockAnimation>());
        // Holds back what follows while a foreground window is open, so the online cards are
        // refilled and the next goal starts after the popups have closed.
        s->AddCustomAnimationStep(m_customs.back().get(), nullptr, 0.0f);
        m_rankedUp = true;
        s->AddEventStep(&RefreshOnlineCardsAfterUnlock, nullptr);
    }
    card.played = true;
}

void InstallGoalsSequence() {
    ResultsUpdater::SetGoalsSequenceStarter(&StartFromResults);
}
