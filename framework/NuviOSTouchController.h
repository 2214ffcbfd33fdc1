#pragma once
// The touch controller: collects the platform's touch reports between frames
// and fires them as per-frame touch events in Update.

#include "NuvController.h"
#include "NuvMap.h"
#include "NuvPlatformEvents.h"
#include "NuvTouchController.h"

class NuviOSTouchController : public NuvTouchController, public NuvController {
public:
    // Subscribes to the four touch events of the platform-event object (when
    // it exists); the destructor removes exactly those delegates.
    NuviOSTouchController(int heap, int controllerIndex);
    ~NuviOSTouchController() override;

    // Runtime type: answers for both bases.
    static NuvTypeToken GetStaticTypeToken();
    static const char* GetStaticClassName() { return "NuviOSTouchController"; }
    NuvTypeToken GetTypeToken() const override;
    bool IsA(NuvTypeToken token) const override;
    bool IsDirectlyDerivedFrom(NuvTypeToken token) const override;
    void* CastByName(const char* className) override;
    void* Cast(NuvTypeToken token) override;
    const char* GetClassName() const override;

    // Fires the pending lists that are not empty, in the order began, moved,
    // ended, cancelled, each with one copy shared by all delegates; then
    // empties all four.
    void Update(float dt) override;

    // Platform touch handlers (also callable directly).
    void OnPlatformTouchesBegan(const NuvPlatformEvents::TouchList& touches);
    void OnPlatformTouchesMoved(const NuvPlatformEvents::TouchList& touches);
    void OnPlatformTouchesEnded(const NuvPlatformEvents::TouchList& touches);
    void OnPlatformTouchesCancelled(const NuvPlatformEvents::TouchList& touches);

    const NuvMap<uintptr_t, NuvTouchEvent>& GetActiveTouches() const { return m_activeTouches; }

private:
    // Records each touch of the call and appends its record to the pending list.
    void Collect(const NuvPlatformEvents::TouchList& touches, NuvTouchEventList& pending, bool finishes);

    NuvTouchEventList m_pendingBegan;
    NuvTouchEventList m_pendingMoved;
    NuvTouchEventList m_pendingEnded;
    NuvTouchEventList m_pendingCancelled;
    NuvMap<uintptr_t, NuvTouchEvent> m_activeTouches;
    NuvPlatformEvents* m_subscribedTo = nullptr;
};
