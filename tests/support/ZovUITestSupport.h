// UI helpers shared by the tests and the benchmarks that drive the real game.
#pragma once

#include "NuvUINode.h"

namespace zovtest {

// The first shown node named name at or below node (hidden branches are
// skipped), or null.
inline NuvUINode* FindShown(NuvUINode* node, const char* name) {
    if (!node || !node->IsVisible()) return nullptr;
    if (node->GetNodeName() == NuvString(name)) return node;
    for (NuvUINode* child : node->GetChildren())
        if (NuvUINode* found = FindShown(child, name)) return found;
    return nullptr;
}

}  // namespace zovtest
