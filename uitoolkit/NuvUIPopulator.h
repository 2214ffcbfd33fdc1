#pragma once
// Base of the objects that build and refresh the children of one node from
// game data. A node names its populator in its "populated_by" property.
//
//     class ShopPopulator : public NuvUIPopulator {
//         void Populate(NuvUINode* node, uint32_t value) override {
//             AddRows callback(node);
//             CreateNodesFromTemplate(-1, 0, registry, templateStream, rows, &callback);
//         }
//         ...
//     };
//     populator.RequestPopulate(node, 0);   // deferred to the manager's Update while attached
//
// The user value is passed through unchanged. Refresh may be reached with a
// node that is gone only through a caller's own mistake: populators ignore a
// null node.

#include <cstdint>

class NuvStream;
class NuvTypeRegistry;
class NuvUINode;

class NuvUIPopulator {
public:
    // Hands out the nodes that CreateNodesFromTemplate makes.
    class NodeCreationCallback {
    public:
        virtual ~NodeCreationCallback() = default;
        virtual void NodeCreated(NuvUINode* node) = 0;
    };

    virtual ~NuvUIPopulator() = default;

    // Brings the node's existing content up to date.
    virtual void FillNode(NuvUINode* node, uint32_t userValue) = 0;
    // Builds the node's content.
    virtual void Populate(NuvUINode* node, uint32_t userValue) = 0;
    // Detached: deletes the children at once. Attached: hands each child to the
    // manager's deferred destroy, so they stay until its next Update.
    virtual void ClearNode(NuvUINode* node);
    // Populates the node now.
    virtual void Refresh(NuvUINode* node, uint32_t userValue) = 0;
    virtual bool IsAttached(NuvUINode* node);

    // Attached: one Refresh at the manager's next Update, however often asked.
    // Otherwise Refresh at once.
    void RequestPopulate(NuvUINode* node, uint32_t userValue);

    // Reads one node tree from the template stream and hands count clones of it
    // to the callback (each with its own inheritance parameters and the
    // template's selection, not attached). The stream is rewound afterwards.
    // False when the stream holds no node; true for count 0 without reading.
    static bool CreateNodesFromTemplate(int cloneHeap, int templateHeap, NuvTypeRegistry* registry,
                                        NuvStream* templateStream, int count, NodeCreationCallback* callback);
};
