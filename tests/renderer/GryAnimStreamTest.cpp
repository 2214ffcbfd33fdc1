// Clip playback: curve values (interpolation, infinity behaviours,
// quantisation, samples, degenerate channels), clip time with its events,
// clip lookup, channel binding, and the checks made when data loads.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "AnimationFixture.h"
#include "GryAnimData.h"

using namespace zovtest;
using W = GryAnimDataWriter;

namespace {

// Global because Record is a plain function with no object to write to. SetUp clears it for each
// test, and tests clear it again between steps. Entries read clip:event, such as walk:step.
std::vector<std::string> g_events;
void Record(const char* clip, const char* event) {
    g_events.push_back(std::string(clip) + ":" + event);
}

// One node with three animatables: translate (id 1), visibility (id 2),
// rotate about an axis (id 3).
class AnimStream : public AnimationFiles {
protected:
    // The base SetUp creates the global resource set and has to run before UseOneNode loads the
    // model. The animatables get the indices 0, 1 and 2 for the ids 1, 2 and 3; tests pass ids to
    // the writer but indices to Applied.
    void SetUp() override {
        AnimationFiles::SetUp();
        UseOneNode({MakeAnimatable(0, 1, 0, {0, 0, 0}), MakeAnimatable(7, 2, 0, {1}),
                    MakeAnimatable(1, 3, 0, {0, 0, 1, 0})});
        g_events.clear();
        event.AddFunction(&Record);
    }
    // Live animatable a after applying stream s at its current time.
    GryAnimatable Applied(GryAnimStream& s, int a, uint32_t* mask = nullptr) {
        // The loop works on copies of the animatables, so what the stream writes is seen in the
        // returned value and not in the instance. Animatables are offered in ascending order from
        // 0 after the cursor is reset, matching the order of the sorted bindings, even when only
        // the last is wanted. The mask is overwritten on each pass, so it describes animatable a
        // alone.
        instance->ApplyAnimation(nullptr);
        s.ResetCursor();
        GryAnimatable live = instance->GetAnimatable(0);
        for (int i = 0; i <= a; ++i) {
            live = instance->GetAnimatable(size_t(i));
            const uint32_t m = s.ApplyAnimation(live, i);
            if (mask) *mask = m;
        }
        return live;
    }

