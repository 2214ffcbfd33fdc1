/*
 * Passes UI events on to the Lua functions named in a node's properties. Most methods follow one
 * path: leave if the node lacks the property, put the event's details in a named value list, and
 * have the menu Lua object call the handlers. Touches also need state, a single pressed-node slot
 * shared by all nodes, which links a touch going down to the click at its end. OnCreate also
 * registers nodes with the type updater, and an animation end without a script handler goes to the
 * application's events manager instead.
 */
#include "QirUILuaEventHandler.h"

#include "NuvEVDSContainer.h"
#include "NuvNamedValueList.h"
#include "NuvString.h"
#include "NuvUINode.h"
#include "NuvUITypes.h"
#include "QirApplication.h"
#include "QirEventsManager.h"
#include "QirMenuLua.h"
#include "UINodeTypeUpdater.h"

namespace {

constexpr uint32_t kTouchHitFlags =
    NuvUINode::HIT_VISIBLE | NuvUINode::HIT_SELECTABLE | NuvUINode::HIT_ENABLED;

// Also false for a null node, so methods that begin with this check need no null test of their
// own.
bool HasProperty(const NuvUINode* node, const char* property) {
    return node && node->GetProperty(property);
}

bool Hits(NuvUINode* node, const int32_t (&point)[2]) {
    return node->HitTest({point[0], point[1]}, kTouchHitFlags);
}

}  // namespace

QirUILuaEventHandler::QirUILuaEventHandler(QirMenuLua* menuLua, UINodeTypeUpdater* updater)
    : m_menuLua(menuLua), m_updater(updater), m_pressedNode(new NuvUINode*(nullptr)) {}

QirUILuaEventHandler::~QirUILuaEventHandler() {
    delete m_pressedNode;
}

// True tells the caller that the node has a handler property for this change, whatever the script
// did.
bool QirUILuaEventHandler::OnFocusChanged(NuvUINode* node, bool gained) {
    const char* property = gained ? "onfocus" : "onfocuslost";
    if (!HasProperty(node, property)) return false;
    NuvNamedValueList values(3, 2);
    m_menuLua->CallNodeHandlers(node, property, &values);
    return true;
}

bool QirUILuaEventHandler::OnSelectionChanged(NuvUINode* node, NuvUINode* previous, NuvUINode* selected) {
    if (!HasProperty(node, "onselectionchanged")) return false;
    NuvNamedValueList values(3, 2);
    // The scripts receive the nodes' context strings, not pointers; no node gives an empty string.
    values.SetValue("previous_node", previous ? previous->GetContext() : NuvString());
    values.SetValue("selected_node", selected ? selected->GetContext() : NuvString());
    m_menuLua->CallNodeHandlers(node, "onselectionchanged", &values);
    return true;
}

bool QirUILuaEventHandler::OnMouseClick(NuvUINode* node, const NuvUIMouseEvent& event) {
    // Only button 0 in state 0 reaches the scripts; other mouse events are reported as not
    // handled.
    if (!node || event.m_button != 0 || event.m_state != 0 || !HasProperty(node, "onmouseclick"))
        return false;
    NuvNamedValueList values(3, 2);
    m_menuLua->CallNodeHandlers(node, "onmouseclick", &values);
    return true;
}

bool QirUILuaEventHandler::OnAction(NuvUINode* node, int32_t actionType, int32_t state, int32_t controller,
                                    int32_t) {
    if (state == 1 || !HasProperty(node, "onaction")) return false;
    const char* functions = nullptr;
    QirGetTextProperty(node, "onaction", &functions);
    const NuvString list(functions);
    NuvNamedValueList values(3, 2);
    // The type indexes a table of names, so a value outside 0 to 11 is passed as an empty name
    // instead of reading past the table.
    const bool known = actionType >= 0 && actionType < 12;
    values.SetValue("action_event", known ? NuvUITypes::kActionTypeNames[actionType] : "");
    values.SetValue("controller_id", int(controller));
    values.SetValue("custom_action", "");
    // Unlike the other events, the result comes from the handlers themselves, so a script can
    // decline an action.
    return m_menuLua->CallHandlersBool(list.c_str(), node, &values);
}

