/*
 * Plays one clip: binds its channels to a model instance's animatables, moves the clip time,
 * raises events and writes curve values. The constructor looks up and sorts the channels; Update
 * sets the time that ApplyAnimation hands to a Curve, where Locate turns it into a row and a
 * fraction and Evaluate turns those into a value. ApplyAnimation keeps one cursor across calls, so
 * a frame must start with ResetCursor and visit the animatables in ascending order. Channel
 * records are pointers into the animation data, which must outlive the stream.
 */
#include "GryAnimStream.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "GryAnimData.h"
#include "GryAnimatable.h"
#include "GryModelInstance.h"
#include "GryRelative.h"
#include "NuvLog.h"

namespace A = GryAnimDataLayout;

namespace {

int16_t ReadI16(const uint8_t* at) {
    int16_t v;
    std::memcpy(&v, at, 2);
    return v;
}

// A value stored as a float or quantised to 16 or 8 bits.
float Decode(const uint8_t* array, size_t index, size_t size, float base, float scale) {
    // Floats are stored as they are and ignore base and scale; a quantised 4 with base 1 and scale
    // 0.5 gives 3.
    if (size == 4) return GryReadF32(array + 4 * index);
    if (size == 2) {
        uint16_t v;
        std::memcpy(&v, array + 2 * index, 2);
        return base + scale * float(v);
    }
    return base + scale * float(array[index]);
}

// Remainder of d modulo m in [0, m).
float Wrap(float d, float m) {
    // fmod keeps the sign of d, so -0.5 modulo 2 gives -0.5 and is lifted to 1.5. A tiny negative
    // remainder can round up to m itself, which the last line folds to 0.
    float r = std::fmod(d, m);
    if (r < 0.0f) r += m;
    return r >= m ? 0.0f : r;
}

// x = (t - t0) / (t1 - t0), 0 when the span is empty.
float Fraction(float t, float t0, float t1) {
    const float span = t1 - t0;
    return span > 0.0f ? (t - t0) / span : 0.0f;
}

enum Infinity : uint8_t { kCycle = 0, kCycleOffset = 1, kLinear = 2, kOscillate = 3 };

// One keyed or sampled channel as the evaluation reads it.
struct Curve {
    const uint8_t* c;
    bool keyed;
    int rows = 0;  // keys or samples
    int components;
    size_t valueSize;
    const uint8_t* values;
    float valueBase, valueScale;

    explicit Curve(const uint8_t* channel) : c(channel) {
        keyed = (c[A::Channel::kKindEncoding] >> 6) == A::kKeyedKind;
        components = int8_t(c[A::Channel::kComponentCount]);
        valueSize = GryAnimValueSize(c);
        const int16_t count = ReadI16(c + A::Channel::kCount);
        const size_t valuesField = keyed ? A::Keyed::kValues : A::Sampled::kValues;
        const size_t baseField = keyed ? A::Keyed::kValueBase : A::Sampled::kValueBase;
        values = GryResolve(c + valuesField);
        valueBase = GryReadF32(c + baseField);
        valueScale = GryReadF32(c + baseField + 4);
        if (components <= 0 || !values || count < 1) return;
        rows = keyed ? count : count / components;
    }

    float First() const { return GryReadF32(c + (keyed ? A::Keyed::kFirstTime : A::Sampled::kStart)); }
    float Last() const { return GryReadF32(c + (keyed ? A::Keyed::kLastTime : A::Sampled::kEnd)); }
    float Interval() const { return GryReadF32(c + A::Sampled::kInterval); }
    float Time(int i) const {
        if (!keyed) return GryReadF32(c + A::Sampled::kFirstSample) + float(i) * Interval();
        const uint8_t* times = GryResolve(c + A::Keyed::kTimes);
        const uint8_t encoding = c[A::Channel::kTimeEncoding];
        if (encoding == A::kUniformTimes) {
            const float t0 = GryReadF32(times), t1 = GryReadF32(times + 4);
            return t0 + float(i) * (t1 - t0);
        }
        const size_t size = encoding == A::kFloatTimes ? 4 : encoding == A::kU16Times ? 2 : 1;
        return Decode(times, size_t(i), size, GryReadF32(c + A::Keyed::kTimeBase),
                      GryReadF32(c + A::Keyed::kTimeBase + 4));
    }
    float Value(size_t index) const { return Decode(values, index, valueSize, valueBase, valueScale); }
    // An in- or out-control value; missing controls fall back to fallback.
    float Control(size_t field, size_t baseField, size_t index, float fallback) const {
        const uint8_t* array = GryResolve(c + field);
        if (!array) return fallback;
        return Decode(array, index, valueSize, GryReadF32(c + baseField), GryReadF32(c + baseField + 4));
    }
    uint8_t Interpolation(int row) const {
        const uint8_t* bytes = GryResolve(c + A::Keyed::kInterpolations);
        if (!bytes) return 0;
        return ReadI16(c + A::Keyed::kInterpolationCount) > 1 ? bytes[row] : bytes[0];
    }

