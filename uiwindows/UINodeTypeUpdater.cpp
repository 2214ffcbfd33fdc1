/*
 * Sorts registered nodes into one list per kind by class name and ticks them from those lists.
 * Register stores a handle with the table that issued it, and Update resolves the handle again
 * before each tick, so no node pointer is kept between frames. The table itself is a plain pointer
 * and must outlive its entries.
 */
#include "UINodeTypeUpdater.h"

#include <cstring>

#include "NuvHandleManager.h"
#include "NuvUINode.h"

namespace {

// Matched by class name, so the classes need not be linked in to be ticked.
struct TickedClass {
    const char* m_name;
    int m_kind;
};
const TickedClass kTickedClasses[] = {
    {"NuvUIListBox", UINodeTypeUpdater::KIND_LIST_BOX},
    {"NuvUIEditableTextField", UINodeTypeUpdater::KIND_TEXT_FIELD},
    {"QirUICreditsObject", UINodeTypeUpdater::KIND_CREDITS},
    // Their scrolling, sliding, binding and fading all happen in Update.
    {"QirUIUnlockableListBox", UINodeTypeUpdater::KIND_FRAMEWORK_WIDGET},
    {"QirUICarousel", UINodeTypeUpdater::KIND_FRAMEWORK_WIDGET},
    {"QirUIScrollingTextLine", UINodeTypeUpdater::KIND_FRAMEWORK_WIDGET},
    {"QirUIPageControl", UINodeTypeUpdater::KIND_FRAMEWORK_WIDGET},
    {"QirUIScrollBar", UINodeTypeUpdater::KIND_FRAMEWORK_WIDGET},
};

}  // namespace

int UINodeTypeUpdater::KindOf(const NuvUINode* node) {
    const char* name = node ? node->GetClassName() : nullptr;
    if (!name) return -1;
    for (const TickedClass& ticked : kTickedClasses)
        if (std::strcmp(name, ticked.m_name) == 0) return ticked.m_kind;
    return -1;
}

void UINodeTypeUpdater::Register(NuvUINode* node) {
    const int kind = KindOf(node);
    // A null node has kind -1, so the first test also guards the calls after it.
    if (kind < 0 || !node->GetHandle().IsValid() || !node->GetHandleManager()) return;
    m_nodes[kind].push_back(Entry{node->GetHandle(), node->GetHandleManager()});
}

void UINodeTypeUpdater::Update(const NuvTimeStep& step) {
    for (NuvVector<Entry>& nodes : m_nodes) {
        // The size is read again on each pass, so a node that a tick registers into this list is
        // ticked in the same walk.
        for (size_t i = 0; i < nodes.size();) {
            auto* node = static_cast<NuvUINode*>(nodes[i].m_table->Resolve(nodes[i].m_handle));
            if (!node) {
                nodes.erase(nodes.begin() + ptrdiff_t(i));
                continue;
            }
            node->Update(step);
            ++i;
        }
    }
}

int UINodeTypeUpdater::GetCount(int kind) const {
    // Entries of destroyed nodes still count until the next Update drops them.
    return kind >= 0 && kind < KIND_COUNT ? int(m_nodes[kind].size()) : 0;
}
