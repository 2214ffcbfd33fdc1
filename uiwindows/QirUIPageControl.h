#pragma once
// A node that re-populates itself whenever its source node (a path below
// "RootMenuWindow", attribute "source_node") gains a child or selects one,
// typically a row of page dots under a paged list.
//
//     <QirUIPageControl><source_node>Shop/Pages</source_node> ...
//
// The source is looked up once, at the first Update after the path was set,
// and held by handle: a source that cannot be found then leaves the control
// unbound until the path is set again, and a deleted source is never
// touched. Without a "populated_by" property the control names
// "page_control_populator". Update expects one call per frame.

#include "NuvHandleManager.h"
#include "NuvString.h"
#include "NuvUINode.h"

class NuvTypeRegistry;

class QirUIPageControl : public NuvUINode {
    NUV_RUNTIME_TYPE(QirUIPageControl, NuvUINode)
public:
    QirUIPageControl() = default;
    ~QirUIPageControl() override;

    // Registers the class and its attribute (after NuvUINode).
    static void RegisterClass(NuvTypeRegistry* registry);

    void Update(const NuvTimeStep& step) override;
    void CopyFrom(const NuvUINode& other) override;

    // Stops listening to the old source; the new one binds at the next Update.
    void SetSourceNode(const NuvString& path);
    const NuvString& GetSourceNode() const { return m_sourcePath; }
    // Binds when unbound; the source, or null when it is absent or gone.
    NuvUINode* Bind();
    // Populates the control through its "populated_by" populator.
    void Refresh();

private:
    NuvUINode* ResolveSource() const;
    void OnSourceChildAdded(NuvUINode* child);
    void OnSourceSelectionChanged(NuvUINode* selected);

    NuvHandle m_source;
    NuvHandleManager* m_sourceTable = nullptr;  // null while unbound
    NuvString m_sourcePath;
    bool m_bindPending = false;
};
