#pragma once
// Base of the flow nodes that own a game world. Pause requests are flag words:
// a change of the requested flags takes effect at the next update, pausing or
// resuming the node's time source with it.

#include "NuvFlowNode.h"

class NuvFlowControlManager;
class NuvPauseableTimeSource;
class QirAppTime;
class QirGameWorld;

class QirGameFlowNode : public NuvFlowNode {
    NUV_RUNTIME_TYPE(QirGameFlowNode, NuvFlowNode)

    QirGameFlowNode(const char* name, QirAppTime* appTime, NuvPauseableTimeSource* timeSource);
    ~QirGameFlowNode() override;

    void OnEnter() override;
    void OnExit() override;
    int Update(const NuvTimeStep& step) override;
    void LateUpdate() override;
    void Render() override;

    virtual void Reset();
    // Mode 1 sets the bits in the requested flags; any other mode clears them.
    virtual void SetFlags(int mode, int bits);
    virtual void Pause() {}
    virtual void Resume() {}

    // Pause (1) or Resume (other) - only while this node is the flow-control
    // manager's current node.
    void SetPaused(int paused);
    // Takes the requested flags when they differ from the applied ones and
    // inverts the time source's paused flag.
    void ApplyRequestedFlags();

    int GetAppliedFlags() const { return m_appliedFlags; }
    int GetRequestedFlags() const { return m_requestedFlags; }
    QirGameWorld* GetWorld() const { return m_world; }
    NuvPauseableTimeSource* GetTimeSource() const { return m_timeSource; }

    // The manager whose current node SetPaused checks (the application's when
    // not set).
    void SetFlowControlManager(NuvFlowControlManager* manager) { m_flowControl = manager; }

    // Bits the framework clears on entering and on reset.
    static const int kFrameworkFlags = 33;

protected:
    // The world the node owns, for the application's render phase; the
    // node's exit forgets it.
    void SetWorld(QirGameWorld* world) { m_world = world; }

private:
    QirGameWorld* m_world = nullptr;
    int m_appliedFlags = 0;
    int m_requestedFlags = 0;
    [[maybe_unused]] QirAppTime* m_appTime;  // stored as given; the node reads its time source
    NuvPauseableTimeSource* m_timeSource;
    NuvFlowControlManager* m_flowControl = nullptr;
};
