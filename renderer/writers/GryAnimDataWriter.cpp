/*
 * Collects channel and clip descriptions, then lays them out as one binary block. The Add methods
 * return positions in their lists, and clips name their channels by these numbers, so Build must
 * write the channels in the order they were added. Build changes nothing in the writer: more can
 * be added afterwards and the block built again.
 */
#include "GryAnimDataWriter.h"

#include <algorithm>
#include <cmath>

#include "GryAnimData.h"
#include "GryBlockWriter.h"

namespace A = GryAnimDataLayout;

namespace {

// Base and scale stay 0 when the values are stored as plain floats.
struct Encoded {
    std::vector<uint8_t> bytes;
    float base = 0.0f, scale = 0.0f;
};

// Floats as stored under an encoding: 4-byte floats, or base + scale x an
// unsigned integer of 2 or 1 bytes spanning the values' range.
Encoded Encode(const std::vector<float>& values, size_t size) {
    Encoded out;
    if (size == 4) {
        out.bytes.resize(4 * values.size());
        if (!values.empty()) std::memcpy(out.bytes.data(), values.data(), out.bytes.size());
        return out;
    }
    // The range is split into equal steps, so the lowest value stores 0 and the highest the top
    // level. With one byte, values from 2 to 12 give base 2 and scale 10/255; the value 4 is then
    // stored as 51.
    const float levels = size == 2 ? 65535.0f : 255.0f;
    if (!values.empty()) {
        const auto [low, high] = std::minmax_element(values.begin(), values.end());
        out.base = *low;
        out.scale = (*high - *low) / levels;
    }
    for (float v : values) {
        // When all values are equal the scale is 0; storing 0 avoids the division, and the base
        // alone gives the value back.
        const float q = out.scale > 0.0f ? std::round((v - out.base) / out.scale) : 0.0f;
        const uint32_t stored = uint32_t(std::clamp(q, 0.0f, levels));
        // The low byte goes first, then the high byte for two-byte values.
        out.bytes.push_back(uint8_t(stored));
        if (size == 2) out.bytes.push_back(uint8_t(stored >> 8));
    }
    return out;
}

// Values of 16 components are stored as floats whatever encoding was asked for. An encoding that
// is neither float nor 16-bit takes one byte.
size_t ValueSize(uint8_t encoding, int8_t components) {
    if (components == 16 || encoding == A::kFloatEncoding) return 4;
    return encoding == A::kU16Encoding ? 2 : 1;
}

// Stores encoded values and points field at them; base and scale at baseField.
void Place(GryBlockWriter& b, size_t record, size_t field, size_t baseField, const Encoded& e) {
    // An empty array, such as omitted curve controls, takes no space and leaves its pointer, base
    // and scale fields unwritten.
    if (e.bytes.empty()) return;
    const size_t at = b.Alloc(e.bytes.size());
    b.Bytes(at, e.bytes.data(), e.bytes.size());
    b.Ptr(record + field, at);
    b.F32(record + baseField, e.base);
    b.F32(record + baseField + 4, e.scale);
}

void Common(GryBlockWriter& b, size_t at, uint32_t id, int8_t component, uint8_t kind, uint8_t encoding,
            int8_t components) {
    b.U32(at + A::Channel::kId, id);
    b.Bytes(at + A::Channel::kComponent, &component, 1);
    // Kind and encoding share a byte: the kind in the top two bits, the encoding in the low six.
    // Kind 2 with encoding 0x10 gives 0x90.
    const uint8_t kindEncoding = uint8_t(kind << 6 | (encoding & 0x3f));
    b.Bytes(at + A::Channel::kKindEncoding, &kindEncoding, 1);
    b.Bytes(at + A::Channel::kComponentCount, &components, 1);
}

// The count is stored as a signed 16-bit number, so it must not exceed 32767.
void Small(GryBlockWriter& b, size_t at, uint8_t pre, uint8_t post, size_t count) {
    b.Bytes(at + A::Channel::kPreInfinity, &pre, 1);
    b.Bytes(at + A::Channel::kPostInfinity, &post, 1);
    const int16_t n = int16_t(count);
    b.Bytes(at + A::Channel::kCount, &n, 2);
}

}  // namespace

int GryAnimDataWriter::AddConstant(uint32_t id, int8_t component, float value) {
    m_channels.push_back({A::kConstantKind, id, component, value, {}, {}});
    return int(m_channels.size() - 1);
}

int GryAnimDataWriter::AddKeyed(const KeyedDesc& channel) {
    m_channels.push_back({A::kKeyedKind, channel.id, channel.component, 0.0f, channel, {}});
    return int(m_channels.size() - 1);
}

int GryAnimDataWriter::AddSampled(const SampledDesc& channel) {
    m_channels.push_back({A::kSampledKind, channel.id, channel.component, 0.0f, {}, channel});
    return int(m_channels.size() - 1);
}

int GryAnimDataWriter::AddClip(const std::string& name, float start, float end,
                               const std::vector<int>& channels, std::vector<EventDesc> events) {
    // A stable sort keeps events of equal time in the order the caller gave them.
    std::stable_sort(events.begin(), events.end(),
                     [](const EventDesc& a, const EventDesc& b) { return a.time < b.time; });
    m_clips.push_back({name.substr(0, A::Clip::kNameSize), start, end, channels, std::move(events)});
    return int(m_clips.size() - 1);
}

