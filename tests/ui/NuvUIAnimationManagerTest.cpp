// UI animations from object XML libraries played on attached nodes: events,
// reversing, looping, the bindings by attribute type, and what happens when
// nodes, libraries or handlers take animations away; and the motion the game
// ships.
#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "INuvUIAnimationEventHandler.h"
#include "NuvAny.h"
#include "NuvEVDSContainer.h"
#include "NuvUIAnimationFloatPropertyBinding.h"
#include "NuvUIAnimationLibrary.h"
#include "NuvUIAnimationManager.h"
#include "UITestSupport.h"
#include "ZovLogCapture.h"
#include "ZovTestSupport.h"

namespace {

using uitest::MakeNode;

// A graph of straight segments through (time, value) points.
std::string Graph(const std::string& name, const std::vector<std::pair<float, float>>& points) {
    // Each entry holds time, value, the slope twice and a 0. A point takes the slope towards the
    // next point, and the last one repeats the slope before it: (0,0) and (2,2) both get 1. A
    // single point gets 0. Neighbouring points need different times, since the slope divides by
    // their distance.
    std::string xml = "<NuvEVDSGraph><name>" + name + "</name><points>";
    for (size_t i = 0; i < points.size(); ++i) {
        float slope = 0.0f;
        if (i + 1 < points.size())
            slope = (points[i + 1].second - points[i].second) / (points[i + 1].first - points[i].first);
        else if (i > 0)
            slope = (points[i].second - points[i - 1].second) / (points[i].first - points[i - 1].first);
        xml += "<entry>" + std::to_string(points[i].first) + "," + std::to_string(points[i].second) + "," +
               std::to_string(slope) + "," + std::to_string(slope) + ",0</entry>";
    }
    return xml + "</points></NuvEVDSGraph>";
}

// The properties argument is text from one or more Property calls joined together; when it is
// empty the element is left out altogether. Names and values go in unescaped, so they must be
// valid XML text as given.
std::string Event(const std::string& name, const std::string& type, float time,
                  const std::string& properties = "") {
    std::string xml = "<NuvEVDSEvent><name>" + name + "</name><eventtype>" + type + "</eventtype><time>" +
                      std::to_string(time) + "</time>";
    if (!properties.empty()) xml += "<properties>" + properties + "</properties>";
    return xml + "</NuvEVDSEvent>";
}

std::string Property(const std::string& name, const std::string& type, const std::string& value) {
    return "<property><name>" + name + "</name><type>" + type + "</type><val>" + value + "</val></property>";
}

// Both arguments are finished XML, several graphs or events simply being joined. Either may be
// empty: the label animation below has events and no graph.
std::string Container(const std::string& name, const std::string& graphs, const std::string& events) {
    return "<NuvEVDSContainer><name>" + name + "</name><graphs>" + graphs + "</graphs><events>" + events +
           "</events></NuvEVDSContainer>";
}

// Records the reports as "<kind> <node> <animation> [event]" and may run an
// action from inside a report.
class RecordingAnimationHandler : public INuvUIAnimationEventHandler {
public:
    void OnAnimationEnd(NuvUINode* node, const char* animation, const NuvEVDSEvent* event) override {
        Add("end", node, animation, event);
    }
    void OnAnimationLoop(NuvUINode* node, const char* animation, const NuvEVDSEvent* event) override {
        Add("loop", node, animation, event);
    }
    void OnAnimationEvent(NuvUINode* node, const char* animation, const NuvEVDSEvent* event) override {
        Add("event", node, animation, event);
    }

