/*
 * Makes a text line editable by sending script calls, actions, mouse presses and touches to an
 * editor object that runs the editing session. The field itself keeps the settings and reports
 * clicks, focus and text changes to the manager's event handler, which it looks up afresh for each
 * report. Drawing and updating run the text line first and the editor after it.
 */
#include "NuvUIEditableTextField.h"

#include "NuvLuaMethodPtr.h"
#include "NuvTimeSource.h"
#include "NuvTypeRegistry.h"
#include "NuvUIEditableTextFieldImp.h"
#include "NuvUIManager.h"

// The editor gets a pointer back to this field and is owned by it, so it never outlives the field.
NuvUIEditableTextField::NuvUIEditableTextField() : m_editor(new NuvUIEditableTextFieldImp(this)) {}

// Stops the editor directly, not through StopEditingText, which would also report a text change
// for a field that is being destroyed.
NuvUIEditableTextField::~NuvUIEditableTextField() {
    // Takes the box and the blocker off the screen.
    m_editor->StopEditing();
    delete m_editor;
}

void NuvUIEditableTextField::RegisterClass(NuvTypeRegistry* registry) {
    // Registering again, or with a null registry, does nothing.
    if (!registry || registry->FindType(GetStaticClassName())) return;
    using F = NuvUIEditableTextField;
    // The invokers are static because their addresses are handed to the binder and must stay valid
    // after this function returns.
    static NuvLuaObjectInvoker<F, void> s_start(&F::StartEditingText);
    static NuvLuaObjectInvoker<F, void> s_stop(&F::StopEditingText);
    static NuvLuaConstObjectInvoker<F, bool> s_isEditing(&F::IsEditingText);
    static NuvLuaObjectInvoker<F, void, bool> s_setBlocker(&F::SetEnableBackgroundBlocker);
    NuvLuaClassBinder::Begin<F>(registry, "NuvUITextLine")
        .AddMethodValue("max_characters", &F::GetMaxCharacters, &F::SetMaxCharacters, NUV_TYPEID_INT, "int")
        .AddMethodValue("edit_inplace", &F::GetEditInPlace, &F::SetEditInPlace, NUV_TYPEID_BOOL, "bool")
        .AddMethodReference("next_field", &F::GetNextField, &F::SetNextField, NUV_TYPEID_STRING, "string")
        .AddMethodReference("prev_field", &F::GetPrevField, &F::SetPrevField, NUV_TYPEID_STRING, "string")
        .AddMethodReference("keyboard_type", &F::GetKeyboardType, &F::SetKeyboardType, NUV_TYPEID_STRING,
                            "string")
        .AddMethod("StartEditingText", "void", "void", &s_start, "")
        .AddMethod("StopEditingText", "void", "void", &s_stop, "")
        .AddMethod("IsEditingText", "bool", "void", &s_isEditing, "")
        .AddMethod("SetEnableBackgroundBlocker", "void", "bool", &s_setBlocker, "");
}

// Null while the field has no manager or the manager has no handler, so callers test the result.
INuvUIEventHandler* NuvUIEditableTextField::GetEventHandler() const {
    NuvUIManager* manager = GetManager();
    return manager ? manager->GetEventHandler() : nullptr;
}

void NuvUIEditableTextField::StartEditingText() {
    m_editor->StartEditing();
}

// Reports a text change even if no editing was under way or the text stayed the same.
void NuvUIEditableTextField::StopEditingText() {
    m_editor->StopEditing();
    if (INuvUIEventHandler* handler = GetEventHandler()) handler->OnTextChanged(this, nullptr);
}

bool NuvUIEditableTextField::IsEditingText() const {
    return m_editor->IsEditing();
}

void NuvUIEditableTextField::SetEnableBackgroundBlocker(bool on) {
    m_editor->SetBackgroundBlockerEnabled(on);
}