    GryAnimEvent event;
};

// The text serves both as the clip's name and as the trace label when a case fails.
struct CurveCase {
    const char* what;
    W::KeyedDesc keyed;
    float time;
    float expected;
};

// Takes the description by value, so ramp and late can be reused with other behaviours.
W::KeyedDesc With(W::KeyedDesc k, uint8_t pre, uint8_t post) {
    k.pre = pre;
    k.post = post;
    return k;
}

TEST_F(AnimStream, KeyedCurvesInterpolateAndExtrapolate) {
    const W::KeyedDesc ramp = Keys(1, 0, {{0, 0}, {1, 10}});
    const W::KeyedDesc late = Keys(1, 0, {{1, 0}, {2, 10}});
    W::KeyedDesc step = Keys(1, 0, {{0, 0}, {1, 10}, {2, 20}});
    step.interpolations = {W::kStep};
    W::KeyedDesc bezier = ramp;
    bezier.interpolations = {W::kBezier, W::kBezier};
    // The out-control of a key and the in-control of the next one count.
    bezier.outs = {10, -50};
    // The segment uses the values 0, 10, 10 and 10, which at its middle give (0 + 3 * 10 + 3 * 10
    // + 10) / 8 = 8.75. The two -50 controls face away from the segment; using either would pull
    // the result far off.
    bezier.ins = {-50, 10};
    W::KeyedDesc quantised = Keys(1, 0, {{0, -4}, {1, 4}});
    quantised.valueEncoding = W::kU16;
    quantised.timeEncoding = W::kU8Times;
    W::KeyedDesc uniform = Keys(1, 0, {{0, 0}, {0.5f, 10}, {1, 20}});
    uniform.timeEncoding = W::kUniformTimes;
    const W::KeyedDesc single = Keys(1, 0, {{3, 7}});

    // The ramp covers times 0 to 1 and late covers 1 to 2, both rising by 10. Cycling late at 0.25
    // reads it at 1.25, giving 2.5; with offset, one cycle's rise is taken off, giving -7.5. The
    // ramp at 2.25 is two cycles on, so 2.5 + 20 = 22.5. Oscillating at 1.25 runs back to 0.75,
    // giving 7.5.
    const CurveCase cases[] = {
        {"linear inside", ramp, 0.25f, 2.5f},
        {"linear after the last key", With(ramp, W::kConstant, W::kLinear), 2.0f, 20.0f},
        {"linear before the first key", With(late, W::kLinear, W::kConstant), 0.5f, -5.0f},
        {"constant after", ramp, 5.0f, 10.0f},
        {"constant before", late, 0.0f, 0.0f},
        {"cycle before", With(late, W::kCycle, W::kConstant), 0.25f, 2.5f},
        {"cycle with offset before", With(late, W::kCycleOffset, W::kConstant), 0.25f, -7.5f},
        {"cycle with offset after", With(ramp, W::kConstant, W::kCycleOffset), 2.25f, 22.5f},
        {"cycle at the last key folds to the first", With(ramp, W::kConstant, W::kCycle), 1.0f, 0.0f},
        {"oscillate after", With(ramp, W::kConstant, W::kOscillate), 1.25f, 7.5f},
        {"step holds the key before", step, 0.99f, 0.0f},
        {"step at a key", step, 1.0f, 10.0f},
        {"Bezier through the controls", bezier, 0.5f, 8.75f},
        {"16-bit values, 8-bit times", quantised, 0.5f, 0.0f},
        {"uniform key spacing", uniform, 0.75f, 15.0f},
        {"a single key everywhere", single, -4.0f, 7.0f},
    };
    W w;
    // Clips are added in the order of the cases, so the index i below selects both the case and
    // its clip.
    for (const CurveCase& c : cases) w.AddClip(c.what, 0, 10, {w.AddKeyed(c.keyed)});
    auto* data = LoadAnimation("anims/curves.anim", w);
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].what);
        GryAnimStream s(data->GetData(), i, instance.get(), false);
        s.SetTime(cases[i].time, cases[i].time);
        uint32_t mask = 0;
        const GryAnimatable live = Applied(s, 0, &mask);
        EXPECT_NEAR(live.value[0], cases[i].expected, 1e-3f);
        // Bit 0 stands for component 0, the only one these channels drive.
        EXPECT_EQ(mask, 1u);
        EXPECT_EQ(live.flags, GryAnimatable::kFlagWritten);
    }
}

TEST_F(AnimStream, SampledChannelsAndComponents) {
    W::SampledDesc samples;
    samples.id = 1;
    samples.components = 3;
    samples.start = 0;
    samples.end = 1;
    samples.interval = 0.5f;
    // Three components for each sample: (0, 1, 2) at time 0, (10, 11, 12) at 0.5 and (20, 21, 22)
    // at 1. Time 0.75 lies midway between the last two, so component 0 is 15 and component 2 is
    // 17.
    samples.values = {0, 1, 2, 10, 11, 12, 20, 21, 22};
    samples.post = W::kLinear;
    W w;
    w.AddClip("s", 0, 2, {w.AddSampled(samples)});
    GryAnimStream s(LoadAnimation("anims/samples.anim", w)->GetData(), 0, instance.get(), false);
    uint32_t mask = 0;
    s.SetTime(0.75f, 0.75f);
    GryAnimatable live = Applied(s, 0, &mask);
    // All three components were written, one bit each: 1 + 2 + 4.
    EXPECT_EQ(mask, 7u);
    EXPECT_NEAR(live.value[0], 15.0f, 1e-4f);
    EXPECT_NEAR(live.value[2], 17.0f, 1e-4f);
    s.SetTime(1.5f, 1.5f);  // linear from the last two samples
    // Component 1 rises from 11 to 21 over the last 0.5, so another 0.5 past the end adds 10 to
    // 21.
    EXPECT_NEAR(Applied(s, 0).value[1], 31.0f, 1e-4f);
}

