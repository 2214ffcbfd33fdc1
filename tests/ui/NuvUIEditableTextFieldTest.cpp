// The editable text field with a scripted text-entry layer: when editing
// starts and stops, the change filter, where the box goes, and what the
// event handler is told.

#include <gtest/gtest.h>

#include <string>

#include "NuvUIEditableTextField.h"
#include "NuvUIEditableTextFieldImp.h"
#include "TextEntryTestSupport.h"
#include "TextTestSupport.h"
#include "UITestSupport.h"

namespace {

using texttest::TestFont;

using uitest::FakeTextEntryLayer;

// Records text changes too, and can set the text again from inside.
class Handler : public uitest::RecordingHandler {
public:
    // The count goes up before the nested SetText, and the flag stays set until a test clears it,
    // so if the nested call were reported too this would call itself without end. The cast is
    // unchecked: the handler must get text changes from editable fields alone.
    bool OnTextChanged(NuvUINode* node, const char*) override {
        ++textChanges;
        if (setTextInside) static_cast<NuvUIEditableTextField*>(node)->SetText("inner");
        return false;
    }
    // Keeps the controller, which the "click name" record leaves out, then passes the click on so
    // that the record is still made and the base class's answer returned.
    bool OnClick(NuvUINode* node, int32_t controller) override {
        clickControllers.push_back(controller);
        return uitest::RecordingHandler::OnClick(node, controller);
    }
    int textChanges = 0;
    std::vector<int32_t> clickControllers;
    bool setTextInside = false;
};

// One field under a 1136 x 640 root, with a fake layer in place of the platform's text entry.
// Tests start an edit, act as the user through Box(), then compare the box, the node, the layer
// and the handler. root and field are raw pointers into the tree that TearDown deletes, before any
// member is destroyed.
class EditableField : public ::testing::Test {
protected:
    void SetUp() override {
        NuvUIManager::InitialiseTextSystem(nullptr);
        root = uitest::MakeNode("root", 1136, 640);
        ui.AddRoot(root);
        ui.SetEventHandler(&handler);
        field = new NuvUIEditableTextField();
        field->SetNodeName("name");
        field->SetPosition({100, 50, 0});
        field->SetDimensions({200, 40, 0});
        field->SetFont(font.get());
        root->AddChild(field);
        root->SelectNode(field, true, false);
        ui.SyncUpdate();
        handler.records.clear();
        handler.textChanges = 0;
    }
    void TearDown() override {
        ui.DeleteAllRoots();
        NuvUIManager::ShutdownTextSystem();
    }
    // Asks the editor afresh because the box comes and goes with editing: it is null once an edit
    // has ended. Fetch it again after a start instead of keeping the pointer.
    NuvTextEntryField* Box() const { return field->GetEditor()->GetTextField(); }
    // Starts editing with the text and the limit, and types.
    void Type(const char* start, int32_t limit, const char* typed) {
        field->SetMaxCharacters(limit);
        field->SetText(start);
        field->StartEditingText();
        // A failed ASSERT leaves this helper only; the test that called it carries on.
        ASSERT_NE(Box(), nullptr);
        Box()->InsertText(typed);
    }

    // Members are destroyed from the bottom up, so ui goes before the font and the layer. Keep it
    // declared below them.
    FakeTextEntryLayer layer;
    TestFont font;
    NuvUIManager ui{0, 8};
    Handler handler;
    NuvUINode* root = nullptr;
    NuvUIEditableTextField* field = nullptr;
};

}  // namespace

TEST_F(EditableField, StartsOnceAndEveryWayOfStoppingClearsTheScreen) {
    enum Stop { DONE, END_OF_EDITING, SCRIPT, DESTROY };
    for (Stop stop : {DONE, END_OF_EDITING, SCRIPT, DESTROY}) {
        SCOPED_TRACE(stop);
        if (!field) {
            field = new NuvUIEditableTextField();
            field->SetFont(font.get());
            root->AddChild(field);
        }
        layer.keyboardsShown = 0;
        field->StartEditingText();
        // The second start must change nothing. If it ignored the running edit, there would be two
        // boxes, two blockers or a second call for the keyboard.
        field->StartEditingText();
        EXPECT_TRUE(field->IsEditingText());
        EXPECT_EQ(layer.GetFields().size(), 1u);
        EXPECT_EQ(layer.GetBlockers().size(), 1u);
        EXPECT_EQ(layer.keyboardsShown, 1);
        EXPECT_EQ(layer.GetFirstResponder(), Box());
        switch (stop) {
            case DONE:
                Box()->Return();
                break;
            case END_OF_EDITING:
                Box()->ResignFirstResponder();
                break;
            case SCRIPT:
                field->StopEditingText();
                break;
            case DESTROY:
                // Taken out of root first so that the tree keeps no pointer to the deleted field.
                // Editing is still on at this point, so the removal and the delete have to clear
                // the layer between them. The null skips the checks on the node below.
                root->RemoveChild(field);
                delete field;
                field = nullptr;
                break;
        }
        if (field) {
            EXPECT_FALSE(field->IsEditingText());
            EXPECT_EQ(Box(), nullptr);
        }
        EXPECT_TRUE(layer.GetFields().empty());
        EXPECT_TRUE(layer.GetBlockers().empty());
        EXPECT_EQ(layer.GetFirstResponder(), nullptr);
    }
}

