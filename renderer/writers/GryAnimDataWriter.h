#pragma once
// Writes animation-data blocks for asset tools and tests: channels (constant,
// keyed curves, regular samples) that animate the animatables of a model by
// id, and clips that name a time range, their channels and their events.
//
//     GryAnimDataWriter w;
//     GryAnimDataWriter::KeyedDesc move;
//     move.id = 7;  move.components = 3;
//     move.times = {0, 1};  move.values = {0, 0, 0, 10, 0, 0};
//     int c = w.AddKeyed(move);
//     w.AddClip("run", 0.0f, 1.0f, {c}, {{0.5f, "step"}});
//     w.WriteFile("anims/runner.anim");
//
// Values and times are given as floats; a quantised encoding stores them as
// base + scale x an unsigned 16- or 8-bit integer, base and scale chosen from
// the range of the values.

#include <cstdint>
#include <string>
#include <vector>

class GryAnimDataWriter {
public:
    enum ValueEncoding : uint8_t { kFloat = 0x20, kU16 = 0x10, kU8 = 0x01 };
    enum TimeEncoding : uint8_t { kFloatTimes = 32, kU16Times = 16, kU8Times = 1, kUniformTimes = 0 };
    enum Infinity : uint8_t { kCycle = 0, kCycleOffset = 1, kLinear = 2, kOscillate = 3, kConstant = 4 };
    enum Interpolation : uint8_t { kLinearKey = 0, kBezier = 1, kStep = 5 };

    struct KeyedDesc {
        uint32_t id = 0;
        int8_t component = -1;  // the one component written, or -1 for all
        int8_t components = 1;
        std::vector<float> times;      // one per key
        std::vector<float> values;     // key-major, keys x components
        std::vector<float> ins, outs;  // Bézier controls, same layout (optional)
        // One per key, or a single entry for every key; empty: linear.
        std::vector<uint8_t> interpolations;
        uint8_t pre = kConstant, post = kConstant;
        uint8_t valueEncoding = kFloat;
        uint8_t timeEncoding = kFloatTimes;
    };
    struct SampledDesc {
        uint32_t id = 0;
        int8_t component = -1;
        int8_t components = 1;
        float start = 0.0f, end = 0.0f;
        float firstSample = 0.0f, interval = 0.0f;
        std::vector<float> values;  // sample-major
        uint8_t pre = kConstant, post = kConstant;
        uint8_t valueEncoding = kFloat;
    };
    struct EventDesc {
        float time;
        std::string name;  // at most 19 characters
    };

    int AddConstant(uint32_t id, int8_t component, float value);
    int AddKeyed(const KeyedDesc& channel);
    int AddSampled(const SampledDesc& channel);
    // Events are stored sorted by time; names longer than 32 characters are cut.
    int AddClip(const std::string& name, float start, float end, const std::vector<int>& channels,
                std::vector<EventDesc> events = {});

    std::vector<uint8_t> Build() const;
    bool WriteFile(const std::string& path) const;

private:
    struct ChannelDesc {
        uint8_t kind;
        uint32_t id;
        int8_t component;
        float constant;
        KeyedDesc keyed;
        SampledDesc sampled;
    };
    struct ClipDesc {
        std::string name;
        float start, end;
        std::vector<int> channels;
        std::vector<EventDesc> events;
    };
    std::vector<ChannelDesc> m_channels;
    std::vector<ClipDesc> m_clips;
};