TEST_F(AnimStream, ConstantsOverflowsAndDegenerateChannels) {
    W w;
    const int constant = w.AddConstant(1, 1, 4.0f);
    const int allComponents = w.AddConstant(2, -1, 4.0f);
    const int tooFar = w.AddKeyed(Keys(1, 5, {{0, 1}, {1, 2}}));  // translate has 3 values
    // Both keys share time 1, so the span is zero and a cycle has no length to fold a time by.
    W::KeyedDesc sameTimes = Keys(3, 3, {{1, 0}, {1, 10}});
    sameTimes.pre = W::kCycle;
    // A channel with no components must leave its animatable at rest even though it holds values.
    W::SampledDesc empty;
    empty.id = 1;
    empty.components = 0;
    empty.values = {1, 2};
    W::SampledDesc noInterval;
    noInterval.id = 3;
    noInterval.component = 3;
    noInterval.values = {6, 8};
    // Linear extension takes its slope from the sample spacing, which this channel does not set.
    noInterval.post = W::kLinear;
    w.AddClip("constant", 0, 1, {constant, allComponents});
    w.AddClip("overflow", 0, 1, {tooFar});
    w.AddClip("degenerate", 0, 1, {w.AddKeyed(sameTimes), w.AddSampled(empty)});
    w.AddClip("no interval", 0, 1, {w.AddSampled(noInterval)});
    auto* data = LoadAnimation("anims/odd.anim", w);

    GryAnimStream constants(data->GetData(), 0, instance.get(), false);
    GryAnimatable translate = Applied(constants, 0);
    EXPECT_EQ(translate.value[1], 4.0f);
    EXPECT_EQ(translate.flags, GryAnimatable::kFlagConstant | GryAnimatable::kFlagWritten);
    GryAnimatable visibility = Applied(constants, 1);
    EXPECT_EQ(visibility.value[0], 1.0f) << "component -1 writes nothing";
    // Visibility still has its rest value 1 and not the channel's 4, but the flags are set as for
    // a channel that writes.
    EXPECT_EQ(visibility.flags, GryAnimatable::kFlagConstant | GryAnimatable::kFlagWritten);

    GryAnimStream overflow(data->GetData(), 1, instance.get(), false);
    // Starts at 1 so that the 0 expected below can only come from the call.
    uint32_t mask = 1;
    translate = Applied(overflow, 0, &mask);
    EXPECT_EQ(mask, 0u);
    EXPECT_EQ(translate.flags, GryAnimatable::kFlagWritten) << "still marked";

    // These are the clips "degenerate" and "no interval", by the order of the AddClip calls. Times
    // before, at and after the keys are tried, since each side takes a different route through the
    // curve. Only a finite result is asked for, not a particular value.
    for (int clip : {2, 3}) {
        GryAnimStream s(data->GetData(), clip, instance.get(), false);
        for (float t : {-1.0f, 0.0f, 1.0f, 2.0f}) {
            s.SetTime(t, t);
            const GryAnimatable rotate = Applied(s, 2);
            EXPECT_TRUE(std::isfinite(rotate.value[3])) << "clip " << clip << " at " << t;
            EXPECT_EQ(Applied(s, 0).value[0], 0.0f) << "translate stays at rest";
        }
    }
}