// The text line takes the new text before the handler is told, and the report goes out even when
// the text equals the old one.
void NuvUIEditableTextField::SetText(const NuvString& text) {
    NuvUITextLine::SetText(text);
    // A handler that sets the text again is not told a second time.
    if (m_notifying) return;
    // Stays set during the callback, so a nested SetText still changes the text but returns before
    // reporting; the outer call clears it.
    m_notifying = 1;
    if (INuvUIEventHandler* handler = GetEventHandler()) handler->OnTextChanged(this, nullptr);
    m_notifying = 0;
}

void NuvUIEditableTextField::ResetHitRect() {
    // The whole node, not only the text, takes touches.
    NuvUINode::ResetHitRect();
}

bool NuvUIEditableTextField::ProcessActions(const NuvUIActionList& actions) {
    for (const NuvUIAction& action : actions.m_actions) {
        // The first action of this type in state 0 decides and later ones are not looked at. With
        // a handler its answer is the result; without one, editing still starts and the list goes
        // on to the node.
        if (action.m_type != ACTION_TYPE_ACTION || action.m_state != 0) continue;
        m_editor->StartEditing();
        if (INuvUIEventHandler* handler = GetEventHandler())
            return handler->OnClick(this, actions.m_controller);
        break;
    }
    return NuvUINode::ProcessActions(actions);
}

bool NuvUIEditableTextField::ProcessMouse(const NuvUIMouseEvent& event) {
    // A press of the first button, as the script handler counts mouse clicks.
    if (GetManager() && IsInFocusPath() && event.m_button == 0 && event.m_state == 0) {
        // Editing starts before the click is reported, so the handler runs with the editor already
        // started.
        m_editor->StartEditing();
        if (INuvUIEventHandler* handler = GetEventHandler())
            return handler->OnClick(this, event.m_controller);
    }
    return NuvUINode::ProcessMouse(event);
}

bool NuvUIEditableTextField::ProcessTouch(const NuvUITouchEvent& touch) {
    INuvUIEventHandler* handler = GetEventHandler();
    switch (touch.m_type) {
        case NuvUITouchEvent::BEGAN:
            // With a handler, its answer is the result and the node does not see the start of the
            // touch.
            return handler ? handler->OnFocusChanged(this, true) : NuvUINode::ProcessTouch(touch);
        case NuvUITouchEvent::ENDED:
            if (handler) {
                handler->OnFocusChanged(this, false);
                // The tracked touch's id stands in for the controller, as on a button.
                handler->OnClick(this, touch.m_touchId);
                // Here the click is reported first and editing starts afterwards, the reverse of
                // actions and mouse presses. The handler's answer is dropped, and the node's
                // result is returned.
                m_editor->StartEditing();
            }
            return NuvUINode::ProcessTouch(touch);
        case NuvUITouchEvent::CANCELLED:
            // A cancelled touch takes the focus back without a click and without starting to edit.
            if (handler) handler->OnFocusChanged(this, false);
            return NuvUINode::ProcessTouch(touch);
        default:
            return NuvUINode::ProcessTouch(touch);
    }
}

void NuvUIEditableTextField::Draw(NuvUIDrawArguments& arguments) {
    NuvUITextLine::Draw(arguments);
    // Drawn after the text line, so what the editor adds comes later in the drawing order.
    m_editor->Draw(arguments);
}

void NuvUIEditableTextField::Update(const NuvTimeStep& step) {
    NuvUITextLine::Update(step);
    m_editor->Tick(step.delta.ToSeconds());
}

void NuvUIEditableTextField::CopyFrom(const NuvUINode& other) {
    NuvUITextLine::CopyFrom(other);
    const auto* field = dynamic_cast<const NuvUIEditableTextField*>(&other);
    // A source of another node type has given its shared part through the base call; the settings
    // here then keep their values.
    if (!field) return;
    // Only settings are copied. The editor and the notifying flag stay this field's own, so a copy
    // does not take over a running editing session.
    m_maxCharacters = field->m_maxCharacters;
    m_editInPlace = field->m_editInPlace;
    m_nextField = field->m_nextField;
    m_prevField = field->m_prevField;
    m_keyboardType = field->m_keyboardType;
}
