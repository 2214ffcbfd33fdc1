// Code-built UI animation sequences over the window system's animation
// manager: step advancing, calls in the same frame, looping, time limits,
// the foreground block, the flying star and the coin-trail particle effect.
#include "PopupTestSupport.h"

#include "NuvAny.h"
#include "NuvPlatformFolders.h"
#include "QirApplication.h"
#include "QirEventsManager.h"
#include "QirGameWorld.h"
#include "QirUIForegroundWindowQueue.h"
#include "QirUIParticleAnimation.h"
#include "UIAnimationSequence.h"
#include "UIAnimationSequenceManager.h"
#include "UIAnimationSequenceStep.h"
#include "UIForegroundWindowBlockAnimation.h"
#include "UIMicrogoalStarAnimation.h"
#include "UIUncoveredWindowBlockAnimation.h"
#include "ZovUITestSupport.h"

namespace popuptest {
namespace {

std::vector<std::string>& Calls() {
    static std::vector<std::string> calls;
    return calls;
}
void RecordCall(NuvUINode* node) {
    Calls().push_back(node ? node->GetNodeName().c_str() : "null");
}

// "fade" ends at 1 s; "long" at 2 s.
const std::string kLibrary =
    "<NuvEVDSContainer><name>fade</name><graphs><NuvEVDSGraph><name>,alpha</name><points>"
    "<entry>0,0,1,1,0</entry><entry>1,1,1,1,0</entry></points></NuvEVDSGraph></graphs>"
    "<events><NuvEVDSEvent><name>done</name><eventtype>end</eventtype><time>1</time></NuvEVDSEvent>"
    "</events></NuvEVDSContainer>"
    "<NuvEVDSContainer><name>long</name><events><NuvEVDSEvent><name>done</name><eventtype>end</eventtype>"
    "<time>2</time></NuvEVDSEvent></events></NuvEVDSContainer>";

class UIAnimationSequenceTest : public PopupTest {
protected:
    void SetUp() override {
        PopupTest::SetUp();
        Calls().clear();
        LoadAnimations(kLibrary);
        card = AddNode("card", {0.0f, 0.0f, 0.0f});
    }
    // A node under the empty root window, placed at the position.
    NuvUINode* AddNode(const char* name, const NuvVector3& position, const NuvVector3& size = {}) {
        NuvUINode* node = new NuvUINode();
        node->SetNodeName(name);
        node->SetPosition(position);
        node->SetDimensions(size);
        Root("RootEmptyWindow")->AddChild(node);
        ui->LateUpdate();
        return node;
    }
    // One frame as the application runs it: window system (animations), then
    // the sequences, then the sync pass.
    void Tick(float seconds) {
        ui->Update(Step(seconds));
        sequences.Update(seconds);
        ui->LateUpdate();
    }

    UIAnimationSequenceManager sequences;
    NuvUINode* card = nullptr;
};

TEST_F(UIAnimationSequenceTest, WaitThenAnimationFinishesWhenTheAnimationEnds) {
    UIAnimationSequence* s = sequences.CreateSequence(false);
    s->AddWaitStep(0.5f);
    s->AddAnimationStep("fade", card, false, 0.0f);
    s->AddEventStep(&RecordCall, card);
    s->Start();
    // Sixteenths of a second add up exactly (and stay below the UI's clamp).
    for (int i = 0; i < 7; ++i) Tick(0.0625f);
    EXPECT_FALSE(animations->IsAnimationPlaying(card, "fade"));
    Tick(0.0625f);
    EXPECT_TRUE(animations->IsAnimationPlaying(card, "fade"));
    for (int i = 0; i < 15; ++i) Tick(0.0625f);
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(sequences.GetSequenceCount(), 1);
    Tick(0.0625f);
    EXPECT_FALSE(animations->IsAnimationPlaying(card, "fade"));
    EXPECT_EQ(Calls(), (std::vector<std::string>{"card"}));
    EXPECT_EQ(sequences.GetSequenceCount(), 0) << "finished sequences are deleted";
}

// Calls run in the frame the blocking step before them ends; a sequence of
// calls only is done inside Start.
TEST_F(UIAnimationSequenceTest, CallStepsRunInlineUntilTheNextBlockingStep) {
    NuvUINode* other = AddNode("other", {});
    UIAnimationSequence* s = sequences.CreateSequence(false);
    s->AddEventStep(&RecordCall, card);
    s->AddWaitStep(0.2f);
    s->AddEventStep(&RecordCall, other);
    s->AddEventStep(&RecordCall, card);
    s->Start();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"card"}));
    EXPECT_EQ(s->GetCurrentStepIndex(), 1);
    Tick(0.1f);
    Tick(0.1f);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"card", "other", "card"}));
    EXPECT_EQ(sequences.GetSequenceCount(), 0);

    // Steps hold their nodes by handle: a node deleted meanwhile reaches the
    // call as null.
    UIAnimationSequence* later = sequences.CreateSequence(false);
    later->AddWaitStep(0.1f);
    later->AddEventStep(&RecordCall, other);
    later->Start();
    delete other;
    Tick(0.1f);
    EXPECT_EQ(Calls().back(), "null");

    UIAnimationSequence* calls = sequences.CreateSequence(false);
    calls->AddEventStep(&RecordCall, card);
    calls->AddEventStep(&RecordCall, card);
    calls->Start();
    EXPECT_TRUE(calls->IsFinished());
    EXPECT_EQ(Calls().size(), 6u);
}