TEST_F(AnimStream, ClipTimeLoopsEndsAndDeliversEvents) {
    W w;
    w.AddClip("walk", 0, 1, {}, {{0.0f, "start"}, {0.5f, "step"}, {0.95f, "late"}});
    w.AddClip("flat", 2, 2, {});
    auto* data = LoadAnimation("anims/walk.anim", w);

    GryAnimStream loop(data->GetData(), 0, instance.get(), true);
    loop.Update(0.4f, &event);
    EXPECT_EQ(g_events, (std::vector<std::string>{})) << "an event at the start time is not delivered";
    loop.Update(0.5f, &event);  // 0.4 -> 0.9
    EXPECT_EQ(g_events, (std::vector<std::string>{"walk:step"}));
    g_events.clear();
    loop.Update(2.5f, &event);  // 0.9 -> 3.4, wraps three times to 0.4
    EXPECT_NEAR(loop.GetTime(), 0.4f, 1e-5f);
    // The LOOP events come first, one for each wrap, followed by the clip's own events at most
    // once each. Those are picked by the old time 0.9 and the folded time 0.4: start at 0 and late
    // at 0.95 qualify, while step at 0.5 does not, even though full passes went over it.
    EXPECT_EQ(g_events,
              (std::vector<std::string>{"walk:LOOP", "walk:LOOP", "walk:LOOP", "walk:start", "walk:late"}));
    EXPECT_FALSE(loop.IsFinished());

    GryAnimStream once(data->GetData(), 0, instance.get(), false);
    once.SetTime(0.9f, 0.9f);
    g_events.clear();
    once.Update(0.1f, &event);
    EXPECT_EQ(g_events, (std::vector<std::string>{"walk:late", "walk:END"}));
    // The time now equals the end, and END has been sent. The next update moves past the end,
    // which finishes the stream without a second END.
    EXPECT_FALSE(once.IsFinished()) << "finished only after the end time";
    g_events.clear();
    once.Update(0.1f, &event);
    EXPECT_TRUE(g_events.empty());
    EXPECT_TRUE(once.IsFinished());

    // Backwards: events between the times, no LOOP or END.
    once.SetTime(0.6f, 0.6f);
    once.Update(-0.2f, &event);
    EXPECT_EQ(g_events, (std::vector<std::string>{"walk:start", "walk:late"}));

    // A looping clip without length holds at its start; a step far beyond
    // the clip still ends.
    GryAnimStream flat(data->GetData(), 1, instance.get(), true);
    flat.Update(0.5f, &event);
    EXPECT_EQ(flat.GetTime(), 2.0f);
    loop.Update(1e9f, nullptr);
    // Only the range is checked: at this size a float cannot hold the fraction that would decide
    // the exact place in the clip.
    EXPECT_GE(loop.GetTime(), 0.0f);
    EXPECT_LE(loop.GetTime(), 1.0f);
    // Landing exactly on a later end takes the end, as single steps would.
    loop.SetTime(0.5f, 0.5f);
    loop.Update(1.5f, nullptr);
    // The sum is 2.0, the second end of a clip of length 1. A plain remainder would give 0, so the
    // exact multiple has to be kept at the end.
    EXPECT_EQ(loop.GetTime(), 1.0f);
}

// A clip far shorter than a frame wraps in one step with a bounded number of
// "LOOP" events.
TEST_F(AnimStream, TinyLoopingClipsWrapInOneStep) {
    W w;
    // An update of 0.2 spans about twenty million lengths of this clip, so stepping through the
    // wraps one by one would show in the time limit below.
    w.AddClip("blink", 0, 1e-8f, {});
    auto* data = LoadAnimation("anims/blink.anim", w);
    GryAnimStream blink(data->GetData(), 0, instance.get(), true);
    const auto started = std::chrono::steady_clock::now();
    blink.Update(0.2f, &event);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(50));
    // The clip has no events of its own, so each entry is a LOOP and the count is exactly the cap.
    EXPECT_EQ(g_events.size(), size_t(GryAnimStream::kMaxLoopEvents));
    EXPECT_GE(blink.GetTime(), 0.0f);
    EXPECT_LE(blink.GetTime(), 1e-8f);
}

