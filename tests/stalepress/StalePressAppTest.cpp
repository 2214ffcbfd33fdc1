// Presses held on a button while its window goes, in the shipped game, with
// the mouse (SDL mouse events) and with a finger (SDL finger events), all in
// one started app (a home whose tutorial is done). The press begins on a
// button, something takes the button's window away while it is held, and the
// press is let go on what came next: nothing may act on it, nothing is
// spent, and the game goes on as it was.
//   - RESTART, SETTINGS and QUIT held while Escape closes the pause menu,
//     let go in the count-down and in play;
//   - RESUME held the same way, let go in the count-down, in play and on the
//     continue offer (no second count-down);
//   - the pause button held while the unicorn dies, let go on the offer;
//   - the offer's yes held while its count runs out, let go on the results,
//     with gems and with none (no gem, no continue, no shop sheet);
//   - RETRY on the results held past its count, let go (no
//     coin, no retry);
//   - NEXT on the results held while a rank-up window opens over it.
// Beside those, presses on buttons with no offer behind them, which only the
// UI's own check stops (a click on them acts wherever it comes from):
//   - a buy in the store's currency list, clicked and pressed again as its
//     purchase sheet comes over it (no second payment asked for);
//   - LEADERBOARDS on a wish's results held while NEXT's timer goes on to
//     the next wish, let go in play (no leaderboards over the run).
// The game counts its offers down on its own frame clock (a step a frame,
// the frames back to back), so a case waits on the game's state and never on
// the machine's seconds: a button is pressed once it can be pressed, the
// press is held only once the UI follows it on that button, and the release
// is watched from when the UI took it, for a number of the game's frames and
// until any menu timer it may have set has run out.
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <iostream>
#include <string>
#include <vector>

#include "CaseShare.h"
#include "GameProfile.h"
#include "GameScriptFunctions.h"
#include "NuvSandboxPaymentQueue.h"
#include "NuvUIManager.h"
#include "QirGameObject.h"
#include "QirHUDUpdater.h"
#include "QirStoreManager.h"
#include "QirEventsManager.h"
#include "QirUIForegroundWindowQueue.h"
#include "QirUITimers.h"
#include "QirUITouchAdapter.h"
#include "ScoreTracker.h"
#include "StoreListSupport.h"
#include "UnicornComponent.h"
#include "WholeAppHarness.h"
#include "ZovTestSupport.h"

