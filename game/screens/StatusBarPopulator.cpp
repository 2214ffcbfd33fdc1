/*
 * Each populator writes current game values into nodes it finds below the one it is given, and
 * skips a node that is missing. The profile or the flow node is read anew on every fill and
 * nothing is kept here, so a changed balance appears only once the node is refreshed. A refresh
 * runs the derived class's FillNode and then tells the window system. CopyStatusBar takes no part
 * in this: it reads one filled bar and writes another without asking the profile.
 */
#include "StatusBarPopulator.h"

#include "BoostsPopulator.h"
#include "DailyRewardsPopulator.h"
#include "GameProfile.h"
#include "GameScriptSupport.h"
#include "MainFlowNode.h"
#include "NuvAny.h"
#include "NuvFlowControlManager.h"
#include "NuvUINode.h"
#include "NuvUITextInterface.h"
#include "PageDotsPopulator.h"
#include "QirApplication.h"
#include "QirLocaliseCurrency.h"
#include "QirUIPopulatorManager.h"
#include "QirWindowSystem.h"
#include "PopupCurrencyPopulator.h"
#include "RankBoxPopulator.h"
#include "ScreenNodes.h"
#include "SingleMicrogoalPopulator.h"
#include "StoreListSupport.h"

using namespace screens;

namespace {

// A node with no text interface gives an empty string, so CopyStatusBar would blank the target's
// text rather than leave it.
NuvString TextOf(NuvUINode* node) {
    NuvUITextInterface* text = NuvCast<NuvUITextInterface>(node);
    return text ? text->GetText() : NuvString();
}

}  // namespace

// The hook comes after the fill so that it finds the new contents, and it also runs when FillNode
// returned early without changing anything.
void ScreenFillPopulator::Refresh(NuvUINode* node, uint32_t userValue) {
    FillNode(node, userValue);
    if (QirWindowSystem* windows = QirWindowSystem::Get()) windows->OnWindowContentChanged();
}

void StatusBarPopulator::FillNode(NuvUINode* node, uint32_t) {
    GameProfile* profile = Profile();
    if (!node || !profile) return;
    const int team = profile->GetTeam();
    if (NuvUINode* container = Tagged(node, "TeamContainer")) {
        // With neither team chosen the container is hidden and its two team nodes keep their last
        // state. With one chosen, exactly one of the two is shown.
        const bool chosen = team == GameProfile::TEAM_RAINBOW || team == GameProfile::TEAM_METAL;
        container->SetVisible(chosen);
        if (chosen) {
            SetVisible(Tagged(node, "TeamNodeRainbow"), team == GameProfile::TEAM_RAINBOW);
            SetVisible(Tagged(node, "TeamNodeMetal"), team == GameProfile::TEAM_METAL);
        }
    }
    if (NuvUINode* rank = Tagged(node, "CurrentRank")) {
        // The title is set before the autosize pass, which would otherwise work on the previous
        // text.
        SetNodeText(rank, profile->GetRankTitle());
        rank->SetProperty("max_text_width", NuvAny(NuvString("320")));
        if (QirWindowSystem* windows = QirWindowSystem::Get()) windows->AutosizeTextNodeRecursive(rank);
    }
    SetNodeText(Tagged(node, "Currency"), QirLocaliseCurrency(profile->GetCurrency()));
    SetNodeText(Tagged(node, "PremiumCurrency"), QirLocaliseCurrency(profile->GetPremiumCurrency()));
    // Only the exact text "1" hides the button; any other value, such as the "0" that
    // CopyStatusBar writes, shows it.
    SetVisible(Tagged(node, "BuyCurrencyButton"), GetTextProperty(node, "hide_currency_button") != "1");
}

void HUDCurrencyPopulator::FillNode(NuvUINode* node, uint32_t) {
    // The coins of the active flow node's running wish: none while another
    // node (the store, a loading) is active.
    MainFlowNode* main = gamescript::ActiveMainFlowNode();
    NuvUINode* text = node ? node->GetChildByContext(NuvString("Node_Blue/text/TextLine")) : nullptr;
    // Without a main flow node the text keeps its last value instead of dropping to zero.
    if (text && main) SetNodeText(text, QirLocaliseCurrency(main->GetWishCoins()));
}

void StoreCurrencyPopulator::FillNode(NuvUINode* node, uint32_t) {
    GameProfile* profile = Profile();
    NuvUINode* text = node ? node->GetChildByContext(NuvString("text_rainbow")) : nullptr;
    if (!text || !profile) return;
    // The running wish's coins are added to the profile's: 500 in the profile and 40 in the wish
    // show 540, and without a flow node the profile's 500 stand alone.
    MainFlowNode* main = gamescript::NamedMainFlowNode();
    SetNodeText(text, QirLocaliseCurrency(profile->GetCurrency() + (main ? main->GetWishCoins() : 0)));
}

void CopyStatusBar(NuvUINode* from, NuvUINode* to) {
    if (!from || !to) return;
    for (const char* tag : {"TeamContainer", "TeamNodeRainbow", "TeamNodeMetal", "RankContainer"}) {
        NuvUINode* a = Tagged(from, tag);
        NuvUINode* b = Tagged(to, tag);
        // A tag is copied only when both bars have it, so bars of different layouts can be paired.
        if (a && b) b->SetVisible(a->IsVisible());
    }
    for (const char* tag : {"CurrentRank", "Currency", "PremiumCurrency"}) {
        NuvUINode* a = Tagged(from, tag);
        NuvUINode* b = Tagged(to, tag);
        if (a && b) SetNodeText(b, TextOf(a));
    }
    if (NuvUINode* button = Tagged(to, "BuyCurrencyButton")) {
        const bool hide = GetTextProperty(from, "hide_currency_button") == "1";
        button->SetVisible(!hide);
        // The property is written along with the visibility, so that a later fill of the target
        // bar comes to the same answer for its button.
        to->SetProperty("hide_currency_button", NuvAny(NuvString(hide ? "1" : "0")));
    }
}

// The manager is handed newly made populators and no pointer to them is kept here. A node picks
// its populator by the registered name, so a new populator class needs a line here before a screen
// can use it.
void RegisterScreenPopulators(QirUIPopulatorManager* populators) {
    if (!populators) return;
    populators->Register(StatusBarPopulator::kName, new StatusBarPopulator());
    populators->Register(HUDCurrencyPopulator::kName, new HUDCurrencyPopulator());
    populators->Register(StoreCurrencyPopulator::kName, new StoreCurrencyPopulator());
    populators->Register(ConsumablesSessionPopulator::kName, new ConsumablesSessionPopulator());
    populators->Register(BoostsPopulator::kName, new BoostsPopulator());
    populators->Register(ActiveBoostsPopulator::kName, new ActiveBoostsPopulator());
    populators->Register(RankBoxPopulator::kName, new RankBoxPopulator());
    populators->Register(RankUpPopulator::kName, new RankUpPopulator());
    populators->Register(RankUpInfoPopulator::kName, new RankUpInfoPopulator());
    populators->Register(DailyRewardsPopulator::kName, new DailyRewardsPopulator());
    populators->Register(PopupCurrencyPopulator::kName, new PopupCurrencyPopulator());
    populators->Register(SingleMicrogoalPopulator::kName, new SingleMicrogoalPopulator());
    populators->Register(PageDotsPopulator::kName, new PageDotsPopulator());
}
