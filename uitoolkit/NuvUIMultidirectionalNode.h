#pragma once
// A container navigated by direction: its selected child names, in a text
// property per action type, the sibling to select next. A child with the
// property "ACTION_TYPE_RIGHT" = "play_button" hands the selection to the
// sibling "play_button" when a right action arrives (state 1, the press).
//
//     <NuvUIMultidirectionalNode> ... children whose properties name their
//     neighbours: "ACTION_TYPE_LEFT", "ACTION_TYPE_DOWN", ...
//
// Actions the selected child names nothing for go to the node's own handling.

#include "NuvUINode.h"

class NuvTypeRegistry;

class NuvUIMultidirectionalNode : public NuvUINode {
    NUV_RUNTIME_TYPE(NuvUIMultidirectionalNode, NuvUINode)
public:
    NuvUIMultidirectionalNode() = default;

    // Registers the class (after NuvUINode); it adds no attributes.
    static void RegisterClass(NuvTypeRegistry* registry);

    bool ProcessActions(const NuvUIActionList& actions) override;
};
