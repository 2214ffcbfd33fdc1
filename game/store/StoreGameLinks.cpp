#include "StoreGameLinks.h"

#include "AppGameProfile.h"
#include "CustomisationListPopulator.h"
#include "GameProfile.h"
#include "GameStorePreview.h"
#include "NuvFlowControlManager.h"
#include "NuvLog.h"
#include "NuvLuaMethodPtr.h"
#include "NuvLuaTypeDatabase.h"
#include "NuvUINode.h"
#include "QirApplication.h"
#include "QirAudio.h"
#include "QirStorePlatform.h"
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

}  // namespace

void StoreGameLinks::RegisterPopulators(QirUIPopulatorManager* populators) {
    if (!populators) return;
    populators->Register("store_main_item_populator", new QirUIStoreMainPopulator());
    populators->Register(CustomisationListPopulator::kName, new CustomisationListPopulator());
    populators->Register("store_consumables_list_populator", new StoreConsumablesListPopulator());
    populators->Register(StoreMusicListPopulator::kName, new StoreMusicListPopulator());
}

void StoreGameLinks::Install(QirStoreManager* store) {
    static GameStorePreview preview;  // holds nothing; the store node's worlds own what it makes
    StoreFlowNode::SetPreview(&preview);
    if (store) {
        store->GetHooks().updateStatusBar = &StoreGameLinks::UpdateStatusBar;
        store->GetHooks().changeLevel = &StoreGameLinks::ChangeLevel;
    }
    struct Entry {
        const char* name;
        void (*function)();
    };
    for (const Entry& entry : {Entry{"GAOpenStore", &StoreGameLinks::OpenStore},
                               Entry{"GALeaveStore", &StoreGameLinks::LeaveStore},
                               Entry{"GAUpdateStatusBar", &StoreGameLinks::UpdateStatusBar}})
        NuvLuaTypeDatabase::RegisterFunction(entry.name, "void", "void", NuvLuaMakeInvoker(entry.function),
                                             "");
    NuvLuaTypeDatabase::RegisterFunction("GABuyCoinIAP", "void", "NuvObject",
                                         NuvLuaMakeInvoker(&StoreGameLinks::BuyCoinIAP), "");
}

void StoreGameLinks::BuyCoinIAP(NuvObject* button) {
    NuvUINode* node = NuvCast<NuvUINode>(button);
    const NuvString id = node ? GetTextProperty(node, "product_id") : NuvString();
    if (!id.empty()) PurchaseStoreProduct(id);
}

void StoreGameLinks::PurchaseStoreProduct(const NuvString& id) {
    QirStoreManager* store = QirStoreManager::Get();
    if (!store) return;
    if (!store->IsStoreAvailable()) {
        ShowStoreConnectionErrorAlert();
        return;
    }
    store->ShowContactingPopup(false);
    if (QirWindowSystem* windows = QirWindowSystem::Get()) windows->LateUpdate();
    store->PurchaseProduct(id);
    if (QirAudio* audio = QirAudio::Get()) audio->PlayEvent("ZOV2Audio/master/sfx/store/spend_cash");
}

void StoreGameLinks::UpdateStatusBar() {
    QirWindowSystem* windows = QirWindowSystem::Get();
    GameProfile* profile = AppGameProfile();
    if (!windows || !profile) return;
    const NuvString coins = LocaliseCurrency(profile->GetCurrency());
    const NuvString premium = LocaliseCurrency(profile->GetPremiumCurrency());
    for (QirWindow* window : {windows->GetCurrentWindow(), windows->GetForegroundWindow()}) {
        SetTaggedTextIn(window, "status_coins", coins);
        SetTaggedTextIn(window, "status_premium", premium);
    }
}

void StoreGameLinks::ChangeLevel(int world) {
    GameProfile* profile = AppGameProfile();
    if (!profile) return;
    profile->SetWorld(world);
    profile->Save();
    RequestFlowNode("MainLoadingFlowNode");
}

void StoreGameLinks::RaiseNotEnoughCurrencyPopup() {
    if (QirWindowSystem* windows = QirWindowSystem::Get())
        windows->SetNotificationWindowByName("RootNotificationWindow/PopupNotEnoughCoins", 1);
}

void StoreGameLinks::OpenStore() {
    RequestFlowNode("StoreLoadingFlowNode");
}

void StoreGameLinks::LeaveStore() {
    RequestFlowNode("MainLoadingFlowNode");
}
