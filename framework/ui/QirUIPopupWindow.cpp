/*
 * Popup root window whose launch and dismiss calls only log, while RemoveAllPopUps does empty the
 * child list.
 */
#include "QirUIPopupWindow.h"

#include "NuvLog.h"

NuvUINode* QirUIPopupWindow::LaunchPopUp(const char* name, const char*) {
    NuvLog(LOGCHANNEL_UI, LOGTYPE_WARN, "QirUIPopupWindow::LaunchPopUp() no popup definition %s",
           name ? name : "");
    return nullptr;
}

void QirUIPopupWindow::DismissPopUp(const char* name) {
    NuvLog(LOGCHANNEL_UI, LOGTYPE_INFO, "QirUIPopupWindow::DismissPopUp() %s is not shown", name ? name : "");
}

void QirUIPopupWindow::RemoveAllPopUps() {
    RemoveAllChildren();
    // Reset together with the children, since the pointer would otherwise outlast the popup it
    // names.
    m_lastLaunched = nullptr;
}

void QirUIPopupWindow::DismissLowerPriorityPopUps(NuvUINode*) {
    // Priorities come with popup definitions; without them nothing ranks lower.
}