    std::vector<std::string> records;
    std::function<void(const std::string&)> onReport;

private:
    // The single path for all three kinds of report. The event's name is added only when there is
    // an event, and a missing node is written as "null", so records can be compared as plain
    // strings.
    void Add(const char* kind, NuvUINode* node, const char* animation, const NuvEVDSEvent* event) {
        std::string r =
            std::string(kind) + " " + (node ? node->GetNodeName().c_str() : "null") + " " + animation;
        if (event) r += std::string(" ") + event->GetName();
        records.push_back(r);
        // Runs while the manager is still inside its report, which lets a test query or stop
        // animations at that very moment. The record is already stored, and r is a separate copy,
        // so the callback may even change records.
        if (onReport) onReport(r);
    }
};

// The central catalogue that makes the engine's EVDS classes creatable by name.
struct CentralTypes {
    // Ties registration to an object's lifetime, so a test that stops early at an ASSERT still
    // unregisters the types.
    CentralTypes() { NuvRegisterCentralTypes(0, 2, 0, 512); }
    ~CentralTypes() { NuvUnregisterCentralTypes(); }
};

class NuvUIAnimationManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The registry has to know the library class before AddLibrary or AddShippedLibrary reads
        // one from XML.
        NuvUIAnimationLibrary::RegisterType(types.registry, &types.factory);
        root = MakeNode("root");
        node = MakeNode("node");
        child = MakeNode("inner");
        node->AddChild(child);
        root->AddChild(node);
        ui.AddRoot(root);
        // Built only once the tree is in the UI, and given the same registry and UI manager that
        // the tests go on to use.
        animations = std::make_unique<NuvUIAnimationManager>(2, types.registry, &ui);
        animations->SetAnimationEventHandler(&handler);
    }
    void TearDown() override {
        // The animation manager goes first because it still refers to the libraries, which belong
        // to the test and are deleted right after.
        animations.reset();
        for (NuvUIAnimationLibrary* library : libraries) delete library;
    }

    // Wraps the given containers in a library element, reads it and adds the result to the
    // manager. The returned pointer is needed only by tests that remove the library again; the
    // fixture deletes it in TearDown.
    NuvUIAnimationLibrary* AddLibrary(const std::string& containers) {
        NuvObject* object = types.Read("<NuvUIAnimationLibrary><animations>" + containers +
                                       "</animations></NuvUIAnimationLibrary>");
        auto* library = NuvCast<NuvUIAnimationLibrary>(object);
        // An ASSERT cannot be used in a function that returns a value, so the failure is noted
        // here and null is returned by hand. An object of another class is deleted, since nothing
        // else would hold it.
        EXPECT_NE(library, nullptr);
        if (!library) {
            delete object;
            return nullptr;
        }
        libraries.push_back(library);
        animations->AddLibrary(library);
        return library;
    }
    // A library the game ships (a data/ui file), added to the manager.
    bool AddShippedLibrary(const char* file) {
        std::ifstream in(zovtest::SourcePath(file));
        std::stringstream text;
        text << in.rdbuf();
        const std::string xml = text.str();
        // Reading starts at the library element, so whatever precedes it in the file is skipped. A
        // file that cannot be opened leaves the text empty, the search finds nothing and the
        // function returns false.
        const size_t start = xml.find("<NuvUIAnimationLibrary>");
        if (start == std::string::npos) return false;
        auto* library = NuvCast<NuvUIAnimationLibrary>(types.Read(xml.substr(start)));
        if (!library) return false;
        libraries.push_back(library);
        animations->AddLibrary(library);
        return true;
    }
    void Run(float seconds) { animations->Update(seconds); }

    // Declared first, so the types are registered before the other members are built and
    // unregistered after those are destroyed.
    CentralTypes central;
    uitest::UIRegistry types;
    NuvUIManager ui{0, 8};
    NuvUINode* root = nullptr;
    NuvUINode* node = nullptr;
    NuvUINode* child = nullptr;
    RecordingAnimationHandler handler;
    std::unique_ptr<NuvUIAnimationManager> animations;
    // Every library read by the helpers, whether or not the manager still uses it. Removing one
    // from the manager does not delete it, which is why a test can add it again.
    std::vector<NuvUIAnimationLibrary*> libraries;
};

TEST_F(NuvUIAnimationManagerTest, EndEventAtOneSecondFinishesTheAnimationOnce) {
    AddLibrary(Container("fade", Graph(",alpha", {{0, 0}, {1, 1}}),
                         Event("ping", "sound", 0.5f) + Event("done", "end", 1.0f)));
    // Starts as true, so the check below also fails if the end report never comes. Inside that
    // report the animation must already count as finished.
    bool playingAtEnd = true;
    handler.onReport = [&](const std::string& r) {
        if (r.rfind("end", 0) == 0) playingAtEnd = animations->IsAnimationPlaying(node, "fade");
    };
    animations->PlayAnimation(node, "fade", true);
    EXPECT_TRUE(animations->IsAnimationPlaying(node, "fade"));
    EXPECT_TRUE(animations->IsAnimationPlaying(node, ""));
    Run(0.4f);
    EXPECT_NEAR(node->GetAlpha(), 0.4f, 1e-4f);
    EXPECT_TRUE(handler.records.empty());
    Run(0.2f);
    EXPECT_EQ(handler.records, (std::vector<std::string>{"event node fade ping"}));
    // The time goes from 0.6 to 1.1, past the end event at 1.0. Alpha stays at the graph's last
    // value, 1, instead of running on, and the instance is gone.
    Run(0.5f);
    EXPECT_EQ(handler.records, (std::vector<std::string>{"event node fade ping", "end node fade done"}));
    EXPECT_FALSE(playingAtEnd);
    EXPECT_EQ(animations->GetInstanceCount(), 0);
    EXPECT_NEAR(node->GetAlpha(), 1.0f, 1e-4f);
    Run(1.0f);
    EXPECT_EQ(handler.records.size(), 2u);
}