    // Row r, fraction x and cycle offset o at time t; row is the search cache.
    void Locate(float t, int32_t& row, float& x, float& o) const {
        o = 0.0f;
        x = 0.0f;
        if (rows < 2) {
            row = 0;
            return;
        }
        const float first = First(), last = Last(), span = last - first;
        const bool before = t <= first, after = !before && t >= last;
        if (before || after) {
            const uint8_t mode = c[before ? A::Channel::kPreInfinity : A::Channel::kPostInfinity];
            const float d = t - first;
            const bool cycles = mode == kCycle || mode == kCycleOffset || mode == kOscillate;
            if (cycles && span > 0.0f && std::isfinite(d)) {
                if (mode == kCycle) {
                    t = first + Wrap(d, span);
                } else if (mode == kCycleOffset) {
                    // n counts the whole cycles passed and is negative before the start. For
                    // single values rising from 0 to 10 over 2 seconds, d = 5 gives n = 2, an
                    // offset of 20 and a time 1 second into the curve.
                    const float n = std::floor(d / span);
                    o = n * (Value(size_t(rows - 1)) - Value(0));
                    t = first + span * (d / span - n);
                } else {
                    // The pattern repeats every two spans and runs backwards in the second: with
                    // span 2, d = 3 gives g = 3 and a time 1 second after first.
                    const float g = Wrap(d, 2.0f * span);
                    t = first + (g > span ? 2.0f * span - g : g);
                }
            } else if (mode == kLinear) {
                // x is left outside 0 to 1 so that linear evaluation extends the end segment: keys
                // at 1 and 2 with t = 0.5 give row 0 and x = -0.5.
                if (before) {
                    row = 0;
                    x = SafeDivide(t - first, keyed ? Time(1) - Time(0) : Interval());
                } else {
                    row = rows - 2;
                    x = keyed ? SafeDivide(t - Time(rows - 2), Time(rows - 1) - Time(rows - 2))
                              : SafeDivide(t - Time(rows - 2), Interval());
                }
                return;
            } else {
                // Constant (and a cycle over an empty span): hold the end key.
                row = before ? 0 : rows - 2;
                // Evaluate reads both row and row + 1, so the last key is expressed as row rows -
                // 2 with x = 1.
                x = before ? 0.0f : 1.0f;
                return;
            }
        }
        // The search starts at the row found by the previous call, which takes few steps when time
        // moves little. The clamp keeps both the row and its successor valid, even if the cached
        // row is out of range.
        int32_t r = std::clamp(row, 0, rows - 2);
        while (r >= 1 && t < Time(r)) --r;
        while (r < rows - 2 && t >= Time(r + 1)) ++r;
        row = r;
        x = Fraction(t, Time(r), Time(r + 1));
    }

    static float SafeDivide(float a, float b) { return b != 0.0f && std::isfinite(b) ? a / b : 0.0f; }

    float Evaluate(int32_t row, float x, int k, float o) const {
        const size_t g = size_t(row) * size_t(components) + size_t(k);
        if (rows < 2) return Value(size_t(k));
        const float gv = Value(g), hv = Value(g + size_t(components));
        if (!keyed) return o + gv + x * (hv - gv);
        switch (Interpolation(row)) {
            // Cubic Bezier with the time fraction used directly as its parameter. Without control
            // arrays the key values stand in, which gives an ease: going from 0 to 1, x = 0.25
            // yields 0.15625.
            case 1: {
                const float c1 = Control(A::Keyed::kOuts, A::Keyed::kOutBase, g, gv);
                const float c2 = Control(A::Keyed::kIns, A::Keyed::kInBase, g + size_t(components), hv);
                const float u = 1.0f - x;
                return o + u * u * u * gv + 3.0f * x * u * u * c1 + 3.0f * x * x * u * c2 + x * x * x * hv;
            }
            case 5:
                // Stepped keys hold the row's value. The test on x is what lets the last key
                // appear, as row stops at rows - 2.
                return x >= 1.0f ? hv : gv;
            default:
                return o + gv + x * (hv - gv);
        }
    }
};

// How many leading entries of value a channel may write. The largest answer, 16, equals the size
// of that array, so a new type must not exceed it.
int SlotsOf(uint32_t type) {
    switch (type) {
        case GryAnimatable::kRotateAxis:
            return 4;
        case GryAnimatable::kMatrix:
            return 16;
        case GryAnimatable::kMaterial:
            return 10;
        case GryAnimatable::kMorphWeights:
            return 16;
        default:
            return 3;
    }
}

}  // namespace

