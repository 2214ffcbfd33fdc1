#pragma once
// Gives the node kinds that animate on their own their per-frame Update: list
// boxes, editable text fields, credits, and the framework's carousels,
// unlockable list boxes, scrolling text lines, page controls and scroll bars.
// The UI event handler registers every node that joins the window system's UI
// manager; the node's exact class decides (a class derived from a list box is
// not a list box here).
//
//     UINodeTypeUpdater updater;
//     updater.Register(node);   // on creation; other classes are ignored
//     updater.Update(step);     // once a frame, with the UI's clamped step
//
// Nodes are held by weak handle: one that is destroyed or leaves its manager
// is dropped at the next Update, and a node attached twice is ticked twice.
// Main thread only.

#include "NuvObject.h"
#include "NuvVector.h"

class NuvHandleManager;
class NuvUINode;
struct NuvTimeStep;

class UINodeTypeUpdater {
public:
    // The kinds, in the order Update ticks them.
    enum Kind : int { KIND_LIST_BOX = 0, KIND_TEXT_FIELD, KIND_CREDITS, KIND_FRAMEWORK_WIDGET, KIND_COUNT };

    UINodeTypeUpdater() = default;
    virtual ~UINodeTypeUpdater() = default;
    UINodeTypeUpdater(const UINodeTypeUpdater&) = delete;
    UINodeTypeUpdater& operator=(const UINodeTypeUpdater&) = delete;

    // The kind of the node's exact class, or -1 when it gets no tick.
    static int KindOf(const NuvUINode* node);

    // Remembers the node when its class is ticked and it has a handle.
    void Register(NuvUINode* node);
    void Update(const NuvTimeStep& step);

    int GetCount(int kind) const;

private:
    struct Entry {
        NuvHandle m_handle;
        NuvHandleManager* m_table = nullptr;
    };

    NuvVector<Entry> m_nodes[KIND_COUNT];
};
