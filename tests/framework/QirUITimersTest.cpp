// UI timers: counting down, nested pauses, expiry, firing by name with the
// timer gone before its handler runs, and clearing on window switches.
#include <functional>

#include "NuvTimeSource.h"
#include "QirUITimers.h"
#include "WindowSystemTestSupport.h"

namespace wintest {
namespace {

NuvTimeStep Step(float seconds) {
    NuvTimeStep step{};
    step.delta.FromSeconds(seconds);
    return step;
}

// The state of one timer "t" after a sequence of operations and updates of
// 0.1 s (no handlers run: there is no UI manager).
TEST(UITimersTest, PausesNestAndExpiredOrRunOutTimersGo) {
    // The target for the timers in the table. It lives outside the cases, so it outlasts every
    // timer set on it.
    NuvUINode node;
    node.SetNodeName("n");
    // The expected values describe the timer after the operations and one update of 0.1 s, so a
    // running timer of 1 s reads 0.9.
    struct Case {
        const char* name;
        std::function<void(QirUITimers&)> operations;
        bool exists;
        bool paused;
        float seconds;
    } cases[] = {
        {"0 seconds fires at the next update", [&](QirUITimers& t) { t.SetTimer("t", &node, 0.0f); }, false,
         false, 0.0f},
        {"negative seconds fire too", [&](QirUITimers& t) { t.SetTimer("t", &node, -3.0f); }, false, false,
         0.0f},
        {"a running timer counts down", [&](QirUITimers& t) { t.SetTimer("t", &node, 1.0f); }, true, false,
         0.9f},
        {"a paused timer holds its time",
         [&](QirUITimers& t) {
             t.SetTimer("t", &node, 1.0f);
             t.PauseTimer("t", true);
         },
         true, true, 1.0f},
        {"a paused timer still expires",
         [&](QirUITimers& t) {
             // Expiring wins over a pause: the timer goes at the next update although nobody
             // resumed it.
             t.SetTimer("t", &node, 1.0f);
             t.PauseTimer("t", true);
             t.ExpireTimer("t");
         },
         false, false, 0.0f},
        {"a paused timer at 0 fires",
         [&](QirUITimers& t) {
             // A pause stops the countdown but not the firing, so a paused timer set to 0 goes as
             // well.
             t.SetTimer("t", &node, 1.0f);
             t.PauseTimer("t", true);
             t.SetTimer("t", &node, 0.0f);
         },
         false, false, 0.0f},
        {"pause, pause, resume: still paused",
         [&](QirUITimers& t) {
             // Two pauses and one resume leave one pause in force, so the time stays at 1.0.
             t.SetTimer("t", &node, 1.0f);
             t.PauseTimer("t", true);
             t.PauseTimer("t", true);
             t.PauseTimer("t", false);
         },
         true, true, 1.0f},
        {"a second resume unpauses",
         [&](QirUITimers& t) {
             t.SetTimer("t", &node, 1.0f);
             t.PauseTimer("t", true);
             t.PauseTimer("t", true);
             t.PauseTimer("t", false);
             t.PauseTimer("t", false);
         },
         true, false, 0.9f},
        {"a resume on a running timer absorbs the next pause",
         [&](QirUITimers& t) {
             // The pause count behaves as a signed number: the early resume takes it to -1 and the
             // pause brings it back to 0, which is not paused. Pauses and resumes therefore have
             // to be paired by the caller.
             t.SetTimer("t", &node, 1.0f);
             t.PauseTimer("t", false);
             t.PauseTimer("t", true);
         },
         true, false, 0.9f},
        {"setting a paused timer again keeps it paused",
         [&](QirUITimers& t) {
             // Setting an existing timer replaces its time and leaves its pauses alone, hence 5.0
             // and not 4.9.
             t.SetTimer("t", &node, 1.0f);
             t.PauseAllTimers(true);
             t.SetTimer("t", &node, 5.0f);
         },
         true, true, 5.0f},
        {"cleared timers never fire",
         [&](QirUITimers& t) {
             t.SetTimer("t", &node, 0.0f);
             t.ClearTimer("t");
         },
         false, false, 0.0f},
        {"operations on unknown names do nothing",
         [&](QirUITimers& t) {
             // None of the three may create a timer as a side effect, which the count of 0 would
             // reveal.
             t.PauseTimer("t", true);
             t.ExpireTimer("t");
             t.ClearTimer("t");
         },
         false, false, 0.0f},
    };
    for (const Case& c : cases) {
        // A fresh table for each case, so pauses and leftovers do not carry over.
        QirUITimers timers;
        c.operations(timers);
        timers.Update(nullptr, nullptr, 0.1f);
        EXPECT_EQ(timers.GetCount(), c.exists ? 1 : 0) << c.name;
        EXPECT_EQ(timers.IsPaused("t"), c.paused) << c.name;
        // A timer that fired reads 0.
        EXPECT_NEAR(timers.GetTimer("t"), c.seconds, 1e-5f) << c.name;
    }
}

// Names are ordered byte by byte: upper case before lower case, and bytes
// above 127 after all of ASCII.
TEST_F(WindowSystemTest, TimersFireInByteOrderAfterLeavingTheTable) {
    // The handler records the timer's name. The script variable "repeated" lets "again" set itself
    // once only; without it the timer would come back at every update.
    Run("function Timeout(n, v)\n"
        "  Trace(v.timer_event)\n"
        "  if v.timer_event == 'again' and not repeated then\n"
        "    repeated = true\n"
        "    UISetTimer('again', n, 0)\n"  // a new timer of the same name: next update
        "  end\n"
        "end\n");
    QirWindow* main = AddMenuWindow("Main", {}, Node("a", {{"ontimeout", "Timeout"}}) + Node("quiet"));
    // The window is made current before any timer is set, because a switch of the current window
    // clears them all.
    ui->SetCurrentWindow(main, 0);
    // The doubled backslashes reach the script as decimal escapes, giving the bytes C3 A9 for the
    // accented letters. The timers are set out of order, so the order of the traces must come from
    // their names.
    Run("local a = UIGetNode('a')\n"
        "UISetTimer('\\195\\169t\\195\\169', a, 0); UISetTimer('b', a, 0); UISetTimer('Z', a, 0)\n"
        "UISetTimer('again', a, 0); UISetTimer('silent', UIGetNode('quiet'), 0)\n");
    ui->Update(Step(0.01f));
    // The first bytes are 5A, 61, 62 and C3, which gives this order. The timer on "quiet" leaves
    // no trace, as that node has no handler.
    EXPECT_EQ(TakeTraces(), (Traced{"Z", "again", "b", "\xC3\xA9t\xC3\xA9"}));
    // What is left is the "again" set from inside the handler. It survives because the old timer
    // had left the table before the handler ran. The timer without a handler is gone too.
    EXPECT_EQ(ui->GetTimers()->GetCount(), 1);
    ui->Update(Step(0.01f));
    EXPECT_EQ(TakeTraces(), (Traced{"again"}));
    EXPECT_EQ(ui->GetTimers()->GetCount(), 0);
}

TEST_F(WindowSystemTest, SwitchingTheCurrentWindowClearsTimersOfEveryWindow) {
    // Two ordinary windows to switch between and one under the foreground root, so that timers
    // exist in two separate trees.
    QirWindow* a = AddMenuWindow("A", {}, Node("x"));
    QirWindow* b = AddMenuWindow("B");
    QirWindow* front = AddWindow("RootForegroundMenuWindow", "Front", Node("Front", {}, Node("y")));
    ui->SetCurrentWindow(a, 0);
    ui->SetForegroundWindow(front, 0);
    // Five seconds each and no update in this test, so a timer can vanish only by being cleared.
    Run("UISetTimer('mine', UIGetNode('x'), 5); UISetTimer('front', "
        "UIGetNode('RootForegroundMenuWindow/Front/y'), 5)");
    // Foreground changes leave them alone.
    ui->SetForegroundWindow(nullptr, 0);
    EXPECT_EQ(ui->GetTimers()->GetCount(), 2);
    ui->SetCurrentWindow(b, 0);
    // The foreground window's timer goes as well, although the switch took place under the other
    // root.
    EXPECT_EQ(ui->GetTimers()->GetCount(), 0);
}

}  // namespace
}  // namespace wintest
