/*
 * Gives the Lua menu scripts their way into the profile, the unlocks, the micro-goals, the popups
 * and the effects. RegisterProgressionScriptFunctions binds the C++ functions to their Lua names.
 * Nothing is cached here: each call looks up the application, profile or flow node it needs, and a
 * missing one gives a neutral result (false, 0, an empty string, null) or no action. The longest
 * path is a goal skip: the button leads to a slot, the slot to a cost, and then come the payment,
 * the completed goal and the event.
 */
#include "ProgressionScriptFunctions.h"

#include <cstdlib>

#include "CameraProjection.h"
#include "CustomisationManager.h"
#include "GameProfile.h"
#include "EffectDefinition.h"
#include "GameScriptFunctions.h"
#include "GameScriptSupport.h"
#include "GoalsSequence.h"
#include "MainFlowNode.h"
#include "NuvAny.h"
#include "NuvLuaTypeDatabase.h"
#include "NuvUINode.h"
#include "QirApplication.h"
#include "QirEventsManager.h"
#include "QirGameWorld.h"
#include "QirMicroGoalsManager.h"
#include "QirGoal.h"
#include "QirStorePlatform.h"
#include "QirUIForegroundWindowQueue.h"
#include "QirUIPopulatorManager.h"
#include "QirWindowSystem.h"
#include "ResultsUpdater.h"
#include "ScreenNodes.h"
#include "StoreFlowNode.h"
#include "StoreListSupport.h"
#include "UnlockManager.h"
#include "UnlockableResource.h"

using namespace screens;

