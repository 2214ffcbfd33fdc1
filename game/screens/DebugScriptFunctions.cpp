/*
 * Lets Lua scripts change the running application directly for testing: its profile, store,
 * virality mode and cameras. The functions reach their target through App() or Profile() on each
 * call and tolerate a missing application or profile, so scripts may call them at any point in the
 * flow. No state is kept here. The free-fly toggle lives in two QirApplication pointers, which are
 * created and deleted together, and the other changes go into the objects that own them.
 * RegisterDebugScriptFunctions must have run before scripts can find the functions by name.
 */
#include "DebugScriptFunctions.h"

#include <cmath>

#include "GameProfile.h"
#include "GryCamera.h"
#include "LeaderboardManager.h"
#include "NuvFlowControlManager.h"
#include "NuvLuaTypeDatabase.h"
#include "NuvStore.h"
#include "NuvUINode.h"
#include "NuvUITextInterface.h"
#include "QirApplication.h"
#include "QirDebugFreeFlyCamera.h"
#include "QirGameFlowNode.h"
#include "QirGameWorld.h"
#include "QirStoreManager.h"
#include "QirViralityManager.h"
#include "StoreFlowNode.h"
#include "UnlockManager.h"
#include "UnlockableResource.h"

namespace {

constexpr int kDebugGrant = 1000;
// Where the store's own back button goes.
constexpr const char* kLeaveStoreNode = "MainLoadingFlowNode";

QirApplication* App() {
    return QirApplication::Get();
}

GameProfile* Profile() {
    return App() ? App()->m_gameProfile : nullptr;
}

// The camera the main flow node's world is drawn with, or null.
GryCamera* WorldCamera() {
    NuvFlowControlManager* flow = App() ? App()->m_flowControlManager : nullptr;
    // Looked up by name rather than taken as the active node, and null when that node is not a
    // QirGameFlowNode.
    auto* main = flow ? NuvCast<QirGameFlowNode>(flow->FindNode("MainFlowNode")) : nullptr;
    QirGameWorld* world = main ? main->GetWorld() : nullptr;
    return world ? world->GetMainCamera() : nullptr;
}

// Relabels the button's "ButtonText" node, when it has one.
void Relabel(NuvObject* button, const char* text) {
    auto* node = NuvCast<NuvUINode>(button);
    NuvUINode* label = node ? node->GetFirstChildWithTag(NuvString("ButtonText")) : nullptr;
    // A dynamic_cast of a null label gives null, so a button without the child and a child that
    // holds no text are both left alone.
    if (auto* line = dynamic_cast<NuvUITextInterface*>(label)) line->SetText(NuvString(text));
}

void LeaveStore() {
    NuvFlowControlManager* flow = App() ? App()->m_flowControlManager : nullptr;
    // Moves on only when the store is the active node, so a grant made from another screen leaves
    // the player where they are.
    if (flow && NuvCast<StoreFlowNode>(flow->GetActiveNode())) flow->SetActiveNode(kLeaveStoreNode);
}

}  // namespace

bool IsCheatingEnabled() {
    return false;
}

void DebugAddCurrency() {
    // Without a profile nothing is granted, but the store is still left.
    if (GameProfile* profile = Profile()) profile->AddCurrency(kDebugGrant);
    LeaveStore();
}

void DebugAddPremiumCurrency() {
    if (GameProfile* profile = Profile()) profile->AddPremiumCurrency(kDebugGrant);
    LeaveStore();
}

void DebugResetProfile() {
    GameProfile* profile = Profile();
    if (!profile) return;
    profile->ResetProgress();
    profile->Save();
}

void DebugUnlockAll() {
    GameProfile* profile = Profile();
    UnlockManager* unlocks = profile ? profile->GetUnlockManager() : nullptr;
    const UnlockableResource* table = unlocks ? unlocks->GetResource() : nullptr;
    if (!table) return;
    for (int i = 0; i < table->GetCount(); ++i) unlocks->SetUnlocked(table->GetEntry(i)->unlockId, true);
    // Nothing was earned by a rank: no rank-up info or team choice follows.
    unlocks->ClearLastUnlock();
    // One save after the loop writes the unlocks together with the cleared last unlock.
    profile->Save();
}

void DebugForceKill() {}

void DebugConsumeButton() {
    QirStoreManager* manager = App() ? App()->m_storeManager : nullptr;
    if (NuvStore* store = manager ? manager->GetStore() : nullptr) store->ConsumeProduct(NuvString(""));
}