TEST_F(UIAnimationSequenceTest, LoopingSequencesRepeatAndCallOnlyLoopsMakeOnePass) {
    UIAnimationSequence* loop = sequences.CreateSequence(true);
    loop->AddWaitStep(1.0f);
    loop->AddEventStep(&RecordCall, card);
    loop->Start();
    for (int i = 0; i < 14; ++i) Tick(0.25f);
    EXPECT_EQ(Calls().size(), 3u);
    EXPECT_EQ(sequences.GetSequenceCount(), 1);
    EXPECT_FALSE(loop->IsFinished());

    Calls().clear();
    UIAnimationSequence* calls = sequences.CreateSequence(true);
    calls->AddEventStep(&RecordCall, card);
    calls->AddEventStep(&RecordCall, card);
    calls->Start();  // would never return without a blocking step
    EXPECT_TRUE(calls->IsFinished());
    EXPECT_EQ(Calls().size(), 2u);
    Tick(0.1f);
    EXPECT_EQ(sequences.GetSequenceCount(), 1);
}

TEST_F(UIAnimationSequenceTest, TimeLimitedAnimationStepMovesOnWhileTheAnimationPlays) {
    UIAnimationSequence* s = sequences.CreateSequence(false);
    s->AddAnimationStep("long", card, false, 0.2f);
    s->AddEventStep(&RecordCall, card);
    s->Start();
    Tick(0.1f);
    EXPECT_TRUE(Calls().empty());
    Tick(0.11f);
    EXPECT_EQ(Calls().size(), 1u);
    EXPECT_TRUE(animations->IsAnimationPlaying(card, "long"));
    EXPECT_EQ(sequences.GetSequenceCount(), 0);

    // A name no library holds ends an untimed step at the next update.
    UIAnimationSequence* missing = sequences.CreateSequence(false);
    missing->AddAnimationStep("no_such_animation", card, true, 0.0f);
    missing->Start();
    Tick(0.01f);
    EXPECT_EQ(sequences.GetSequenceCount(), 0);
}

TEST_F(UIAnimationSequenceTest, ForegroundBlockHoldsUntilTheForegroundSlotIsEmpty) {
    QirWindow* front = AddWindow("RootForegroundMenuWindow", "Front", wintest::Node("Front"));
    ui->SetForegroundWindow(front, 0);
    UIForegroundWindowBlockAnimation block;
    UIAnimationSequence* s = sequences.CreateSequence(false);
    s->AddCustomAnimationStep(&block, nullptr, 0.0f);
    s->AddEventStep(&RecordCall, card);
    s->Start();
    for (int i = 0; i < 5; ++i) Tick(0.5f);
    EXPECT_TRUE(Calls().empty());
    ui->SetForegroundWindow(nullptr, 0);
    Tick(0.01f);
    EXPECT_EQ(Calls().size(), 1u);
}

// A page opened at the end of the frame the wait started in (the goals
// screen's show and the promotion page arrive together) still holds it, and
// so does a foreground window waiting in the queue.
TEST_F(UIAnimationSequenceTest, UncoveredBlockHoldsWhileAPageOrAQueuedWindowCovers) {
    QirWindow* page = AddWindow("RootNotificationWindow", "Page", wintest::Node("Page"));
    AddWindow("RootForegroundMenuWindow", "Queued", wintest::Node("Queued"));
    UIUncoveredWindowBlockAnimation block;
    UIAnimationSequence* s = sequences.CreateSequence(false);
    s->AddCustomAnimationStep(&block, nullptr, 0.0f);
    s->AddEventStep(&RecordCall, card);
    s->Start();
    Tick(0.01f);
    ui->SetNotificationWindow(page, 0);
    for (int i = 0; i < 5; ++i) Tick(0.5f);
    EXPECT_TRUE(Calls().empty()) << "under the page";
    ui->GetForegroundWindowQueue()->Push("Queued");
    ui->SetNotificationWindow(nullptr, 0);
    for (int i = 0; i < 3; ++i) Tick(0.5f);
    EXPECT_TRUE(Calls().empty()) << "a window waits in the queue";
    ui->GetForegroundWindowQueue()->Clear();
    Tick(0.01f);
    EXPECT_TRUE(Calls().empty()) << "one clear check is not enough";
    Tick(0.01f);
    EXPECT_EQ(Calls().size(), 1u);
}