// Played backwards, an animation starts at its last event and ends at its
// "begin" event; "end" on the way is only an event.
TEST_F(NuvUIAnimationManagerTest, ReversedAnimationStartsAtItsLastEventAndEndsAtBegin) {
    AddLibrary(Container("slide", Graph(",alpha", {{0, 0}, {1, 1}}),
                         Event("start", "begin", 0.0f) + Event("stop", "end", 1.0f)));
    animations->PlayAnimation(node, "slide", false);
    EXPECT_TRUE(animations->IsAnimationReversed(node, "slide"));
    handler.records.clear();  // the start at time 0 reports "begin" forwards
    // The first step backwards shows the last event's time itself, 1.0 and not 0.9, and reports
    // that event. The next step of 0.5 gives 0.5, and the one of 0.6 runs past 0, where "begin"
    // ends the animation.
    Run(0.1f);
    EXPECT_NEAR(node->GetAlpha(), 1.0f, 1e-4f);
    EXPECT_EQ(handler.records, (std::vector<std::string>{"event node slide stop"}));
    Run(0.5f);
    EXPECT_NEAR(node->GetAlpha(), 0.5f, 1e-4f);
    Run(0.6f);
    EXPECT_EQ(handler.records.back(), "end node slide start");
    EXPECT_EQ(animations->GetInstanceCount(), 0);
}

TEST_F(NuvUIAnimationManagerTest, LoopEventJumpsBackAndReplaysTheEventsOnTheWay) {
    AddLibrary(Container(
        "spin", Graph(",alpha", {{0, 0}, {2, 2}}),
        Event("tick", "sound", 1.0f) + Event("again", "loop", 2.0f, Property("time", "float", "0.5"))));
    animations->PlayAnimation(node, "spin", true);
    Run(1.5f);
    // The time reaches 2.1, past the loop event at 2.0, whose time property sends it back to 0.5.
    // The 0.1 of overshoot is dropped.
    Run(0.6f);
    EXPECT_EQ(handler.records, (std::vector<std::string>{"event node spin tick", "loop node spin again"}));
    // The step after the jump shows the target time, 0.5 and not 0.6. The following 0.6 then leads
    // to 1.1 and passes the tick at 1.0 a second time.
    Run(0.1f);
    EXPECT_NEAR(node->GetAlpha(), 0.5f, 1e-4f);
    Run(0.6f);
    EXPECT_NEAR(node->GetAlpha(), 1.1f, 1e-4f);
    EXPECT_EQ(handler.records.back(), "event node spin tick");
    EXPECT_TRUE(animations->IsAnimationPlaying(node, "spin"));
}