// A namespace of its own: the unity build compiles this file beside others.
namespace stalepress {

using wholeapp::WholeApp;
using Pointer = WholeApp::Pointer;
using U = UnicornComponent;
using Clock = std::chrono::steady_clock;

using OneStepAFrame = WholeApp::OneStepAFrame;  // every step's count-down is seen

// Count-downs the game started (each resume of the run starts one).
int g_resumes = 0;
void CountResume() {
    ++g_resumes;
}

// How far the unicorn ran in the wish under way: a restart starts it again.
float WishDistance() {
    MainFlowNode* game = WholeApp::Game();
    ScoreTracker* score = game ? game->GetScoreTracker() : nullptr;
    return score ? score->GetWishDistance(game->GetActiveWish()) : 0.0f;
}
int UnicornState() {
    return WholeApp::UnicornState();
}
bool OnOffer() {
    return WholeApp::GameIn(MainFlowNode::STATE_CONTINUE) &&
           WholeApp::NameOf(WholeApp::Foreground()) == "GameContinue";
}
bool OnResults() {
    return WholeApp::IsCurrent("ResultsWish") && WholeApp::GameIn(MainFlowNode::STATE_WISH_RESULTS);
}
// The node and every node above it shown and enabled, the node touchable.
bool Pressable(NuvUINode* node) {
    if (!node || !node->IsTouchable()) return false;
    for (; node; node = node->GetParent())
        if (!node->IsVisible() || !node->IsEnabled()) return false;
    return true;
}
// The UI's touch adapter and the menus' timers, or null.
QirUITouchAdapter* Adapter() {
    QirWindowSystem* windows = QirWindowSystem::Get();
    return windows ? windows->GetTouchAdapter() : nullptr;
}
int TimersPending() {
    QirWindowSystem* windows = QirWindowSystem::Get();
    return windows && windows->GetTimers() ? windows->GetTimers()->GetCount() : 0;
}
NuvUINode* Resolve(const NuvHandle& handle) {
    QirWindowSystem* windows = QirWindowSystem::Get();
    NuvUIManager* ui = windows ? windows->GetUIManager() : nullptr;
    return ui ? NuvCast<NuvUINode>(ui->GetHandleTable()->Resolve(handle)) : nullptr;
}
std::string PopupName() {
    QirWindowSystem* windows = QirWindowSystem::Get();
    NuvUINode* popup = windows ? windows->GetCurrentPopUp() : nullptr;
    return popup ? std::string(popup->GetNodeName().c_str()) : std::string();
}
// The first node of that name below the window that a player can press.
NuvUINode* FindPressable(NuvUINode* node, const char* name) {
    if (!node || !node->IsVisible()) return nullptr;
    if (node->GetNodeName() == NuvString(name)) {
        if (Pressable(node)) return node;
        // A button held under its named node (the results' NEXT under its
        // "ContinueButton") is pressed as that node.
        for (int i = 0; i < node->GetNumChildren(); ++i) {
            NuvUINode* child = node->GetChildByIndex(i);
            if (child && child->IsVisible() && child->GetNodeName() == NuvString("Button") &&
                Pressable(child))
                return child;
        }
    }
    for (int i = 0; i < node->GetNumChildren(); ++i)
        if (NuvUINode* found = FindPressable(node->GetChildByIndex(i), name)) return found;
    return nullptr;
}

// Where the press begins.
enum Where { IN_PLAY, ON_PAUSE_MENU, ON_OFFER, ON_RESULTS, IN_STORE };
// What takes the button's window away while it is held (besides the game):
// Escape, a rank-up window queued, the held buy's own purchase (its sheet),
// what NEXT's timer calls.
enum Trigger { NOTHING, ESCAPE, RANK_UP, PURCHASE, NEXT_WISH };
// When the press is let go.
enum Until { COUNTDOWN, PLAYING, OFFER, RESULTS, COUNT_OVER, COVERED, SHEET };

// The store's windows the cases go through, and its purchase sheet.
constexpr const char* kSheet = "popup_payment_sheet";
bool InStore() {
    return WholeApp::IsCurrent("StoreMain") || WholeApp::IsCurrent("StoreCurrency");
}
size_t PaymentsAwaiting() {
    return NuvSandboxPaymentQueue::Default().GetPendingConfirmations().size();
}

struct Case {
    std::string name;
    Pointer pointer = Pointer::Mouse;
    Where where = IN_PLAY;
    const char* button = "";
    Trigger trigger = NOTHING;
    Until until = PLAYING;
    bool gems = true;  // the player has gems for a continue
    bool done = false;
    double seconds = 0.0;  // from the end of the case before (the way there included)
    std::string fault;
};

// The game's frames watched once the UI took the release (0.5 s of play):
// every action a press sets off is taken in its click or at the game's next
// frame; one through a menu timer is waited for besides.
constexpr int kWatch = 30;
constexpr double kGiveUp = 90.0;  // seconds a case may wait on the game before it fails

class StalePressPlayer {
public:
    explicit StalePressPlayer(WholeApp& app) : m_app(app) {
        // The store first, from the main menu the game starts on.
        for (const Pointer pointer : {Pointer::Mouse, Pointer::Finger})
            Add(std::string(pointer == Pointer::Mouse ? "click: " : "touch: ") +
                    "a buy in the currency store pressed again as its purchase sheet comes over it",
                pointer, IN_STORE, "BuyButton", PURCHASE, SHEET);
        for (const Pointer pointer : {Pointer::Mouse, Pointer::Finger}) {
            const std::string by = pointer == Pointer::Mouse ? "click: " : "touch: ";
            for (const char* button : {"btn_restart", "btn_settings", "btn_quit", "btn_resume"})
                for (const Until until : {COUNTDOWN, PLAYING}) {
                    Add(by + button + " held while Escape closes the pause menu, let go " +
                            (until == COUNTDOWN ? "in the count-down" : "in play"),
                        pointer, ON_PAUSE_MENU, button, ESCAPE, until);
                }
            Add(by + "btn_resume held while Escape closes the pause menu, let go on the continue offer",
                pointer, ON_PAUSE_MENU, "btn_resume", ESCAPE, OFFER);
            Add(by + "the pause button held while the unicorn dies, let go on the continue offer", pointer,
                IN_PLAY, "btn_pause", NOTHING, OFFER);
            for (const bool gems : {true, false})
                Add(by + "the offer's yes held while its count runs out, let go on the results, " +
                        (gems ? "with gems" : "with no gems"),
                    pointer, ON_OFFER, "Button", NOTHING, RESULTS, gems);
            Add(by + "RETRY held past the results' count", pointer, ON_RESULTS, "btn_retry", NOTHING,
                COUNT_OVER);
            Add(by + "NEXT held while a rank-up window opens over it", pointer, ON_RESULTS, "btn_next",
                RANK_UP, COVERED);
            Add(by + "LEADERBOARDS held while NEXT's timer goes on to the next wish, let go in play", pointer,
                ON_RESULTS, "btn_leaderboards", NEXT_WISH, PLAYING);
        }
    }

