#include "DebugScriptFunctions.h"

#include "GameProfile.h"
#include "LeaderboardManager.h"
#include "NuvFlowControlManager.h"
#include "NuvLuaTypeDatabase.h"
#include "NuvStore.h"
#include "NuvUINode.h"
#include "NuvUITextInterface.h"
#include "QirApplication.h"
#include "QirStoreManager.h"
#include "QirViralityManager.h"
#include "StoreFlowNode.h"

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

void LeaveStore() {
    NuvFlowControlManager* flow = App() ? App()->m_flowControlManager : nullptr;
    if (flow && NuvCast<StoreFlowNode>(flow->GetActiveNode())) flow->SetActiveNode(kLeaveStoreNode);
}

}  // namespace

bool IsCheatingEnabled() {
    return false;
}

void DebugAddCurrency() {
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

void DebugUnlockAll() {}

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
    const bool on = App() && App()->m_virality ? App()->m_virality->ToggleDebugVirality() : false;
    auto* node = NuvCast<NuvUINode>(button);
    NuvUINode* label = node ? node->GetFirstChildWithTag(NuvString("ButtonText")) : nullptr;
    if (auto* text = dynamic_cast<NuvUITextInterface*>(label))
        text->SetText(NuvString(on ? "[ID_DEBUG_DISABLE_VIRALITY]" : "[ID_DEBUG_ENABLE_VIRALITY]"));
}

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
}
