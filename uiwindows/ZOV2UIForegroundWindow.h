#pragma once
// A node type that window trees name as the root element of foreground
// windows; it behaves as a plain node.

#include "NuvUINode.h"

class NuvTypeRegistry;

class ZOV2UIForegroundWindow : public NuvUINode {
    NUV_RUNTIME_TYPE(ZOV2UIForegroundWindow, NuvUINode)
public:
    // "ZOV2UIForegroundWindow" with the base "NuvUINode".
    static void RegisterClass(NuvTypeRegistry* registry);
};
