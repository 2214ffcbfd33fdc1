#pragma once
// Receives the reports of the UI animation manager. node is the animated
// node (null when it is gone), animation the container's name, event the
// event record that was passed (null when the end was not an event).

class NuvEVDSEvent;
class NuvUINode;

class INuvUIAnimationEventHandler {
public:
    virtual ~INuvUIAnimationEventHandler() = default;
    // An "end" (forwards) or "begin" (backwards) event: the animation is over.
    virtual void OnAnimationEnd(NuvUINode* node, const char* animation, const NuvEVDSEvent* event) = 0;
    // A "loop" (forwards) or "loopback" (backwards) event.
    virtual void OnAnimationLoop(NuvUINode* node, const char* animation, const NuvEVDSEvent* event) = 0;
    // Any other event, passed on for the scripts.
    virtual void OnAnimationEvent(NuvUINode* node, const char* animation, const NuvEVDSEvent* event) = 0;
};
