#pragma once
// The count-down of the continue offer ("GameContinue" in the foreground):
// five seconds shown as the digits 4 to 0, the yes button bumped at each digit
// and made untouchable at 0, and the offer declined on its own (the window's
// script "GameContinue.ContinueNo()") when the time runs out. The main flow
// node owns one and updates it every frame; the window's scripts start, stop
// and pause it.
//
//     GameContinuePopup popup(flowNode, windows);
//     popup.Start();          // the window opened
//     popup.Update(dt);       // every frame
//
// Main thread.

class MainFlowNode;
class NuvUINode;
class QirWindowSystem;

class GameContinuePopup {
public:
    static constexpr const char* kWindowPath = "RootForegroundMenuWindow/GameContinue";
    static constexpr const char* kTimeOutScript = "GameContinue.ContinueNo()";

    // windows may be null: the application's window system is used.
    GameContinuePopup(MainFlowNode* owner, QirWindowSystem* windows);
    GameContinuePopup(const GameContinuePopup&) = delete;
    GameContinuePopup& operator=(const GameContinuePopup&) = delete;

    void Start();
    void Stop();
    void Update(float dt);
    void SetPaused(bool paused) { m_paused = paused; }
    bool IsPaused() const { return m_paused; }

    bool IsRunning() const { return m_remaining >= 0.0f; }
    float GetRemaining() const { return m_remaining; }
    float GetBumpTimer() const { return m_bumpTimer; }

    // The continue's price: 2 to the power of the continues taken in the
    // game, held at the largest int once it grows past it.
    static int Cost(int continuesTaken);

private:
    QirWindowSystem* Windows() const;
    void ShowCount(int digit);
    void BumpButton(NuvUINode* graphics, bool enabled, const char* enabledAnimation,
                    const char* disabledAnimation);

    MainFlowNode* m_owner;
    QirWindowSystem* m_windows;
    NuvUINode* m_root = nullptr;
    NuvUINode* m_countText = nullptr;
    bool m_paused = false;
    float m_remaining = -1.0f;
    float m_bumpTimer = -1.0f;
    float m_duration = 5.0f;
    int m_steps = 5;
};
