#pragma once
// What this platform's own sheets say once an action is over (a purchase, a
// restore, a tweet, a post, a sign-in, a saved picture, a page that cannot be
// opened): the popup "popup_platform_notice" with the text, an optional
// second line and OK. The popup is launched on the next turn of the main run
// loop, once the caller has closed its own popups; when several notices come
// in one turn the newest is the one shown. Texts are shown as given (already
// translated and formatted). Main thread only.
//
//     QirPlatformNotice::Get().Post(Translated("[ID_PAYMENT_DONE]"));
//     QirPlatformNotice::Get().Post(text, path);   // a second, smaller line
//     ... NuvMainRunLoop::RunOnce();                 // the popup is launched

#include "NuvString.h"

class QirWindowSystem;

class QirPlatformNotice {
public:
    static constexpr const char* kPopup = "popup_platform_notice";

    static QirPlatformNotice& Get();

    // windows: null takes the application's when the notice is shown.
    void Post(const NuvString& text, const NuvString& detail = NuvString(),
              QirWindowSystem* windows = nullptr);
    // Post of the translation of a "[ID_...]" key.
    void PostKey(const char* key, QirWindowSystem* windows = nullptr);

    // The last notice shown (text and second line), for inspection.
    const NuvString& GetShownText() const { return m_shownText; }
    const NuvString& GetShownDetail() const { return m_shownDetail; }
    // How many notices were shown since the start.
    int GetShownCount() const { return m_shownCount; }
    bool IsPending() const { return m_pending; }
    // Forgets a notice not shown yet (its window system is going away).
    void Drop();

private:
    QirPlatformNotice() = default;
    void Show();

    bool m_pending = false;
    NuvString m_text;
    NuvString m_detail;
    QirWindowSystem* m_windows = nullptr;
    NuvString m_shownText;
    NuvString m_shownDetail;
    int m_shownCount = 0;
};