namespace {

// Null without an application, so callers test the result before they fire an event.
QirEventsManager* Hub() {
    QirApplication* app = QirApplication::Get();
    return app ? app->m_eventsManager : nullptr;
}

QirMicroGoalsManager* MicroGoals() {
    return Profile() ? Profile()->GetMicroGoalsManager() : nullptr;
}

// The window is pushed in either case, but the foreground is only touched when nothing stands
// there: an open popup stays and the new one waits in the queue.
void QueueAndShow(const char* window) {
    QirWindowSystem* windows = QirWindowSystem::Get();
    if (!windows) return;
    windows->GetForegroundWindowQueue()->Push(window);
    if (!windows->GetForegroundWindow()) windows->SetForegroundWindow(nullptr, 1);
}

// Closes the foreground window only if it is the named one, so an answer given while another popup
// is in front leaves that popup alone. "popup_rate_game" is looked up as
// "RootForegroundMenuWindow/popup_rate_game".
void DismissForeground(const char* window) {
    QirWindowSystem* windows = QirWindowSystem::Get();
    // The test for a foreground window also matters to the comparison below: with none up, a name
    // that is not found would match as null against null.
    if (!windows || !windows->GetForegroundWindow()) return;
    NuvString path;
    NuvString::Format(path, "RootForegroundMenuWindow/%s", window);
    if (windows->GetForegroundWindow() == QirWindowSystem::FindWindow(path.c_str()))
        windows->SetForegroundWindow(nullptr, 1);
}

// The skip cost of the button's goal slot; -1 when the slot cannot be read.
int SkipCost(NuvObject* button) {
    const int slot = GetSkipGoalSlotIndex(button);
    GameProfile* profile = Profile();
    QirMicroGoalsManager* goals = MicroGoals();
    // The range test stands before GetGoal, which is thus asked for slots 0 to 2 only. The failure
    // value is -1 because 0 is a valid cost.
    if (slot < 0 || slot > 2 || !profile || !goals || !goals->GetGoal(slot)) return -1;
    return profile->GetGoalSkipCost(goals->GetSlotStarValue(slot));
}

// Calls back with the unlock id of each "CustomisationUnlock" entry and passes over null entries.
// The callback may change the new flags, since the loop itself reads only the resource's entries.
template <class F>
void ForEachCustomisationUnlock(F each) {
    UnlockManager* unlocks = Unlocks();
    UnlockableResource* resource = unlocks ? unlocks->GetResource() : nullptr;
    for (int i = 0; resource && i < resource->GetCount(); ++i) {
        const UnlockableDefinition* entry = resource->GetEntry(i);
        if (entry && entry->type == "CustomisationUnlock") each(*unlocks, entry->unlockId);
    }
}

// The script's team names are not the part set names: "rainbow" equips the "camp" parts, "metal"
// the "metal" ones. Another name equips nothing, yet still ends the first boot and saves.
void GAChooseTeam(const NuvString& team) {
    GameProfile* profile = Profile();
    if (!profile) return;
    CustomisationManager* parts = profile->GetCustomisationManager();
    if (parts && team == "rainbow") parts->EquipTeamParts(NuvString("camp"));
    if (parts && team == "metal") parts->EquipTeamParts(NuvString("metal"));
    profile->SetFirstBoot(false);
    // Saved last, after both the parts and the first-boot flag have changed.
    profile->Save();
}

// True only while the profile has no team and the "team_selection" unlock has been reached; once a
// team is set the question is no longer asked.
bool GANeedsToChooseTeam() {
    return Profile() && Profile()->GetTeam() == GameProfile::TEAM_NONE && Unlocks() &&
           Unlocks()->IsUnlocked(NuvString("team_selection"));
}

int GAGetRank() {
    return Profile() ? Profile()->GetRank() : 0;
}

NuvString GAGetRankUpInfoUnlock() {
    return Unlocks() ? Unlocks()->GetLastUnlock() : NuvString();
}

void GAShowRankUpInfoPopup() {
    QueueAndShow("PopupRankUpInfo");
}

void GAClearRankUpInfoUnlock() {
    if (Unlocks()) Unlocks()->ClearLastUnlock();
}

// Reads the last unlock, which GAClearRankUpInfoUnlock clears, so a script has to ask this before
// it clears.
bool GAShouldShowRankUpTeamSelectPopup() {
    return Unlocks() && Unlocks()->IsLastUnlockCommunity();
}

void GAShowRankUpTeamSelectPopup() {
    QueueAndShow("TeamSelect");
}

// Fills the node again through the populator manager, with 1 as the user value. An object that is
// not a UI node is ignored.
void GARefreshRankNode(NuvObject* object) {
    QirWindowSystem* windows = QirWindowSystem::Get();
    NuvUINode* node = NuvCast<NuvUINode>(object);
    if (node && windows && windows->GetPopulatorManager())
        windows->GetPopulatorManager()->PopulateNode(node, 1);
}

// Nothing is charged or changed here: the call only fires RankSkipped with the node, and the rest
// is up to the event's subscribers.
void GASkipRank(NuvObject* object) {
    if (Hub()) Hub()->RankSkipped.Fire(NuvCast<NuvUINode>(object));
}

void GAClearMicrogoalsNewGoalFlag() {
    if (MicroGoals()) MicroGoals()->ClearNewGoalFlags();
}

// Works only while the main flow node is the active one; on other screens the call does nothing.
void GAStartUISparkleEffect(NuvObject* object, int slot, bool on) {
    if (MainFlowNode* main = NuvCast<MainFlowNode>(GetActiveGameFlowNode()))
        main->SetUIEffectSlot(NuvCast<NuvUINode>(object), slot, on ? 1 : 0);
}

void GAStartGoalsSequence() {
    MainFlowNode* main = NuvCast<MainFlowNode>(GetActiveGameFlowNode());
    if (ResultsUpdater* updater = main ? main->GetResultsUpdater() : nullptr) updater->StartGoalsSequence();
}

void GARemoveAllEffects() {}

bool GAShouldShowRatePopup() {
    return Profile() && Profile()->ShouldShowRatePopup();
}

// True when the rating page opened (the scripts thank the player only then).
bool GARateGameYes() {
    // The popup is dismissed first, whatever the answer then returns.
    DismissForeground("popup_rate_game");
    return Profile() && Profile()->AnswerRatePopup(true);
}

void GARateGameNo() {
    DismissForeground("popup_rate_game");
    if (Profile()) Profile()->AnswerRatePopup(false);
}

// Postpones instead of answering: AnswerRatePopup is not called on this path.
void GARateGameLater() {
    DismissForeground("popup_rate_game");
    if (Profile()) Profile()->PostponeRatePopup();
}

// Gives the same answer as GARateGameYes but leaves the foreground window alone, so it can be used
// where the rating popup is not up.
bool GARateGame() {
    return Profile() && Profile()->AnswerRatePopup(true);
}

// Without a profile this is TEAM_NONE, the value GANeedsToChooseTeam looks for.
int GAGetTeam() {
    return Profile() ? Profile()->GetTeam() : GameProfile::TEAM_NONE;
}

void GASetActivityIndicatorVisible(bool visible, float height) {
    ShowActivityIndicator(visible, height);
}

// This platform is a desktop computer: scripts that branch on the device
// (touch words against click words, the quit button) take the desktop's way.
bool IsPC() {
    return true;
}

bool IsIPhone() {
    return false;
}

bool IsAndroid() {
    return false;
}

bool GAGetTutorialComplete() {
    return Profile() && Profile()->IsTutorialViewed();
}

bool GAIsUnlockableNewlyUnlocked(const NuvString& id) {
    return Unlocks() && Unlocks()->IsNew(id);
}

void GAClearUnlockableNewlyUnlocked(const NuvString& id) {
    if (Unlocks()) Unlocks()->SetNew(id, false);
}

bool GACanAffordAnyCustomisation() {
    return Profile() && Profile()->CanBuyAnyUnicornPart();
}

bool GAAnyNewCustomisations() {
    bool any = false;
    // The callback cannot stop the loop, so all entries are visited; after the first new one the
    // || skips the IsNew call.
    ForEachCustomisationUnlock(
        [&](UnlockManager& unlocks, const NuvString& id) { any = any || unlocks.IsNew(id); });
    return any;
}

void GAClearNewCustomisations() {
    ForEachCustomisationUnlock([](UnlockManager& unlocks, const NuvString& id) {
        if (unlocks.IsNew(id)) unlocks.SetNew(id, false);
    });
}

}  // namespace

