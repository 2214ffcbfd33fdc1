/*
 * Gives the store's list populators their common tools: cloning template rows, reading text
 * properties, changing tagged nodes, starting menu animations and choosing a price text. A
 * populator first clones its rows and attaches them in the callback, then fills them through the
 * tag setters, which reach nodes at any depth below the row. The code keeps no state between
 * calls; the type registry, populators and animations are fetched from the application or window
 * system each time.
 */
#include "StoreListSupport.h"

#include "QirStoreProduct.h"

#include "NuvUIAnimationManager.h"

#include <cstdio>
#include <cstring>

#include "NuvAny.h"
#include "NuvLog.h"
#include "NuvObjectResource.h"
#include "NuvResourceSet.h"
#include "NuvStreamMemory.h"
#include "NuvStreamMemoryResource.h"
#include "NuvUINode.h"
#include "NuvUIPopulator.h"
#include "NuvUITextInterface.h"
#include "NuvVector.h"
#include "QirApplication.h"
#include "QirUIPopulatorManager.h"
#include "QirWindowSystem.h"

namespace {

// Names each new row before passing it on, so the callback attaches it under its final name: a
// template node "row" gives "row0", "row1" and so on. It keeps only a reference to the callback,
// so it must not outlive the CloneTemplateRows call that creates it.
class RowNamer : public NuvUIPopulator::NodeCreationCallback {
public:
    explicit RowNamer(const std::function<void(NuvUINode*, int)>& onCreated) : m_onCreated(onCreated) {}
    void NodeCreated(NuvUINode* node) override {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%d", m_counter);
        NuvString name = node->GetNodeName();
        name += suffix;
        node->SetNodeName(name);
        m_onCreated(node, m_counter++);
    }

private:
    const std::function<void(NuvUINode*, int)>& m_onCreated;
    int m_counter = 0;
};

}  // namespace

bool CloneTemplateRows(const NuvString& templateName, int count,
                       const std::function<void(NuvUINode* row, int index)>& onCreated) {
    // An empty list succeeds before the template is looked up, so it needs no template and logs
    // nothing.
    if (count <= 0) return true;
    NuvResourceBase* found = NuvResourceSet::FindGlobal(templateName.c_str());
    QirApplication* application = QirApplication::Get();
    NuvTypeRegistry* registry = application ? application->m_typeRegistry : nullptr;
    // A template kept as an object resource was read once, as its set loaded:
    // its tree is cloned as it stands.
    if (auto* object = NuvCast<NuvObjectResource>(found)) {
        const NuvUINode* tree = NuvCast<NuvUINode>(object->GetObject());
        if (!tree || !registry) {
            NuvLog(LOGCHANNEL_UI, LOGTYPE_WARN, "CloneTemplateRows() template '%s' holds no UI node",
                   templateName.c_str());
            return false;
        }
        RowNamer namer(onCreated);
        for (int i = 0; i < count; ++i) {
            // The index comes from the namer's counter, not from i. If the second of three clones
            // fails, the other two still get 0 and 1, and the function returns true.
            if (NuvUINode* clone = tree->Clone(registry, -1, true)) namer.NodeCreated(clone);
        }
        return true;
    }
    NuvStreamMemoryResource* resource = NuvCast<NuvStreamMemoryResource>(found);
    if (!resource || !resource->GetStream() || !registry) {
        NuvLog(LOGCHANNEL_UI, LOGTYPE_WARN, "CloneTemplateRows() no template '%s'", templateName.c_str());
        return false;
    }
    RowNamer namer(onCreated);
    // Here the tree is built from the stream, and the namer is called back for the created nodes,
    // so both kinds of template share the same naming and indexes.
    return NuvUIPopulator::CreateNodesFromTemplate(-1, 0, registry, resource->GetStream(), count, &namer);
}

// A missing node, a missing property and a value of another type all give the empty string, so
// callers can compare the result without checking first.
NuvString GetTextProperty(const NuvUINode* node, const char* name) {
    const NuvAny* value = node ? node->GetProperty(name) : nullptr;
    const NuvString* text = value ? value->Get<NuvString>() : nullptr;
    return text ? *text : NuvString();
}

void SetNodeText(NuvUINode* node, const NuvString& text) {
    if (NuvUITextInterface* label = NuvCast<NuvUITextInterface>(node)) label->SetText(text);
}

void SetTaggedText(NuvUINode* root, const char* tag, const NuvString& text) {
    if (!root) return;
    NuvVector<NuvUINode*> nodes;
    root->GetChildrenWithTag(NuvString(tag), nodes);
    for (NuvUINode* node : nodes) SetNodeText(node, text);
}

void SetTaggedVisible(NuvUINode* root, const char* tag, bool visible) {
    if (!root) return;
    NuvVector<NuvUINode*> nodes;
    root->GetChildrenWithTag(NuvString(tag), nodes);
    for (NuvUINode* node : nodes) node->SetVisible(visible);
}

void HideChildren(NuvUINode* node) {
    if (!node) return;
    // Only the direct children's own flags change. Deeper nodes keep theirs, so a button shown
    // again later has its inner parts as they were.
    for (NuvUINode* child : node->GetChildren()) child->SetVisible(false);
}

NuvUIPopulator* FindRegisteredPopulator(const char* name) {
    QirWindowSystem* windows = QirWindowSystem::Get();
    QirUIPopulatorManager* populators = windows ? windows->GetPopulatorManager() : nullptr;
    return populators ? populators->FindPopulator(NuvString(name)) : nullptr;
}

namespace {
NuvUIAnimationManager* MenuAnimations() {
    QirWindowSystem* windows = QirWindowSystem::Get();
    return windows ? windows->GetAnimationManager() : nullptr;
}
}  // namespace

void RunMenuAnimation(NuvUINode* node, const char* name, bool forwards) {
    if (NuvUIAnimationManager* animations = node ? MenuAnimations() : nullptr)
        animations->PlayAnimation(node, name, forwards);
}

// Differs from RunMenuAnimation only in calling RunAnimation instead of PlayAnimation.
void TurnMenuAnimation(NuvUINode* node, const char* name, bool forwards) {
    if (NuvUIAnimationManager* animations = node ? MenuAnimations() : nullptr)
        animations->RunAnimation(node, name, forwards);
}

void StopMenuAnimations(NuvUINode* node) {
    if (NuvUIAnimationManager* animations = node ? MenuAnimations() : nullptr)
        animations->StopAllAnimations(node);
}

NuvString ProductPriceText(const QirStoreProduct& product) {
    // An App Store product never falls through to its coin cost: with no localised price yet it
    // gets the buy text, even if m_costCurrency is 500. The music list's KnownPrice() compares
    // against that exact text to tell that no price is known, so the two must change together.
    if (product.IsSoldThroughAppStore() && !product.m_localisedPriceString.empty())
        return product.m_localisedPriceString;
    if (!product.IsSoldThroughAppStore() && product.m_costCurrency > 0)
        return QirLocaliseCurrency(product.m_costCurrency);
    return NuvString("[ID_STORE_BUTTON_BUY]");
}