    std::vector<Case> cases;

    // Once a frame: true once every case was played.
    bool Frame() {
        MainFlowNode* game = WholeApp::Game();
        if (!game) return false;
        game->SetFrameClock(&m_clock);
        if (m_next >= cases.size()) return true;
        if (GameProfile* profile = WholeApp::Profile(); profile && !m_setUp) {
            profile->SetTutorialViewed(true);
            m_setUp = true;
        }
        if (QirApplication* application = QirApplication::Get();
            application && application->m_eventsManager && application->m_eventsManager != m_hub) {
            m_hub = application->m_eventsManager;
            m_hub->RunResumed.AddFunction(&CountResume);
        }
        if (m_running)
            Play();
        else
            Between();
        return false;
    }

private:
    void Add(const std::string& name, Pointer pointer, Where where, const char* button, Trigger trigger,
             Until until, bool gems = true) {
        Case c;
        c.name = name;
        c.pointer = pointer;
        c.where = where;
        c.button = button;
        c.trigger = trigger;
        c.until = until;
        c.gems = gems;
        cases.push_back(c);
    }
    Case& Current() { return cases[m_next]; }
    double Waited() const { return Seconds(m_since); }
    static double Seconds(Clock::time_point since) {
        return std::chrono::duration<double>(Clock::now() - since).count();
    }
    void Phase(int phase) {
        m_phase = phase;
        m_frame = 0;
        m_since = Clock::now();
    }

    // The window the case's button is in.
    QirWindow* ButtonWindow() {
        return Current().where == ON_OFFER ? WholeApp::Foreground() : WholeApp::Current();
    }

    void Fail(const std::string& why) {
        Current().fault += (Current().fault.empty() ? "" : "; ") + why + " (" + WholeApp::Stack() + ")";
        Finish();
    }
    void Finish() {
        if (m_pressed) m_app.Release(Current().pointer, m_x, m_y, m_finger);
        m_pressed = false;
        Current().done = true;
        Current().seconds = Seconds(m_finished);
        m_finished = Clock::now();
        m_running = false;
        ++m_next;
        m_wait = 0;
        m_voids = 0;
    }
    // A death or a wish's end before the release voids a case that is not
    // about it: it is played again (at most three times).
    void Void() {
        if (m_pressed) m_app.Release(Current().pointer, m_x, m_y, m_finger);
        m_pressed = false;
        m_running = false;
        if (++m_voids > 3) Fail("voided three times");
    }

    void Start() {
        m_running = true;
        m_played = false;
        Phase(0);
    }

    NuvUINode* Button() {
        return FindPressable(ButtonWindow() ? ButtonWindow()->GetRootNode() : nullptr, Current().button);
    }
    void Press() {
        NuvUINode* node = Button();
        if (!node) return Fail(std::string("no ") + Current().button + " to press");
        const NuvVector3 at = WholeApp::ScreenPoint(node);
        m_x = at.x;
        m_y = at.y;
        m_app.Press(Current().pointer, m_x, m_y);
        m_finger = m_app.LastFinger();
        m_pressed = true;
        m_node = node->GetHandle();
    }
    // Whether the UI follows the press, on the button pressed. A press it
    // took on another node fails the case; one its window took away already
    // (the unicorn died in the frame the press came) voids it.
    bool Followed() {
        QirUITouchAdapter* adapter = Adapter();
        if (!adapter || adapter->GetTrackedTouch() == 0) return false;
        const NuvVector<NuvUINode*> candidates = adapter->GetCandidates();
        NuvUINode* owner = candidates.empty() ? nullptr : candidates[0];
        if (!owner) {
            Void();
        } else if (owner->GetHandle().m_Handle != m_node.m_Handle) {
            Fail(std::string("the press began on ") + owner->GetNodeName().c_str() + ", not on " +
                 Current().button);
        }
        return owner && m_running;
    }
    void Release() {
        // Let go where the button is now (a window that slid in since the
        // press took it along): only its window's going may cancel it.
        if (NuvUINode* node = Resolve(m_node)) {
            const NuvVector3 at = WholeApp::ScreenPoint(node);
            m_x = at.x;
            m_y = at.y;
        }
        m_app.Release(Current().pointer, m_x, m_y, m_finger);
        m_pressed = false;
        m_taken = false;
        m_timers = TimersPending();
        m_popup = PopupName();
        // The game as the press is let go: from here on nothing may change.
        GameProfile* profile = WholeApp::Profile();
        m_coins = profile ? profile->GetCurrency() : 0;
        m_gems = profile ? profile->GetPremiumCurrency() : 0;
        m_wishes = WholeApp::Game()->GetActiveWish();
        m_continues = WholeApp::Game()->GetTotalContinues();
        m_distance = WishDistance();
        m_resumes = g_resumes;
        m_payments = PaymentsAwaiting();
    }