// A particle effect by name at the node's place in the game's world, or in
// the store's preview world while the store shows; null when the name is
// unknown or neither world shows.
NuvObject* GAAddEffectAtNode(NuvObject* object, const NuvString& effect) {
    NuvUINode* node = NuvCast<NuvUINode>(object);
    const int id = FindEffectIdByName(effect.c_str());
    // A negative id means the name is unknown.
    if (!node || id < 0) return nullptr;
    // The game's world comes first; the store is only tried when the main flow node is not active.
    if (MainFlowNode* main = NuvCast<MainFlowNode>(GetActiveGameFlowNode()))
        return main->SpawnEffect(id, main->ProjectNodeToWorld(node));
    StoreFlowNode* store = GetActiveStoreFlowNode();
    QirGameWorld* world = store ? store->GetPreviewWorld() : nullptr;
    GryCamera* camera = world ? world->GetUICamera() : nullptr;
    if (!camera) return nullptr;
    // The node's x and y serve as a screen point. The ray through it from the preview camera is
    // cut with the plane z = 0, and the effect is placed there.
    const NuvVector3& at = node->GetAbsolutePosition();
    NuvVector3 origin, direction;
    ScreenPointToRay(*camera, NuvVector2{at.x, at.y}, origin, direction);
    const NuvVector3 point = IntersectRayWithPlaneZ(origin, direction, 0.0f);
    const float position[3] = {point.x, point.y, point.z};
    return store->SpawnEffect(id, position, 0.0f);
}

// Climbs exactly three parents, so a change in the card's nesting breaks the lookup. In a
// shallower tree the node becomes null and the result is -1. The range is not checked here;
// callers accept 0 to 2.
int GetSkipGoalSlotIndex(NuvObject* object) {
    NuvUINode* node = NuvCast<NuvUINode>(object);
    for (int up = 0; node && up < 3; ++up) node = node->GetParent();
    const NuvAny* property = node ? node->GetProperty("index") : nullptr;
    if (!property) return -1;
    // The property may hold text or a number: "2" and 2 both give slot 2. Other types give -1.
    if (const NuvString* text = property->Get<NuvString>()) return std::atoi(text->c_str());
    if (const int* number = property->Get<int>()) return *number;
    return -1;
}

// Completes the goal without charging for it; the payment belongs to GASkipGoal. The goal is
// fetched before CompleteGoal and handed to the event after it, so CompleteGoal must leave the
// object alive.
void SkipMicroGoal(int slot) {
    QirMicroGoalsManager* goals = MicroGoals();
    QirGoal* goal = goals && slot >= 0 && slot <= 2 ? goals->GetGoal(slot) : nullptr;
    if (!goal) return;
    goals->CompleteGoal(slot);
    if (Hub()) Hub()->GoalSkipped.Fire(dynamic_cast<const QirMicroGoal*>(goal));
}

// An unreadable slot costs -1 and counts as not affordable, while a cost of 0 is affordable even
// with no coins.
bool GACanAffordToSkipGoal(NuvObject* button) {
    const int cost = SkipCost(button);
    return cost >= 0 && Profile() && Profile()->GetCurrency() >= cost;
}

void GASkipGoal(NuvObject* button) {
    // A slot that cannot be read (or holds no goal) charges nothing; nor
    // does a skip anywhere but on the goals screen.
    const int cost = SkipCost(button);
    if (cost < 0 || !Profile()) return;
    if (!gamescript::OfferedNow(MainFlowNode::Offer::GoalSkip)) return;
    // The cost was worked out while the slot still held its goal. Completing the goal first would
    // let SkipCost see whatever the slot holds afterwards.
    Profile()->SpendCurrency(cost);
    SkipMicroGoal(GetSkipGoalSlotIndex(button));
}

