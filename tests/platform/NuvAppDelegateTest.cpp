/*
 * Feeds made-up SDL events to the application delegate and checks what comes out: the messages the
 * framework broadcasts, the life state reached, the pace of frames and the order of launch events.
 * The delegate is never handed the framework, so each test that launches builds a recording
 * framework first and keeps it alive alongside the delegate. Platform events are a global object,
 * destroyed at the end of those tests so that subscribers do not carry over. The last test covers
 * finding a URL among the arguments and the desktop entry that supplies it.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "NuvAppDelegate.h"
#include "NuvApplicationParameters.h"
#include "NuvFramework.h"
#include "NuvPlatformEvents.h"
#include "NuvPlatformMain.h"
#include "ZovTestSupport.h"

namespace {

// Lies outside the state codes 1 to 4 expected below, so a termination can share one ordered list
// with them.
constexpr int kTerminate = -1;

// A framework that records the messages it broadcasts and counts its frames.
class RecordingFramework : public NuvFramework, public NuvFrameworkObserver {
public:
    // The framework observes itself, so its own broadcasts land in the list in the order they are
    // sent.
    RecordingFramework() { AddObserver(this); }
    // Only an app-state message has its data read as an int. The value is copied at once, so the
    // list does not depend on the sender's storage.
    void OnNotify(NuvObservable<NUV_FRAMEWORK_MESSAGE>*, const NUV_FRAMEWORK_MESSAGE& m) override {
        if (m.type == NUV_FRAMEWORK_MESSAGE_APPSTATE)
            messages.push_back(*static_cast<const int*>(m.data));
        else if (m.type == NUV_FRAMEWORK_MESSAGE_TERMINATE)
            messages.push_back(kTerminate);
    }
    // Does not call the base class, so a frame here is nothing but a count.
    void Tick() override { ++ticks; }
    std::vector<int> messages;
    int ticks = 0;
};

enum Input { FOCUS_GAINED, FOCUS_LOST, MINIMISED, RESTORED, HIDDEN, SHOWN, CLOSE, QUIT };

// QUIT is an event type of its own and returns early. The other inputs are window events that
// differ only in their sub-type, with CLOSE taking the default branch.
SDL_Event MakeEvent(Input input) {
    SDL_Event e;
    // Clears the whole union, so fields not set below, such as the window id, read as zero rather
    // than stack garbage.
    SDL_zero(e);
    if (input == QUIT) {
        e.type = SDL_QUIT;
        return e;
    }
    e.type = SDL_WINDOWEVENT;
    switch (input) {
        case FOCUS_GAINED:
            e.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
            break;
        case FOCUS_LOST:
            e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
            break;
        case MINIMISED:
            e.window.event = SDL_WINDOWEVENT_MINIMIZED;
            break;
        case RESTORED:
            e.window.event = SDL_WINDOWEVENT_RESTORED;
            break;
        case HIDDEN:
            e.window.event = SDL_WINDOWEVENT_HIDDEN;
            break;
        case SHOWN:
            e.window.event = SDL_WINDOWEVENT_SHOWN;
            break;
        default:
            e.window.event = SDL_WINDOWEVENT_CLOSE;
            break;
    }
    return e;
}

struct Case {
    const char* name;
    std::vector<Input> inputs;
    std::vector<int> messages;  // after the launch's 4
    // The word is reserved only after a class name or a virtual function's declarator, so it is a
    // legal field name here.
    NuvLifeState final;
};

class LifeCycleTest : public ::testing::TestWithParam<Case> {
protected:
    // Runs after the test body has returned, when its delegate and framework are already gone.
    void TearDown() override { NuvPlatformEvents::Destroy(); }
};

TEST_P(LifeCycleTest, EventsBecomeMessages) {
    const Case& c = GetParam();
    RecordingFramework framework;
    NuvAppDelegate delegate(new NuvViewController());
    delegate.DidFinishLaunching(false);
    ASSERT_TRUE(delegate.IsLaunched());
    ASSERT_EQ(framework.messages, std::vector<int>{4});  // launch without any focus event
    framework.messages.clear();

    // A false return ends the feed, so inputs listed after that one are never delivered. The row
    // that starts with CLOSE relies on this: its focus loss and minimise must add nothing to the
    // plain quit sequence.
    for (Input input : c.inputs) {
        if (!delegate.HandleEvent(MakeEvent(input))) break;
    }
    if (delegate.IsQuitRequested()) delegate.Terminate();
    EXPECT_EQ(framework.messages, c.messages);
    EXPECT_EQ(delegate.GetState(), c.final);
}

// Going down passes through 3 and then 2, coming back through 1 and then 4. The lists hold
// changes, not events: with FOCUS_LOST then MINIMISED, the first gives 3 and the second only 2,
// the same list as a lone MINIMISED from the active state. Repeated HIDDEN or SHOWN adds nothing,
// and neither does focus after a restore that already activated. The lambda turns the row's name
// into the test's suffix, so names must be unique and use only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Table, LifeCycleTest,
    ::testing::Values(
        Case{"FocusAfterLaunch", {FOCUS_GAINED}, {}, NuvLifeState::Active},
        Case{"FocusLoss", {FOCUS_LOST}, {3}, NuvLifeState::Inactive},
        Case{"FocusLossAndBack", {FOCUS_LOST, FOCUS_GAINED}, {3, 4}, NuvLifeState::Active},
        Case{"MinimiseWhileActive", {MINIMISED}, {3, 2}, NuvLifeState::Background},
        Case{"MinimiseWhileInactive", {FOCUS_LOST, MINIMISED}, {3, 2}, NuvLifeState::Background},
        Case{"RestoreWithoutFocus", {MINIMISED, RESTORED}, {3, 2, 1, 4}, NuvLifeState::Active},
        Case{"RestoreThenFocus", {MINIMISED, RESTORED, FOCUS_GAINED}, {3, 2, 1, 4}, NuvLifeState::Active},
        Case{"FocusWhileBackground", {MINIMISED, FOCUS_GAINED}, {3, 2, 1, 4}, NuvLifeState::Active},
        Case{"HiddenAndShown", {HIDDEN, HIDDEN, SHOWN, SHOWN}, {3, 2, 1, 4}, NuvLifeState::Active},
        Case{"RestoreWhileActive", {RESTORED, FOCUS_GAINED}, {}, NuvLifeState::Active},
        Case{"QuitWhileActive", {QUIT}, {3, 2, kTerminate}, NuvLifeState::Background},
        Case{"QuitWhileInactive", {FOCUS_LOST, QUIT}, {3, 2, kTerminate}, NuvLifeState::Background},
        Case{"QuitInBackground", {MINIMISED, QUIT}, {3, 2, kTerminate}, NuvLifeState::Background},
        Case{"CloseStopsEventHandling",
             {CLOSE, FOCUS_LOST, MINIMISED},
             {3, 2, kTerminate},
             NuvLifeState::Background}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(LifeCycle, ReactionsPaceTheFrames) {
    NuvPlatformEvents::Create();
    // Not passed to anything below, yet its intervals of 3 and 1 are the ones the pacer later
    // reports, so it has to be set up before the launch.
    NuvApplicationParameters parameters;
    parameters.m_inactiveFrameInterval = 3;
    parameters.m_activeFrameInterval = 1;
    RecordingFramework framework;
    NuvAppDelegate delegate(new NuvViewController());
    delegate.DidFinishLaunching(false);
    NuvViewController* controller = delegate.GetViewController();
    EXPECT_EQ(framework.ticks, 1);  // the first frame runs with the first layout

    // Static because the member functions of a local struct cannot use the test's automatic
    // variables. The separate reset matters when the test is repeated in one process, since a
    // static is initialised only once.
    static int s_background, s_foreground;
    s_background = s_foreground = 0;
    struct Probe {
        static void Background(const NuvPlatform::Graphics&) { ++s_background; }
        static void Foreground(const NuvPlatform::Graphics&) { ++s_foreground; }
    };
    NuvPlatformEvents::Get()->OnEnterBackground.AddFunction(&Probe::Background);
    NuvPlatformEvents::Get()->OnEnterForeground.AddFunction(&Probe::Foreground);

    // 3: the inactive interval and one frame at once.
    delegate.HandleEvent(MakeEvent(FOCUS_LOST));
    EXPECT_EQ(framework.ticks, 2);
    EXPECT_EQ(controller->GetPacer().GetFrameInterval(), 3);
    EXPECT_FALSE(controller->GetPaused());
    // 4: the active interval.
    delegate.HandleEvent(MakeEvent(FOCUS_GAINED));
    EXPECT_EQ(controller->GetPacer().GetFrameInterval(), 1);
    // Still 2: gaining focus changes the interval but, unlike losing it, runs no frame on the
    // spot.
    EXPECT_EQ(framework.ticks, 2);
    // 2: paused; the loop waits for events only.
    delegate.HandleEvent(MakeEvent(MINIMISED));
    EXPECT_TRUE(controller->GetPaused());
    EXPECT_EQ(controller->GetPacer().GetWaitMilliseconds(), -1);
    EXPECT_FALSE(controller->GetPacer().IsFrameDue());
    EXPECT_EQ(s_background, 1);
    // 1: running again, the next frame is due at once.
    delegate.HandleEvent(MakeEvent(RESTORED));
    EXPECT_FALSE(controller->GetPaused());
    EXPECT_TRUE(controller->GetPacer().IsFrameDue());
    EXPECT_EQ(s_foreground, 1);
    NuvPlatformEvents::Destroy();
}

TEST(LifeCycle, NoFrameOrActivationWhenStartFails) {
    struct FailingFramework : RecordingFramework {
        // Zero reports failure. The framework then stays uninitialised, and the launch runs no
        // frame and does not count as done.
        int Initialise() override { return 0; }
        int PostInitialise() override { return 0; }
    } framework;
    NuvAppDelegate delegate(new NuvViewController());
    delegate.DidFinishLaunching(false);
    EXPECT_FALSE(framework.IsInitialised());
    EXPECT_EQ(framework.ticks, 0);
    EXPECT_FALSE(delegate.IsLaunched());
    NuvPlatformEvents::Destroy();
}

}  // namespace

namespace {

// What the launch told the platform-event subscribers, in order.
std::vector<std::string> g_launchEvents;
// The answer the URL subscriber gives, set for each case before the launch.
bool g_handleURL = false;

void OnLaunchOptions(const NuvNamedValueList* options) {
    g_launchEvents.push_back(options ? "options" : "no options");
}
// The flag is only ever raised, so a false setting leaves whatever value came in. A source or
// annotation would show up in the recorded text, so the plain "url ..." entries also prove that
// both were null.
void OnOpenURL(const char* url, const char* source, const char* annotation, bool& handled) {
    g_launchEvents.push_back(std::string("url ") + url + (source || annotation ? " with source" : ""));
    if (g_handleURL) handled = true;
}

TEST(Launch, LaunchOptionsThenTheDesktopsURL) {
    struct {
        const char* url;
        bool handle;
        std::vector<std::string> events;
        bool handled;  // of a second open of the same URL
    } cases[] = {
        {nullptr, false, {"no options"}, false},
        {"zov2://level/3", false, {"no options", "url zov2://level/3"}, false},
        {"zov2:invite?from=a%20b", true, {"no options", "url zov2:invite?from=a%20b"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url ? c.url : "no url");
        g_launchEvents.clear();
        g_handleURL = c.handle;
        // Made anew for each case and subscribed before the launch, since both events fire during
        // it.
        NuvPlatformEvents* events = NuvPlatformEvents::Create();
        events->OnLaunchOptions.AddFunction(&OnLaunchOptions);
        events->OnOpenURL.AddFunction(&OnOpenURL);
        RecordingFramework framework;
        NuvAppDelegate delegate(new NuvViewController());
        delegate.DidFinishLaunching(false, c.url);
        EXPECT_EQ(g_launchEvents, c.events);
        EXPECT_EQ(framework.ticks, 1);  // the URL comes after the first frame
        if (c.url) {
            // This open also adds to the recorded events, which is harmless because they were
            // compared above and are cleared for the next case.
            EXPECT_EQ(delegate.OpenURL(c.url), c.handled);
        }
        NuvPlatformEvents::Destroy();
        // Without the platform-event object nothing is handled.
        EXPECT_FALSE(delegate.OpenURL("zov2://x"));
    }
    // Restores the default, as the global outlives this test.
    g_handleURL = false;
}

TEST(Launch, URLFromTheCommandLineAndTheDesktopEntry) {
    const char* none[] = {"zovrun2", "--frames=3", "level"};
    const char* one[] = {"zovrun2", "--home", "/tmp/h", "ZOV2://open", "zov2:second"};
    const char* other[] = {"zovrun2", "http://zov2:1", "zov2"};
    EXPECT_EQ(NuvFindLaunchURL(3, const_cast<char**>(none)), nullptr);
    EXPECT_STREQ(NuvFindLaunchURL(5, const_cast<char**>(one)), "ZOV2://open");
    EXPECT_EQ(NuvFindLaunchURL(3, const_cast<char**>(other)), nullptr);
    EXPECT_EQ(NuvFindLaunchURL(0, nullptr), nullptr);

    // The launcher entry hands the URL over as one argument, claims the scheme
    // and lets the game hand web addresses to the desktop.
    std::ifstream file(zovtest::SourcePath("platform/zovrun2.desktop"));
    ASSERT_TRUE(file.good());
    std::map<std::string, std::string> entry;
    std::string line;
    std::getline(file, line);
    EXPECT_EQ(line, "[Desktop Entry]");
    while (std::getline(file, line)) {
        // Splits at the first equals sign only, so the Exec line keeps the one inside
        // "ZOV_OPEN_URLS=1" as part of its value. Lines without the sign are skipped.
        const size_t equals = line.find('=');
        if (equals != std::string::npos) entry[line.substr(0, equals)] = line.substr(equals + 1);
    }
    EXPECT_EQ(entry["Type"], "Application");
    EXPECT_EQ(entry["Exec"], "env ZOV_OPEN_URLS=1 zovrun2 %u");
    // The closing semicolon is part of the search, so a longer scheme that merely begins with zov2
    // would not match.
    EXPECT_NE(entry["MimeType"].find("x-scheme-handler/zov2;"), std::string::npos);
}

}  // namespace