    bool ReadyToLetGo() {
        switch (Current().until) {
            case COUNTDOWN:
                return WholeApp::IsCurrent("GameWindow") && WholeApp::Frozen();
            case PLAYING:
                if (!WholeApp::Playing()) m_frame = 0;
                return m_frame >= 2 * kWatch;
            case OFFER:
                return OnOffer();
            case RESULTS:
                return WholeApp::IsCurrent("ResultsWish") && !WholeApp::GameIn(MainFlowNode::STATE_CONTINUE);
            case COUNT_OVER: {
                // The count at 0: the results no longer offer their retry and LEADERBOARDS shows.
                MainFlowNode* game = WholeApp::Game();
                NuvUINode* leaderboards = WholeApp::FindNode(WholeApp::Current(), "btn_leaderboards");
                return WholeApp::IsCurrent("ResultsWish") && game &&
                       !game->IsOffered(MainFlowNode::Offer::Retry) && leaderboards &&
                       leaderboards->IsVisible();
            }
            case COVERED:
                return WholeApp::NameOf(WholeApp::Foreground()) == "PopupRankUp";
            case SHEET:
                return PopupName() == kSheet;
        }
        return false;
    }

    // What must hold from the release on; empty when it does.
    std::string Check() {
        const Case& c = Current();
        GameProfile* profile = WholeApp::Profile();
        MainFlowNode* game = WholeApp::Game();
        if (profile && profile->GetCurrency() < m_coins) return "coins spent";
        if (profile && profile->GetPremiumCurrency() < m_gems) return "gems spent";
        if (PaymentsAwaiting() > m_payments) return "a payment asked for again";
        if (game->GetActiveWish() != m_wishes) return "the wishes ended changed";
        if (game->GetTotalContinues() != m_continues) return "a continue given";
        if (WishDistance() < m_distance) return "the run started again";
        m_distance = WishDistance();
        if (WholeApp::Notice()) return "a notice or sheet opened: " + WholeApp::NameOf(WholeApp::Notice());
        if (PopupName() != m_popup) return "a popup opened: " + PopupName();
        if (WholeApp::IsCurrent("GamePause")) return "the pause menu opened";
        if (g_resumes != m_resumes) return "a count-down started";
        switch (c.until) {
            case COUNTDOWN:
            case PLAYING:
                if (!WholeApp::IsCurrent("GameWindow") || !WholeApp::GameIn(MainFlowNode::STATE_PLAY))
                    return "the run did not go on";
                if (WholeApp::Foreground())
                    return "a window opened: " + WholeApp::NameOf(WholeApp::Foreground());
                return "";
            case OFFER:
                if (WholeApp::GameIn(MainFlowNode::STATE_PLAY)) return "the offer was left";
                return "";
            case RESULTS:
            case COUNT_OVER:
                if (!WholeApp::IsCurrent("ResultsWish")) return "the results were left";
                if (WholeApp::Foreground())
                    return "a window opened: " + WholeApp::NameOf(WholeApp::Foreground());
                return "";
            case COVERED:
                if (!OnResults()) return "the results were left";
                if (WholeApp::NameOf(WholeApp::Foreground()) != "PopupRankUp")
                    return "the rank-up window went";
                return "";
            case SHEET:
                if (!WholeApp::IsCurrent("StoreCurrency")) return "the currency store was left";
                if (WholeApp::Foreground())
                    return "a window opened: " + WholeApp::NameOf(WholeApp::Foreground());
                return "";
        }
        return "";
    }

