#pragma once
// A node that clicks: a touch released on it, the action input and a mouse
// click report a click to the manager's event handler ("onclick"), and a
// touch press and release report focus gained and lost ("onfocus",
// "onfocuslost"). A cancelled touch loses focus without a click.
//
//     NuvUIButton* play = new NuvUIButton();
//     play->SetProperty("onclick", NuvAny(NuvString("OnPlay")));
//
// A click made by a touch carries the tracked touch's id as its controller.

#include "NuvUINode.h"

class NuvTypeRegistry;

class NuvUIButton : public NuvUINode {
    NUV_RUNTIME_TYPE(NuvUIButton, NuvUINode)
public:
    NuvUIButton() = default;

    // Registers the class (after NuvUINode); it adds no attributes.
    static void RegisterClass(NuvTypeRegistry* registry);

    bool ProcessActions(const NuvUIActionList& actions) override;
    bool ProcessMouse(const NuvUIMouseEvent& event) override;
    bool ProcessTouch(const NuvUITouchEvent& touch) override;

private:
    INuvUIEventHandler* Handler() const;
};
