/*
 * Fills the goal cards by looking up tagged nodes under a card and showing the face that fits the
 * goal. FillGoalCard picks one of three fills by "goal_type"; the daily fill hands over to the
 * micro-goal fill once its service is ready, while the community fill reads its service directly.
 * Goals and star values come from the micro-goals manager by slot, 0 to 2, and slot 3 stands for
 * the community card. While a card is "animating" its texts may still be written, but its faces
 * stay hidden.
 */
#include "SingleMicrogoalPopulator.h"

#include <algorithm>
#include <cstdlib>

#include "CommunityGoalService.h"
#include "CommunityServiceManager.h"
#include "DailyGoalService.h"
#include "GameProfile.h"
#include "NuvAny.h"
#include "NuvUIAnimationManager.h"
#include "NuvUINode.h"
#include "QirGoal.h"
#include "QirLocaliseCurrency.h"
#include "QirMicroGoalsManager.h"
#include "QirReachabilityObserver.h"
#include "QirWindowSystem.h"
#include "RanksResource.h"
#include "ScreenNodes.h"
#include "StoreListSupport.h"
#include "TranslatedFormat.h"
#include "UnlockManager.h"

using namespace screens;

namespace {

constexpr int kSoundGoalTransitionOutro = 27;  // "goal_transition_outro"
constexpr int kSoundGoalNewIconAlert = 29;     // "goal_new_icon_alert"
// Both the rank list's unlock names and the unlock manager are asked with this key, so the lock
// and the rank shown on it agree.
const char* const kCommunityGoals = "community_goals";

QirMicroGoalsManager* MicroGoals() {
    return Profile() ? Profile()->GetMicroGoalsManager() : nullptr;
}

// Reads a property held as text or as an int and gives text either way, so an index of 2 and one
// of "2" both come back as "2". A missing property or one of another type reads as empty.
NuvString TextProperty(NuvUINode* node, const char* name) {
    const NuvAny* property = node ? node->GetProperty(name) : nullptr;
    if (!property) return NuvString();
    if (const NuvString* text = property->Get<NuvString>()) return *text;
    if (const int* number = property->Get<int>()) return IntText(*number);
    return NuvString();
}

// Accepts the flag as an int or as text, so 1 and "1" both count. Text that does not start with a
// number reads as 0, which means not animating.
bool IsAnimating(NuvUINode* card) {
    const NuvAny* property = card ? card->GetProperty("animating") : nullptr;
    if (!property) return false;
    if (const int* number = property->Get<int>()) return *number != 0;
    if (const NuvString* text = property->Get<NuvString>()) return std::atoi(text->c_str()) != 0;
    return false;
}

// Only slots 0 to 2 are asked of the manager: the community card's 3 and the unknown -1 give null,
// as does a missing profile.
QirGoal* CardGoal(NuvUINode* card) {
    const int slot = GoalCardSlot(card);
    QirMicroGoalsManager* goals = MicroGoals();
    return goals && slot >= 0 && slot <= 2 ? goals->GetGoal(slot) : nullptr;
}

// Tagged finds just the first match; this reaches the other nodes with the same tag too, for texts
// and star rows that a card repeats on several faces.
template <class F>
void ForEachTagged(NuvUINode* root, const char* tag, F each) {
    if (!root) return;
    NuvVector<NuvUINode*> nodes;
    root->GetChildrenWithTag(NuvString(tag), nodes);
    for (NuvUINode* node : nodes) each(node);
}

// Undoes what an animation may have left on the card's direct children: scale returns to 1 and x
// to 0, while y and z keep their values. A null card ends the loop before its first step.
void ResetChildren(NuvUINode* card) {
    for (int i = 0; card && i < card->GetNumChildren(); ++i) {
        NuvUINode* child = card->GetChildByIndex(i);
        child->SetScale(NuvVector3{1.0f, 1.0f, 1.0f});
        NuvVector3 position = child->GetPosition();
        position.x = 0.0f;
        child->SetPosition(position);
    }
}

// Hides the card's faces; its background panel ("bg") and heading stay.
void HideDirectChildren(NuvUINode* card) {
    for (int i = 0; card && i < card->GetNumChildren(); ++i) {
        NuvUINode* child = card->GetChildByIndex(i);
        const NuvString& name = child->GetNodeName();
        child->SetVisible(name == "bg" || name == "heading");
    }
}

// Every stars row shown; its first `shown` stars at their resting size.
void ShowStars(NuvUINode* card, int shown) {
    // With shown at 2, star_0 and star_1 appear and star_2 is hidden. The scale is written to
    // hidden stars as well, and a row lacking a star is tolerated.
    ForEachTagged(card, "stars_node", [&](NuvUINode* row) {
        row->SetVisible(true);
        row->SetAlpha(1.0f);
        for (int i = 0; i < 3; ++i) {
            NuvString path;
            NuvString::Format(path, "star_%d", i);
            if (NuvUINode* star = row->GetChildByContext(path)) {
                star->SetScale(NuvVector3{0.8f, 0.8f, 1.0f});
                star->SetVisible(i < shown);
            }
        }
    });
}

// The locked face carries two texts, the rank needed and the expired notice; showing one must hide
// the other, since a refill may find either left visible.
void SetLockedText(NuvUINode* node, int rank) {
    SetNodeText(Tagged(node, "text_unlock"), FormatInt("[ID_CUSTOMISE_ITEM_NAME_LOCKED_TEMPLATE]", rank));
    SetVisible(Tagged(node, "text_unlock"), true);
    SetVisible(Tagged(node, "text_expired"), false);
}

void SetProgressBar(NuvUINode* card, float fraction) {
    NuvUINode* bar = Tagged(card, "progress_bar");
    if (!bar) return;
    // Both masks get the bar's own scale with x replaced by the fraction, so 0.4 leaves them at x
    // = 0.4 with the bar's y and z.
    NuvVector3 scale = bar->GetScale();
    scale.x = fraction;
    for (const char* mask : {"mask", "mask_reverse"})
        if (NuvUINode* node = Tagged(bar, mask)) node->SetScale(scale);
}

// Shows exactly one of the three faces, or none while the card animates. The rank text is
// GetRank() + 2, so a GetRank() of 4 reads as rank 6; CommunityGoalsRank adds the same 2 to its
// list index.
void SetCardState(NuvUINode* card, const QirGoal* goal) {
    const int rank = Profile() ? Profile()->GetRank() : 0;
    NuvUINode* locked = Tagged(card, "LockedNode");
    NuvUINode* incomplete = Tagged(card, "IncompleteNode");
    NuvUINode* complete = Tagged(card, "CompleteNode");
    // The locked text is prepared now so that it is right when the sequence reveals the face. The
    // early return also leaves "state" at its former value until a refill after the animation.
    if (IsAnimating(card)) {
        if (locked) SetLockedText(locked, rank + 2);
        for (NuvUINode* face : {incomplete, complete, locked}) SetVisible(face, false);
        return;
    }
    card->SetProperty("state", NuvAny(NuvString(goal ? "unlocked" : "locked")));
    if (goal) {
        SetVisible(incomplete, !goal->GetCompleted());
        SetVisible(complete, goal->GetCompleted());
        SetVisible(locked, false);
        return;
    }
    SetVisible(locked, true);
    if (locked) SetLockedText(locked, rank + 2);
    SetVisible(incomplete, false);
    SetVisible(complete, false);
}

void FillMicroGoalCard(NuvUINode* card) {
    QirGoal* goal = CardGoal(card);
    SetCardState(card, goal);
    // Without a goal the locked face is complete, and the goal texts further down are left alone.
    if (!goal) return;
    // A goal from CardGoal proves that the manager exists and that the slot is 0 to 2, which is
    // why neither is tested again here.
    const int slot = GoalCardSlot(card);
    QirMicroGoalsManager* goals = MicroGoals();
    ResetChildren(card);
    ShowStars(card, slot == 3 ? 3 : goals->GetSlotStarValue(slot));
    const int target = goal->GetTargetValue();
    const NuvString title = goal->GetTargetTitle();
    ForEachTagged(card, "text_description", [&](NuvUINode* text) { SetNodeText(text, title); });
    // For a target of 50 and progress of 20 the text counts 30 to go and the bar stands at 20 / 50
    // = 0.4. A target of 0 gives an empty bar instead of a division by zero.
    SetNodeText(Tagged(card, "text_completion"),
                FormatText("[ID_GOAL_TO_GO]", QirLocaliseCurrency(target - goal->GetProgress())));
    SetVisible(Tagged(card, "new_node"), goals->IsSlotNew(slot));
    SetProgressBar(card, target > 0 ? float(goal->GetProgress()) / float(target) : 0.0f);
    UpdateSkipButton(card, false);
}

// The 1-based rank that "community_goals" unlocks at.
int CommunityGoalsRank() {
    const RanksResource* ranks = Profile() ? Profile()->GetRanks() : nullptr;
    // The entry at index i yields i + 2, so a match at index 3 returns 5. The first match wins; 0
    // means no rank lists the unlock or there is no profile.
    for (int i = 0; ranks && i < ranks->GetCount(); ++i) {
        for (const NuvString& unlock : ranks->GetRank(i)->unlocks)
            if (unlock == kCommunityGoals) return i + 2;
    }
    return 0;
}

bool CommunityGoalsUnlocked() {
    return Unlocks() && Unlocks()->IsUnlocked(NuvString(kCommunityGoals));
}

// The online cards while "community_goals" is locked: the lock and the rank
// that opens it. False when unlocked.
bool ShowOnlineLock(NuvUINode* card, bool visible) {
    // True tells the caller that the card is finished and the service need not be looked at. The
    // rank text is written even when visible is false.
    if (CommunityGoalsUnlocked()) return false;
    SetVisible(Tagged(card, "LockedNode"), visible);
    SetLockedText(card, CommunityGoalsRank());
    return true;
}

CommunityServiceManager* CommunityServices() {
    return Profile() ? Profile()->GetCommunityServices() : nullptr;
}

// The daily goal card: micro-goal slot 2, dealt from the daily goal service.
// Offline (or before the service has answered) it shows its offline face;
// without a goal, or once the day's goal has expired, the expired text.
void FillDailyGoalCard(NuvUINode* card) {
    QirMicroGoalsManager* goals = MicroGoals();
    CommunityServiceManager* community = CommunityServices();
    DailyGoalService* service = community ? community->GetDailyGoalService() : nullptr;
    const bool visible = !IsAnimating(card);
    // Everything is hidden first because the branches that follow only switch on the face they
    // need.
    HideDirectChildren(card);
    if (ShowOnlineLock(card, visible)) return;
    // An empty slot 2 is offered to the service once more before the card is judged, so the goal
    // is read again on the next test and not kept from this one.
    if (goals && !goals->GetGoal(2) && service) goals->OnCommunityInfoUpdated(service);
    // Having a goal is tested before the network, so an empty slot shows the expired text even
    // offline. With a goal but no service the card takes the offline face.
    if (goals && goals->GetGoal(2) && !(service && service->IsExpired())) {
        if (service && service->IsUpdated() && QirIsNetworkReachable())
            FillMicroGoalCard(card);
        else
            SetVisible(Tagged(card, "OfflineNode"), visible);
        return;
    }
    // Expiry reuses the locked face with its two texts swapped, the reverse of SetLockedText.
    SetVisible(Tagged(card, "LockedNode"), visible);
    SetVisible(Tagged(card, "text_unlock"), false);
    SetVisible(Tagged(card, "text_expired"), true);
}

// The community goal card: the community goal service's active goal, or the
// offline face while the service has no data or there is no network.
void FillCommunityGoalCard(NuvUINode* card) {
    CommunityServiceManager* community = CommunityServices();
    CommunityGoalService* service = community ? community->GetCommunityGoalService() : nullptr;
    const bool visible = !IsAnimating(card);
    // Resetting during an animation would overwrite the scale and position it is moving, so the
    // reset waits until the card is at rest.
    if (visible) ResetChildren(card);
    HideDirectChildren(card);
    if (ShowOnlineLock(card, visible)) return;
    if (!service || !service->IsUpdated() || !QirIsNetworkReachable()) {
        SetVisible(Tagged(card, "OfflineNode"), visible);
        return;
    }
    ForEachTagged(card, "text_description",
                  [&](NuvUINode* text) { SetNodeText(text, service->GetStatName()); });
    // The community total can pass the target: 1200 against 1000 gives 0 left, not -200.
    const int left = std::max(service->GetTargetValue() - service->GetCurrentValue(), 0);
    SetNodeText(Tagged(card, "text_completion"), FormatText("[ID_GOAL_TO_GO]", QirLocaliseCurrency(left)));
    SetVisible(Tagged(card, "IncompleteNode"), visible && !service->IsCompleted());
    SetVisible(Tagged(card, "CompleteNode"), visible && service->IsCompleted());
    SetVisible(Tagged(card, "new_node"), service->IsNewGoal());
    ShowStars(card, 3);
    SetProgressBar(card, service->GetProgressFraction());
}

}  // namespace