std::vector<uint8_t> GryAnimDataWriter::Build() const {
    GryBlockWriter b;
    // The root has to be the first allocation, since both pointer arrays are written into it below
    // at the fixed offsets 0 and 12.
    b.Alloc(A::kRootSize);

    std::vector<size_t> channels;
    for (const ChannelDesc& c : m_channels) {
        if (c.kind == A::kConstantKind) {
            const size_t at = b.Alloc(A::Channel::kCommonSize);
            Common(b, at, c.id, c.component, c.kind, A::kFloatEncoding, 1);
            b.F32(at + A::Channel::kConstant, c.constant);
            channels.push_back(at);
        } else if (c.kind == A::kKeyedKind) {
            const KeyedDesc& k = c.keyed;
            const size_t at = b.Alloc(A::Keyed::kSize);
            Common(b, at, c.id, c.component, c.kind, k.valueEncoding, k.components);
            b.Bytes(at + A::Channel::kTimeEncoding, &k.timeEncoding, 1);
            Small(b, at, k.pre, k.post, k.times.size());
            const int16_t entries = int16_t(k.interpolations.size());
            b.Bytes(at + A::Keyed::kInterpolationCount, &entries, 2);
            if (!k.times.empty()) {
                // The first and last key times are stored as plain floats, whatever the time
                // encoding does to the key times themselves.
                b.F32(at + A::Keyed::kFirstTime, k.times.front());
                b.F32(at + A::Keyed::kLastTime, k.times.back());
            }
            if (k.timeEncoding == kUniformTimes) {
                Encoded e;
                // Uniform times store two floats however many keys there are: keys at 0, 0.5 and 1
                // store 0 and 0.5. A missing key time is stored as 0.
                const std::vector<float> span = {k.times.empty() ? 0.0f : k.times[0],
                                                 k.times.size() > 1 ? k.times[1] : 0.0f};
                e = Encode(span, 4);
                Place(b, at, A::Keyed::kTimes, A::Keyed::kTimeBase, e);
            } else {
                const size_t size = k.timeEncoding == kFloatTimes ? 4 : k.timeEncoding == kU16Times ? 2 : 1;
                Place(b, at, A::Keyed::kTimes, A::Keyed::kTimeBase, Encode(k.times, size));
            }
            const size_t size = ValueSize(k.valueEncoding, k.components);
            // Values and both sets of controls share one element size, but each is encoded on its
            // own and so gets its own base and scale. A wide range in the controls therefore costs
            // the values no precision.
            Place(b, at, A::Keyed::kValues, A::Keyed::kValueBase, Encode(k.values, size));
            Place(b, at, A::Keyed::kIns, A::Keyed::kInBase, Encode(k.ins, size));
            Place(b, at, A::Keyed::kOuts, A::Keyed::kOutBase, Encode(k.outs, size));
            // With no entries the count written above is 0 and the pointer stays unwritten.
            if (!k.interpolations.empty()) {
                const size_t bytes = b.Alloc(k.interpolations.size());
                b.Bytes(bytes, k.interpolations.data(), k.interpolations.size());
                b.Ptr(at + A::Keyed::kInterpolations, bytes);
            }
            channels.push_back(at);
        } else {
            const SampledDesc& s = c.sampled;
            const size_t at = b.Alloc(A::Sampled::kSize);
            Common(b, at, c.id, c.component, c.kind, s.valueEncoding, s.components);
            Small(b, at, s.pre, s.post, s.values.size());
            b.F32(at + A::Sampled::kStart, s.start);
            b.F32(at + A::Sampled::kEnd, s.end);
            b.F32(at + A::Sampled::kFirstSample, s.firstSample);
            b.F32(at + A::Sampled::kInterval, s.interval);
            Place(b, at, A::Sampled::kValues, A::Sampled::kValueBase,
                  Encode(s.values, ValueSize(s.valueEncoding, s.components)));
            channels.push_back(at);
        }
    }
    // Written once every channel has its offset; the position in this array is the number that
    // clips refer to.
    b.PointerArray(0, channels);

    std::vector<size_t> clips;
    for (const ClipDesc& c : m_clips) {
        // The channel indices sit at the end of the clip record, so its size varies: three
        // channels add 6 bytes.
        const size_t at = b.Alloc(A::Clip::kChannels + 2 * c.channels.size());
        b.F32(at + A::Clip::kStart, c.start);
        b.F32(at + A::Clip::kEnd, c.end);
        b.I32(at + A::Clip::kEventCount, int32_t(c.events.size()));
        const int16_t count = int16_t(c.channels.size());
        b.Bytes(at + A::Clip::kChannelCount, &count, 2);
        // The name is written without a terminator, so one that fills the whole field has none;
        // readers must stop at the field's size.
        b.Bytes(at + A::Clip::kName, c.name.data(), c.name.size());
        for (size_t i = 0; i < c.channels.size(); ++i) {
            // Indices are stored in 16 bits and taken as given, so callers must pass numbers that
            // the Add calls returned.
            const int16_t index = int16_t(c.channels[i]);
            b.Bytes(at + A::Clip::kChannels + 2 * i, &index, 2);
        }
        if (!c.events.empty()) {
            const size_t events = b.Alloc(A::kEventSize * c.events.size());
            for (size_t i = 0; i < c.events.size(); ++i) {
                const size_t e = events + A::kEventSize * i;
                b.F32(e, c.events[i].time);
                // Cut one short of the field so that the terminator, copied with the name below,
                // still fits. The name follows the 4-byte time.
                const std::string name = c.events[i].name.substr(0, A::kEventNameSize - 1);
                b.Bytes(e + 4, name.c_str(), name.size() + 1);
            }
            b.Ptr(at + A::Clip::kEvents, events);
        }
        clips.push_back(at);
    }
    b.PointerArray(12, clips);
    return b.Get();
}

// The block is built afresh for each call, so the file holds whatever has been added up to then.
bool GryAnimDataWriter::WriteFile(const std::string& path) const {
    return GryBlockWriter::WriteFile(path, Build());
}