void DebugResetHighscores() {
    GameProfile* profile = Profile();
    if (!profile) return;
    if (LeaderboardManager* boards = profile->GetLeaderboardManager()) boards->ClearScores();
    profile->Save();
}

void DebugEnableVirality(NuvObject* button) {
    // The toggle returns the new state. Without a virality object the state counts as off, and the
    // label offers to enable it.
    const bool on = App() && App()->m_virality ? App()->m_virality->ToggleDebugVirality() : false;
    Relabel(button, on ? "[ID_DEBUG_DISABLE_VIRALITY]" : "[ID_DEBUG_ENABLE_VIRALITY]");
}

bool DebugFreeFlyCamera(NuvObject* button) {
    QirApplication* app = App();
    if (!app) return false;
    if (app->m_debugFreeFlyCamera) {
        // Off: the world is drawn from its own camera again at the next frame.
        delete app->m_debugFreeFlyCamera;
        app->m_debugFreeFlyCamera = nullptr;
        // The free-fly camera was built on this camera, so it has to be deleted first.
        delete app->m_debugCamera;
        app->m_debugCamera = nullptr;
    } else if (const GryCamera* world = WorldCamera()) {
        // On: it starts where the world's camera is, looking where it looks.
        const NuvVector3 toEye{world->m_eye.x - world->m_target.x, world->m_eye.y - world->m_target.y,
                               world->m_eye.z - world->m_target.z};
        const float distance = std::sqrt(toEye.x * toEye.x + toEye.y * toEye.y + toEye.z * toEye.z);
        float pitch = 0.0f, yaw = 0.0f;
        // With the eye exactly on the target there is no direction to derive: both angles stay 0
        // and the division is avoided.
        if (distance > 0.0f) {
            // The ratio is held to -1..1 because rounding could push it just past the end, where
            // asin gives NaN. With the target at the origin and the eye at (0, 3, 4), the distance
            // is 5, the pitch asin(-0.6), about -0.64 radians, and the yaw 0.
            pitch = std::asin(std::fmax(-1.0f, std::fmin(1.0f, -toEye.y / distance)));
            pitch = std::fmax(-QirDebugFreeFlyCamera::kPitchLimit,
                              std::fmin(QirDebugFreeFlyCamera::kPitchLimit, pitch));
            yaw = std::atan2(toEye.x, toEye.z);
        }
        delete app->m_debugCamera;
        // Flying works on a copy, so the world's own camera keeps its pose for when the mode is
        // turned off.
        app->m_debugCamera = new GryCamera(*world);
        app->m_debugFreeFlyCamera =
            new QirDebugFreeFlyCamera(app->m_debugCamera, world->m_target, pitch, yaw,
                                      std::fmax(distance, QirDebugFreeFlyCamera::kMinDistance));
    }
    // Read back from the pointer, so a press that found no world camera reports off.
    const bool on = app->m_debugFreeFlyCamera != nullptr;
    Relabel(button, on ? "[ID_DEBUG_FREE_FLY_OFF]" : "[ID_DEBUG_FREE_FLY_ON]");
    return on;
}

bool IsDebugFreeFlyCameraOn() {
    return App() && App()->m_debugFreeFlyCamera;
}

// The strings after each name give the return type and the parameter types, and must agree with
// the C++ signature.
void RegisterDebugScriptFunctions() {
    NuvLuaRegisterFunction("IsCheatingEnabled", "bool", "void", &IsCheatingEnabled);
    NuvLuaRegisterFunction("DebugAddCurrency", "void", "void", &DebugAddCurrency);
    NuvLuaRegisterFunction("DebugAddPremiumCurrency", "void", "void", &DebugAddPremiumCurrency);
    NuvLuaRegisterFunction("DebugResetProfile", "void", "void", &DebugResetProfile);
    NuvLuaRegisterFunction("DebugUnlockAll", "void", "void", &DebugUnlockAll);
    NuvLuaRegisterFunction("DebugForceKill", "void", "void", &DebugForceKill);
    NuvLuaRegisterFunction("DebugConsumeButton", "void", "void", &DebugConsumeButton);
    NuvLuaRegisterFunction("DebugResetHighscores", "void", "void", &DebugResetHighscores);
    NuvLuaRegisterFunction("DebugEnableVirality", "void", "NuvObject", &DebugEnableVirality);
    NuvLuaRegisterFunction("DebugFreeFlyCamera", "bool", "NuvObject", &DebugFreeFlyCamera);
    NuvLuaRegisterFunction("IsDebugFreeFlyCameraOn", "bool", "void", &IsDebugFreeFlyCameraOn);
}