TEST_F(UIAnimationSequenceTest, StarFliesFromSourceToTargetAndHides) {
    NuvUINode* source = AddNode("goal", {64.0f, 48.0f, 0.0f});
    NuvUINode* target = AddNode("counter", {320.0f, 240.0f, 0.0f});
    NuvUINode* star = AddNode("star", {});
    star->SetVisible(false);
    UIMicrogoalStarAnimation flight(nullptr, source, target);
    UIAnimationSequence* s = sequences.CreateSequence(false);
    s->AddCustomAnimationStep(&flight, star, 1.0f);
    s->AddEventStep(&RecordCall, star);
    s->Start();
    EXPECT_NEAR(flight.GetSourceAnchor().x, 0.1f, 1e-5f);
    EXPECT_NEAR(flight.GetSourceAnchor().y, 0.1f, 1e-5f);
    EXPECT_NEAR(flight.GetTargetAnchor().x, 0.5f, 1e-5f);
    EXPECT_FALSE(source->IsVisible());
    EXPECT_TRUE(star->IsVisible());
    EXPECT_NEAR(star->GetAnchor().x, 0.1f, 1e-5f);

    Tick(0.25f);
    Tick(0.25f);
    EXPECT_NEAR(star->GetAnchor().x, 0.1f + 0.4f * 0.25f, 1e-5f) << "the anchor lags the time by a frame";
    Tick(0.25f);
    Tick(0.25f);
    EXPECT_NEAR(star->GetAnchor().x, 0.5f, 1e-5f);
    EXPECT_NEAR(star->GetAnchor().y, 0.5f, 1e-5f);
    EXPECT_FALSE(star->IsVisible());
    EXPECT_EQ(Calls(), (std::vector<std::string>{"star"}));
}

// The goals' star on the game's own wide window (1136 x 640), where the
// windows span the 4:3 safe zone with room at the sides: it is drawn over the
// card's star it leaves from, near the left edge, and lands over the rank's
// slot near the right edge; halfway, it is halfway between them.
class StarOnAWideScreenTest : public UIAnimationSequenceTest {
protected:
    void SetUp() override {
        NuvPlatformFolders::SetHomeRoot(m_home.path());
        app = new QirApplication();
        app->m_parameters.m_framebufferWidth = 1136;
        app->m_parameters.m_framebufferHeight = 640;
        app->ComputeScreenMetrics();
        UIAnimationSequenceTest::SetUp();
    }
    void TearDown() override {
        UIAnimationSequenceTest::TearDown();
        delete app;
        NuvPlatformFolders::Reset();
    }
    // A node centred on its anchor in the parent.
    static NuvUINode* Place(NuvUINode* parent, const char* name, const NuvVector3& anchor,
                            const NuvVector3& size) {
        NuvUINode* node = new NuvUINode();
        node->SetNodeName(name);
        node->SetAnchor(anchor);
        node->SetDrawPoint({0.5f, 0.5f, 0.0f});
        node->SetDimensions(size);
        parent->AddChild(node);
        return node;
    }
    static NuvVector2 DrawnCentre(NuvUINode* node) {
        const zovtest::ScreenRect r = zovtest::ScreenRectOf(node);
        return NuvVector2{(r.left + r.right) * 0.5f, (r.top + r.bottom) * 0.5f};
    }

    zovtest::TempDir m_home{"star-wide"};
    QirApplication* app = nullptr;
};