// One constant graph per case, written through the binding of the
// attribute's type.
TEST_F(NuvUIAnimationManagerTest, BindingsWriteByAttributeType) {
    // An element reads "child,attribute,component", with nothing before the first comma when the
    // animated node itself is meant. The checks also look at neighbouring components, which a
    // binding must leave alone. Whole-number attributes round (2.5 gives 3, 2.49 gives 2), while
    // visibility needs a full 1.
    struct Case {
        const char* element;
        float value;
        std::function<void(NuvUINode*)> check;
    };
    const Case cases[] = {
        {",position,x", 7.0f,
         [](NuvUINode* n) {
             EXPECT_EQ(n->GetPosition().x, 7.0f);
             EXPECT_EQ(n->GetPosition().y, 2.0f);
             EXPECT_EQ(n->GetPosition().z, 3.0f);
         }},
        {",render_layer", 2.5f, [](NuvUINode* n) { EXPECT_EQ(n->GetRenderLayer(), 3); }},
        {",render_layer", 2.49f, [](NuvUINode* n) { EXPECT_EQ(n->GetRenderLayer(), 2); }},
        {",visible", 1.0f, [](NuvUINode* n) { EXPECT_TRUE(n->IsVisible()); }},
        {",visible", 0.99f, [](NuvUINode* n) { EXPECT_FALSE(n->IsVisible()); }},
        {",colour,g", 0.25f,
         [](NuvUINode* n) {
             EXPECT_EQ(n->GetColour().g, 0.25f);
             EXPECT_EQ(n->GetColour().r, 0.5f);
         }},
        {",rotation,z", 1.0f,
         [](NuvUINode* n) {
             const NuvQuaternion& q = n->GetRotation();
             // The graph writes 1 into z of (0, 0, 0, 1). The result (0, 0, 1, 1) has length
             // sqrt(2) and is normalised, so z and w both become sqrt(0.5).
             EXPECT_NEAR(q.z, std::sqrt(0.5f), 1e-5f);
             EXPECT_NEAR(q.w, std::sqrt(0.5f), 1e-5f);
         }},
        {"inner,alpha", 0.3f,
         [](NuvUINode* n) { EXPECT_NEAR(n->GetChildByContext("inner")->GetAlpha(), 0.3f, 1e-6f); }},
        {",no_such_attribute", 1.0f, [](NuvUINode*) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.element) + " " + std::to_string(c.value));
        // The node is shared by all cases, so what an earlier one wrote is reset first.
        node->SetPosition({1.0f, 2.0f, 3.0f});
        node->SetColour({0.5f, 0.5f, 0.5f, 1.0f});
        node->SetRotation(NuvQuaternion{0.0f, 0.0f, 0.0f, 1.0f});
        // Starts from the opposite of what the visibility cases expect: hidden for 1.0, shown for
        // 0.99. Either check would fail if the binding wrote nothing. It also means that the
        // position case runs on a hidden node, which is animated all the same.
        node->SetVisible(!(c.value >= 1.0f));
        auto* container = new NuvEVDSContainer();
        container->m_Name = "constant";
        NuvEVDSGraph graph;
        graph.m_Name = c.element;
        // One point with slopes of 0 makes the graph constant, so the length of the step below
        // does not matter.
        graph.m_Points.push_back(NuvEVDSGraph::GraphPoint{0.0f, c.value, 0.0f, 0.0f, 0});
        container->m_Graphs.push_back(graph);
        animations->PlaySpawnedAnimation(node, container, true);
        Run(0.1f);
        c.check(node);
        // The container has no end event, so without this the animation would still be writing to
        // the node during the next case.
        animations->StopAllAnimations(node);
    }
}

// The event's name is the attribute path, as with graphs. Played forwards it writes the "after"
// text, played backwards the "before" text.
TEST_F(NuvUIAnimationManagerTest, StringPropertyEventsSetAttributesFromTextByDirection) {
    AddLibrary(
        Container("label", "",
                  Event(",tag", "string_property", 0.5f,
                        Property("after", "string", "shown") + Property("before", "string", "hidden")) +
                      Event("inner,tag", "string_property", 0.5f, Property("after", "string", "child")) +
                      Event("done", "end", 1.0f)));
    animations->PlayAnimation(node, "label", true);
    Run(0.6f);
    EXPECT_STREQ(node->GetTag().c_str(), "shown");
    EXPECT_STREQ(child->GetTag().c_str(), "child");
    // Turned round at 0.6, the animation passes the event at 0.5 again from the other side. None
    // of this reaches the handler: string events are not reported, and the end at 1.0 is never
    // reached.
    animations->SetAnimationReversed(node, "label", true);
    Run(0.3f);
    EXPECT_STREQ(node->GetTag().c_str(), "hidden");
    EXPECT_TRUE(handler.records.empty());
}

// A name no library holds plays nothing and is a warning that names it (the
// game's data names only animations it ships); a name a library holds is not.
TEST_F(NuvUIAnimationManagerTest, AnUnknownNameIsAWarningAndPlaysNothing) {
    AddLibrary(Container("fade", Graph(",alpha", {{0, 0}, {1, 1}}), Event("done", "end", 1.0f)));
    // Created after the library is loaded, so the texts hold only what the two plays write.
    zovtest::LogCapture log;
    animations->PlayAnimation(node, "fade", true);
    EXPECT_FALSE(log.Contains("no animation named")) << log.texts.size();
    animations->PlayAnimation(child, "fade_out", true);
    EXPECT_TRUE(log.Has("NuvUIAnimationManager::PlayAnimation() no animation named 'fade_out' (node inner)"));
    EXPECT_FALSE(animations->IsAnimationPlaying(child, ""));
    // The one instance is the known animation on node; the failed play added none.
    EXPECT_EQ(animations->GetInstanceCount(), 1);
}