// A typed change is taken or refused as a whole, and the box and the node must agree afterwards.
// The limit counts bytes, not letters: "abcd" plus a two-byte letter makes 6 against a limit of 5,
// so nothing is added, while "abcd" plus "e" makes 5 and passes.
TEST_F(EditableField, ChangeFilter) {
    // Three pages with ids 0, 1 and 3: only ids 0 to 2 are searched.
    NuvFontImage::FontDesc threePages = texttest::TestFontDesc();
    NuvFontImage::PageDesc third;
    // The page sits at index 2 of the list but has id 3. A search by index would find 'z' and
    // accept it; the search by id must miss it.
    third.id = 3;
    third.glyphs.push_back(texttest::Glyph('z', 10, 10));
    threePages.pages.push_back(third);
    TestFont gappedFont(threePages);

    struct Case {
        const char* what;
        const char* start;
        int32_t limit;
        const char* typed;  // null: delete the last character
        const char* expected;
        NuvFont* font;
    } cases[] = {
        {"within the limit", "abcd", 5, "e", "abcde", nullptr},
        {"a sixth byte over a limit of 5", "abcde", 5, "a", "abcde", nullptr},
        {"-1 is no limit", "abcdeabcdeabcdeabcde", -1, "a", "abcdeabcdeabcdeabcdea", nullptr},
        {"two-byte letter the font has", "ab", -1, "\xC3\xA4", "ab\xC3\xA4", nullptr},
        {"two-byte letter the font lacks", "ab", -1, "\xC3\xA9", "ab", nullptr},
        {"three-byte letter the font has", "ab", -1, "\xE3\x80\x82", "ab\xE3\x80\x82", nullptr},
        {"a two-byte letter over the limit", "abcd", 5, "\xC3\xA4", "abcd", nullptr},
        {"letter the font lacks", "ab", -1, "x", "ab", nullptr},
        {"letter only on page id 3", "ab", -1, "z", "ab", gappedFont.get()},
        {"deleting the last character", "abc", -1, nullptr, "ab", nullptr},
        {"deleting a two-byte character", "a\xC3\xA4", -1, nullptr, "a", nullptr},
        {"deleting everything", "a", -1, nullptr, "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set in every round, or the gapped font would stay on the field for the cases after it.
        // The last case also puts the fixture's font back before gappedFont goes out of scope,
        // which happens ahead of TearDown, so keep a case with its own font off the end of the
        // table.
        field->SetFont(c.font ? c.font : font.get());
        field->SetMaxCharacters(c.limit);
        field->SetText(c.start);
        field->StartEditingText();
        ASSERT_NE(Box(), nullptr);
        if (c.typed)
            Box()->InsertText(c.typed);
        else
            Box()->DeleteBackward();
        EXPECT_STREQ(Box()->GetText().c_str(), c.expected);
        EXPECT_STREQ(field->GetText().c_str(), c.expected);
        // Ends the edit so that the next round opens a new box with its own start text; a start
        // during an edit opens none.
        field->StopEditingText();
    }
}

TEST_F(EditableField, FieldWithoutAFontTakesOnlyTheEmptyText) {
    field->SetFont(nullptr);
    Type("", -1, "a");
    EXPECT_STREQ(Box()->GetText().c_str(), "");
    Box()->SetText("b");  // set by the platform, not typed
    // Deleting "b" proposes the empty text, which has no letter to look up and so passes even
    // without a font.
    Box()->DeleteBackward();
    EXPECT_STREQ(Box()->GetText().c_str(), "");
}

TEST_F(EditableField, EverySetTextIsReportedOnce) {
    field->SetText("ab");
    EXPECT_EQ(handler.textChanges, 1);
    // A handler that sets the text again is not told about its own change.
    handler.setTextInside = true;
    // The handler runs after "cd" is stored and replaces it, so "inner" is what remains. The outer
    // call takes the count from 1 to 2 and the nested one adds nothing.
    field->SetText("cd");
    EXPECT_EQ(handler.textChanges, 2);
    EXPECT_STREQ(field->GetText().c_str(), "inner");
    handler.setTextInside = false;

    // A typed change sets the text once; Done sets it again and reports the
    // end; the script's stop reports once more.
    handler.textChanges = 0;
    Type("ab", -1, "c");
    EXPECT_EQ(handler.textChanges, 2);  // the start text, the typed change
    // Return ends the edit: the count goes from 2 to 3 for setting "abc" again and to 4 for the
    // end.
    Box()->Return();
    EXPECT_EQ(handler.textChanges, 4);
    // Editing has already ended here, yet the stop is still reported.
    field->StopEditingText();
    EXPECT_EQ(handler.textChanges, 5);
}

TEST_F(EditableField, KeyboardKindsMatchExactly) {
    const std::pair<const char*, int32_t> cases[] = {
        {"EMAIL", NuvTextEntryField::KEYBOARD_EMAIL},
        {"email", NuvTextEntryField::KEYBOARD_DEFAULT},
        {"PHONE", NuvTextEntryField::KEYBOARD_NAME_PHONE_PAD},
        {"Phone", NuvTextEntryField::KEYBOARD_DEFAULT},
        {"", NuvTextEntryField::KEYBOARD_DEFAULT},
    };
    for (const auto& [kind, expected] : cases) {
        field->SetKeyboardType(kind);
        // The kind is set before the start, so each round opens a box that has to pick it up.
        field->StartEditingText();
        EXPECT_EQ(Box()->GetKeyboardType(), expected) << kind;
        field->StopEditingText();
    }
}

TEST_F(EditableField, BoxAtItsFixedPlace) {
    field->SetColour({1.0f, 0.5f, 0.25f, 1.0f});
    field->SetText("abc");
    field->StartEditingText();
    const NuvTextEntryField* box = Box();
    // Centre (0.5 W, 0.3 H); eighteen W of 32-point text at 0.6 em, 1.25 em high.
    const NuvTextEntryRect& frame = box->GetFrame();
    // 18 * 32 * 0.6 is 345.6, under the cap of 0.8 * 1136 = 908.8, so the width stands. The centre
    // is 1136 / 2 = 568 across and 0.3 * 640 = 192 down.
    EXPECT_FLOAT_EQ(frame.width, 18 * 32 * 0.6f);
    EXPECT_FLOAT_EQ(frame.height, 40.0f);
    EXPECT_FLOAT_EQ(frame.x + frame.width / 2, 568.0f);
    EXPECT_FLOAT_EQ(frame.y + frame.height / 2, 192.0f);
    EXPECT_FALSE(box->IsHidden());
    EXPECT_STREQ(box->GetText().c_str(), "abc");
    EXPECT_FLOAT_EQ(box->GetTextColour().g, 0.5f);
    EXPECT_FLOAT_EQ(box->GetBackgroundColour().a, 0.35f);
    EXPECT_STREQ(box->GetFontName().c_str(), "Helvetica");
    EXPECT_FLOAT_EQ(box->GetFontSize(), 32.0f);
    EXPECT_EQ(box->GetReturnKeyType(), NuvTextEntryField::RETURN_KEY_DONE);
    EXPECT_EQ(box->GetAutocorrectionType(), NuvTextEntryField::AUTOCORRECTION_NO);
    EXPECT_EQ(box->GetBorderStyle(), NuvTextEntryField::BORDER_ROUNDED_RECT);
    // The blocker covers the view's contents, darkened.
    const NuvTextEntryBlocker* blocker = layer.GetBlockers()[0];
    EXPECT_FLOAT_EQ(blocker->GetFrame().width, 1136.0f);
    EXPECT_FLOAT_EQ(blocker->GetFrame().height, 640.0f);
    EXPECT_FLOAT_EQ(blocker->GetColour().a, 0.6f);
    // The box ends near x = 741 and y = 212, so only the blocker can catch this point.
    EXPECT_TRUE(layer.CatchesPoint(1000.0f, 600.0f));
    // Done takes the box's text, whatever set it.
    Box()->SetText("ddd");
    Box()->Return();
    EXPECT_STREQ(field->GetText().c_str(), "ddd");

    // A narrow view: never wider than 0.8 of the view's width.
    layer.frameWidth = 400.0f;
    layer.frameHeight = 300.0f;
    field->StartEditingText();
    // 0.8 * 400 = 320 is less than 345.6, so the cap applies. Centred, that leaves (400 - 320) / 2
    // = 40 on the left, and the centre lies 0.3 * 300 = 90 down.
    EXPECT_FLOAT_EQ(Box()->GetFrame().width, 320.0f);
    EXPECT_FLOAT_EQ(Box()->GetFrame().x, 40.0f);
    EXPECT_FLOAT_EQ(Box()->GetFrame().y + Box()->GetFrame().height / 2, 90.0f);
    field->StopEditingText();

    // A window taller than wide: the blocker still covers all of it, the box
    // sits across its width.
    layer.frameWidth = 600.0f;
    layer.frameHeight = 900.0f;
    field->StartEditingText();
    // The point is close to the far corner. A blocker still 640 high, or one with its sides
    // swapped to 900 x 600, would miss it.
    EXPECT_TRUE(layer.CatchesPoint(590.0f, 890.0f));
    EXPECT_FLOAT_EQ(Box()->GetFrame().width, 18 * 32 * 0.6f);
    EXPECT_FLOAT_EQ(Box()->GetFrame().x + Box()->GetFrame().width / 2, 300.0f);
    EXPECT_FLOAT_EQ(Box()->GetFrame().y + Box()->GetFrame().height / 2, 270.0f);
    field->StopEditingText();

    // Without the blocker: none at the next start.
    field->SetEnableBackgroundBlocker(false);
    field->StartEditingText();
    EXPECT_TRUE(layer.GetBlockers().empty());
    EXPECT_EQ(field->GetEditor()->GetBackgroundBlocker(), nullptr);
}

TEST_F(EditableField, InPlaceBoxLiesHiddenOverTheNode) {
    field->SetEditInPlace(true);
    Type("ab", -1, "c");
    // The node at (100, 50) x (200, 40) pixels is (50, 25) x (100, 20) points.
    const NuvTextEntryRect& frame = Box()->GetFrame();
    EXPECT_FLOAT_EQ(frame.x, 50.0f);
    EXPECT_FLOAT_EQ(frame.y, 25.0f);
    EXPECT_FLOAT_EQ(frame.width, 100.0f);
    EXPECT_FLOAT_EQ(frame.height, 20.0f);
    EXPECT_TRUE(Box()->IsHidden());
    EXPECT_FLOAT_EQ(layer.GetBlockers()[0]->GetColour().a, 0.0f);
    EXPECT_TRUE(layer.CatchesPoint(1000.0f, 600.0f));  // transparent, still catching
    // Done does not take the box's text: the node keeps the last accepted change.
    Box()->SetText("zzz");
    // Setting the box directly goes round the change filter, so the node has not heard of "zzz"
    // and must keep "abc", the start text plus the accepted "c". With the fixed box the same steps
    // gave the node "ddd".
    Box()->Return();
    EXPECT_STREQ(field->GetText().c_str(), "abc");
}

TEST_F(EditableField, TouchesActionsAndMouseClicksStartEditing) {
    NuvUITouchEvent touch;
    // The controller and the touch id differ so that the clicks compared further down show which
    // one was passed on: 12 is expected, not 7.
    touch.m_controller = 7;
    touch.m_touchId = 12;
    touch.m_type = NuvUITouchEvent::BEGAN;
    EXPECT_TRUE(field->ProcessTouch(touch));
    EXPECT_FALSE(field->IsEditingText());
    touch.m_type = NuvUITouchEvent::ENDED;
    EXPECT_TRUE(field->ProcessTouch(touch));  // the node's answer: the handler's OnTouch
    // Nothing clears the records between the two touches, so this list covers both, in order. The
    // press alone must not click; editing starts with the release.
    EXPECT_EQ(handler.records,
              (std::vector<std::string>{"gained name", "lost name", "click name", "touch name"}));
    EXPECT_TRUE(field->IsEditingText());
    field->StopEditingText();
    touch.m_type = NuvUITouchEvent::CANCELLED;
    handler.records.clear();
    field->ProcessTouch(touch);
    EXPECT_EQ(handler.records, (std::vector<std::string>{"lost name", "touch name"}));
    EXPECT_FALSE(field->IsEditingText());

    NuvUIActionList actions;
    actions.m_actions.push_back({ACTION_TYPE_ACTION, 1, 0});  // released: not a press
    EXPECT_FALSE(field->ProcessActions(actions));
    EXPECT_FALSE(field->IsEditingText());
    // The released action stays in the list, so one press among the entries is enough to start
    // editing.
    actions.m_actions.push_back({ACTION_TYPE_ACTION, 0, 0});
    actions.m_controller = 5;
    EXPECT_TRUE(field->ProcessActions(actions));
    EXPECT_TRUE(field->IsEditingText());
    field->StopEditingText();

    NuvUIMouseEvent mouse;
    mouse.m_controller = 3;
    mouse.m_button = 1;
    field->ProcessMouse(mouse);
    EXPECT_FALSE(field->IsEditingText());
    mouse.m_button = 0;
    EXPECT_TRUE(field->ProcessMouse(mouse));
    EXPECT_TRUE(field->IsEditingText());
    field->StopEditingText();
    // A click says who made it: the tracked touch, the action's controller,
    // the mouse event's controller.
    EXPECT_EQ(handler.clickControllers, (std::vector<int32_t>{12, 5, 3}));

    // Without a handler only actions and clicks open the keyboard.
    ui.SetEventHandler(nullptr);
    field->ProcessTouch(touch);
    touch.m_type = NuvUITouchEvent::ENDED;
    field->ProcessTouch(touch);
    EXPECT_FALSE(field->IsEditingText());
    field->ProcessActions(actions);
    EXPECT_TRUE(field->IsEditingText());
}

TEST_F(EditableField, HitRectIsTheWholeNodeAndAttributesReadCopyAndRegister) {
    // The short text shows that the hit rectangle comes from the node's 200 x 40 and not from the
    // extent of one letter. The update runs first so that the rectangle is current.
    field->SetText("a");
    ui.SyncUpdate();
    const NuvRect<int32_t>& hit = field->GetHitRect();
    EXPECT_EQ(hit.right - hit.left, 200);
    EXPECT_EQ(hit.bottom - hit.top, 40);

    uitest::UIRegistry types;
    NuvUINode* read = types.ReadNode(
        "<NuvUIEditableTextField><name>mail</name><max_characters>12</max_characters>"
        "<edit_inplace>true</edit_inplace><next_field>pass</next_field><prev_field>user</prev_field>"
        "<keyboard_type>EMAIL</keyboard_type></NuvUIEditableTextField>");
    auto* parsed = NuvCast<NuvUIEditableTextField>(read);
    ASSERT_NE(parsed, nullptr);
    NuvUINode* clone = parsed->Clone(types.registry, -1, false);
    auto* copy = NuvCast<NuvUIEditableTextField>(clone);
    ASSERT_NE(copy, nullptr);
    // Reading the clone checks two steps at once: a value lost in parsing or in cloning fails
    // here.
    EXPECT_EQ(copy->GetMaxCharacters(), 12);
    EXPECT_TRUE(copy->GetEditInPlace());
    EXPECT_STREQ(copy->GetNextField().c_str(), "pass");
    EXPECT_STREQ(copy->GetPrevField().c_str(), "user");
    EXPECT_STREQ(copy->GetKeyboardType().c_str(), "EMAIL");
    const NuvTypeRecord* type = types.registry->FindType("NuvUIEditableTextField");
    ASSERT_NE(type, nullptr);
    // The script methods drive the editor.
    auto call = [&](const char* method, size_t resultSize, void* result, int count, void** args) {
        const NuvTypeScriptMethod* m = type->FindScriptMethod(method);
        ASSERT_NE(m, nullptr) << method;
        // Acts on the fixture's field, not on the parsed node or its clone, so the effect shows in
        // the layer. Arguments go in as addresses of their values, and the result is written to a
        // buffer of the given size.
        m->invoker->Invoke(resultSize, result, static_cast<NuvRuntimeType*>(field), count, args);
    };
    bool off = false, editing = false;
    void* blockerArgs[] = {&off};
    call("SetEnableBackgroundBlocker", 0, nullptr, 1, blockerArgs);
    call("StartEditingText", 0, nullptr, 0, nullptr);
    call("IsEditingText", sizeof(editing), &editing, 0, nullptr);
    EXPECT_TRUE(editing);
    EXPECT_TRUE(layer.GetBlockers().empty());
    call("StopEditingText", 0, nullptr, 0, nullptr);
    EXPECT_FALSE(field->IsEditingText());
    // Neither node was added to a tree, so TearDown does not reach them and the test has to delete
    // them itself.
    delete clone;
    delete read;
}
