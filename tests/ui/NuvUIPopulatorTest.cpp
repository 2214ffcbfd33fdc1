/*
 * Checks how node trees are made from an XML template and how populating or clearing a node is put
 * off while it is attached to a manager. CreateNodesFromTemplate hands each tree it reads to a
 * callback, which here moves it into a list node. CountingPopulator counts refreshes, so the tests
 * can tell a request that waits for SyncUpdate from one that runs at once on a detached node.
 */
#include <gtest/gtest.h>

#include "NuvMem.h"
#include "NuvUIPopulator.h"
#include "UITestSupport.h"

using uitest::MakeNode;

namespace {

// Adds each created node to a target and records the memory tag in force.
class AddToTarget : public NuvUIPopulator::NodeCreationCallback {
public:
    explicit AddToTarget(NuvUINode* target) : m_target(target) {}
    void NodeCreated(NuvUINode* node) override {
        // Setting a tag returns the one it replaces, so the tag in force is read by setting 0 and
        // then putting the old value straight back. Without the second call, later allocations
        // would run under tag 0.
        const int32_t tag = NuvMemSetScopedValue(0, nullptr);
        NuvMemSetScopedValue(tag, nullptr);
        tags.push_back(tag);
        m_target->AddChild(node);
    }
    std::vector<int32_t> tags;

private:
    NuvUINode* m_target;
};

class CountingPopulator : public NuvUIPopulator {
public:
    void FillNode(NuvUINode*, uint32_t) override {}
    void Populate(NuvUINode* node, uint32_t value) override {
        // The value becomes the child's name, which lets a test see which request was carried out.
        node->AddChild(MakeNode(std::to_string(value).c_str()));
    }
    void Refresh(NuvUINode* node, uint32_t value) override {
        ++refreshes;
        if (node) Populate(node, value);
    }
    int refreshes = 0;
};

const char* const kTemplate =
    "<NuvUINode><name>row</name><children>"
    "<NuvUINode><name>icon</name></NuvUINode>"
    "<NuvUINode><name>label</name></NuvUINode>"
    "</children></NuvUINode>";

}  // namespace

TEST(UIPopulatorTest, TemplatesMakeDistinctTreesAndRewindTheirStream) {
    uitest::UIRegistry ui;
    std::string xml = kTemplate;
    NuvStreamMemory stream((void*)xml.data(), xml.size(), xml.size(), 0);
    NuvUINode list;
    AddToTarget callback(&list);

    // A count of 0 succeeds and never calls the callback.
    EXPECT_TRUE(NuvUIPopulator::CreateNodesFromTemplate(-1, 0, ui.registry, &stream, 0, &callback));
    EXPECT_EQ(list.GetNumChildren(), 0);
    // Both passes share one stream, so the second yields its three trees only if the first left
    // the stream rewound.
    for (int pass = 0; pass < 2; ++pass)
        EXPECT_TRUE(NuvUIPopulator::CreateNodesFromTemplate(-1, 0, ui.registry, &stream, 3, &callback));
    ASSERT_EQ(list.GetNumChildren(), 6);
    EXPECT_NE(list.GetChildByIndex(0), list.GetChildByIndex(1));
    EXPECT_EQ(list.GetChildByIndex(5)->GetChildByContext("label")->GetParent(), list.GetChildByIndex(5));
    EXPECT_EQ(callback.tags, std::vector<int32_t>(6, 3));

    std::string notANode = "<NuvUIInheritDimensionsParameters/>";
    NuvStreamMemory bad((void*)notANode.data(), notANode.size(), notANode.size(), 0);
    // The type is registered but is not a node: the call fails, and nothing reaches the callback.
    EXPECT_FALSE(NuvUIPopulator::CreateNodesFromTemplate(-1, 0, ui.registry, &bad, 2, &callback));
    EXPECT_EQ(list.GetNumChildren(), 6);
}

TEST(UIPopulatorTest, RequestsWhileAttachedRunOnceAtTheNextUpdate) {
    NuvUIManager manager(0, 8);
    NuvUINode* root = MakeNode("root");
    manager.AddRoot(root);
    CountingPopulator populator;
    populator.RequestPopulate(root, 1);
    populator.RequestPopulate(root, 2);
    EXPECT_EQ(populator.refreshes, 0);
    manager.SyncUpdate();
    EXPECT_EQ(populator.refreshes, 1);
    ASSERT_EQ(root->GetNumChildren(), 1);
    // The first request wins: the second, made while one is pending, neither adds a refresh nor
    // replaces the value 1.
    EXPECT_STREQ(root->GetChildByIndex(0)->GetNodeName().c_str(), "1");

    // Detached: at once.
    NuvUINode loose;
    populator.RequestPopulate(&loose, 5);
    EXPECT_EQ(populator.refreshes, 2);

    // A node that dies before the Update is not handed on.
    NuvUINode* doomed = MakeNode("doomed");
    root->AddChild(doomed);
    populator.RequestPopulate(doomed, 3);
    // Dies with its request still pending. A pointer kept past this line would be passed to
    // Refresh by the next SyncUpdate.
    delete doomed;
    manager.SyncUpdate();
    EXPECT_EQ(populator.refreshes, 2);
}

TEST(UIPopulatorTest, ClearNodeDefersWhileAttached) {
    NuvUIManager manager(0, 8);
    NuvUINode* root = MakeNode("root");
    root->AddChild(MakeNode("a"));
    root->AddChild(MakeNode("b"));
    manager.AddRoot(root);
    CountingPopulator populator;
    populator.ClearNode(root);
    // Until the next SyncUpdate, the old children are still there to be counted.
    EXPECT_EQ(root->GetNumChildren(), 2);
    manager.SyncUpdate();
    EXPECT_EQ(root->GetNumChildren(), 0);

    NuvUINode loose;
    loose.AddChild(MakeNode("c"));
    populator.ClearNode(&loose);
    EXPECT_EQ(loose.GetNumChildren(), 0);
}