// The functions in the unnamed namespace are reachable from outside only through this table. The
// two strings after the name give the result and argument types and must be kept in step with the
// C++ signature: "string&" for a NuvString reference, "NuvObject" for an object pointer, commas
// between several arguments.
void RegisterProgressionScriptFunctions() {
    InstallGoalsSequence();
    NuvLuaRegisterFunction("GAChooseTeam", "void", "string&", &GAChooseTeam);
    NuvLuaRegisterFunction("GANeedsToChooseTeam", "bool", "void", &GANeedsToChooseTeam);
    NuvLuaRegisterFunction("GAGetRank", "int", "void", &GAGetRank);
    NuvLuaRegisterFunction("GAGetRankUpInfoUnlock", "string", "void", &GAGetRankUpInfoUnlock);
    NuvLuaRegisterFunction("GAShowRankUpInfoPopup", "void", "void", &GAShowRankUpInfoPopup);
    NuvLuaRegisterFunction("GAClearRankUpInfoUnlock", "void", "void", &GAClearRankUpInfoUnlock);
    NuvLuaRegisterFunction("GAShouldShowRankUpTeamSelectPopup", "bool", "void",
                           &GAShouldShowRankUpTeamSelectPopup);
    NuvLuaRegisterFunction("GAShowRankUpTeamSelectPopup", "void", "void", &GAShowRankUpTeamSelectPopup);
    NuvLuaRegisterFunction("GARefreshRankNode", "void", "NuvObject", &GARefreshRankNode);
    NuvLuaRegisterFunction("GACanAffordToSkipGoal", "bool", "NuvObject", &GACanAffordToSkipGoal);
    NuvLuaRegisterFunction("GASkipGoal", "void", "NuvObject", &GASkipGoal);
    NuvLuaRegisterFunction("GASkipRank", "void", "NuvObject", &GASkipRank);
    NuvLuaRegisterFunction("GAClearMicrogoalsNewGoalFlag", "void", "void", &GAClearMicrogoalsNewGoalFlag);
    NuvLuaRegisterFunction("GAStartUISparkleEffect", "void", "NuvObject,int,bool", &GAStartUISparkleEffect);
    NuvLuaRegisterFunction("GAStartGoalsSequence", "void", "void", &GAStartGoalsSequence);
    NuvLuaRegisterFunction("GAAddEffectAtNode", "NuvObject", "NuvObject,string&", &GAAddEffectAtNode);
    NuvLuaRegisterFunction("GARemoveAllEffects", "void", "void", &GARemoveAllEffects);
    NuvLuaRegisterFunction("GAShouldShowRatePopup", "bool", "void", &GAShouldShowRatePopup);
    NuvLuaRegisterFunction("GARateGameYes", "bool", "void", &GARateGameYes);
    NuvLuaRegisterFunction("GARateGameNo", "void", "void", &GARateGameNo);
    NuvLuaRegisterFunction("GARateGameLater", "void", "void", &GARateGameLater);
    NuvLuaRegisterFunction("GARateGame", "bool", "void", &GARateGame);
    NuvLuaRegisterFunction("GAGetTeam", "int", "void", &GAGetTeam);
    NuvLuaRegisterFunction("GASetActivityIndicatorVisible", "void", "bool,float",
                           &GASetActivityIndicatorVisible);
    NuvLuaRegisterFunction("IsPC", "bool", "void", &IsPC);
    NuvLuaRegisterFunction("IsIPhone", "bool", "void", &IsIPhone);
    NuvLuaRegisterFunction("IsAndroid", "bool", "void", &IsAndroid);
    NuvLuaRegisterFunction("GAGetTutorialComplete", "bool", "void", &GAGetTutorialComplete);
    NuvLuaRegisterFunction("GAIsUnlockableNewlyUnlocked", "bool", "string&", &GAIsUnlockableNewlyUnlocked);
    NuvLuaRegisterFunction("GAClearUnlockableNewlyUnlocked", "void", "string&",
                           &GAClearUnlockableNewlyUnlocked);
    NuvLuaRegisterFunction("GACanAffordAnyCustomisation", "bool", "void", &GACanAffordAnyCustomisation);
    NuvLuaRegisterFunction("GAAnyNewCustomisations", "bool", "void", &GAAnyNewCustomisations);
    NuvLuaRegisterFunction("GAClearNewCustomisations", "void", "void", &GAClearNewCustomisations);
}
