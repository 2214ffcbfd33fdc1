#pragma once
// The goals screen's show after a game: for every goal completed, its card
// flips to the completed face, its stars fly one by one into the rank box
// (or turn into coins at the highest rank), the reward is paid, the rank-up
// popups are raised when the stars fill the rank (the show waits for them to
// close), and new goals come in; the profile is saved at the end. One
// sequence runs at a time; a second start while one runs is ignored.
//
//     GoalsSequence::Start(goalsWindowRoot, world, sequences);
//
// The results updater starts it (InstallGoalsSequence hands it the starter).

#include <memory>
#include <vector>

class NuvUINode;
class QirGameWorld;
class UIAnimationSequenceManager;
class UICustomAnimation;

class GoalsSequence {
public:
    static constexpr int kCoinsPerStarAtTopRank = 200;

    // root: the goals window (with "Goal0", "Goal1", "DailyGoal",
    // "CommunityGoal", "rank_node", "AnimatedStar", "Currency", "StatusBar"
    // and "NextButton"). world: the stars' particle trails (may be null).
    // False when nothing was started.
    static bool Start(NuvUINode* root, QirGameWorld* world, UIAnimationSequenceManager* sequences);
    static bool IsRunning();
    // The game's flow ends (the application shuts down) with the show maybe
    // still running: its sequence goes with the application's sequence
    // manager, and the next goals screen, in a game started again in this
    // process, starts a show of its own.
    static void Abandon();
    // The running show's steps; null when none runs.
    static class UIAnimationSequence* RunningSequence();
    // The window the running (or last) show works on; null before any.
    static NuvUINode* CurrentGoalsRoot();

private:
    struct Card {
        NuvUINode* node = nullptr;
        int slot = -1;
        int partner = -1;  // index into the cards, or -1
        bool played = false;
    };

    void AnimateCompletedGoal(int card, bool completed);

    NuvUINode* m_root = nullptr;
    QirGameWorld* m_world = nullptr;
    class UIAnimationSequence* m_sequence = nullptr;
    Card m_cards[4];
    int m_stars = 0;
    int m_rank = 0;
    bool m_rankedUp = false;
    std::vector<std::unique_ptr<UICustomAnimation>> m_customs;
};

// Installs the sequence as the results updater's goals starter and the
// goals window's script function.
void InstallGoalsSequence();
