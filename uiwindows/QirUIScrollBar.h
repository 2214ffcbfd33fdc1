#pragma once
// A scroll bar that follows a list box (a path below "RootMenuWindow",
// attribute "source_node"): its child "bar" takes the visible share of the
// scroll bar's height at the list's scroll position, and the scroll bar fades
// in at 5 alpha units a second while the list moves or is held and out at the
// same rate from half a second after it came to rest.
//
//     <QirUIScrollBar><source_node>Shop/Items</source_node>
//       <children><NuvUIImage><name>bar</name> ... (height inherited from the scroll bar)
//
// The source is looked up at every Update until a list box is found, then
// held by handle: a deleted source is never touched. A scroll bar without a
// child "bar" only fades. Update expects one call per frame.

#include "NuvHandleManager.h"
#include "NuvString.h"
#include "NuvUINode.h"

class NuvTypeRegistry;
class NuvUIListBox;

class QirUIScrollBar : public NuvUINode {
    NUV_RUNTIME_TYPE(QirUIScrollBar, NuvUINode)
public:
    static constexpr float kFadeRate = 5.0f;     // alpha units per second
    static constexpr float kIdleSeconds = 0.5f;  // rest before fading out

    QirUIScrollBar() = default;
    ~QirUIScrollBar() override;

    // Registers the class and its attribute (after NuvUINode).
    static void RegisterClass(NuvTypeRegistry* registry);

    void Update(const NuvTimeStep& step) override;
    void CopyFrom(const NuvUINode& other) override;

    // Stops listening to the old source; the new one binds at the next Update.
    void SetSourceNode(const NuvString& path);
    const NuvString& GetSourceNode() const { return m_sourcePath; }
    // Binds when unbound and the path names a list box; the source or null.
    NuvUIListBox* GetSource();
    // Sizes and places the bar for the list's normalised scroll offset.
    void OnSourceScrolled(float fraction);
    bool IsFadingOut() const { return m_fadingOut; }

private:
    NuvUIListBox* ResolveSource() const;

    NuvHandle m_source;
    NuvHandleManager* m_sourceTable = nullptr;  // null while unbound
    NuvString m_sourcePath;
    float m_lastOffset = 0.0f;
    float m_idleTime = 0.0f;
    bool m_fadingOut = true;
};
