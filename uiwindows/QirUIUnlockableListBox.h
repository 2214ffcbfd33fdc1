#pragma once
// A list box whose members carry an unlock state chosen by the menu scripts.
//
//     <QirUIUnlockableListBox> ... <children>
//       <NuvUINode><name>world2</name><properties>
//         <property><name>unlockable_update</name><type>string</type><val>WorldState</val></property>
//         <property><name>onunlockstatechanged</name><type>string</type><val>WorldChanged</val></property>
//       </properties></NuvUINode>
//     </children>
//
//     list:UpdateUnlockablesState()   -- each member's "unlockable_update" handlers
//                                      -- recompute its "unlockable_state"; a member
//                                      -- whose state changed hears "onunlockstatechanged"
//
// Every member's state lives in its own text properties, so the list has no
// members of its own. The selection of a focused list stays on members that
// can be selected. Handlers run through the window system's menu script host.

#include "NuvString.h"
#include "NuvUIListBox.h"

class NuvTypeRegistry;

class QirUIUnlockableListBox : public NuvUIListBox {
    NUV_RUNTIME_TYPE(QirUIUnlockableListBox, NuvUIListBox)
public:
    // Registers the class and its script methods (after NuvUIListBox).
    static void RegisterClass(NuvTypeRegistry* registry);

    // Adds the child, then brings every member's state up to date.
    void AddChild(NuvUINode* child) override;
    // A selected child hands the selection to the nearest selectable member
    // before it leaves.
    void RemoveChild(NuvUINode* child) override;
    // A gain is reported and selects the first selectable member when none is
    // selected; a loss is not reported at all.
    void OnFocusChanged(bool gained, bool suppress) override;
    virtual void UpdateUnlockablesState();

    // Script helpers; they act on the member given (nil: nothing, or "").
    static void SetMemberUnlockState(NuvObject* member, const char* state);
    static NuvString GetMemberUnlockState(NuvObject* member);
    // words: ","-separated, compared without case or surrounding blanks;
    // "selectable" / "unselectable" and "enabled" / "disabled" set or clear
    // those flags (the first word of each pair wins when both are given).
    static void SetMemberUnlockAvailability(NuvObject* member, const char* words);

private:
    void ScriptSetMemberUnlockState(NuvObject* member, const char* state);
    NuvString ScriptGetMemberUnlockState(NuvObject* member);
    void ScriptSetMemberUnlockAvailability(NuvObject* member, const char* words);
    void ScriptUpdateUnlockablesState();
};
