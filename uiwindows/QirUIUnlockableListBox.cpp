/*
 * Lets menu scripts work out an unlock state for each member of a list box and keeps the selection
 * in step with the result. UpdateUnlockablesState is the centre: it runs when a child is added or
 * a script asks, calls the members' handlers, compares states before and after, then repairs the
 * selection. The static helpers are what handlers use to write a member's state and flags, and the
 * Script methods expose them to Lua.
 */
#include "QirUIUnlockableListBox.h"

#include <strings.h>

#include <cstring>

#include "NuvAny.h"
#include "NuvLuaMethodPtr.h"
#include "NuvLuaTypeDatabase.h"
#include "NuvNamedValueList.h"
#include "NuvTypeRegistry.h"
#include "NuvUIManager.h"
#include "QirMenuLua.h"
#include "QirWindowSystem.h"

namespace {

// kState holds the state text itself; the other two name handler properties, which are looked up
// on the member before any call.
constexpr const char* kState = "unlockable_state";
constexpr const char* kUpdate = "unlockable_update";
constexpr const char* kChanged = "onunlockstatechanged";

// A copy: a handler may replace the property and free the old text.
NuvString StateOf(const NuvObject* member) {
    const char* text = "";
    QirGetTextProperty(member, kState, &text);
    return NuvString(text);
}

// Null without a window system; an update pass then calls no handlers but still repairs the
// selection and marks the layout.
QirMenuLua* MenuLua() {
    QirWindowSystem* ui = QirWindowSystem::Get();
    return ui ? ui->GetMenuLua() : nullptr;
}

// Whether the ","-separated list holds the word, ignoring case and the blanks
// around each entry.
bool HasWord(const NuvVector<NuvString>& words, const char* word) {
    for (const NuvString& w : words) {
        const char* begin = w.c_str();
        const char* end = begin + w.length();
        while (begin < end && (*begin == ' ' || *begin == '\t' || *begin == '\n' || *begin == '\r')) ++begin;
        while (end > begin && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\n' || end[-1] == '\r'))
            --end;
        // Whole entries are compared, so "selectable" (10 characters) does not match
        // "unselectable" (12). The length is passed on because the trimmed entry need not end at a
        // terminator.
        const size_t length = (size_t)(end - begin);
        if (length == std::strlen(word) && strncasecmp(begin, word, length) == 0) return true;
    }
    return false;
}

}  // namespace

void QirUIUnlockableListBox::AddChild(NuvUINode* child) {
    NuvUIListBox::AddChild(child);
    UpdateUnlockablesState();
}

void QirUIUnlockableListBox::RemoveChild(NuvUINode* child) {
    // Done while the child is still a member, so the search can start from its place in the list.
    if (child && child == GetSelectedNode()) SelectFirstSelectableFrom(child, false);
    NuvUIListBox::RemoveChild(child);
}

void QirUIUnlockableListBox::OnFocusChanged(bool gained, bool suppress) {
    if (!gained) return;
    // Calls NuvUINode's version by name, so NuvUIListBox's focus handling is bypassed.
    NuvUINode::OnFocusChanged(true, suppress);
    if (!GetSelectedNode()) SelectFirstSelectableFrom(nullptr);
}

void QirUIUnlockableListBox::UpdateUnlockablesState() {
    QirMenuLua* menuLua = MenuLua();
    // Handlers may add or remove members: the count is read again each time.
    for (int i = 0; i < GetNumChildren(); ++i) {
        NuvUINode* child = GetChildByIndex(i);
        NuvNamedValueList values(3, 2);
        // Read just before the handler, so only a change made during this call is reported. If a
        // script sets "open" between two passes, the next pass reads "open" as the previous state
        // and sends no change event.
        const NuvString previous = StateOf(child);
        if (menuLua && child->GetProperty(kUpdate)) menuLua->CallNodeHandlers(child, kUpdate, &values);
        if (GetChildIndex(child) < 0) continue;  // the handler took it out
        const NuvString current = StateOf(child);
        if (current == previous) continue;
        values.SetValue("prev_unlockable_state", previous);
        values.SetValue("new_unlockable_state", current);
        if (menuLua && child->GetProperty(kChanged)) menuLua->CallNodeHandlers(child, kChanged, &values);
    }
    // Read after the loop, since handlers may have moved the selection or made the selected member
    // unselectable.
    NuvUINode* selected = GetSelectedNode();
    if (IsInFocusPath() && selected && !selected->IsSelectable()) {
        SelectFirstSelectableFrom(selected);
        // The same node still being selected means no other member took over, so the selection is
        // cleared.
        if (GetSelectedNode() == selected) SelectNode(nullptr, false, false);
    }
    MarkLayout(LAYOUT_PLACEMENTS | LAYOUT_REBUILD_WINDOW);
}

void QirUIUnlockableListBox::SetMemberUnlockState(NuvObject* member, const char* state) {
    if (member) member->SetProperty(kState, NuvAny(NuvString(state ? state : "")));
}

NuvString QirUIUnlockableListBox::GetMemberUnlockState(NuvObject* member) {
    return StateOf(member);
}

void QirUIUnlockableListBox::SetMemberUnlockAvailability(NuvObject* member, const char* text) {
    NuvUINode* node = NuvCast<NuvUINode>(member);
    if (!node || !text) return;
    NuvVector<NuvString> words;
    NuvString::Split(words, text, ',');
    // Each pair is handled on its own, and a flag whose words are absent keeps its value:
    // "unselectable, Enabled" clears selectable and sets enabled, while "disabled" alone leaves
    // selectable as it was.
    if (HasWord(words, "selectable"))
        node->SetSelectable(true);
    else if (HasWord(words, "unselectable"))
        node->SetSelectable(false);
    if (HasWord(words, "enabled"))
        node->SetEnabled(true);
    else if (HasWord(words, "disabled"))
        node->SetEnabled(false);
}

// The invokers in RegisterClass take pointers to non-static methods, so the static helpers need
// these wrappers. The list a script calls through is not consulted: the member need not be its
// child.
void QirUIUnlockableListBox::ScriptSetMemberUnlockState(NuvObject* member, const char* state) {
    SetMemberUnlockState(member, state);
}

NuvString QirUIUnlockableListBox::ScriptGetMemberUnlockState(NuvObject* member) {
    return GetMemberUnlockState(member);
}

void QirUIUnlockableListBox::ScriptSetMemberUnlockAvailability(NuvObject* member, const char* words) {
    SetMemberUnlockAvailability(member, words);
}

void QirUIUnlockableListBox::ScriptUpdateUnlockablesState() {
    UpdateUnlockablesState();
}

void QirUIUnlockableListBox::RegisterClass(NuvTypeRegistry* registry) {
    NuvLuaTypeDatabase::RegisterAlias(GetStaticClassName(), "NuvObject");
    // Makes a repeated call on the same registry harmless; the alias above is registered each
    // time.
    if (!registry || registry->FindType(GetStaticClassName())) return;
    using U = QirUIUnlockableListBox;
    // Static because the binder receives their addresses, which must stay valid after this
    // function returns.
    static NuvLuaObjectInvoker<U, void, NuvObject*, const char*> s_setState(&U::ScriptSetMemberUnlockState);
    static NuvLuaObjectInvoker<U, NuvString, NuvObject*> s_getState(&U::ScriptGetMemberUnlockState);
    static NuvLuaObjectInvoker<U, void, NuvObject*, const char*> s_setAvailability(
        &U::ScriptSetMemberUnlockAvailability);
    static NuvLuaObjectInvoker<U, void> s_update(&U::ScriptUpdateUnlockablesState);
    // The type strings repeat the invokers' signatures, so both must change together.
    NuvLuaClassBinder::Begin<U>(registry, "NuvUIListBox")
        .AddMethod("SetMemberUnlockState", "void", "NuvObject,const char*", &s_setState, "")
        .AddMethod("GetMemberUnlockState", "string", "NuvObject", &s_getState, "")
        .AddMethod("SetMemberUnlockAvailability", "void", "NuvObject,const char*", &s_setAvailability, "")
        .AddMethod("UpdateUnlockablesState", "void", "void", &s_update, "");
}