GryAnimStream::GryAnimStream(const GryAnimData* data, int32_t clip, GryModelInstance* instance, bool loop)
    : m_data(data), m_loop(loop ? 1 : 0) {
    const int32_t clips = data ? data->GetClipCount() : 0;
    if (clip < 0 || clip >= clips) {
        static bool s_warned = false;
        if (!s_warned) {
            s_warned = true;
            NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_WARN,
                   "WARNING!!! GryAnimStream: Trying to play a clip that is out of range, setting to zero");
        }
        clip = 0;
    }
    m_clipIndex = clip;
    m_clip = data ? data->GetClip(clip) : nullptr;
    // Without data, or with a block that has no clips, the stream stays empty: no channels, and
    // start, end and time all 0.
    if (!m_clip) return;
    m_time = m_previousTime = Start();

    const int16_t count = ReadI16(m_clip + A::Clip::kChannelCount);
    // Given an instance, channels without a match get the index one past its last animatable, so
    // they sort to the end and a pass over the animatables never reaches them.
    const int unbound = instance ? int(instance->GetAnimatableCount()) : 0;
    m_channels.reserve(size_t(std::max<int16_t>(count, 0)));
    for (int16_t j = 0; j < count; ++j) {
        Channel channel;
        channel.record = data->GetChannel(ReadI16(m_clip + A::Clip::kChannels + 2 * size_t(j)));
        const int found =
            instance ? instance->FindAnimatable(GryReadU32(channel.record + A::Channel::kId)) : -1;
        channel.bound = found >= 0 ? found : unbound;
        if (found < 0) {
            static bool s_warned = false;
            if (!s_warned) {
                s_warned = true;
                // Channel records carry no name.
                NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_WARN,
                       "An Animatable could not be found to match Channel '%s'", "[null]");
            }
        }
        m_channels.push_back(channel);
    }
    // ApplyAnimation relies on the ascending order. Stability keeps the clip's own order among
    // channels of one animatable, so when two write the same component the later one wins.
    std::stable_sort(m_channels.begin(), m_channels.end(),
                     [](const Channel& a, const Channel& b) { return a.bound < b.bound; });
}

float GryAnimStream::Start() const {
    return m_clip ? GryReadF32(m_clip + A::Clip::kStart) : 0.0f;
}

float GryAnimStream::End() const {
    return m_clip ? GryReadF32(m_clip + A::Clip::kEnd) : 0.0f;
}

const char* GryAnimStream::GetClipName() const {
    const char* name = GetAnimClipName(m_data, m_clipIndex);
    return name ? name : "";
}

std::vector<int> GryAnimStream::GetBindings() const {
    std::vector<int> out;
    for (const Channel& c : m_channels) out.push_back(c.bound);
    return out;
}

void GryAnimStream::SetNormalizedTime(float t) {
    m_previousTime = m_time;
    m_time = Start() + std::clamp(t, 0.0f, 1.0f) * (End() - Start());
}

void GryAnimStream::Deliver(GryAnimEvent* event, const char* name) const {
    if (event) event->Fire(GetClipName(), name);
}

