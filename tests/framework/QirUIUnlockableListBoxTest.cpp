/*
 * Builds a list of unlockable members from XML inside a menu window and drives it both through
 * script calls and directly from C++. Script handlers named in node properties write trace lines,
 * so a test sees which handlers ran, and in what order, by comparing what TakeTraces returns. The
 * tests follow member states, availability flags, and the selection as focus, selectability or
 * membership changes. Each test starts with AddList and checks its result for null before using
 * the list.
 */
#include <gtest/gtest.h>

#include <string>

#include "NuvAny.h"
#include "QirUIUnlockableListBox.h"
#include "WindowSystemTestSupport.h"

using namespace wintest;

namespace {

// Recompute looks the new state up by node name, so a member's name decides its outcome. Changed
// writes name, old state and new state: a member with no earlier state that becomes 'new' gives
// "w0 >new", with nothing before the arrow.
const char* const kScripts =
    "state = {w0 = 'new', w1 = 'unlocked', w2 = 'locked'}\n"
    "function Recompute(n, v) UINodeSetProperty(n, 'unlockable_state', state[n.name]) end\n"
    "function Changed(n, v) Trace(n.name .. ' ' .. v.prev_unlockable_state .. '>' .. v.new_unlockable_state) "
    "end\n"
    "function Focus(n, v) Trace('focus ' .. n.name) end\n"
    "function Lost(n, v) Trace('lost ' .. n.name) end\n";

class UnlockableListTest : public WindowSystemTest {
protected:
    // A window "Main" holding the list "Worlds" with the members' XML.
    QirUIUnlockableListBox* AddList(const std::string& members) {
        // The handler functions are defined before the window whose properties name them is
        // loaded.
        Run(kScripts);
        const std::string xml =
            "<QirUIUnlockableListBox><name>Worlds</name><dimensions>100,300,0</dimensions>"
            "<display_item_count>3</display_item_count>"
            "<properties><property><name>onfocus</name><type>string</type><val>Focus</val></property>"
            "<property><name>onfocuslost</name><type>string</type><val>Lost</val></property></properties>"
            "<children>" +
            members + "</children></QirUIUnlockableListBox>";
        AddMenuWindow("Main", {}, xml);
        return NuvCast<QirUIUnlockableListBox>(Root("RootMenuWindow/Main/Worlds"));
    }
    static std::string Member(const std::string& name, const Properties& properties = {}) {
        return Node(name, properties, "", "<dimensions>100,100,0</dimensions>");
    }
    NuvUINode* Child(QirUIUnlockableListBox* list, int i) { return list->GetChildByIndex(i); }
};

}  // namespace

TEST_F(UnlockableListTest, UpdateTellsOnlyMembersWhoseStateChanged) {
    const Properties both = {{"unlockable_update", "Recompute"}, {"onunlockstatechanged", "Changed"}};
    Properties locked = both;
    locked.push_back({"unlockable_state", "locked"});
    // w0 starts without a state and becomes new, w1 goes from locked to unlocked, and w2 is
    // recomputed to the locked it already had. w3 does listen for changes but has no
    // unlockable_update, so nothing recomputes it.
    QirUIUnlockableListBox* list =
        AddList(Member("w0", both) + Member("w1", locked) + Member("w2", locked) +
                Member("w3", {{"unlockable_state", "locked"}, {"onunlockstatechanged", "Changed"}}));
    ASSERT_NE(list, nullptr);
    Run("UIGetNode('RootMenuWindow/Main/Worlds'):UpdateUnlockablesState()");
    // w2's handler keeps its state and w3 has no handler: neither hears anything.
    EXPECT_EQ(TakeTraces(), (Traced{"w0 >new", "w1 locked>unlocked"}));
    // The states now match the script's table, so a second pass finds no difference and must stay
    // silent.
    list->UpdateUnlockablesState();
    EXPECT_TRUE(TakeTraces().empty());

    // A state set by hand is stored as given, even a word the table lacks. A nil member is ignored
    // when setting and reads as an empty state, as does a node that is no member, here the list
    // itself.
    Run("local list = UIGetNode('RootMenuWindow/Main/Worlds')\n"
        "local w3 = list:GetChildByIndex(3)\n"
        "assert(list:GetMemberUnlockState(w3) == 'locked')\n"
        "list:SetMemberUnlockState(w3, 'bought')\n"
        "assert(list:GetMemberUnlockState(w3) == 'bought')\n"
        "list:SetMemberUnlockState(nil, 'x')\n"
        "assert(list:GetMemberUnlockState(nil) == '')\n"
        "assert(list:GetMemberUnlockState(list) == '')\n");

    // A member added later is brought up to date at once.
    NuvUINode* added = new NuvUINode();
    // Name and handlers are set before AddChild because adding is what triggers the update.
    // Sharing the name w1 makes the table answer unlocked, and with no earlier state the trace is
    // "w1 >unlocked".
    added->SetNodeName("w1");
    added->SetProperty("unlockable_update", NuvAny(NuvString("Recompute")));
    added->SetProperty("onunlockstatechanged", NuvAny(NuvString("Changed")));
    list->AddChild(added);
    EXPECT_EQ(TakeTraces(), (Traced{"w1 >unlocked"}));
}

