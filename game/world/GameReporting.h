#pragma once
// Where a game reports its results beyond the world: the leaderboards and the
// analytics layer. The main flow calls it through a pointer that stays null
// until those services exist; every call is skipped then.
//
//     if (GameReporting* r = m_reporting) r->SubmitScore(GameReporting::BOARD_SINGLE_WISH, score);

class GameReporting {
public:
    enum Board { BOARD_SINGLE_WISH = 0, BOARD_THREE_WISHES = 1, BOARD_FOUR_WISHES = 2 };

    virtual ~GameReporting() = default;

    virtual void SubmitScore(int board, int score) = 0;
    // Drops the scores of the three boards that were not committed yet.
    virtual void RemoveUncommittedScores() = 0;
    virtual void RequestTopScores(int board) = 0;
    // One analytics event with one named parameter; parameterSet selects the
    // common parameters that go with it.
    virtual void LogEvent(const char* name, const char* parameter, float value, int parameterSet) = 0;
};
