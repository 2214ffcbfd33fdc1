/*
 * Shows one-button alerts by keeping them in a process-wide list instead of opening a native
 * dialog. NuvAlertView::Show builds an alert and presents it; a click given to the presenter goes
 * to the alert's delegate, which fills in the button index and invokes the callback. A click does
 * not take the alert off the list. It leaves when it is withdrawn, replaced by the next Show or
 * destroyed with its view.
 */
#include "NuvAlertView.h"

#include "NuvLog.h"

namespace {
NuvVector<NuvCustomAlertViewPlatform*>& VisibleAlerts() {
    static NuvVector<NuvCustomAlertViewPlatform*> s_alerts;
    return s_alerts;
}
}  // namespace

// ---------------------------------------------------------------------------
// Presenter

const NuvVector<NuvCustomAlertViewPlatform*>& NuvAlertPresenter::GetVisibleAlerts() {
    return VisibleAlerts();
}

NuvCustomAlertViewPlatform* NuvAlertPresenter::GetFront() {
    const auto& alerts = VisibleAlerts();
    return alerts.empty() ? nullptr : alerts.back();
}

void NuvAlertPresenter::Present(NuvCustomAlertViewPlatform* alert) {
    // m_visible mirrors membership of the list, so presenting an alert twice does not list it
    // twice.
    if (!alert || alert->m_visible) return;
    alert->m_visible = true;
    VisibleAlerts().push_back(alert);
    NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_INFO, "Alert: \"%s\" \"%s\" [%s]", alert->GetTitle().c_str(),
           alert->GetMessage().c_str(), alert->GetButtonTitle().c_str());
}

void NuvAlertPresenter::Withdraw(NuvCustomAlertViewPlatform* alert) {
    if (!alert || !alert->m_visible) return;
    alert->m_visible = false;
    auto& alerts = VisibleAlerts();
    for (auto it = alerts.begin(); it != alerts.end(); ++it) {
        if (*it == alert) {
            alerts.erase(it);
            break;
        }
    }
}

bool NuvAlertPresenter::Click(NuvCustomAlertViewPlatform* alert, int index) {
    if (!alert || !alert->m_visible) return false;
    if (NuvCustomAlertViewHandler* delegate = alert->GetDelegate())
        delegate->ClickedButtonAtIndex(alert, index);
    return true;
}

// ---------------------------------------------------------------------------
// One alert

NuvCustomAlertViewPlatform::NuvCustomAlertViewPlatform(const char* title, const char* message,
                                                       const char* buttonTitle,
                                                       NuvAlertViewCallback* callback,
                                                       NuvCustomAlertViewHandler* handler)
    : m_title(title ? title : ""),
      m_message(message ? message : ""),
      m_buttonTitle(buttonTitle ? buttonTitle : ""),
      m_callback(callback),
      m_delegate(handler) {}

NuvCustomAlertViewPlatform::~NuvCustomAlertViewPlatform() {
    // The list holds plain pointers, so the alert must leave it before its memory goes.
    NuvAlertPresenter::Withdraw(this);
    delete m_callback;
}

void NuvCustomAlertViewPlatform::DismissWithClickedButtonIndex(int) {
    // Show clears m_dismissable, so for its alerts this does nothing unless the flag is set again.
    if (m_dismissable) NuvAlertPresenter::Withdraw(this);
}

void NuvCustomAlertViewHandler::ClickedButtonAtIndex(NuvCustomAlertViewPlatform* alert, int index) {
    if (!alert) return;
    // GetButtonCount returns 1 and GetCancelButtonIndex returns -1, so a click with index 0
    // reaches the callback as -1.
    const int passed = alert->GetButtonCount() == 1 ? alert->GetCancelButtonIndex() : index;
    if (NuvAlertViewCallback* callback = alert->GetCallback()) {
        callback->m_buttonIndex = passed;
        callback->Invoke();
    }
}

// ---------------------------------------------------------------------------
// Platform object and view

NuvAlertViewPlatform::NuvAlertViewPlatform() : m_handler(new NuvCustomAlertViewHandler(this)) {}

NuvAlertViewPlatform::~NuvAlertViewPlatform() {
    // The alert borrows m_handler as its delegate, so it is deleted before the handler.
    delete m_alert;
    m_alert = nullptr;
    delete m_handler;
}

NuvAlertView::NuvAlertView() : m_platform(new NuvAlertViewPlatform()) {}

NuvAlertView::~NuvAlertView() {
    delete m_platform;
}

void NuvAlertView::Show(const char* title, const char* message, const char* buttonTitle,
                        NuvAlertViewCallback* callback) {
    // Deleting the old alert also withdraws it and deletes its callback, so a view has at most one
    // alert on show.
    delete m_platform->m_alert;
    m_platform->m_alert = nullptr;
    NuvCustomAlertViewPlatform* alert =
        new NuvCustomAlertViewPlatform(title, message, buttonTitle, callback, m_platform->m_handler);
    alert->m_dismissable = false;
    m_platform->m_alert = alert;
    NuvAlertPresenter::Present(alert);
    m_platform->m_shown = true;
}

bool NuvAlertView::IsShowing() const {
    const NuvCustomAlertViewPlatform* alert = m_platform->m_alert;
    // Does not consult the presenter: an alert made by Show counts as showing while m_dismissable
    // stays false, even after Withdraw.
    return alert && (!alert->m_dismissable || m_platform->m_shown);
}
