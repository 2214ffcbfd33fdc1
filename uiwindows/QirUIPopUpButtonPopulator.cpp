/*
 * Fills a popup's button row from its record by cloning a template once per button entry. Populate
 * finds the template and passes a callback to the cloning helper, and NodeCreated names, attaches
 * and fills each clone. Populate then spreads the row and shows or hides it by its child count.
 * The overloads that take a user value go the same way with a null record.
 */
#include "QirUIPopUpButtonPopulator.h"

#include "NuvAny.h"
#include "NuvLog.h"
#include "NuvMem.h"
#include "NuvResourceSet.h"
#include "NuvStreamMemory.h"
#include "NuvStreamMemoryResource.h"
#include "NuvUINode.h"
#include "NuvUITextInterface.h"
#include "QirUIPopupDefinition.h"
#include "QirWindowSystem.h"

namespace {
// A missing property and one that is not a string both read as an empty string.
NuvString TextProperty(const NuvUINode* node, const char* name) {
    const NuvAny* value = node->GetProperty(name);
    const NuvString* text = value ? value->Get<NuvString>() : nullptr;
    return text ? *text : NuvString();
}
}  // namespace

void QirUIPopUpButtonPopulator::Populate(NuvUINode* node, uint32_t) {
    Populate(node, static_cast<const QirUIPopupRecord*>(nullptr));
}

namespace {
constexpr float kButtonGap = 24.0f;  // between two buttons of a popup
}  // namespace

void QirUIPopUpButtonPopulator::Refresh(NuvUINode* node, uint32_t) {
    Refresh(node, static_cast<const QirUIPopupRecord*>(nullptr));
}

void QirUIPopUpButtonPopulator::Refresh(NuvUINode* node, const QirUIPopupRecord* record) {
    if (node && node->GetNumChildren() == 0) Populate(node, record);
}

void QirUIPopUpButtonPopulator::Populate(NuvUINode* node, const QirUIPopupRecord* record) {
    if (!node) return;
    const int count = record ? (int)record->m_buttonCount : 0;
    if (count > 0) {
        const NuvString templateName = TextProperty(node, "template_resource");
        auto* resource = NuvCast<NuvStreamMemoryResource>(NuvResourceSet::FindGlobal(templateName.c_str()));
        QirWindowSystem* windowSystem = QirWindowSystem::Get();
        NuvTypeRegistry* registry = windowSystem ? windowSystem->GetTypeRegistry() : nullptr;
        if (!resource || !resource->GetStream() || !registry) {
            NuvLog(LOGCHANNEL_UI, LOGTYPE_ERROR,
                   "QirUIPopUpButtonPopulator::Populate() %s: no button template resource %s",
                   record->GetName(), templateName.c_str());
        } else {
            // The callback holds the record, so it is made only on this path, where the record is
            // known to have entries.
            QirPopUpButtonPopulatorCallbackObject callback(node, record);
            CreateNodesFromTemplate(NuvMemGetHeapOfPointerOrCurrent(node), 2, registry, resource->GetStream(),
                                    count, &callback);
        }
    }
    // Several buttons stand side by side, centred where one would stand.
    const int built = node->GetNumChildren();
    // Anchors are fractions of the context's width, so the pixel step is divided by it; a zero
    // width leaves the buttons where they are.
    const float width = node->GetDimensions().x;
    for (int i = 0; built > 1 && width > 0.0f && i < built; ++i) {
        NuvUINode* button = node->GetChildByIndex(i);
        NuvVector3 anchor = button->GetAnchor();
        // With three buttons 176 wide in a context 1000 wide, the step is (176 + 24) / 1000 = 0.2
        // and the shifts are -0.2, 0 and 0.2. The shift adds to the anchor already there, so a
        // second pass over the same buttons would spread them further.
        anchor.x += (float(i) - float(built - 1) * 0.5f) * (button->GetDimensions().x + kButtonGap) / width;
        button->SetAnchor(anchor);
    }
    node->SetVisible(built > 0);
}

void QirUIPopUpButtonPopulator::QirPopUpButtonPopulatorCallbackObject::NodeCreated(NuvUINode* node) {
    // The index gives both the name and the record entry, so there must be no more clones than
    // entries.
    const int index = m_nextIndex++;
    NuvString name;
    NuvString::Format(name, "%s%d", "Button", index);
    node->SetNodeName(name);
    m_context->AddChild(node);
    const QirUIPopupButton& entry = m_record->GetButtons()[index];

    NuvUINode* button = node->GetChildByContext(TextProperty(node, "button_node"));
    if (button && button->CastByName("NuvUIButton")) {
        if (const char* onclick = entry.FindProperty("onclick"))
            button->SetProperty("onclick", NuvAny(NuvString(onclick)));
    }
    NuvUINode* text = node->GetChildByContext(TextProperty(node, "text_node"));
    if (auto* textNode = NuvCast<NuvUITextInterface>(text)) textNode->SetText(NuvString(entry.GetText()));
}
