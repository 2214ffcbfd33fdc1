/*
 * Runs what follows a wish: the continue offer, the entry to the results, and the choices to
 * retry, go on or pay for the fourth wish. m_wishesEnded counts from one while the score tracker
 * and m_continues index from zero, so at the results the wish just ended is at m_wishesEnded - 1,
 * but during the continue offer the wish still being played is at m_wishesEnded. The player's
 * choices first pass CheckOffered and change nothing when it refuses. Retrying and going on both
 * lead through StartWishFromResults into STATE_WISH_START.
 */
#include "MainFlowNode.h"
#include "MainFlowNodeShared.h"

#include <cstdio>
#include <algorithm>

#include "AdsScriptFunctions.h"
#include "QirStoreManager.h"
#include "QirStoreProduct.h"
#include "GameProfile.h"
#include "GameContinuePopup.h"
#include "GameReporting.h"
#include "NuvUINode.h"
#include "QirDaxonAnimationComponent.h"
#include "QirEventsManager.h"
#include "QirHUDUpdater.h"
#include "QirWindow.h"
#include "QirWindowSystem.h"
#include "ResultsWishScreen.h"
#include "ScoreTracker.h"
#include "ScreenNodes.h"
#include "UnicornComponent.h"

// Needs m_wishesEnded already raised for the wish that ended, as OnUnicornDied does. After the
// third wish, w is 3: the single score of index 2 and the three-wish total are submitted. After
// the fourth, the three-wish board is sent its total again along with the four-wish one.
void MainFlowNode::EnterWishResults() {
    const int w = m_wishesEnded;
    if (GameReporting* reporting = m_services.reporting) {
        reporting->SubmitScore(GameReporting::BOARD_SINGLE_WISH, GetWishScore(w - 1));
        if (w > 2) reporting->SubmitScore(GameReporting::BOARD_THREE_WISHES, GetTotalScore(3));
        if (w == 4) reporting->SubmitScore(GameReporting::BOARD_FOUR_WISHES, GetTotalScore(4));
    }
    OpenWindow("ResultsWish", false, 1);
    // Hidden until it has opened: its "onwindowopened" script shows it
    // (scripts/zov_common.lua).
    QirWindow* results = QirWindowSystem::FindWindow("RootMenuWindow/ResultsWish");
    if (NuvUINode* root = results ? results->GetRootNode() : nullptr) {
        root->SetVisible(false);
        root->SetEnabled(false);
    }
    if (m_resultsWish) m_resultsWish->Update(0.0f);
    if (GameProfile* profile = m_services.profile) {
        // The wish's coins reach the profile here, having been held in m_coinsThisWish during
        // play. Premium currency is not added again: OnPickupCollected puts it in the profile as
        // it is picked up.
        profile->AddCurrency(m_coinsThisWish);
        if (m_coinsThisWish != 0 || m_premiumThisWish != 0) profile->SetDirty();
        profile->SaveIfDirty();
    }
    LogEvent("game_plays/premium_currency", "gems_collected_per_wish", float(m_premiumThisWish), 33);
    // The check keeps the ratio from dividing by zero. Adding 0.5 before the cast rounds to the
    // nearest whole number: 500 points over 3 gems is 166.67 and is logged as 167.
    if (m_premiumThisWish > 0)
        LogEvent("game_plays/premium_currency", "gems_to_score_ratio_per_wish",
                 float(int(float(GetWishScore(w - 1)) / float(m_premiumThisWish) + 0.5f)), 33);
    if (Hub()) Hub()->WishResultsShown.Fire(w - 1);
    m_countdown = 1.0f;
    // Phase 0 lets UpdateScoreLightning wait for the lightning's intro and then start its loop.
    m_phase = 0;
}

void MainFlowNode::OfferContinue() {
    // A reward swarm takes the continue's place: the wish ends at once, with
    // no popup and no continue state to check a decline against.
    if (GAMolloSwarmActive()) {
        EndDying();
        return;
    }
    SetGameState(STATE_CONTINUE);
    OpenWindow("GameContinue", true, 1);
}