TEST_F(UnlockableListTest, AvailabilityWordsSetAndClearFlags) {
    QirUIUnlockableListBox* list = AddList(Member("w0"));
    ASSERT_NE(list, nullptr);
    NuvUINode* m = Child(list, 0);
    struct Case {
        const char* words;
        bool selectableBefore, enabledBefore;
        bool selectable, enabled;
    };
    // Words are matched whole, ignoring case and surrounding spaces, and a flag without a matching
    // word keeps its value. When both selectable and unselectable appear, selectable wins although
    // it comes first: false becomes true. "selectables" and "enable" match nothing, so both flags
    // stay false.
    const Case cases[] = {
        {"unselectable, enabled", true, false, false, true},
        {" SELECTABLE ", false, true, true, true},
        {"selectable,unselectable", false, true, true, true},
        {"Disabled", true, true, true, false},
        {"", false, false, false, false},
        {"selectables,enable", false, false, false, false},
    };
    for (const Case& c : cases) {
        // One node serves all rows, so both flags are reset to keep a row from inheriting the last
        // result.
        m->SetSelectable(c.selectableBefore);
        m->SetEnabled(c.enabledBefore);
        Run(std::string("local list = UIGetNode('RootMenuWindow/Main/Worlds')\n"
                        "list:SetMemberUnlockAvailability(list:GetChildByIndex(0), '") +
            c.words + "')\nlist:SetMemberUnlockAvailability(nil, 'selectable')\n");
        EXPECT_EQ(m->IsSelectable(), c.selectable) << c.words;
        EXPECT_EQ(m->IsEnabled(), c.enabled) << c.words;
    }
}

TEST_F(UnlockableListTest, FocusedListKeepsItsSelectionOnSelectableMembers) {
    QirUIUnlockableListBox* list = AddList(Member("w0") + Member("w1") + Member("w2"));
    ASSERT_NE(list, nullptr);
    ui->GetUIManager()->SetFocusNode(list, true);
    ASSERT_TRUE(list->IsInFocusPath());
    // Starting in the middle leaves a neighbour on either side, so both search directions get
    // used.
    list->SelectNode(Child(list, 1), true, false);

    // The selection moves on to the next selectable member...
    Child(list, 1)->SetSelectable(false);
    list->UpdateUnlockablesState();
    EXPECT_EQ(list->GetSelectedNode(), Child(list, 2));
    // ...or back when none follows...
    Child(list, 2)->SetSelectable(false);
    // w1 is still unselectable, so the search back from w2 has to pass over it to reach w0.
    list->UpdateUnlockablesState();
    EXPECT_EQ(list->GetSelectedNode(), Child(list, 0));
    // ...and is cleared when no member can be selected.
    Child(list, 0)->SetSelectable(false);
    list->UpdateUnlockablesState();
    EXPECT_EQ(list->GetSelectedNode(), nullptr);
}

TEST_F(UnlockableListTest, FocusGainIsReportedAndSelectsButLossIsSilent) {
    QirUIUnlockableListBox* list = AddList(Member("w0") + Member("w1"));
    ASSERT_NE(list, nullptr);
    // With nothing selected and w0 unselectable, gaining focus has to pick w1, which tells a real
    // search from simply taking the first member.
    list->SelectNode(nullptr, true, false);
    Child(list, 0)->SetSelectable(false);
    // The list names Lost as its onfocuslost handler, yet this direct loss call must leave no
    // trace.
    list->OnFocusChanged(false, false);
    EXPECT_TRUE(TakeTraces().empty());
    list->OnFocusChanged(true, false);
    EXPECT_EQ(TakeTraces(), (Traced{"focus Worlds"}));
    EXPECT_EQ(list->GetSelectedNode(), Child(list, 1));
}

TEST_F(UnlockableListTest, RemovingTheSelectedMemberSelectsANeighbour) {
    QirUIUnlockableListBox* list = AddList(Member("w0") + Member("w1") + Member("w2"));
    ASSERT_NE(list, nullptr);
    NuvUINode* w0 = Child(list, 0);
    NuvUINode* w1 = Child(list, 1);
    NuvUINode* w2 = Child(list, 2);
    list->SelectNode(w1, true, false);
    // Removing w1 moves the selection forward to w2; removing w2, then the last member, moves it
    // back to w0.
    list->RemoveChild(w1);
    EXPECT_EQ(list->GetSelectedNode(), w2);
    list->RemoveChild(w2);
    EXPECT_EQ(list->GetSelectedNode(), w0);
    list->RemoveChild(w0);
    EXPECT_EQ(list->GetSelectedNode(), nullptr);
    // Removed members are no longer the list's to free, so the test deletes them itself.
    delete w0;
    delete w1;
    delete w2;
}
