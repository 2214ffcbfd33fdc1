#pragma once
// Builds the buttons of a popup (registered as "system_popup"): one clone of
// the button context's "template_resource" tree per button entry of the
// popup's record, named "Button0", "Button1", ... in entry order. On each
// clone, the node at its "button_node" path takes the entry's "onclick"
// property (when that node is a button) and the node at its "text_node" path
// takes the entry's text (when that node is a text node).
//
//     populator.Refresh(buttonContext, record);   // only while the context is empty
//
// A record without buttons, or a missing template resource, builds none;
// the context is shown only when it has children afterwards.

#include "NuvUIPopulator.h"

struct QirUIPopupRecord;

class QirUIPopUpButtonPopulator : public NuvUIPopulator {
public:
    // Nothing to bring up to date: the buttons do not change once built.
    void FillNode(NuvUINode*, uint32_t) override {}
    // The user value carries no record: such a request builds no buttons.
    void Populate(NuvUINode* node, uint32_t userValue) override;
    void Refresh(NuvUINode* node, uint32_t userValue) override;

    void Populate(NuvUINode* node, const QirUIPopupRecord* record);
    // Populates the node only when it has no children.
    void Refresh(NuvUINode* node, const QirUIPopupRecord* record);

private:
    // Hands each created button to the context node (one Populate call).
    class QirPopUpButtonPopulatorCallbackObject : public NodeCreationCallback {
    public:
        QirPopUpButtonPopulatorCallbackObject(NuvUINode* context, const QirUIPopupRecord* record)
            : m_context(context), m_record(record) {}
        void NodeCreated(NuvUINode* node) override;

    private:
        NuvUINode* m_context;
        int m_nextIndex = 0;
        const QirUIPopupRecord* m_record;
    };
};