void GryAnimStream::Update(float dt, GryAnimEvent* event) {
    m_previousTime = m_time;
    m_time += dt;
    const float start = Start(), end = End();
    if (m_loop && m_time > end) {
        const float span = end - start;
        if (!(span > 0.0f)) {
            // A clip without length holds at its start.
            m_time = m_previousTime = start;
        } else {
            // The time steps back whole spans into (end - span, end], in one go:
            // a very short clip would otherwise take millions of steps.
            const double over = double(m_time) - double(end);
            // With a clip from 0 to 2 and a time of 5, over is 3, the remainder 1 and back 1, so
            // the time becomes 1 after ceil(3 / 2) = 2 loops. An exact multiple lands on end, not
            // on start.
            double back = std::fmod(over, double(span));  // exact
            back = back > 0.0 ? double(span) - back : 0.0;
            m_time = std::clamp(float(double(end) - back), start, end);
            const double loops = std::ceil(over / double(span));
            // The limit is tested on the double before the cast, since converting a huge or
            // infinite count to int is undefined.
            const int events = loops < double(kMaxLoopEvents) ? std::max(1, int(loops)) : kMaxLoopEvents;
            for (int i = 0; i < events; ++i) Deliver(event, "LOOP");
        }
    }
    if (!event) return;
    DeliverClipEvents(event);
    // Testing both times raises END on the update that reaches end and not on the ones after it.
    // IsFinished needs a time beyond end, so landing exactly on it raises END while IsFinished is
    // still false.
    if (!m_loop && m_previousTime < end && end <= m_time) Deliver(event, "END");
}

void GryAnimStream::DeliverClipEvents(GryAnimEvent* event) const {
    if (!m_clip) return;
    const float p = m_previousTime, t = m_time;
    // Without this test the second form of due below would hold for every event whenever the time
    // stands still.
    if (t == p) return;
    const int32_t count = GryReadI32(m_clip + A::Clip::kEventCount);
    const uint8_t* events = count > 0 ? GryResolve(m_clip + A::Clip::kEvents) : nullptr;
    for (int32_t i = 0; events && i < count; ++i) {
        const uint8_t* e = events + A::kEventSize * size_t(i);
        const float time = GryReadF32(e);
        // Moving forward covers times after p up to and including t, so an event exactly at t is
        // not raised again by the next update. After a wrap t lies below p: with p = 1.8 and t =
        // 0.3, events at 1.9 and 0.2 are due and one at 1 is not.
        const bool due = t > p ? (p < time && time <= t) : (time <= t || time > p);
        // Stopping early relies on events sorted by time. After a wrap the whole list is scanned,
        // as due events can sit at both ends.
        if (t > p && time > t) break;
        if (!due) continue;
        char name[A::kEventNameSize + 1] = {};
        std::memcpy(name, e + 4, A::kEventNameSize);
        Deliver(event, name);
    }
}

uint32_t GryAnimStream::ApplyAnimation(GryAnimatable& live, int a) {
    const int slots = SlotsOf(live.type);
    uint32_t mask = 0;
    // The cursor halts at the first channel of another animatable. If a caller skips an index that
    // has channels, it stays there and later calls write nothing until ResetCursor.
    for (; m_cursor < m_channels.size() && m_channels[m_cursor].bound == a; ++m_cursor) {
        Channel& channel = m_channels[m_cursor];
        const uint8_t* c = channel.record;
        const uint8_t kind = c[A::Channel::kKindEncoding] >> 6;
        const int component = int8_t(c[A::Channel::kComponent]);
        if (kind == A::kConstantKind) {
            if (component >= 0 && component < slots) {
                live.value[component] = GryReadF32(c + A::Channel::kConstant);
                mask |= 1u << component;
            }
            live.flags |= GryAnimatable::kFlagConstant | GryAnimatable::kFlagWritten;
            continue;
        }
        if (kind != A::kKeyedKind && kind != A::kSampledKind) continue;
        const Curve curve(c);
        if (curve.rows < 1) continue;  // no keys, or no complete sample
        float x, o;
        curve.Locate(m_time, channel.row, x, o);
        // A one-component channel with a component index writes just that entry. Other channels
        // fill value from entry 0 upwards, or write no value on a material; those with more
        // components than slots are logged and not written.
        if (component >= 0 && curve.components == 1) {
            if (component < slots) {
                live.value[component] = curve.Evaluate(channel.row, x, 0, o);
                mask |= 1u << component;
            } else {
                NuvLogPrintf("AnimStream::ApplyAnimation - Overflow(2)\n");
            }
        } else if (live.type != GryAnimatable::kMaterial) {
            if (curve.components > slots) {
                NuvLogPrintf("AnimStream::ApplyAnimation - Overflow(1)\n");
            } else {
                // Matrices are stepped, never interpolated.
                const float xk = live.type == GryAnimatable::kMatrix ? 0.0f : x;
                for (int k = 0; k < curve.components; ++k) {
                    live.value[k] = curve.Evaluate(channel.row, xk, k, o);
                    mask |= 1u << k;
                }
            }
        }
        live.flags |= GryAnimatable::kFlagWritten;
    }
    return mask;
}
