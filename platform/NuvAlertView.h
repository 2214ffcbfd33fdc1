#pragma once
// Alerts with one button and a click callback. This platform has no native
// alert dialog: alerts are handed to the alert presenter, which keeps the
// alerts on show (for the UI to draw) and logs them; a click reaches the
// alert through the presenter.

#include "NuvString.h"
#include "NuvVector.h"

// Called with the clicked button's index.
class NuvAlertViewCallback {
public:
    virtual ~NuvAlertViewCallback() = default;
    virtual void Invoke() = 0;

    int m_buttonIndex = -1;
};

class NuvCustomAlertViewHandler;

// One alert on show.
class NuvCustomAlertViewPlatform {
public:
    // Dismissable until told otherwise; owns the callback.
    NuvCustomAlertViewPlatform(const char* title, const char* message, const char* buttonTitle,
                               NuvAlertViewCallback* callback, NuvCustomAlertViewHandler* handler);
    ~NuvCustomAlertViewPlatform();
    NuvCustomAlertViewPlatform(const NuvCustomAlertViewPlatform&) = delete;
    NuvCustomAlertViewPlatform& operator=(const NuvCustomAlertViewPlatform&) = delete;

    // Dismisses (leaves the presenter) only while dismissable.
    void DismissWithClickedButtonIndex(int index);
    bool IsVisible() const { return m_visible; }

    const NuvString& GetTitle() const { return m_title; }
    const NuvString& GetMessage() const { return m_message; }
    const NuvString& GetButtonTitle() const { return m_buttonTitle; }
    int GetButtonCount() const { return 1; }
    // No cancel button.
    int GetCancelButtonIndex() const { return -1; }
    NuvAlertViewCallback* GetCallback() const { return m_callback; }
    NuvCustomAlertViewHandler* GetDelegate() const { return m_delegate; }

    bool m_dismissable = true;

private:
    friend class NuvAlertPresenter;
    NuvString m_title;
    NuvString m_message;
    NuvString m_buttonTitle;
    NuvAlertViewCallback* m_callback;
    NuvCustomAlertViewHandler* m_delegate;
    bool m_visible = false;
};

class NuvAlertViewPlatform;

// The alerts' delegate.
class NuvCustomAlertViewHandler {
public:
    explicit NuvCustomAlertViewHandler(NuvAlertViewPlatform* handler) : m_handler(handler) {}
    // An alert with exactly one button passes its cancel-button index; the
    // callback's index is set and the callback invoked.
    void ClickedButtonAtIndex(NuvCustomAlertViewPlatform* alert, int index);

    NuvAlertViewPlatform* m_handler;
};

class NuvAlertViewPlatform {
public:
    NuvAlertViewPlatform();
    virtual ~NuvAlertViewPlatform();
    NuvAlertViewPlatform(const NuvAlertViewPlatform&) = delete;
    NuvAlertViewPlatform& operator=(const NuvAlertViewPlatform&) = delete;

    bool m_shown = false;
    NuvCustomAlertViewPlatform* m_alert = nullptr;
    NuvCustomAlertViewHandler* m_handler = nullptr;
};

class NuvAlertView {
public:
    NuvAlertView();
    virtual ~NuvAlertView();
    NuvAlertView(const NuvAlertView&) = delete;
    NuvAlertView& operator=(const NuvAlertView&) = delete;

    // Replaces the current alert with one of the title, message and one
    // button, not dismissable by a click. Takes the callback (may be null).
    void Show(const char* title, const char* message, const char* buttonTitle,
              NuvAlertViewCallback* callback);
    // True while an alert exists and it is not dismissable or was shown.
    bool IsShowing() const;

    NuvAlertViewPlatform* GetPlatform() const { return m_platform; }

private:
    NuvAlertViewPlatform* m_platform;
};

// The alerts on show, oldest first.
class NuvAlertPresenter {
public:
    static const NuvVector<NuvCustomAlertViewPlatform*>& GetVisibleAlerts();
    // The newest alert on show, or null.
    static NuvCustomAlertViewPlatform* GetFront();
    // A click on the alert's button: passed to its delegate. False when the
    // alert is not on show.
    static bool Click(NuvCustomAlertViewPlatform* alert, int index);

    static void Present(NuvCustomAlertViewPlatform* alert);
    static void Withdraw(NuvCustomAlertViewPlatform* alert);
};
