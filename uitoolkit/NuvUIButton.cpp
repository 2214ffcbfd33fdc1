/*
 * Turns input into reports to the manager's event handler, and falls back to the base node's
 * processing where no report applies. Action and mouse clicks end with the handler's answer, while
 * a released touch also goes on to the base node if the button survives the reports.
 */
#include "NuvUIButton.h"

#include "NuvHandleManager.h"
#include "NuvTypeRegistry.h"
#include "NuvUIManager.h"

void NuvUIButton::RegisterClass(NuvTypeRegistry* registry) {
    if (!registry || registry->FindType(GetStaticClassName())) return;
    NuvLuaClassBinder::Begin<NuvUIButton>(registry, "NuvUINode");
}

INuvUIEventHandler* NuvUIButton::Handler() const {
    // Looked up on each call, so a button without a manager has no handler and behaves as a plain
    // node.
    return GetManager() ? GetManager()->GetEventHandler() : nullptr;
}

bool NuvUIButton::ProcessActions(const NuvUIActionList& actions) {
    if (INuvUIEventHandler* handler = Handler()) {
        // The first matching action decides: its click result is returned at once, and neither
        // later actions nor the base class see the list.
        for (const NuvUIAction& action : actions.m_actions) {
            if (action.m_type == ACTION_TYPE_ACTION && action.m_state == 0)
                return handler->OnClick(this, actions.m_controller);
        }
    }
    return NuvUINode::ProcessActions(actions);
}

bool NuvUIButton::ProcessMouse(const NuvUIMouseEvent& event) {
    INuvUIEventHandler* handler = Handler();
    // The condition under which the handler reports a mouse click.
    if (handler && IsInFocusPath() && event.m_button == 0 && event.m_state == 0)
        return handler->OnClick(this, event.m_controller);
    return NuvUINode::ProcessMouse(event);
}

bool NuvUIButton::ProcessTouch(const NuvUITouchEvent& touch) {
    INuvUIEventHandler* handler = Handler();
    switch (touch.m_type) {
        case NuvUITouchEvent::BEGAN:
            // With a handler present the base class does not see the start of the touch, though it
            // does see its end or cancellation.
            if (handler) return handler->OnFocusChanged(this, true);
            return NuvUINode::ProcessTouch(touch);
        case NuvUITouchEvent::ENDED: {
            // A click's script may close the window and delete this button:
            // after each report the button is only used while its handle lives.
            NuvHandleManager* table = GetHandleManager();
            const NuvHandle self = GetHandle();
            // Only the address in this is compared, never read, so the test still works after
            // deletion. A null table counts as not alive.
            auto alive = [table, self, this] { return table && table->Resolve(self) == this; };
            bool handled = false;
            if (handler) {
                handled = handler->OnFocusChanged(this, false);
                if (!alive()) return handled;
                handled = handler->OnClick(this, touch.m_touchId);
                if (!alive()) return handled;
            }
            // Called before the results are combined; inside the || it would be skipped whenever
            // the handler had already handled the touch.
            const bool base = NuvUINode::ProcessTouch(touch);
            return handled || base;
        }
        case NuvUITouchEvent::CANCELLED: {
            const bool handled = handler ? handler->OnFocusChanged(this, false) : false;
            const bool base = NuvUINode::ProcessTouch(touch);
            return handled || base;
        }
        default:
            return NuvUINode::ProcessTouch(touch);
    }
}