TEST_F(AnimStream, ClipsAreFoundByNamePrefix) {
    const std::string long40 = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";
    W w;
    w.AddClip("run_fast", 0, 1, {});
    w.AddClip("run", 0, 1, {});
    w.AddClip(long40, 0, 1, {});
    auto* data = LoadAnimation("anims/names.anim", w);
    const GryAnimData* d = data->GetData();
    // The clip named exactly "run" is at index 1, but the search takes the first prefix match and
    // does not prefer an exact one. The order of clips in the data therefore matters.
    EXPECT_EQ(GryAnimData::FindClip(d, "run"), 0) << "the earlier clip whose name starts with it";
    EXPECT_EQ(GryAnimData::FindClip(d, "run_f"), 0);
    EXPECT_EQ(GryAnimData::FindClip(d, ""), 0);
    EXPECT_EQ(GryAnimData::FindClip(d, "walk"), -1);
    // The names differ only from character 33 on, which the comparison does not reach. The stored
    // name is cut to the same 32 characters, as checked next.
    EXPECT_EQ(GryAnimData::FindClip(d, (long40.substr(0, 32) + "zzzzzzzz").c_str()), 2)
        << "32 characters compared";
    EXPECT_EQ(GetAnimClipName(d, 2), long40.substr(0, 32));
    EXPECT_EQ(GetAnimClipName(d, 3), nullptr);

    ColladaAnimationBlendNode node(instance.get());
    EXPECT_FALSE(node.PlayClipByName(data, "walk", 0, true));
    EXPECT_FALSE(node.IsPlayingClip(data, "run"));
    EXPECT_TRUE(node.PlayClipByName(data, "run_", 0, true));
    // The question is answered by prefix as well: "run" leads to clip 0, the one started through
    // "run_".
    EXPECT_TRUE(node.IsPlayingClip(data, "run"));
    EXPECT_FALSE(node.PlayClipByName(data, "walk", 0, true));
    EXPECT_TRUE(node.IsPlayingClip(data, "run")) << "an unknown name changes nothing";
}

TEST_F(AnimStream, ChannelsBindByIdAndSortByAnimatable) {
    W w;
    // The channels are added out of order and one has the id 99, which no animatable carries, so
    // both sorting and binding have work to do.
    const int c3 = w.AddConstant(3, 3, 30);
    const int c99 = w.AddConstant(99, 0, 1);
    const int c1 = w.AddConstant(1, 0, 10);
    const int c1b = w.AddConstant(1, 1, 11);
    w.AddClip("all", 0, 1, {c3, c99, c1, c1b});
    auto* data = LoadAnimation("anims/bind.anim", w);
    for (int32_t clip : {0, 5, -1}) {  // out-of-range clips play clip 0
        SCOPED_TRACE(clip);
        GryAnimStream s(data->GetData(), clip, instance.get(), false);
        EXPECT_EQ(s.GetClipIndex(), 0);
        // The entries are animatable indices: two channels for translate (0), one for rotate (2),
        // then 3, the number of animatables, which marks the channel for id 99 as unbound.
        EXPECT_EQ(s.GetBindings(), (std::vector<int>{0, 0, 2, 3})) << "unbound channels go last";
        const GryAnimatable translate = Applied(s, 0);
        EXPECT_EQ(translate.value[0], 10.0f);
        EXPECT_EQ(translate.value[1], 11.0f);
        EXPECT_EQ(Applied(s, 2).value[3], 30.0f);
    }
}

TEST_F(AnimStream, LoadingRejectsChannelArraysOutsideTheBlock) {
    W w;
    w.AddClip("c", 0, 1, {w.AddKeyed(Keys(1, 0, {{0, 0}, {1, 1}}))});
    std::vector<uint8_t> bytes = w.Build();
    std::string reason;
    // The untouched bytes must load first. That shows the later rejection is due to the changed
    // field alone, and it gives access to the channel's position.
    std::unique_ptr<GryAnimData> good(GryAnimData::FromBytes(bytes.data(), bytes.size(), reason));
    ASSERT_TRUE(good) << reason;
    // The values pointer of the one channel, moved past the end.
    const uint8_t* channel = good->GetChannel(0);
    const size_t valuesField = size_t(channel - good->GetRoot()) + GryAnimDataLayout::Keyed::kValues;
    // The stored offset counts from the field itself, so the distance from the field to the end of
    // the block makes the values start just past the last byte.
    const int32_t past = int32_t(bytes.size() - valuesField);
    std::memcpy(&bytes[valuesField], &past, 4);
    EXPECT_EQ(GryAnimData::FromBytes(bytes.data(), bytes.size(), reason), nullptr);
    // Checking the reason makes sure the values array was refused, and not some other part of the
    // data.
    EXPECT_NE(reason.find("key values"), std::string::npos) << reason;
}

}  // namespace