    // The case's script, a frame at a time from its start.
    void Play() {
        Case& c = Current();
        ++m_frame;
        // A death voids a case about play: before the release any sign of it,
        // after it the continue offer or the wish's end (for a press that
        // began on the results, once the next wish plays).
        m_played = m_played || WholeApp::Playing();
        const bool offered =
            WholeApp::GameIn(MainFlowNode::STATE_CONTINUE) || WholeApp::GameIn(MainFlowNode::STATE_WISH_OVER);
        if ((c.until == COUNTDOWN || c.until == PLAYING) && (c.where != ON_RESULTS || m_played) &&
            (offered || (m_phase < 4 && UnicornState() == U::STATE_DEAD)))
            return Void();
        switch (m_phase) {
            case 0:  // on the pause menu first, where the press begins there
                if (c.where == ON_PAUSE_MENU) {
                    m_app.Key(SDLK_ESCAPE);
                    return Phase(1);
                }
                return Phase(2);
            case 1:
                if (WholeApp::IsCurrent("GamePause") && Button()) return Phase(2);
                if (Waited() > kGiveUp) Fail("no pause");
                return;
            case 2:  // the press, and once the UI follows it what takes its window away
                if (m_frame == 1) {
                    Press();
                } else if (Followed()) {
                    if (c.trigger == ESCAPE) {
                        m_app.Key(SDLK_ESCAPE);
                    } else if (c.trigger == RANK_UP) {
                        QirWindowSystem* windows = QirWindowSystem::Get();
                        windows->GetForegroundWindowQueue()->Push("PopupRankUp");
                        if (!windows->GetForegroundWindow()) windows->SetForegroundWindow(nullptr, 1);
                    } else if (c.trigger == PURCHASE) {
                        // The buy's first click, as its script makes it.
                        const NuvString product = GetTextProperty(Resolve(m_node), "product_id");
                        if (product.empty()) return Fail("the buy names no product");
                        PurchaseStoreProduct(product.c_str());
                    } else if (c.trigger == NEXT_WISH) {
                        WholeApp::RunMenuLua("ZovResultsNextWish()");
                    }
                    Phase(3);
                } else if (!m_running) {
                    return;  // voided or failed
                } else if (Waited() > kGiveUp) {
                    Fail("the press was never taken");
                }
                return;
            case 3:  // held until the case lets go
                if (!ReadyToLetGo()) {
                    if (Waited() > kGiveUp) Fail("never ready to let go");
                    return;
                }
                Release();
                return Phase(4);
            default:  // watched
                if (const std::string fault = Check(); !fault.empty()) return Fail(fault);
                if (!m_taken) {
                    // The UI took the release once it follows no touch.
                    QirUITouchAdapter* adapter = Adapter();
                    m_taken = !adapter || adapter->GetTrackedTouch() == 0;
                    m_frame = 0;
                    if (!m_taken && Waited() > kGiveUp) Fail("the release was never taken");
                    return;
                }
                if (m_frame >= kWatch && TimersPending() <= m_timers) return Finish();
                if (Waited() > kGiveUp) Fail("a menu timer never ran out");
                return;
        }
    }

    // Between cases: on to where the next case begins, answering every
    // screen on the way as a player would.
    void Between() {
        Case& c = Current();
        GameProfile* profile = WholeApp::Profile();
        if (profile && c.where == ON_OFFER) {
            if (c.gems && profile->GetPremiumCurrency() < 10000) profile->AddPremiumCurrency(10000);
            if (!c.gems && profile->GetPremiumCurrency() > 0)
                profile->SpendPremiumCurrency(profile->GetPremiumCurrency());
        }
        if (profile && c.until == COUNT_OVER && profile->GetCurrency() < 10000) profile->AddCurrency(10000);
        if (OnOffer()) {
            if (c.where == ON_OFFER) {
                // Pressed while its yes can be pressed (before its count's last digit).
                if (Button()) return Start();
                return;
            }
            if (m_wait-- > 0) return;
            m_wait = 30;
            m_app.Tap(WholeApp::Foreground(), "btn_no");
            return;
        }
        if (WholeApp::Playing()) {
            m_wait = 0;
            MainFlowNode* game = WholeApp::Game();
            const bool pauseShown = game && game->GetHUD() && game->GetHUD()->IsPauseButtonShown();
            m_runningFor = UnicornState() == U::STATE_RUNNING && pauseShown ? m_runningFor + 1 : 0;
            if ((c.where == IN_PLAY || c.where == ON_PAUSE_MENU) && m_runningFor >= 20) return Start();
            return;  // runs on until a death offers a continue
        }
        m_runningFor = 0;
        const int wish = WholeApp::Game()->GetActiveWish();
        if (c.where == ON_RESULTS && OnResults() && !WholeApp::TopPopup() && wish >= 1 && wish < 3) {
            // The wish's results, where the case presses once the button can
            // be pressed (RETRY only while the results' count runs; what
            // NEXT's timer calls only once that count is over, as its timer
            // calls it).
            if (c.trigger == NEXT_WISH && WholeApp::Game()->IsOffered(MainFlowNode::Offer::Retry)) return;
            if (Button()) return Start();
            return;
        }
        if (m_wait-- > 0) return;
        m_wait = 30;
        if (c.where == IN_STORE || InStore()) return ToStore(c.where == IN_STORE);
        // A leaderboards window a failed case opened goes back.
        if (WholeApp::IsCurrent("popup_leaderboards")) return m_app.Key(SDLK_ESCAPE);
        // The courses drawn from a known seed.
        if (m_app.GoOnToPlay(m_taps, m_setUp, 20261216u, m_games)) return;
        if (WholeApp::IsCurrent("GameSettings"))
            m_app.Key(SDLK_ESCAPE);  // left by a failed case
        else
            m_wait = 0;
    }

