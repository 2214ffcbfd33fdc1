/*
 * Checks what the UI type registry provides: text forms of enumerations and flag rectangles, node
 * trees read from object XML, and node methods called by name. The fixture's helpers look up a
 * text serialiser by type id and run it over a memory stream, so the tests can compare plain
 * strings. The largest test takes one XML tree through loading, AddRoot and SyncUpdate, then
 * checks layout, colours, focus, draw order and touch against it. Path splitting and rectangle
 * overlap are free functions tested without the registry.
 */
#include <gtest/gtest.h>

#include "NuvStreamMemory.h"
#include "UITestSupport.h"

using uitest::RecordingHandler;

namespace {

class UIRegistrationTest : public ::testing::Test {
protected:
    uitest::UIRegistry ui;

    // Reads text through the registry's text serialiser of the type id.
    bool ReadText(uint32_t typeId, const std::string& text, void* value) {
        NuvSerialiser* s = ui.registry->FindSerialiser(NUV_SERIALISER_TEXT, typeId);
        // An id without a serialiser also counts as a failed read. The accepted case for id 300
        // shows that the refused one fails because of its spelling.
        if (!s) return false;
        NuvStreamMemory in((void*)text.data(), text.size(), text.size(), 0);
        return s->Read(&in, value);
    }
    std::string WriteText(uint32_t typeId, const void* value) {
        NuvSerialiser* s = ui.registry->FindSerialiser(NUV_SERIALISER_TEXT, typeId);
        NuvStreamMemory out(0);
        // A failure comes back as a text no case expects, so the caller's comparison fails and
        // shows it.
        if (!s || !s->Write(value, &out)) return "<failed>";
        // The length is passed explicitly, so the written bytes need no terminating zero.
        return std::string((const char*)out.GetBuffer(), (size_t)out.GetLength());
    }
};

}  // namespace

TEST_F(UIRegistrationTest, EnumerationsReadAndWriteTheirExactNames) {
    struct Case {
        uint32_t id;
        const char* text;
        bool ok;
        int32_t value;
    } cases[] = {
        {300, "TRANSFORM_ABSOLUTE", true, 0},
        {300, "transform_absolute", false, 7},  // a failed read leaves the value
        {301, "COLOUR_PARENT_REPLACE", true, 1},
        {302, "ROTATION_DRAW_POINT", true, 1},
        {303, "DIMS_AXIS_MEANING_PIXEL_DIFFERENCE", true, 1},
        {304, "BLEND_PARENT_OR_DEFAULT", true, 15},
        {304, "BLEND_ONE_MINUS_SRC_ALPHA", true, 7},
        {305, "TOUCH_AXIS_BOTH", true, 3},
        {316, "NUV_TEXT_HORI_JUSTIFY_CENTER", true, 2},
        {317, "NUV_TEXT_VERT_JUSTIFY_BOTTOM", true, 1},
    };
    for (const Case& c : cases) {
        // Starting from 7 and not 0 separates a read of TRANSFORM_ABSOLUTE, which is 0, from a
        // read that wrote nothing.
        int32_t value = 7;
        EXPECT_EQ(ReadText(c.id, c.text, &value), c.ok) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
        if (c.ok) {
            // Only accepted names are written back: after a refused read the value did not come
            // from the text.
            EXPECT_EQ(WriteText(c.id, &value), c.text);
        }
    }
    for (uint32_t id : {300u, 301u, 302u, 303u, 304u, 316u, 317u})
        EXPECT_NE(ui.registry->FindSerialiser(NUV_SERIALISER_BINARY, id), nullptr) << id;
    EXPECT_EQ(ui.registry->FindSerialiser(NUV_SERIALISER_BINARY, 305), nullptr);  // touch axis: text only
}

