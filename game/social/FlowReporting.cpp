#include "FlowReporting.h"

#include "GameProfile.h"
#include "LeaderboardManager.h"
#include "QirAnalytics.h"
#include "QirApplication.h"

namespace {

LeaderboardManager* Boards() {
    QirApplication* application = QirApplication::Get();
    GameProfile* profile = application ? application->m_gameProfile : nullptr;
    return profile ? profile->GetLeaderboardManager() : nullptr;
}

}  // namespace

GameReporting* FlowReporting::Get() {
    static FlowReporting reporting;
    return &reporting;
}

void FlowReporting::SubmitScore(int board, int score) {
    if (LeaderboardManager* boards = Boards()) boards->SubmitScore(board, score);
}

void FlowReporting::RemoveUncommittedScores() {
    if (LeaderboardManager* boards = Boards())
        for (int type = 0; type < LeaderboardManager::SCORE_TYPE_COUNT; ++type)
            boards->RemoveUncommittedScores(type);
}

void FlowReporting::RequestTopScores(int) {
    if (LeaderboardManager* boards = Boards()) boards->RequestTopScores();
}

void FlowReporting::LogEvent(const char* name, const char* parameter, float value, int parameterSet) {
    QirAnalytics::LogEvent(NuvString(name), NuvString(parameter), int(value), unsigned(parameterSet));
}
