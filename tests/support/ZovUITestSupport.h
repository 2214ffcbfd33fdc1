// UI helpers shared by the tests and the benchmarks that drive the real game.
#pragma once

#include <algorithm>
#include <cmath>
#include <string>

#include "GryNuvTextRenderData.h"
#include "NuvUIManager.h"
#include "NuvUINode.h"
#include "NuvUITextLine.h"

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

// Where a text line's glyphs are drawn on the screen, in pixels: its layout's
// glyph quads through the transform its render data was last given (the
// node's world transform while it has none); false when it draws nothing.
// The clip at the frame's sides is not applied.
inline bool DrawnInkRect(NuvUITextLine* line, ScreenRect& out) {
    const NuvTextLayout& layout = line->GetLayout();
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (const NuvTextGlyphQuad& quad : layout.quads) {
        if (quad.width <= 0.0f || quad.height <= 0.0f) continue;
        x0 = std::min(x0, std::floor(quad.x));
        x1 = std::max(x1, std::floor(quad.x) + quad.width);
        y0 = std::min(y0, std::floor(-quad.yOffset));
        y1 = std::max(y1, std::floor(-quad.yOffset) + quad.height);
    }
    if (x1 <= x0 || y1 <= y0) return false;
    NuvMatrix4 draw;
    if (auto* data = dynamic_cast<GryNuvTextRenderData*>(line->GetRenderData()))
        draw = data->GetWorldTransform();
    else
        NuvMatrix4::Multiply(draw, NuvMatrix4::Translation(layout.origin), line->GetWorldTransform());
    NuvVector3 a, b;
    NuvMatrix4::TransformPoint(a, draw, {x0, y0, 0.0f});
    NuvMatrix4::TransformPoint(b, draw, {x1, y1, 0.0f});
    out = {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    return true;
}

// Whether the main menu shows (its PLAY button in any root).
inline bool MainMenuShows(NuvUIManager* ui) {
    for (int i = 0; ui && i < ui->GetRootCount(); ++i)
        if (FindShown(ui->GetRoot(i), "btn_play")) return true;
    return false;
}

}  // namespace zovtest
