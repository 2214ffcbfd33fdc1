#pragma once
// Turns the UI's events into menu script calls: a node opts into an event by
// a handler property ("onclick", "onfocus", ...) naming ";"-separated script
// functions, each called with (node, values). Without the property nothing
// is called and the event counts as not handled.
//
// Touches: "ontouchdown", "ontouchup" and "onclick" run only for nodes that
// have "onclick". A press starts when a touch begins (or comes back) on the
// node and is remembered in one cell for the whole UI; releasing on the
// pressed node clicks it, dragging off releases it without a click.

#include "INuvUIAnimationEventHandler.h"
#include "INuvUIEventHandler.h"

class QirMenuLua;
class UINodeTypeUpdater;

class QirUILuaEventHandler : public INuvUIEventHandler, public INuvUIAnimationEventHandler {
public:
    // Both are borrowed; every node created under the handler is offered to
    // the updater (when given).
    explicit QirUILuaEventHandler(QirMenuLua* menuLua, UINodeTypeUpdater* updater = nullptr);
    ~QirUILuaEventHandler() override;
    QirUILuaEventHandler(const QirUILuaEventHandler&) = delete;
    QirUILuaEventHandler& operator=(const QirUILuaEventHandler&) = delete;

    bool OnFocusChanged(NuvUINode* node, bool gained) override;
    bool OnSelectionChanged(NuvUINode* node, NuvUINode* previous, NuvUINode* selected) override;
    bool OnMouseClick(NuvUINode* node, const NuvUIMouseEvent& event) override;
    bool OnAction(NuvUINode* node, int32_t actionType, int32_t state, int32_t controller,
                  int32_t value) override;
    bool OnTouch(NuvUINode* node, const NuvUITouchEvent& touch) override;
    bool OnClick(NuvUINode* node, int32_t controller) override;
    bool OnValueChanged(NuvUINode* node, float oldValue, float newValue) override;
    bool OnTextChanged(NuvUINode* node, const char* value) override;
    bool OnCreate(NuvUINode* node) override;

    // Animation reports. Without "onanimationend" the end goes to the event
    // hub's UI script event instead.
    void OnAnimationEnd(NuvUINode* node, const char* animation);
    void OnAnimationLoop(NuvUINode* node, const char* animation);
    void OnAnimationEvent(NuvUINode* node, const char* animation, const char* eventType,
                          const char* eventName);
    // The animation manager's reports; the event gives "event_type" and
    // "event_name".
    void OnAnimationEnd(NuvUINode* node, const char* animation, const NuvEVDSEvent* event) override;
    void OnAnimationLoop(NuvUINode* node, const char* animation, const NuvEVDSEvent* event) override;
    void OnAnimationEvent(NuvUINode* node, const char* animation, const NuvEVDSEvent* event) override;

    // The node a touch press began on, or null.
    NuvUINode* GetPressedNode() const { return *m_pressedNode; }

private:
    QirMenuLua* m_menuLua;
    UINodeTypeUpdater* m_updater;
    NuvUINode** m_pressedNode;  // owned cell
};