// The community test comes first, so such a card gets 3 whatever its "index" holds. A card without
// an index gives -1, which CardGoal turns into null.
int GoalCardSlot(NuvUINode* card) {
    if (TextProperty(card, "goal_type") == "community_goal") return 3;
    const NuvString index = TextProperty(card, "index");
    return index.empty() ? -1 : std::atoi(index.c_str());
}

// A missing or unknown "goal_type" falls through to the micro-goal fill.
void FillGoalCard(NuvUINode* card) {
    if (!card) return;
    const NuvString type = TextProperty(card, "goal_type");
    if (type == "community_goal")
        FillCommunityGoalCard(card);
    else if (type == "daily_goal")
        FillDailyGoalCard(card);
    else
        FillMicroGoalCard(card);
    // The labels that must fit the card are sized to its new texts.
    if (QirWindowSystem* windows = QirWindowSystem::Get()) windows->AutosizeTextNodeRecursive(card);
}

// A cost of -1 means that no skip is offered and hides the whole skip node; it stays -1 for a
// completed goal or one whose "allow_skip" is 0. A card without "allow_skip" allows skipping. The
// price depends on the star value of the card's slot.
void UpdateSkipButton(NuvUINode* card, bool disable) {
    QirGoal* goal = CardGoal(card);
    NuvUINode* skip = Tagged(card, "skip_node");
    if (!goal || !skip || !Profile()) return;
    if (NuvUINode* button = Tagged(skip, "skip_button")) button->SetEnabled(!disable);
    const NuvString allow = TextProperty(card, "allow_skip");
    const bool allowed = allow.empty() || std::atoi(allow.c_str()) != 0;
    int cost = -1;
    if (!goal->GetCompleted() && allowed)
        cost = Profile()->GetGoalSkipCost(MicroGoals()->GetSlotStarValue(GoalCardSlot(card)));
    skip->SetVisible(cost != -1);
    if (cost != -1) SetNodeText(Tagged(skip, "value"), QirLocaliseCurrency(cost));
}

// The sounds play even when the face or the animation manager is missing, so only the movement is
// lost then.
void PlayGoalEnter(NuvUINode* card) {
    if (!card) return;
    NuvUINode* face = Tagged(card, CardGoal(card) ? "IncompleteNode" : "LockedNode");
    QirWindowSystem* windows = QirWindowSystem::Get();
    if (face && windows && windows->GetAnimationManager())
        windows->GetAnimationManager()->PlayAnimation(face, "goal_enter", true);
    PlaySoundId(kSoundGoalTransitionOutro);
    PlaySoundId(kSoundGoalNewIconAlert);
}

void SingleMicrogoalPopulator::FillNode(NuvUINode* node, uint32_t) {
    FillGoalCard(node);
}
