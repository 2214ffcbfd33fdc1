#pragma once
// One step of a UI animation sequence (owned by its sequence). Kinds:
// 0 plays a node animation (duration: a time limit, 0 or less = until it
// ends), 1 waits for its duration, 2 calls its functions with its node,
// 3 runs a custom animation for its duration. The node is held by handle.

#include "NuvEvent.h"
#include "NuvString.h"
#include "NuvUIAnimationElementRef.h"
#include "NuvUINode.h"

class UICustomAnimation;

class UIAnimationSequenceStep {
public:
    enum Kind : int32_t { KIND_ANIMATION = 0, KIND_WAIT = 1, KIND_CALL = 2, KIND_CUSTOM = 3 };

    // The step's node while it lives (and is attached to a UI), else null.
    NuvUINode* GetNode() const { return m_node.Resolve<NuvUINode>(); }
    void SetNode(NuvUINode* node) { m_node = NuvUIAnimationElementRef::Of(node); }

    int32_t m_kind = KIND_WAIT;
    float m_duration = 0.0f;  // seconds
    float m_elapsed = 0.0f;   // seconds since the step started
    NuvString m_animationName;
    bool m_reversed = false;
    NuvEvent<NuvUINode*> m_call;
    UICustomAnimation* m_customAnimation = nullptr;  // not owned

private:
    NuvUIAnimationElementRef m_node;
};
