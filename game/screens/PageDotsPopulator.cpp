/*
 * Keeps a row of page dots in step with the children of the control's source. Refresh runs
 * Populate, which adds dots until there are enough, then FillNode, which places, shows and shades
 * them; that order matters because FillNode touches just the dots that already exist. When the
 * source shrinks, surplus dots are hidden, not removed.
 */
#include "PageDotsPopulator.h"

#include "NuvUINode.h"
#include "QirUIPageControl.h"
#include "QirWindowSystem.h"

namespace {

// The control's source, bound by now: the control refreshes only from Bind
// and from its source's events.
NuvUINode* SourceOf(NuvUINode* node) {
    QirUIPageControl* control = NuvCast<QirUIPageControl>(node);
    return control ? control->Bind() : nullptr;
}

}  // namespace

void PageDotsPopulator::Populate(NuvUINode* node, uint32_t) {
    NuvUINode* source = SourceOf(node);
    QirWindowSystem* windows = QirWindowSystem::Get();
    // The first child is the pattern for each clone, so a control without children stays empty.
    if (!source || !windows || node->GetNumChildren() == 0) return;
    const NuvUINode* dot = node->GetChildByIndex(0);
    while (node->GetNumChildren() < source->GetNumChildren()) {
        NuvUINode* clone = dot->Clone(windows->GetTypeRegistry(), -1, true);
        if (!clone) return;
        node->AddChild(clone);
        windows->SetRenderLayerRecursive(clone, node->GetRenderLayer());
    }
}

void PageDotsPopulator::FillNode(NuvUINode* node, uint32_t) {
    NuvUINode* source = SourceOf(node);
    if (!source) return;
    const int pages = source->GetNumChildren();
    NuvUINode* selected = source->GetSelectedNode();
    const int current = selected ? source->GetChildIndex(selected) : -1;
    const float width = node->GetDimensions().x;
    for (int i = 0; i < node->GetNumChildren(); ++i) {
        NuvUINode* dot = node->GetChildByIndex(i);
        dot->SetVisible(i < pages);
        if (i >= pages || width <= 0.0f) continue;
        // The pixel spacing becomes a fraction of the width: with 3 pages and a width of 260, dots
        // 0, 1 and 2 land at 0.4, 0.5 and 0.6.
        const float x = 0.5f + (float(i) - 0.5f * float(pages - 1)) * kSpacing / width;
        const NuvVector3 anchor = dot->GetAnchor();
        dot->SetAnchor({x, anchor.y, anchor.z});
        dot->SetAlpha(i == current ? 1.0f : kFaintAlpha);
    }
}

void PageDotsPopulator::Refresh(NuvUINode* node, uint32_t userValue) {
    if (!node) return;
    Populate(node, userValue);
    FillNode(node, userValue);
}
