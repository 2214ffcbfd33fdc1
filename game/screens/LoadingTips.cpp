/*
 * Picks a loading tip and shows its text and matching picture in a panel. A tip is just a number:
 * the low ones index a table of text ids and image nodes, the rest share one generic picture and
 * have their text id built from the number. The populator chooses the number, and both lookups
 * clamp it themselves.
 */
#include "LoadingTips.h"

#include <cstdlib>

#include "GameProfile.h"
#include "NuvUINode.h"
#include "NuvUITextInterface.h"
#include "QirApplication.h"
#include "QirWindowSystem.h"

namespace {

struct LoadingTipDefinition {
    int id;
    const char* textId;
    const char* imageNode;
};

// Looked up by position, not by the id field, so the entries must stay in id order and their count
// must match the 10 tested in both lookups.
const LoadingTipDefinition kTips[10] = {
    {0, "[ID_LOADING_TIP_TEARS_1]", "loading_tip_tears"},
    {1, "[ID_LOADING_TIP_TEARS_2]", "loading_tip_tears"},
    {2, "[ID_LOADING_TIP_TEARS_3]", "loading_tip_tears"},
    {3, "[ID_LOADING_TIP_TEARS_4]", "loading_tip_tears"},
    {4, "[ID_LOADING_TIP_TEARS_5]", "loading_tip_tears"},
    {5, "[ID_LOADING_TIP_TEARS_6]", "loading_tip_tears"},
    {6, "[ID_LOADING_TIP_HOOPS_1]", "loading_tip_hoop"},
    {7, "[ID_LOADING_TIP_HOOPS_2]", "loading_tip_hoop"},
    {8, "[ID_LOADING_TIP_HOPES_1]", "loading_tip_hopes"},
    {9, "[ID_LOADING_TIP_HOPES_2]", "loading_tip_hopes"},
};

constexpr int kTipCount = 29;
constexpr int kLastTip = kTipCount - 1;

// Negative and too large numbers read as the last generic tip.
int CheckedTip(int tip) {
    return (tip < 0 || tip > kLastTip) ? kLastTip : tip;
}

}  // namespace

int GetLoadingTipCount() {
    return kTipCount;
}

int GetRandomLoadingTip() {
    return rand() % kTipCount;
}

NuvString GetLoadingTipImageNode(int tip) {
    tip = CheckedTip(tip);
    return NuvString(tip < 10 ? kTips[tip].imageNode : "loading_tip_generic");
}

NuvString GetLoadingTipStringId(int tip) {
    tip = CheckedTip(tip);
    if (tip < 10) return NuvString(kTips[tip].textId);
    NuvString id;
    // Generic text ids count from 1: tip 10 gives MISC_1 and the last, tip 28, gives MISC_19.
    NuvString::Format(id, "[ID_LOADING_TIP_MISC_%d]", tip - 9);
    return id;
}

void LoadingTipPopulator::ShowTip(NuvUINode* panel, int tip) {
    if (!panel) return;
    if (auto* text = dynamic_cast<NuvUITextInterface*>(panel->GetChildByContext(NuvString("Description"))))
        text->SetText(GetLoadingTipStringId(tip));
    NuvUINode* images = panel->GetChildByContext(NuvString("Node_Images"));
    if (!images) return;
    const NuvString image = GetLoadingTipImageNode(tip);
    // Each child is set either way, which also hides the picture of the tip shown before.
    for (NuvUINode* child : images->GetChildren()) child->SetVisible(child->GetNodeName() == image);
}

void LoadingTipPopulator::FillNode(NuvUINode* node, uint32_t) {
    QirApplication* application = QirApplication::Get();
    GameProfile* profile = application ? application->m_gameProfile : nullptr;
    const int played = profile ? profile->GetGamesPlayed() : 0;
    // Until a game has been played, or without a profile, the tip is fixed to the last generic
    // one; afterwards each fill draws a new one.
    ShowTip(node, played <= 0 ? kLastTip : GetRandomLoadingTip());
}

void LoadingTipPopulator::Refresh(NuvUINode* node, uint32_t userValue) {
    if (!node) return;
    Populate(node, userValue);
    FillNode(node, userValue);
    if (QirWindowSystem* windows = QirWindowSystem::Get()) windows->OnWindowContentChanged();
}