TEST_F(StarOnAWideScreenTest, IsDrawnOverTheNodesItFliesBetween) {
    NuvUINode* window = Root("RootMenuWindow");
    ASSERT_GT(app->m_parameters.m_pixelOffsetX, 100.0f) << "room at the sides";
    // A goal card at the left, its star in a row at its top; the rank's slot
    // at the right; the flying star under the window, as the goals screen
    // holds them.
    NuvUINode* card = Place(window, "card", {0.06f, 0.5f, 0.0f}, {220.0f, 390.0f, 0.0f});
    NuvUINode* row = Place(card, "stars", {0.5f, 0.15f, 0.0f}, {120.0f, 36.0f, 0.0f});
    NuvUINode* source = Place(row, "star_0", {0.167f, 0.5f, 0.0f}, {32.0f, 32.0f, 0.0f});
    NuvUINode* target = Place(window, "slot", {0.95f, 0.2f, 0.0f}, {36.0f, 36.0f, 0.0f});
    NuvUINode* star = Place(window, "AnimatedStar", {0.5f, 0.5f, 0.0f}, {40.0f, 40.0f, 0.0f});
    star->SetVisible(false);
    ui->LateUpdate();
    ASSERT_FLOAT_EQ(window->GetDimensions().x, 1024.0f);
    const NuvVector2 from = DrawnCentre(source), to = DrawnCentre(target);
    ASSERT_LT(from.x, 200.0f);
    ASSERT_GT(to.x, 900.0f);

    UIMicrogoalStarAnimation flight(nullptr, source, target);
    UIAnimationSequence* s = sequences.CreateSequence(false);
    s->AddCustomAnimationStep(&flight, star, 1.0f);
    s->Start();
    ui->LateUpdate();
    struct Moment {
        const char* name;
        NuvVector2 at;
    };
    auto expectDrawnAt = [&](const Moment& m) {
        const NuvVector2 drawn = DrawnCentre(star);
        EXPECT_NEAR(drawn.x, m.at.x, 0.5f) << m.name;
        EXPECT_NEAR(drawn.y, m.at.y, 0.5f) << m.name;
    };
    expectDrawnAt({"setting off", from});
    // The anchor follows the time a frame late: 0.5 s in after the third.
    Tick(0.25f);
    Tick(0.25f);
    Tick(0.25f);
    expectDrawnAt({"halfway", {(from.x + to.x) * 0.5f, (from.y + to.y) * 0.5f}});
    Tick(0.25f);
    EXPECT_FALSE(star->IsVisible());
    // Where it stood as it landed.
    star->SetVisible(true);
    ui->LateUpdate();
    expectDrawnAt({"landing", to});
}

// The coin trail in a world without renderer: an object placed under the
// source, moved to the target, destroyed on arrival with the end reported to
// the source's "onanimationend"; an object destroyed early ends it early.
TEST_F(UIAnimationSequenceTest, ParticleTrailMovesItsObjectAndReportsTheEnd) {
    Run("function TrailEnded(n, v) Trace('trail ' .. n.name .. ' ' .. v.animation_name) end");
    QirEventsManager hub(nullptr);
    QirGameWorld world(4, nullptr);
    world.GetContext()->eventsManager = &hub;
    NuvUINode* source = AddNode("goal", {300.0f, 220.0f, 0.0f}, {40.0f, 40.0f, 0.0f});
    NuvUINode* target = AddNode("counter", {600.0f, 20.0f, 0.0f}, {40.0f, 40.0f, 0.0f});
    source->SetProperty("onanimationend", NuvAny(NuvString("TrailEnded")));

    QirUIParticleAnimation trail("coin_trail", &world, "coin_effect_trail", 1.0f);
    trail.Start(source, target);
    QirGameObject* object = trail.GetGameObject();
    ASSERT_NE(object, nullptr);
    // The screen centre lies on the camera's axis: the world origin.
    EXPECT_NEAR(trail.GetStartPoint().x, 0.0f, 1e-3f);
    EXPECT_NEAR(trail.GetStartPoint().y, 0.0f, 1e-3f);
    EXPECT_GT(trail.GetEndPoint().x, 0.0f);
    EXPECT_GT(trail.GetEndPoint().y, 0.0f);
    trail.Update(0.5f);
    EXPECT_NEAR(object->GetPosition().x, trail.GetEndPoint().x * 0.5f, 1e-3f);
    EXPECT_TRUE(TakeTraces().empty());
    trail.Update(0.6f);
    EXPECT_FALSE(trail.IsRunning());
    EXPECT_EQ(trail.GetGameObject(), nullptr);
    EXPECT_EQ(TakeTraces(), (wintest::Traced{"trail goal coin_trail"}));

    trail.Start(source, target);
    world.DestroyObject(trail.GetGameObject(), 1);
    trail.Update(0.1f);
    EXPECT_EQ(TakeTraces(), (wintest::Traced{"trail goal coin_trail"}));
    trail.Update(0.1f);
    EXPECT_TRUE(TakeTraces().empty());
}

}  // namespace
}  // namespace popuptest
