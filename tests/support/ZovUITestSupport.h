// UI helpers shared by the tests and the benchmarks that drive the real game.
#pragma once

#include <string>

#include "NuvUIManager.h"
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

// The first node named name at or below node, shown or not (depth first), or null.
inline NuvUINode* FindNode(NuvUINode* node, const char* name) {
    if (!node) return nullptr;
    if (node->GetNodeName() == NuvString(name)) return node;
    for (NuvUINode* child : node->GetChildren())
        if (NuvUINode* found = FindNode(child, name)) return found;
    return nullptr;
}

// The node's names from its root down, '/'-separated (for messages).
inline std::string PathOf(NuvUINode* node) {
    std::string path;
    for (; node; node = node->GetParent())
        path = std::string(node->GetNodeName().c_str()) + (path.empty() ? "" : "/") + path;
    return path;
}

// A node's frame on the screen, in pixels (for layout checks).
struct ScreenRect {
    float left, top, right, bottom;
};

inline ScreenRect ScreenRectOf(NuvUINode* node) {
    const NuvMatrix4& m = node->GetWorldTransform();
    const NuvVector3& d = node->GetDimensions();
    return {m.m[12], m.m[13], m.m[12] + d.x * m.m[0], m.m[13] + d.y * m.m[5]};
}

// Whether the main menu shows (its PLAY button in any root).
inline bool MainMenuShows(NuvUIManager* ui) {
    for (int i = 0; ui && i < ui->GetRootCount(); ++i)
        if (FindShown(ui->GetRoot(i), "btn_play")) return true;
    return false;
}

}  // namespace zovtest
