#pragma once
// The window "ResultsWish" after each wish: the ended wish's score, the
// five-second count-down beside the wish list (and beside the fourth wish's
// row while a fourth wish is offered), the retry buttons pulsed at each digit
// and untouchable and faded at 0 (the first wishes' retry buttons once it ends), and at
// the end the scores committed to the leaderboards, the leaderboards button
// shown and, after the third wish, the share buttons. The main flow makes it when the game resources load and
// deletes it when they unload; a node the window lacks is skipped. The share
// buttons shown after a game's third wish are hidden again at the results of
// the next game's first wishes.
//
//     ResultsWishScreen results(flowNode);   // borrowed node
//     results.Start();                       // the window's script starts the clock
//     results.Update(dt);                    // each frame of the results

#include "NuvString.h"

class MainFlowNode;
class NuvUINode;
class QirWindowSystem;

class ResultsWishScreen {
public:
    static constexpr const char* kWindowPath = "RootMenuWindow/ResultsWish";
    static constexpr int kTwitterReward = 80;

    // Looks the window's nodes up (the window must be loaded by then).
    explicit ResultsWishScreen(MainFlowNode* node, QirWindowSystem* windows = nullptr);
    ResultsWishScreen(const ResultsWishScreen&) = delete;
    ResultsWishScreen& operator=(const ResultsWishScreen&) = delete;

    void Start();
    // Writes the ended wish's score into the window's "score" node and every
    // node tagged "score", and runs the count-down unless a foreground or
    // notification window covers the results.
    void Update(float dt);
    // Ends the count-down: commits the scores of the three kinds and shows
    // the buttons of the end of a wish.
    void Finish();

    bool IsRunning() const { return m_remaining >= 0.0f; }
    float GetRemaining() const { return m_remaining; }
    // The score text as last written, for inspection.
    const NuvString& GetScoreText() const { return m_scoreText; }

private:
    QirWindowSystem* Windows() const;
    void WriteScore();
    void ShowCount(int n);
    void BumpWishButton(NuvUINode* graphics, int n);
    // The retry buttons of the first wishes' rows take touches only while
    // the count-down runs, and are drawn faded once it has ended.
    void SetRetryTouchable(bool touchable);

    MainFlowNode* m_node;
    QirWindowSystem* m_windows;
    NuvUINode* m_root = nullptr;
    NuvUINode* m_wishList = nullptr;
    NuvUINode* m_countText = nullptr;
    NuvUINode* m_fourthCountText = nullptr;
    NuvUINode* m_leaderboardsButton = nullptr;
    float m_remaining = -1.0f;
    float m_duration = 5.0f;
    int m_steps = 5;
    NuvString m_scoreText;
    bool m_written = false;  // m_scoreText is in the window
};
