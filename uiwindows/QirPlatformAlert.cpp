/*
 * Shows the front alert of the alert presenter as a popup of the game's own window system. Update,
 * meant to be called regularly, compares the front alert with the one last shown and launches,
 * refills or dismisses the popup; Click, reached from the popup's script, passes the press back to
 * the presenter. The next Update then sees the new front.
 */
#include "QirPlatformAlert.h"

#include "NuvAlertView.h"
#include "NuvAny.h"
#include "NuvLuaMethodPtr.h"
#include "NuvLuaTypeDatabase.h"
#include "NuvNamedValueList.h"
#include "NuvUITextInterface.h"
#include "QirUIPopupWindow.h"
#include "QirWindowSystem.h"

namespace {

// The alert the popup shows (compared only, never followed).
const NuvCustomAlertViewPlatform* s_alertOnShow = nullptr;

// Null for a missing node, property or text value, which lets the lookups below chain without
// tests.
const NuvString* AlertTextProperty(const NuvUINode* node, const char* name) {
    const NuvAny* value = node ? node->GetProperty(name) : nullptr;
    return value ? value->Get<NuvString>() : nullptr;
}

// The node at the path held in the node's property.
NuvUINode* AlertChildAt(NuvUINode* node, const char* property) {
    const NuvString* path = AlertTextProperty(node, property);
    return path ? node->GetChildByContext(*path) : nullptr;
}

// The text goes to the node and all its descendants that take text, so layered labels such as a
// shadow copy stay alike.
void GiveAlertText(NuvUINode* node, const NuvString& text) {
    if (!node) return;
    if (auto* textNode = NuvCast<NuvUITextInterface>(node)) textNode->SetText(text);
    for (int i = 0; i < node->GetNumChildren(); ++i) GiveAlertText(node->GetChildByIndex(i), text);
}

void FillAlertPopup(QirWindowSystem* windows, NuvUINode* popup, const NuvCustomAlertViewPlatform* alert) {
    GiveAlertText(AlertChildAt(popup, "title_context"), alert->GetTitle());
    GiveAlertText(AlertChildAt(popup, "main_text_context"), alert->GetMessage());
    GiveAlertText(AlertChildAt(popup, "help_text_context"), NuvString());
    NuvUINode* buttons = AlertChildAt(popup, "button_context");
    // Only the first button gets a title, matching Click, which reports button 0.
    NuvUINode* button = buttons && buttons->GetNumChildren() > 0 ? buttons->GetChildByIndex(0) : nullptr;
    GiveAlertText(AlertChildAt(button, "text_node"), alert->GetButtonTitle());
    windows->AutosizeTextNodeRecursive(popup);
}

// The popup, attached or waiting to be.
bool AlertPopupPresent(QirWindowSystem* windows) {
    QirUIPopupWindow* popups = windows->GetPopupWindow();
    if (!popups) return false;
    if (popups->GetChildByContext(QirPlatformAlert::kPopup)) return true;
    // A launched popup may not be attached yet; counting it as present keeps Update from launching
    // it again every frame.
    NuvUINode* launched = popups->GetLastLaunchedPopUp();
    return launched && launched->GetNodeName() == QirPlatformAlert::kPopup;
}

// The button's "onclick" (node, values).
void ScriptAlertClick(NuvObject*, NuvNamedValueList*) {
    QirPlatformAlert::Click();
}

}  // namespace

void QirPlatformAlert::RegisterScriptFunctions() {
    NuvLuaTypeDatabase::RegisterFunction("ZovPlatformAlertClick", "void", "NuvObject,NuvNamedValueList",
                                         NuvLuaMakeInvoker(&ScriptAlertClick), "");
}

void QirPlatformAlert::Update(QirWindowSystem* windows) {
    if (!windows) return;
    const NuvCustomAlertViewPlatform* front = NuvAlertPresenter::GetFront();
    if (!front) {
        if (s_alertOnShow) windows->DismissPopUp(kPopup);
        s_alertOnShow = nullptr;
        return;
    }
    // The same alert is launched again if its popup has gone while the alert is still in front.
    if (front == s_alertOnShow && AlertPopupPresent(windows)) return;
    s_alertOnShow = front;
    if (NuvUINode* popup = windows->LaunchPopUp(kPopup)) FillAlertPopup(windows, popup, front);
}

void QirPlatformAlert::Click() {
    NuvCustomAlertViewPlatform* front = NuvAlertPresenter::GetFront();
    if (!front) return;
    NuvAlertPresenter::Click(front, 0);
    // The callback may have put another alert up in its place.
    if (NuvAlertPresenter::GetFront() == front) front->DismissWithClickedButtonIndex(0);
}