TEST_F(NuvUIAnimationManagerTest, TwoPlaysOfOneNameRunSideBySide) {
    AddLibrary(Container("pulse", Graph(",alpha", {{0, 0}, {1, 1}}), Event("done", "end", 1.0f)));
    animations->PlayAnimation(node, "pulse", true);
    Run(0.5f);
    // A second play of the same name does not restart the first. They stand at 0.5 and 0 here, at
    // 1.1 and 0.6 after the next step, so the first ends one step before the second.
    animations->PlayAnimation(node, "pulse", true);
    EXPECT_EQ(animations->GetInstanceCount(), 2);
    Run(0.6f);
    EXPECT_EQ(handler.records, (std::vector<std::string>{"end node pulse done"}));
    EXPECT_EQ(animations->GetInstanceCount(), 1);
    Run(0.5f);
    EXPECT_EQ(handler.records.size(), 2u);
    EXPECT_EQ(animations->GetInstanceCount(), 0);
}

// Taking a node out of the UI stops its animations without a report; a
// library's removal stops its animations; a handler may stop the animation
// that is reporting.
TEST_F(NuvUIAnimationManagerTest, AnimationsStopWithTheirNodeLibraryOrHandler) {
    NuvUIAnimationLibrary* library =
        AddLibrary(Container("fade", Graph(",alpha", {{0, 0}, {1, 1}}),
                             Event("ping", "sound", 0.2f) + Event("done", "end", 1.0f)));
    animations->PlayAnimation(child, "fade", true);
    animations->PlayAnimation(node, "fade", true);
    // The inner node leaves the UI along with its parent, so both animations stop, though only the
    // parent was removed.
    root->RemoveChild(node);
    EXPECT_EQ(animations->GetInstanceCount(), 0);
    Run(2.0f);
    EXPECT_TRUE(handler.records.empty());
    root->AddChild(node);
    ui.Update();

    animations->PlayAnimation(node, "fade", true);
    animations->RemoveLibrary(library);
    EXPECT_EQ(animations->GetInstanceCount(), 0);
    animations->PlayAnimation(node, "fade", true);
    EXPECT_EQ(animations->GetInstanceCount(), 0) << "the library is no longer searched";

    animations->AddLibrary(library);
    // Any report stops the animations of node, including the report that comes from node itself.
    // The inner node's animation is a separate instance: it still reports its ping in the same
    // update and plays on.
    handler.onReport = [&](const std::string&) { animations->StopAllAnimations(node); };
    animations->PlayAnimation(node, "fade", true);
    animations->PlayAnimation(child, "fade", true);
    Run(0.3f);
    EXPECT_EQ(handler.records, (std::vector<std::string>{"event node fade ping", "event inner fade ping"}));
    EXPECT_FALSE(animations->IsAnimationPlaying(node, ""));
    EXPECT_TRUE(animations->IsAnimationPlaying(child, "fade"));
}

TEST_F(NuvUIAnimationManagerTest, BindingTableTakesAtMostThirtyOneTypes) {
    using Instancer = NuvDefaultInstancer<INuvUIAnimationPropertyBinding, NuvUIAnimationFloatPropertyBinding>;
    // Six places count as taken before the loop starts, so 25 more are accepted, "type6" to
    // "type30", and "type31" is refused.
    int accepted = 6;
    while (true) {
        auto* instancer = new Instancer();
        const std::string name = "type" + std::to_string(accepted);
        if (!animations->RegisterBinding(name.c_str(), instancer)) {
            // A refused instancer still belongs to the caller. Accepted ones are left to the
            // manager.
            delete instancer;
            break;
        }
        ++accepted;
    }
    EXPECT_EQ(accepted, 31);
}

}  // namespace

