#pragma once
// The root window "RootPopupWindow": popups are its children, and the one it
// has selected is the popup on show. Popups are built from popup
// definitions; until definitions are loaded into it, launching finds nothing.

#include "NuvUIManager.h"

class QirUIPopupWindow : public NuvUIRootWindow {
    NUV_RUNTIME_TYPE(QirUIPopupWindow, NuvUIRootWindow)
public:
    // The popup on show (the selected child), or null.
    NuvUINode* GetCurrentPopUp() const { return GetSelectedNode(); }
    NuvUINode* GetLastLaunchedPopUp() const { return m_lastLaunched; }
    // The popup built from the definition of that name, or null (logged)
    // when no definition has it.
    NuvUINode* LaunchPopUp(const char* name, const char* text);
    void DismissPopUp(const char* name);
    // Dismisses the popups of lower priority than the given one.
    void DismissLowerPriorityPopUps(NuvUINode* popup);
    // Every popup leaves and is deleted.
    void RemoveAllPopUps();

private:
    NuvUINode* m_lastLaunched = nullptr;
};