TEST_F(UIRegistrationTest, FlagRectanglesReadLeftTopRightBottom) {
    // Every flag starts set, so a 0 in the text has to clear its flag actively.
    NuvRect<bool> rect{true, true, true, true};
    ASSERT_TRUE(ReadText(318, "0 1 0 1", &rect));
    EXPECT_TRUE(rect.top && rect.bottom);
    EXPECT_FALSE(rect.left || rect.right);
    NuvRect<bool> clipped{false, false, true, true};  // left and right clipped
    // Text order and member order differ. The last two members, left and right, come out as the
    // first and third flags of the text.
    EXPECT_EQ(WriteText(318, &clipped), "1 0 1 0");
    // A short text leaves the missing flags clear.
    NuvRect<bool> shortText{true, true, true, true};
    // The word "yes" is read as a set flag. It fills left, the first in text order.
    ASSERT_TRUE(ReadText(318, "yes", &shortText));
    EXPECT_TRUE(shortText.left);
    EXPECT_FALSE(shortText.top || shortText.right || shortText.bottom);
}

TEST_F(UIRegistrationTest, PathSplittingAndRectangleOverlap) {
    struct Case {
        const char* path;
        const char* head;
        const char* rest;
        int index;
    } cases[] = {
        {"menu", "menu", "", -1}, {"menu/a/b", "menu", "a/b", 4}, {"a/", "a", "", 1}, {"", "", "", -1}};
    for (const Case& c : cases) {
        // The path is cut at its first slash, and the index is that slash's position: "menu/a/b"
        // gives "menu", "a/b" and 4. Since "a" and "a/" both leave an empty rest, only the index,
        // -1 or 1, tells them apart.
        const NuvUIPathParts p = NuvUISplitPath(c.path);
        EXPECT_STREQ(p.m_head.c_str(), c.head) << c.path;
        EXPECT_STREQ(p.m_rest.c_str(), c.rest) << c.path;
        EXPECT_EQ(p.m_index, c.index) << c.path;
    }
    // Each rectangle is given by its minimum and maximum corners. Touching at x = 10 counts as
    // overlap, while a gap on either axis, such as 10 to 10.5 in x or 10 to 11 in y, is enough to
    // rule it out.
    EXPECT_TRUE(NuvUIRectsOverlap({0, 0}, {10, 10}, {10, 0}, {20, 10}));  // a shared edge
    EXPECT_FALSE(NuvUIRectsOverlap({0, 0}, {10, 10}, {10.5f, 0}, {20, 10}));
    EXPECT_FALSE(NuvUIRectsOverlap({0, 0}, {10, 10}, {0, 11}, {10, 20}));
}

