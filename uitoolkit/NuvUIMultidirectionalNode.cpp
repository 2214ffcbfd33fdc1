/*
 * Turns pressed direction actions into a selection change by reading the neighbour's name from the
 * currently selected child.
 */
#include "NuvUIMultidirectionalNode.h"

#include "NuvAny.h"
#include "NuvTypeRegistry.h"

void NuvUIMultidirectionalNode::RegisterClass(NuvTypeRegistry* registry) {
    if (!registry || registry->FindType(GetStaticClassName())) return;
    NuvLuaClassBinder::Begin<NuvUIMultidirectionalNode>(registry, "NuvUINode");
}

bool NuvUIMultidirectionalNode::ProcessActions(const NuvUIActionList& actions) {
    NuvString path;
    NuvUINode* selected = GetSelectedNode();
    for (const NuvUIAction& action : actions.m_actions) {
        if (action.m_state != 1 || action.m_type == ACTION_TYPE_CUSTOM) continue;
        // The range check protects the index into kActionTypeNames; without a selected child no
        // action can name a neighbour.
        if (!selected || action.m_type < 0 || action.m_type >= ACTION_TYPE_CUSTOM) continue;
        const NuvAny* property = selected->GetProperty(NuvUITypes::kActionTypeNames[action.m_type]);
        if (const NuvString* text = property ? property->Get<NuvString>() : nullptr) path += *text;
    }
    if (path.empty()) return NuvUINode::ProcessActions(actions);
    // A name that matches no child leaves the selection alone, yet the actions still count as
    // handled.
    if (NuvUINode* target = GetChildByContext(path)) SelectNode(target, false, false);
    return true;
}
