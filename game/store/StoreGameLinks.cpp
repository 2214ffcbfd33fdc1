/*
 * Connects the store to the running game in two steps: its list populators are handed to the
 * window system's manager, and Install gives the store manager and the store's flow node their
 * ways back into the game. After that the code runs on demand. A status bar update rewrites the
 * currency counts in the shown windows, and a change of world stores the choice in the player's
 * profile before the loading node is requested. Where the window system, profile or flow control
 * is absent, a call returns without effect.
 */
#include "StoreGameLinks.h"

#include "AppGameProfile.h"
#include "CustomisationListPopulator.h"
#include "GameProfile.h"
#include "GameStorePreview.h"
#include "NuvFlowControlManager.h"
#include "NuvLog.h"
#include "NuvUINode.h"
#include "QirApplication.h"
#include "QirStoreManager.h"
#include "QirUIPopulatorManager.h"
#include "QirUIStoreMainPopulator.h"
#include "QirWindow.h"
#include "QirWindowSystem.h"
#include "StoreConsumablesListPopulator.h"
#include "StoreFlowNode.h"
#include "StoreListSupport.h"
#include "StoreMusicListPopulator.h"

namespace {

void RequestFlowNode(const char* name) {
    QirApplication* application = QirApplication::Get();
    NuvFlowControlManager* flow = application ? application->m_flowControlManager : nullptr;
    if (flow) flow->SetActiveNode(name);
}

void SetTaggedTextIn(QirWindow* window, const char* tag, const NuvString& text) {
    if (window && window->GetRootNode()) SetTaggedText(window->GetRootNode(), tag, text);
}

// Every coin count of the window: one whose panel names a populator (the
// store's currency populator, which counts a running wish's coins too) is
// refilled by it, any other gets the player's coins.
void RefreshCoins(QirWindowSystem* windows, QirWindow* window, const NuvString& coins) {
    NuvUINode* root = window ? window->GetRootNode() : nullptr;
    if (!root) return;
    QirUIPopulatorManager* populators = windows->GetPopulatorManager();
    NuvVector<NuvUINode*> nodes;
    root->GetChildrenWithTag(NuvString("status_coins"), nodes);
    for (NuvUINode* node : nodes) {
        NuvUINode* panel = node->GetParent();
        // The lookup uses the panel, the tagged node's parent, so the populator refills the whole
        // panel rather than this one text.
        if (panel && populators && populators->GetPopulatorForNode(panel))
            populators->PopulateNode(panel, 0);
        else
            SetNodeText(node, coins);
    }
}

}  // namespace

void StoreGameLinks::RegisterPopulators(QirUIPopulatorManager* populators) {
    if (!populators) return;
    populators->Register("store_main_item_populator", new QirUIStoreMainPopulator());
    populators->Register(CustomisationListPopulator::kName, new CustomisationListPopulator());
    populators->Register("store_consumables_list_populator", new StoreConsumablesListPopulator());
    // StoreMusicListPopulator::Get() looks the instance up by this same constant; under another
    // name it would fall back to its separate unregistered instance.
    populators->Register(StoreMusicListPopulator::kName, new StoreMusicListPopulator());
}

void StoreGameLinks::Install(QirStoreManager* store) {
    static GameStorePreview preview;  // holds nothing; the store node's worlds own what it makes
    // Set before the store check, so the preview builders are in place even when store is null.
    StoreFlowNode::SetPreview(&preview);
    if (store) {
        store->GetHooks().updateStatusBar = &StoreGameLinks::UpdateStatusBar;
        store->GetHooks().changeLevel = &StoreGameLinks::ChangeLevel;
    }
}

void StoreGameLinks::UpdateStatusBar() {
    QirWindowSystem* windows = QirWindowSystem::Get();
    GameProfile* profile = AppGameProfile();
    if (!windows || !profile) return;
    const NuvString coins = QirLocaliseCurrency(profile->GetCurrency());
    const NuvString premium = QirLocaliseCurrency(profile->GetPremiumCurrency());
    // Either window may be null, which both helpers skip. If the two are the same window, it is
    // written twice with the same values.
    for (QirWindow* window : {windows->GetCurrentWindow(), windows->GetForegroundWindow()}) {
        RefreshCoins(windows, window, coins);
        SetTaggedTextIn(window, "status_premium", premium);
    }
}

void StoreGameLinks::ChangeLevel(int world) {
    GameProfile* profile = AppGameProfile();
    if (!profile) return;
    // The world must be set before Save() so that the saved record holds it, and both come before
    // the request, so that the loading node finds the new world in the profile.
    profile->SetWorld(world);
    profile->Save();
    RequestFlowNode("MainLoadingFlowNode");
}

void StoreGameLinks::RaiseNotEnoughCurrencyPopup() {
    if (QirWindowSystem* windows = QirWindowSystem::Get())
        windows->SetNotificationWindowByName("RootNotificationWindow/PopupNotEnoughCoins", 1);
}