// Takes the offer up: the dying unicorn is revived and play goes on in the same course, since
// EnterPlay returns early when it comes from STATE_CONTINUE. Returns false if there was no offer
// to accept.
bool MainFlowNode::ContinueYes() {
    if (!CheckOffered(Offer::Continue)) return false;
    m_continueOffered = false;
    LogEvent("game_plays/continues", "continue_yes", float(GetWishScore(m_wishesEnded)), 33);
    // The wish has not ended, so its index is m_wishesEnded itself: a continue in the first wish
    // raises m_continues[0]. The test keeps the index inside the four entries.
    if (m_wishesEnded < 4) ++m_continues[m_wishesEnded];
    CloseForegroundWindow("GameContinue");
    if (UnicornComponent* u = m_unicorn ? m_unicorn->GetComponent<UnicornComponent>() : nullptr) u->Revive();
    // The gems the continue costs: the HUD's counts pulse as play comes back.
    if (m_hud) m_hud->PulseCurrency();
    SetGameState(STATE_PLAY);
    return true;
}

void MainFlowNode::ContinueNo() {
    if (!CheckOffered(Offer::Continue)) return;
    m_continueOffered = false;
    CloseForegroundWindow("GameContinue");
    EndDying();
}

// Shared by a declined offer and by the reward swarm that replaces the offer, so both are logged
// as "continue_no".
void MainFlowNode::EndDying() {
    LogEvent("game_plays/continues", "continue_no", float(GetWishScore(m_wishesEnded)), 33);
    if (UnicornComponent* u = m_unicorn ? m_unicorn->GetComponent<UnicornComponent>() : nullptr)
        u->FinishDying();
}

// Gives the ended wish back to be played again. The order matters: the cost depends on
// m_wishesEnded and m_continues, and the discarded score is read from the tracker, so both are
// taken before those values change. It needs at least one ended wish, because w - 1 is used as an
// index.
void MainFlowNode::RetryWish() {
    if (!CheckOffered(Offer::Retry)) return;
    const int w = m_wishesEnded;
    char parameter[32];
    std::snprintf(parameter, sizeof(parameter), "redo_wish_%d", w);
    const int discarded = GetWishScore(w - 1);
    LogEvent("game_plays/results_screen", parameter, float(discarded), 9);
    if (GameProfile* profile = m_services.profile) {
        // The price is capped at what the player has: with 120 coins and a price of 150, 120 are
        // spent.
        const int cost = std::min(GetRetryWishCost(), profile->GetCurrency());
        profile->SpendCurrency(cost);
    }
    // The scores handed over in EnterWishResults belong to the wish being discarded.
    if (m_services.reporting) m_services.reporting->RemoveUncommittedScores();
    if (Hub()) Hub()->WishRetried.Fire(discarded);
    m_wishesEnded = w - 1;
    // The retried wish is counted on the wish that is played again.
    ++m_continues[w - 1];
    if (m_score) m_score->ClearWish(w - 1);
    // The wish plays again at once, as NEXT starts a wish.
    if (m_resultsWish) m_resultsWish->Finish();
    StartWishFromResults();
}

void MainFlowNode::ContinueGame() {
    if (!CheckOffered(Offer::NextWish)) return;
    StartWishFromResults();
}

void MainFlowNode::StartWishFromResults() {
    // The payment covers one wish, so the mark is cleared as soon as a wish starts from the
    // results.
    m_fourthWishPaid = false;
    SetGameState(STATE_WISH_START);
}

