#pragma once
// One clip of an animation-data block playing on one model instance: keeps
// the clip time, raises the clip's events and "LOOP" / "END", and writes its
// channels into the instance's animatables.
//
//     GryAnimStream stream(data, clip, &instance, true);
//     stream.Update(dt, &node->m_event);      // fires (clip name, event name)
//     stream.ResetCursor();
//     for (a in animatables, in order) stream.ApplyAnimation(live[a], a);
//
// Channels are bound to animatables by id at construction and sorted by
// animatable index, so one pass over the animatables in order walks every
// channel once. Times are seconds.

#include <cstdint>
#include <vector>

#include "NuvEvent.h"

class GryAnimData;
class GryModelInstance;
struct GryAnimatable;

using GryAnimEvent = NuvEvent<const char*, const char*>;

class GryAnimStream {
public:
    // A clip index outside the block's clips plays clip 0 (warned once).
    GryAnimStream(const GryAnimData* data, int32_t clip, GryModelInstance* instance, bool loop);

    // At most this many "LOOP" events per update, however many times the
    // step wraps the clip.
    static constexpr int kMaxLoopEvents = 8;

    // Advances the time by dt (negative plays backwards) and delivers events
    // through event when given.
    void Update(float dt, GryAnimEvent* event);
    // Writes the channels bound to animatable index a; the mask of the
    // components written.
    uint32_t ApplyAnimation(GryAnimatable& live, int a);
    bool IsFinished() const { return !m_loop && m_time > End(); }
    bool IsPlaying(const GryAnimData* data, int32_t clip) const {
        return data == m_data && clip == m_clipIndex && m_clip;
    }
    // previous = time; time = start + clamp(t, 0, 1) x (end - start).
    void SetNormalizedTime(float t);
    void ResetCursor() { m_cursor = 0; }

    float GetTime() const { return m_time; }
    float GetPreviousTime() const { return m_previousTime; }
    void SetTime(float time, float previous) {
        m_time = time;
        m_previousTime = previous;
    }
    float Start() const;
    float End() const;
    int32_t GetClipIndex() const { return m_clipIndex; }
    const char* GetClipName() const;
    // Bound animatable index of each channel, in evaluation order.
    std::vector<int> GetBindings() const;

private:
    struct Channel {
        int32_t row = 0;  // key-search cache
        int bound = 0;
        const uint8_t* record = nullptr;
    };
    void Deliver(GryAnimEvent* event, const char* name) const;
    void DeliverClipEvents(GryAnimEvent* event) const;

    const GryAnimData* m_data;
    const uint8_t* m_clip = nullptr;
    int32_t m_clipIndex = 0;
    std::vector<Channel> m_channels;
    float m_time = 0.0f;
    float m_previousTime = 0.0f;
    size_t m_cursor = 0;
    uint8_t m_loop;
};
