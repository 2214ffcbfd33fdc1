#pragma once
// The flow node of the store screens.

#include "NuvFlowNode.h"

class StoreFlowNode : public NuvFlowNode {
    NUV_RUNTIME_TYPE(StoreFlowNode, NuvFlowNode)
public:
    explicit StoreFlowNode(const char* name);
    ~StoreFlowNode() override;

    // A payload this node asked for was installed: close the download popup
    // and show the part it brought.
    void OnPayloadInstalled();
};

// The active flow node when it is the store's, else null.
StoreFlowNode* GetActiveStoreFlowNode();
