/*
 * Closes a finished game and shows the notice for a completed micro goal. FinishGame reads the
 * totals from the score tracker, passes them to the log and the events hub, and saves the profile
 * last. The two micro goal handlers share the "show_microgoal" property on the game window's root:
 * completing a goal sets it, skipping one puts it back to "0". Both look the window up afresh on
 * each call and quietly do nothing when it is not there.
 */
#include "MainFlowNode.h"

#include <cstdio>

#include "QirCrossPromo.h"
#include "QirAudio.h"
#include "NuvAny.h"
#include "NuvLog.h"
#include "QirGoal.h"
#include "QirMicroGoalsManager.h"
#include "GameProfile.h"
#include "NuvUIAnimationManager.h"
#include "NuvUINode.h"
#include "NuvUITextInterface.h"
#include "QirEventsManager.h"
#include "QirWindow.h"
#include "QirWindowSystem.h"
#include "ScoreTracker.h"

void MainFlowNode::FinishGame() {
    if (!CheckOffered(Offer::FinishGame)) return;
    m_gameFinished = true;
    NuvLog(LOGCHANNEL_GAME, LOGTYPE_INFO, "Main flow: game over after %d wishes", m_wishesEnded);
    // Without a score tracker the game still ends, with zeros reported in place of its totals.
    int premium = m_score ? m_score->GetTotalPremium() : 0;
    LogEvent("game_plays/premium_currency", "gems_collected_per_game", float(premium), 33);
    const int total = GetTotalScore(4);
    const int distance = m_score ? m_score->GetTotalDistance() : 0;
    if (QirEventsManager* hub = Hub()) {
        hub->RunScore.Fire(total);
        hub->RunDistance.Fire(distance);
        hub->RunCommunityScore.Fire(m_score ? m_score->GetTotalDashes() : 0);
        hub->GameEnded.Fire(total, distance);
    }
    // A waiting promotion page may show once the game is over.
    if (QirCrossPromo* promo = QirCrossPromo::Get()) promo->Resume();
    if (m_services.profile) m_services.profile->SaveIfDirty();
}

void MainFlowNode::OnMicroGoalCompleted(int goalId) {
    QirWindow* game = QirWindowSystem::FindWindow("RootMenuWindow/GameWindow");
    NuvUINode* root = game ? game->GetRootNode() : nullptr;
    NuvUINode* notice = root ? root->GetFirstChildWithTag(NuvString("Microgoals")) : nullptr;
    QirMicroGoalsManager* goals = m_services.profile ? m_services.profile->GetMicroGoalsManager() : nullptr;
    const QirGoal* goal = goals ? goals->FindGoalByDefinition(goalId) : nullptr;
    // A found goal implies a goals manager, and a found notice implies a root, so neither is
    // checked again below.
    if (!notice || !goal) return;
    const int stars = goals->GetStarValueForGoal(goalId);
    for (int i = 0; i < 3; ++i) {
        char path[48];
        std::snprintf(path, sizeof(path), "btn_square_small/Stars_Node/star_%d", i);
        // The star nodes count from 0: a goal worth 2 stars shows star_0 and star_1 and hides
        // star_2. Hiding matters because the same notice is used again for the next goal.
        if (NuvUINode* star = notice->GetChildByContext(NuvString(path))) star->SetVisible(i < stars);
    }
    if (auto* text = dynamic_cast<NuvUITextInterface*>(
            notice->GetChildByContext(NuvString("btn_square_small/Text_Complete"))))
        text->SetText(goal->GetTargetTitle());
    // Shown at once during play; otherwise the window shows it when it comes back.
    const bool playing = IsCurrentWindow("GameWindow");
    root->SetProperty("show_microgoal", NuvAny(NuvString(playing ? "0" : "1")));
    notice->SetVisible(true);
    if (NuvUIAnimationManager* animations =
            m_services.windows ? m_services.windows->GetAnimationManager() : nullptr)
        animations->PlayAnimation(notice, "game_goalcomplete", true);
    if (QirAudio* audio = QirAudio::Get()) {
        // The appear sound belongs to the notice coming up during play; the second sound is heard
        // in either case.
        if (playing) audio->PlayEvent("ZOV2Audio/master/sfx/goal_screen/microgoal_appear");
        audio->PlayEvent(QirAudio::GetSoundEventPath(4).c_str());
    }
}

void MainFlowNode::OnMicroGoalSkipped(const QirMicroGoal*) {
    QirWindow* game = QirWindowSystem::FindWindow("RootMenuWindow/GameWindow");
    if (NuvUINode* root = game ? game->GetRootNode() : nullptr)
        root->SetProperty("show_microgoal", NuvAny(NuvString("0")));
}