void MainFlowNode::PlayFourthWish() {
    // Bought with coins at the results (or owned from before): logged as
    // prepaid; otherwise the wish is paid here at the product's coin price.
    if (!CheckOffered(Offer::FourthWish)) return;
    QirStoreManager* store = QirStoreManager::Get();
    const NuvString product("feature_fourth_wish");
    // Paid once: the next wish (ContinueGame) then plays it.
    if (m_fourthWishPaid) {
        LogRefusal(Offer::FourthWish, "paid already");
        return;
    }
    // Set before the ownership check, so a second press is refused whether the wish was owned or
    // paid with coins.
    m_fourthWishPaid = true;
    if (store && store->IsProductOwned(product)) {
        LogEvent("game_plays/results_screen", "bonus_wish_prepaid", float(GetTotalScore(3)), 1);
        return;
    }
    const QirStoreProduct* wish = store ? store->GetProduct(product) : nullptr;
    if (wish && m_services.profile) m_services.profile->SpendCurrency(wish->m_costCurrency);
    LogEvent("game_plays/results_screen", "bonus_wish", float(GetTotalScore(3)), 1);
}

int MainFlowNode::GetWishScore(int wish) const {
    return m_score ? m_score->GetWishScore(wish) : 0;
}

int MainFlowNode::GetTotalScore(int n) const {
    return m_score ? m_score->GetTotalScore(n) : 0;
}

// The price grows with the wish's number and with the continues and retries already used on it.
// The second wish with one continue costs 2 * (1 * 50 + 100) = 300 coins; a first wish costs 100,
// then 150 after one retry. With no ended wish the result is 0.
int MainFlowNode::GetRetryWishCost() const {
    const int w = m_wishesEnded;
    const int continues = w >= 1 && w <= 4 ? m_continues[w - 1] : 0;
    return w * (continues * 50 + 100);
}

int MainFlowNode::GetContinueCost() const {
    // The price follows the count for the whole game, which includes retries, as RetryWish raises
    // the same counters.
    return GameContinuePopup::Cost(GetTotalContinues());
}

int MainFlowNode::GetTotalContinues() const {
    return m_continues[0] + m_continues[1] + m_continues[2] + m_continues[3];
}

void MainFlowNode::OnWishOver(int wish) {
    if (IsTutorialViewed() && m_score)
        LogEvent("game_plays/fairies", "collected_per_wish", float(m_score->GetFairies(wish)), 0);
}

// Keeps the lightning in slot 2 over its locator in the current window, then swaps its finished
// intro for the loop. Moving m_phase to 1 makes the swap happen once; without it the loop would be
// started again on later calls.
void MainFlowNode::UpdateScoreLightning() {
    QirGameObject* lightning = GetTransitionSlot(2);
    if (NuvUINode* root = CurrentRoot(); root && lightning)
        if (NuvUINode* locator = root->GetFirstChildWithTag(NuvString("ScoreParticleLocator")))
            lightning->GetPositionForWrite() = ProjectNodeToWorld(locator);
    // Once its intro has played, the lightning settles into its looping set-up.
    auto* animation = lightning ? lightning->GetComponent<QirDaxonAnimationComponent>() : nullptr;
    if (m_phase != 0 || !animation || !animation->GetController() || !animation->IsLayerFinished(0)) return;
    animation->PlayAnimationOnLayer("score_lightning_defanim", "setup", 0, 0.0f, true, false);
    m_phase = 1;
}

void MainFlowNode::PlayWishTransition(int kind) {
    switch (kind) {
        case 1:
            // Slots are emptied first so that no model from the run stays beside the two placed
            // here.
            EmptySlots();
            PlayTransitionModel(0, "death_transitions_out", true, true, {"anim", 0.0f, false});
            PlayTransitionModel(2, "score_lightning", false, true, {"intro", 0.0f, false},
                                {"idle", 0.0f, true});
            screens::PlaySound("ZOV2Audio/master/sfx/screen_transitions/on_death_star_transition");
            m_phase = 0;
            break;
        case 2:
            PlayDeathTransition("anim_intro");
            break;
        case 3:
            PlayDeathTransition("anim_outro");
            break;
        case 4:
            PlayDeathTransition("anim");
            break;
        case 6:
            PlayDeathTransition("anim_center_outro");
            break;
        default:
            break;
    }
}
