/*
 * FillNode gathers the state of the game into a Wishes value, and Fill alone turns that value into
 * node changes, so Fill also works on values that come from no running game. Every fill sets the
 * rows' visibility again from scratch, which lets the same list be refreshed after each wish.
 * Refresh adds the window system's notice after the fill.
 */
#include "WishScorePopulator.h"

#include "AdsScriptFunctions.h"
#include "CountdownDigits.h"
#include "GameProfile.h"
#include "GameScriptFunctions.h"
#include "MainFlowNode.h"
#include "NuvAny.h"
#include "NuvUINode.h"
#include "NuvUITextInterface.h"
#include "QirLocaliseCurrency.h"
#include "QirUIPopulatorManager.h"
#include "QirWindowSystem.h"
#include "UnlockManager.h"

namespace {
void Show(NuvUINode* node, bool visible) {
    if (node) node->SetVisible(visible);
}

void SetAnimatable(NuvUINode* node, bool animatable) {
    if (node) node->SetProperty("animatable", NuvAny(animatable));
}

MainFlowNode* ActiveFlow() {
    return NuvCast<MainFlowNode>(GetActiveGameFlowNode());
}
}  // namespace

void WishScorePopulator::FillNode(NuvUINode* node, uint32_t) {
    MainFlowNode* flow = m_flow ? m_flow() : ActiveFlow();
    if (!node || !flow) return;
    Wishes wishes;
    wishes.active = flow->GetActiveWish();
    GameProfile* profile = flow->GetProfile();
    UnlockManager* unlocks = profile ? profile->GetUnlockManager() : nullptr;
    // A reward swarm takes the fourth wish's place.
    wishes.fourthOffered = !GAMolloSwarmActive() && unlocks && unlocks->IsUnlocked(NuvString("fourthwish"));
    for (int i = 0; i < 4; ++i) wishes.scores[i] = flow->GetWishScore(i);
    Fill(node, wishes);
}

void WishScorePopulator::Fill(NuvUINode* node, const Wishes& wishes) {
    if (!node) return;
    const int active = wishes.active;
    for (int i = 0; i < 4; ++i) {
        NuvUINode* row = Tagged(node, NuvString(16, "Wish_%d", i).c_str());
        if (!row) continue;
        // Rows count from 0 and wishes from 1: with active at 2, "Wish_1" is the current row. With
        // active at 0 no row is current.
        const bool current = active == i + 1;
        NuvUINode* score = Tagged(row, "ScoreNode");
        Show(score, current);
        Show(Tagged(row, "ActiveNode"), current);
        Show(Tagged(row, "InactiveNode"), !current);
        NuvUINode* retry = Tagged(row, "RetryNode");
        // The property marks which row's node may be animated, while the node itself is hidden on
        // every fill.
        SetAnimatable(retry, current);
        Show(retry, false);
        NuvUINode* enabled = Tagged(row, "EnabledNode");
        SetAnimatable(enabled, active == 3);
        Show(enabled, false);
        // With active at 2 the fourth row stays hidden even when a fourth wish is offered; at 3 or
        // 4 the offer decides.
        if (i == 3) row->SetVisible(active >= 3 && wishes.fourthOffered);
        // The fourth wish's "Ends in" count belongs to the third wish's
        // results: once the fourth is played its row shows only the score.
        Show(Tagged(row, "CountdownLabel"), active == 3);
        Show(Tagged(row, "CountdownText"), active == 3);
        if (i < active) {
            // The score node was hidden above for all but the current row, so the earlier wishes'
            // scores are shown again here: with active at 3, rows 0 to 2 show theirs.
            Show(score, true);
            if (auto* text = dynamic_cast<NuvUITextInterface*>(Tagged(score, "WishScoreText")))
                text->SetText(QirLocaliseCurrency(wishes.scores[i]));
        }
    }
}

void WishScorePopulator::Refresh(NuvUINode* node, uint32_t userValue) {
    FillNode(node, userValue);
    if (QirWindowSystem* windows = QirWindowSystem::Get()) windows->OnWindowContentChanged();
}

void WishScorePopulator::RegisterPopulators(QirUIPopulatorManager* populators) {
    if (populators) populators->Register(kName, new WishScorePopulator());
}