// The news page's loading picture in the shipped library: from 0.7 up to 1
// with an ease-in curve in 0.2 s (slow at first), 100 times over, each time
// from 0.7 again, then at rest at 1.
TEST_F(NuvUIAnimationManagerTest, TheNewsLoadingPicturePulsesAHundredTimes) {
    ASSERT_TRUE(AddShippedLibrary("data/ui/social_animations.xml"));

    animations->PlayAnimation(node, "news_loading_pulse", true);
    // A step of no length still writes the values, so the start of the curve can be checked before
    // time moves.
    Run(0.0f);
    EXPECT_NEAR(node->GetAlpha(), 0.7f, 1e-3f);
    // Ease-in follows the square of the time: 0.7 + 0.3 * 0.5 * 0.5 = 0.775, where a straight line
    // would give 0.85.
    Run(0.1f);
    EXPECT_NEAR(node->GetAlpha(), 0.775f, 2e-3f) << "a quarter of the way at half the time";
    Run(0.099f);
    EXPECT_GT(node->GetAlpha(), 0.99f);
    Run(0.002f);
    EXPECT_LT(node->GetAlpha(), 0.71f) << "the next pulse starts again from 0.7";
    // The time is 0.201 here, and 98 steps of 0.2 bring it to 19.801. The hundredth pulse starts
    // at 99 * 0.2 = 19.8, so it has only just begun.
    for (int i = 0; i < 98; ++i) Run(0.2f);
    EXPECT_TRUE(animations->IsAnimationPlaying(node, "news_loading_pulse")) << "the hundredth pulse";
    Run(0.2f);
    // The pulses end at 20 seconds and the step before reaches 20.001; this one moves well clear
    // of that edge before the checks.
    Run(0.1f);
    EXPECT_FALSE(animations->IsAnimationPlaying(node, "news_loading_pulse"));
    EXPECT_NEAR(node->GetAlpha(), 1.0f, 1e-4f);
}

// The interface's motion in the game's shipped library: a window slides along
// its spline path as it fades in, a pressed button gives and springs back, a
// popup's panel drops in and swells while the popup fades in.
TEST_F(NuvUIAnimationManagerTest, TheShippedMotionMovesWindowsButtonsAndPopups) {
    ASSERT_TRUE(AddShippedLibrary("data/ui/interface_animations.xml"));
    // The popup animation finds this child by its name, so the name must match the one used in the
    // shipped library.
    NuvUINode* panel = MakeNode("panel");
    node->AddChild(panel);

    animations->PlayAnimation(node, "window_in", true);
    Run(0.1f);
    EXPECT_LT(node->GetPosition().y, -10.0f) << "still below its place";
    EXPECT_GT(node->GetPosition().y, -48.0f) << "on its way up";
    EXPECT_GT(node->GetAlpha(), 0.2f);
    EXPECT_LT(node->GetAlpha(), 0.9f);
    // Long enough to finish the window's motion, so that it no longer writes the node's alpha when
    // the popup animation starts on the same node.
    Run(1.0f);
    EXPECT_NEAR(node->GetPosition().y, 0.0f, 1e-3f);
    EXPECT_NEAR(node->GetAlpha(), 1.0f, 1e-4f);
    EXPECT_FALSE(animations->IsAnimationPlaying(node, "window_in"));

    animations->PlayAnimation(child, "button_press", true);
    Run(0.06f);
    EXPECT_NEAR(child->GetScale().x, 0.88f, 1e-3f);
    EXPECT_NEAR(child->GetScale().y, 0.88f, 1e-3f);
    // At 0.26 seconds the button is back at full size and its animation has ended by itself, with
    // no call to stop it.
    Run(0.2f);
    EXPECT_NEAR(child->GetScale().x, 1.0f, 1e-4f);
    EXPECT_FALSE(animations->IsAnimationPlaying(child, ""));

    animations->PlayAnimation(node, "popup_open", true);
    Run(0.05f);
    EXPECT_GT(panel->GetPosition().y, 10.0f) << "the panel drops in from above";
    EXPECT_LT(panel->GetScale().x, 1.0f);
    // The window's motion left alpha at 1, so a value below 0.5 shows that the popup started its
    // own fade from the beginning.
    EXPECT_LT(node->GetAlpha(), 0.5f);
    Run(1.0f);
    EXPECT_NEAR(panel->GetPosition().y, 0.0f, 1e-3f);
    EXPECT_NEAR(panel->GetScale().x, 1.0f, 1e-4f);
    EXPECT_NEAR(node->GetAlpha(), 1.0f, 1e-4f);
}
