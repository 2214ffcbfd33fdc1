#pragma once

#include "NuvRuntimeType.h"
#include "NuvString.h"

#include "NuvTimeSource.h"

// A screen or game state switched by NuvFlowControlManager.
class NuvFlowNode : public NuvRuntimeType {
    NUV_RUNTIME_TYPE(NuvFlowNode, NuvRuntimeType)

    explicit NuvFlowNode(const char* name);
    virtual ~NuvFlowNode();

    // The node becomes current; the base resets the update counter.
    virtual void OnEnter();
    // The node stops being current; the base does nothing.
    virtual void OnExit();
    // Per-frame update; the base counts the call and returns 1.
    virtual int Update(const NuvTimeStep& step);
    // Once per frame in the late-update phase, before any pending switch.
    virtual void LateUpdate();
    virtual void Render();

    const NuvString& GetName() const { return m_name; }
    int GetUpdateCount() const { return m_updateCount; }

private:
    NuvString m_name;
    int m_updateCount = 0;
};
