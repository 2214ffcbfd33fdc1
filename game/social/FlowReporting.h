#pragma once
// How the main flow's results leave the game: its scores go to the profile's
// leaderboards and its analytics out as game events. The start-up hands it to
// the main flow node as its reporting service.
//
//     services.reporting = FlowReporting::Get();
//     mainFlow->SetServices(services);

#include "GameReporting.h"

class FlowReporting : public GameReporting {
public:
    // The one instance (it holds no state: the boards are the application
    // profile's at each call, and nothing happens without a profile).
    static GameReporting* Get();

    void SubmitScore(int board, int score) override;
    void RemoveUncommittedScores() override;
    void RequestTopScores(int board) override;
    void LogEvent(const char* name, const char* parameter, float value, int parameterSet) override;
};
