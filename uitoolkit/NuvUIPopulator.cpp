/*
 * Supplies the shared parts of a populator: emptying a node, asking for a refresh and cloning a
 * template tree. Whether the node has a manager decides the path: with one, work is queued there;
 * without one, it happens at once. Cloning reads the template once and passes each copy to the
 * callback.
 */
#include "NuvUIPopulator.h"

#include "NuvMem.h"
#include "NuvStream.h"
#include "NuvStreamerXML2.h"
#include "NuvUIManager.h"
#include "NuvUINode.h"

namespace {
// Memory tag of template population.
constexpr int32_t kPopulateTag = 3;
}  // namespace

void NuvUIPopulator::ClearNode(NuvUINode* node) {
    if (!node) return;
    NuvUIManager* manager = node->GetManager();
    if (!manager) {
        node->RemoveAllChildren();
        return;
    }
    // Deferred destruction leaves the child list alone, so it can be walked here while its nodes
    // are being handed over.
    for (NuvUINode* child : node->GetChildren()) manager->DestroyNodeDeferred(child);
}

bool NuvUIPopulator::IsAttached(NuvUINode* node) {
    return node && node->GetManager();
}

void NuvUIPopulator::RequestPopulate(NuvUINode* node, uint32_t userValue) {
    // IsAttached can be overridden and may answer true for a node without a manager, so the
    // manager is tested again before use.
    if (IsAttached(node) && node->GetManager())
        node->GetManager()->QueuePopulate(this, node, userValue);
    else
        Refresh(node, userValue);
}

bool NuvUIPopulator::CreateNodesFromTemplate(int cloneHeap, int templateHeap, NuvTypeRegistry* registry,
                                             NuvStream* templateStream, int count,
                                             NodeCreationCallback* callback) {
    NuvMemScopedTag tag(kPopulateTag);
    if (count == 0) return true;
    if (!templateStream || !registry) return false;
    bool result = false;
    {
        NuvStreamerXML2 reader(templateHeap, registry, nullptr, false);
        NuvObject* object = reader.ReadObject(templateStream, templateHeap, nullptr);
        NuvUINode* templateNode = NuvCast<NuvUINode>(object);
        if (!templateNode) {
            delete object;
        } else {
            for (int i = 0; i < count; ++i) {
                NuvUINode* clone = templateNode->Clone(registry, cloneHeap, true);
                if (!clone) continue;
                // The callback takes over the clone; without one, nobody would own it, so it is
                // deleted.
                if (callback)
                    callback->NodeCreated(clone);
                else
                    delete clone;
            }
            delete templateNode;
            result = true;
        }
    }
    templateStream->Seek(0, 0);
    return result;
}