    // On to the currency store's list (to: else out of the store): a
    // payment waiting for its answer is cancelled on its sheet (Escape), a
    // window in front answered; the case starts once the list shows alone
    // and the store takes payments (the game has found its server).
    void ToStore(bool to) {
        if (PaymentsAwaiting() > 0) return m_app.Key(SDLK_ESCAPE);
        if (m_app.GoOn(m_taps)) return;
        if (!to) {
            if (InStore()) m_app.Tap(WholeApp::Current(), "btn_back");
            return;
        }
        if (WholeApp::IsCurrent("MainMenu")) {
            m_app.Tap(WholeApp::Current(), "btn_store");
        } else if (WholeApp::IsCurrent("StoreMain")) {
            m_app.Tap(WholeApp::Current(), "btn_currency");
        } else if (WholeApp::IsCurrent("StoreCurrency") && PopupName().empty() && Button() &&
                   QirStoreManager::Get() && QirStoreManager::Get()->IsStoreAvailable()) {
            m_wait = 0;
            Start();
        }
    }

    WholeApp& m_app;
    OneStepAFrame m_clock;
    size_t m_next = 0;
    bool m_setUp = false;
    bool m_running = false;
    int m_phase = 0;
    int m_frame = 0;
    int m_wait = 0;
    int m_taps = 0;
    int m_games = 0;
    int m_runningFor = 0;
    int m_voids = 0;
    Clock::time_point m_since;  // since the case's phase began
    Clock::time_point m_finished = Clock::now();
    // The press.
    bool m_pressed = false;
    float m_x = 0.0f, m_y = 0.0f;
    int64_t m_finger = 0;
    NuvHandle m_node;
    // The release: taken by the UI; the menu timers and the popup then.
    bool m_taken = false;
    int m_timers = 0;
    std::string m_popup;
    // The game as the press was let go.
    int m_coins = 0, m_gems = 0, m_wishes = 0, m_continues = 0;
    int m_resumes = 0;
    size_t m_payments = 0;
    bool m_played = false;  // the game played since the case began
    QirEventsManager* m_hub = nullptr;
    float m_distance = 0.0f;
};

TEST(StalePressApp, APressWhoseWindowWentActsOnNothing) {
    WholeApp app;
    app.UseBackToBackFrames();
    StalePressPlayer player(app);
    // The build may run the table in shares, each its own program run.
    const zovtest::CaseShare share = zovtest::CaseShare::FromEnvironment();
    ASSERT_EQ(share.fault, "");
    share.Keep(player.cases);
    std::cout << "cases " << share.Describe() << ": " << player.cases.size() << "\n";
    ASSERT_FALSE(player.cases.empty());
    const std::vector<wholeapp::Step> steps = {
        {"cases", [&player] { return player.Frame(); }, nullptr, 2, 60 * 60 * 30},
    };
    zovtest::TempDir home("stalepress");
    const std::string summary = app.Run(zovtest::BundleDir(), home.path(), steps);
    std::cout << summary;
    for (const Case& c : player.cases)
        std::cout << c.name << ": " << (c.done ? "" : "not played, ") << (c.fault.empty() ? "ok" : c.fault)
                  << " (" << int(c.seconds) << " s)"
                  << "\n";
    for (const Case& c : player.cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.done) << summary;
        EXPECT_EQ(c.fault, "");
    }
}

}  // namespace stalepress