TEST_F(UIRegistrationTest, AnObjectXMLTreeLoadsSyncsAndReports) {
    const std::string xml =
        "<NuvUINode><name>menu</name><dimensions>400,300,0</dimensions>"
        "<colour>255,128,0,255</colour><alpha>0.5</alpha>"
        "<source_blend_mode>BLEND_ONE</source_blend_mode>"
        "<children>"
        "<NuvUINode><name>title</name><position>10,20,0</position><dimensions>100,30,0</dimensions>"
        "<selectable>0</selectable></NuvUINode>"
        "<NuvUINode><name>panel</name><anchor>0.5,0.5,0</anchor><draw_point>0.5,0.5,0</draw_point>"
        "<dimensions_inheritance_params><NuvUIInheritDimensionsParameters><source>parent</source>"
        "<direction>both</direction><dimensions>0.5,0.5,1</dimensions></NuvUIInheritDimensionsParameters>"
        "</dimensions_inheritance_params>"
        "<children><NuvUINode><name>ok</name><dimensions>50,20,0</dimensions><touchable>1</touchable>"
        "<transform_mode>TRANSFORM_RELATIVE</transform_mode><rotation_degrees_z>0</rotation_degrees_z>"
        "</NuvUINode></children>"
        "</NuvUINode>"
        "<NuvUINode><name>hidden</name><visible>false</visible><children><NuvUINode><name>inner</name>"
        "</NuvUINode></children></NuvUINode>"
        "</children></NuvUINode>";
    NuvUINode* menu = ui.ReadNode(xml);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->GetNumChildren(), 3);
    NuvUINode* panel = menu->GetChildByContext("panel");
    NuvUINode* ok = menu->GetChildByContext("panel/ok");
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->GetParent(), panel);
    EXPECT_EQ(menu->GetSelectedNode(), panel);  // the title is not selectable

    NuvUIManager manager(0, 8);
    RecordingHandler handler;
    manager.SetEventHandler(&handler);
    manager.AddRoot(menu);
    manager.SyncUpdate();

    // The panel has no size of its own in pixels: SyncUpdate takes half of the menu's 400 by 300.
    EXPECT_FLOAT_EQ(panel->GetDimensions().x, 200.0f);
    EXPECT_FLOAT_EQ(panel->GetDimensions().y, 150.0f);
    // Centred in the menu: 200 - 100 = 100 and 150 - 75 = 75.
    EXPECT_FLOAT_EQ(panel->GetAbsolutePosition().x, 100.0f);
    EXPECT_FLOAT_EQ(panel->GetAbsolutePosition().y, 75.0f);
    // With no position given, ok sits at the panel's corner and so shares its x of 100.
    EXPECT_FLOAT_EQ(ok->GetAbsolutePosition().x, 100.0f);
    EXPECT_FLOAT_EQ(menu->GetChildByContext("title")->GetAbsolutePosition().y, 20.0f);
    EXPECT_FLOAT_EQ(ok->GetFinalColour().r, 1.0f);
    // Colours in the XML are bytes, divided by 255 on loading. The menu's green reaches ok two
    // levels down unchanged, because neither panel nor ok sets a colour.
    EXPECT_NEAR(ok->GetFinalColour().g, 128.0f / 255.0f, 1e-6f);
    EXPECT_FLOAT_EQ(ok->GetFinalColour().a, 0.5f);
    EXPECT_EQ(ok->GetResolvedSourceBlend(), NuvUITypes::BLEND_ONE);

    std::vector<std::string> chain;
    for (NuvUINode* n : manager.GetFocusChain()) chain.push_back(n->GetNodeName().c_str());
    // The chain follows the selected child from each level to the next. The title comes first
    // among the children but is not selectable, so the chain goes through the panel.
    EXPECT_EQ(chain, (std::vector<std::string>{"menu", "panel", "ok"}));
    std::vector<std::string> drawn;
    for (NuvUINode* n : manager.GetDrawList(0)) drawn.push_back(n->GetNodeName().c_str());
    // Parents come before their children, in sibling order. An invisible node takes its subtree
    // with it: inner is missing although only hidden is marked invisible.
    EXPECT_EQ(drawn, (std::vector<std::string>{"menu", "title", "panel", "ok"}));

    NuvVector<NuvUINode*> touched;
    // The node ok covers x 100 to 150 and y 75 to 95. The menu and the panel contain (120, 80) as
    // well, but ok is the one node the XML marks touchable.
    menu->CollectNodesAtPoint({120, 80}, touched, 13, 5);
    ASSERT_EQ(touched.size(), 1u);
    EXPECT_EQ(touched[0], ok);
}

TEST_F(UIRegistrationTest, UnknownEnumerationNamesRefuseTheFile) {
    // The name lacks its TRANSFORM_ prefix. One bad value fails the whole load; it does not fall
    // back to a default.
    EXPECT_EQ(ui.ReadNode("<NuvUINode><transform_mode>relative</transform_mode></NuvUINode>"), nullptr);
    // A registered type that is not a node is refused among the children, and the parent goes with
    // it.
    EXPECT_EQ(ui.ReadNode("<NuvUINode><children><NuvUIInheritDimensionsParameters/></children></NuvUINode>"),
              nullptr);
}

TEST_F(UIRegistrationTest, ScriptMethodsAreRegisteredOnTheNodeClass) {
    NuvTypeRecord* record = ui.registry->FindType("NuvUINode");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->GetBase(), ui.registry->FindType("NuvObject"));
    const NuvTypeScriptMethod* m = record->FindScriptMethod("GetChildWithTagByIndex");
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->argumentTypes, "string&,int");

    NuvUINode root;
    NuvUINode* child = new NuvUINode();
    child->SetNodeName("x");
    root.AddChild(child);
    NuvString path("x");
    // Arguments are passed as an array of pointers to the values, in the order of the type list
    // "string&,int" style, here a single string.
    void* args[] = {&path};
    NuvUINode* result = nullptr;
    // The invoker stores the return value through the given pointer, whose size is passed along
    // with it. The method returns a node pointer, so result must be exactly that type.
    record->FindScriptMethod("GetChildByContext")
        ->invoker->Invoke(sizeof(result), &result, static_cast<NuvRuntimeType*>(&root), 1, args);
    EXPECT_EQ(result, child);
}