// The "onclick" property is the gate for all touch handling: a node that has only "ontouchdown" or
// "ontouchup" gets neither from here.
bool QirUILuaEventHandler::OnTouch(NuvUINode* node, const NuvUITouchEvent& touch) {
    if (!HasProperty(node, "onclick")) return false;
    NuvNamedValueList values(3, 2);
    switch (touch.m_type) {
        case NuvUITouchEvent::BEGAN: {
            const bool inside = Hits(node, touch.m_start);
            // A previous point of (-1, -1) stands for no earlier position and must not be
            // hit-tested as a real one.
            const bool noPrevious = touch.m_previous[0] == -1 && touch.m_previous[1] == -1;
            const bool wasInside = !noPrevious && Hits(node, touch.m_previous);
            // Counts as a press only when the touch has newly come onto the node; if the previous
            // point was already inside, it is left alone.
            if (!inside || wasInside) return false;
            *m_pressedNode = node;
            m_menuLua->CallNodeHandlers(node, "ontouchdown", &values);
            return true;
        }
        case NuvUITouchEvent::MOVED: {
            const bool s = Hits(node, touch.m_start);
            const bool p = Hits(node, touch.m_previous);
            const bool c = Hits(node, touch.m_current);
            // Only a touch that started on the node is followed. Sliding off releases it, so
            // ending there makes no click; sliding back on presses it again, and the click is
            // possible once more.
            if (s && p && !c) {
                if (*m_pressedNode == node) *m_pressedNode = nullptr;
                m_menuLua->CallNodeHandlers(node, "ontouchup", &values);
            } else if (s && !p && c) {
                *m_pressedNode = node;
                m_menuLua->CallNodeHandlers(node, "ontouchdown", &values);
            }
            // Moves are never claimed, even when a handler ran.
            return false;
        }
        case NuvUITouchEvent::ENDED:
            // The end point is not tested here: the moves have already emptied the slot if the
            // finger left the node. The slot is emptied before the scripts run, and "ontouchup"
            // comes before "onclick".
            if (*m_pressedNode != node) return false;
            *m_pressedNode = nullptr;
            m_menuLua->CallNodeHandlers(node, "ontouchup", &values);
            m_menuLua->CallNodeHandlers(node, "onclick", &values);
            return true;
        case NuvUITouchEvent::CANCELLED:
            // Judged by the last known position. The node gets its "ontouchup" but no "onclick",
            // as a cancelled touch is not a click.
            if (Hits(node, touch.m_previous)) {
                *m_pressedNode = nullptr;
                m_menuLua->CallNodeHandlers(node, "ontouchup", &values);
            }
            return false;
        default:
            return false;
    }
}

// A click that names its controller, unlike the one made from a touch. The enabled flag is tested
// here because no hit test has done so.
bool QirUILuaEventHandler::OnClick(NuvUINode* node, int32_t controller) {
    if (!node || !node->IsEnabled() || !HasProperty(node, "onclick")) return false;
    NuvNamedValueList values(3, 2);
    values.SetValue("controller_id", int(controller));
    m_menuLua->CallNodeHandlers(node, "onclick", &values);
    return true;
}

// Only the new value is passed on; scripts are not given the old one.
bool QirUILuaEventHandler::OnValueChanged(NuvUINode* node, float, float newValue) {
    if (!HasProperty(node, "onvaluechanged")) return false;
    NuvNamedValueList values(3, 2);
    values.SetValue("slider_value", newValue);
    m_menuLua->CallNodeHandlers(node, "onvaluechanged", &values);
    return true;
}

// Text changes run no script and are always reported as not handled.
bool QirUILuaEventHandler::OnTextChanged(NuvUINode*, const char*) {
    return false;
}

bool QirUILuaEventHandler::OnCreate(NuvUINode* node) {
    if (!node) return false;
    // Done for each node, with or without a script, and before "oncreate", so the handler runs on
    // a node that is already registered.
    if (m_updater) m_updater->Register(node);
    if (HasProperty(node, "oncreate")) {
        NuvNamedValueList values(3, 2);
        m_menuLua->CallNodeHandlers(node, "oncreate", &values);
    }
    // False even after a handler ran, so the result says nothing about whether the node has one.
    return false;
}

void QirUILuaEventHandler::OnAnimationEnd(NuvUINode* node, const char* animation) {
    if (!node) return;
    if (HasProperty(node, "onanimationend")) {
        NuvNamedValueList values(3, 2);
        values.SetValue("animation_name", animation ? animation : "");
        m_menuLua->CallNodeHandlers(node, "onanimationend", &values);
        // A node with its own handler keeps the event to itself; the events manager below hears
        // only of animations ending on nodes without one.
        return;
    }
    QirApplication* application = QirApplication::Get();
    if (QirEventsManager* hub = application ? application->m_eventsManager : nullptr)
        hub->UIScriptEvent.Fire(node, NuvString(animation ? animation : ""));
}

void QirUILuaEventHandler::OnAnimationLoop(NuvUINode* node, const char* animation) {
    if (!HasProperty(node, "onanimationloop")) return;
    NuvNamedValueList values(3, 2);
    values.SetValue("animation_name", animation ? animation : "");
    m_menuLua->CallNodeHandlers(node, "onanimationloop", &values);
}

void QirUILuaEventHandler::OnAnimationEvent(NuvUINode* node, const char* animation, const char* eventType,
                                            const char* eventName) {
    if (!HasProperty(node, "onanimationevent")) return;
    NuvNamedValueList values(3, 2);
    values.SetValue("animation_name", animation ? animation : "");
    values.SetValue("event_type", eventType ? eventType : "");
    values.SetValue("event_name", eventName ? eventName : "");
    m_menuLua->CallNodeHandlers(node, "onanimationevent", &values);
}

// The event object is not used: the end and loop forms that carry one do the same as the plain
// forms.
void QirUILuaEventHandler::OnAnimationEnd(NuvUINode* node, const char* animation, const NuvEVDSEvent*) {
    OnAnimationEnd(node, animation);
}

void QirUILuaEventHandler::OnAnimationLoop(NuvUINode* node, const char* animation, const NuvEVDSEvent*) {
    OnAnimationLoop(node, animation);
}

void QirUILuaEventHandler::OnAnimationEvent(NuvUINode* node, const char* animation,
                                            const NuvEVDSEvent* event) {
    // A missing event is passed on as an empty type and name, so the handlers still run.
    OnAnimationEvent(node, animation, event ? event->GetEventType().c_str() : "",
                     event ? event->GetName() : "");
}
