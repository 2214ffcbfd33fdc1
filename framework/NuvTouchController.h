#pragma once
// Touch input as per-frame events: one record per finger with its recent
// positions, newest first, and a claim word so that one consumer wins a touch.

#include <cstdint>
#include <deque>

#include "NuvEvent.h"
#include "NuvMath.h"
#include "NuvRuntimeType.h"
#include "NuvVector.h"

// One position of a finger.
struct NuvTouchSample {
    double timestamp = 0.0;  // seconds, from the platform's touch
    float x = 0.0f;          // pixels
    float y = 0.0f;
    uint32_t reserved = 0;
};

// One finger: its identifier, its history (newest first, at most
// kMaxSamples) and the claim word (0 unclaimed).
class NuvTouchEvent {
public:
    static constexpr uintptr_t kNoTouch = uintptr_t(-1);
    static constexpr size_t kMaxSamples = 9;

    NuvTouchEvent() = default;
    NuvTouchEvent(uintptr_t id, const NuvTouchSample& first);
    NuvTouchEvent(const NuvTouchEvent& other);
    NuvTouchEvent& operator=(const NuvTouchEvent& other);

    // Claims the source (its word 0 -> 1 by compare-and-swap with a full
    // barrier) and returns a copy of it; when the source was already claimed,
    // an empty record (claim 0, identifier kNoTouch, no samples).
    static NuvTouchEvent CopyLocked(const NuvTouchEvent& source);

    // The newest sample; a zero sample when there is none.
    const NuvTouchSample& Front() const;
    // Newest minus second newest position, z = 0; zero with fewer than two samples.
    NuvVector3 GetSwipeDelta() const;

    // Puts a sample at the front, dropping the oldest beyond kMaxSamples.
    void AddSample(const NuvTouchSample& sample);

    uintptr_t GetId() const { return m_id; }
    uint32_t GetClaim() const;
    bool IsClaimed() const { return GetClaim() != 0; }
    const std::deque<NuvTouchSample>& GetSamples() const { return m_samples; }
    size_t GetSampleCount() const { return m_samples.size(); }

private:
    mutable uint32_t m_claim = 0;
    uintptr_t m_id = kNoTouch;
    std::deque<NuvTouchSample> m_samples;
};

// Other parts of the system name the record after its history.
using NuvTouchHistory = NuvTouchEvent;

typedef NuvVector<NuvTouchEvent> NuvTouchEventList;

// A source of per-frame touch events, fired in the order began, moved, ended,
// cancelled. Every delegate of one firing sees the same list, so a touch
// claimed by one is seen claimed by the delegates after it, and only by them:
// delegates run in the order they subscribed. So a consumer that claims
// touches as they begin subscribes before every consumer that reads those
// claims. In the game, the UI's touch adapter (which claims every touch that
// begins on a touchable node) subscribes as the window system starts, before
// any game creates its GameInput (which keeps a touch's claim as it began);
// the whole-app click test fails when that order breaks.
class NuvTouchController : public NuvRuntimeType {
    NUV_RUNTIME_TYPE(NuvTouchController, NuvRuntimeType)
public:
    NuvEvent<const NuvTouchEventList&> OnTouchesBegan;
    NuvEvent<const NuvTouchEventList&> OnTouchesMoved;
    NuvEvent<const NuvTouchEventList&> OnTouchesEnded;
    NuvEvent<const NuvTouchEventList&> OnTouchesCancelled;
};
