/*
 * Holds one notice at a time and hands it to the window system from a main run loop source keyed
 * by the object itself. Post overwrites whatever is held and adds the source, Show removes the
 * source and launches the popup, and Drop cancels both.
 */
#include "QirPlatformNotice.h"

#include "NuvLog.h"
#include "NuvMainRunLoop.h"
#include "NuvTranslationManager.h"
#include "QirWindowSystem.h"

QirPlatformNotice& QirPlatformNotice::Get() {
    static QirPlatformNotice notice;
    return notice;
}

void QirPlatformNotice::Post(const NuvString& text, const NuvString& detail, QirWindowSystem* windows) {
    m_text = text;
    m_detail = detail;
    m_windows = windows;
    m_pending = true;
    NuvMainRunLoop::AddSource(this, [this] { Show(); });
}

void QirPlatformNotice::PostKey(const char* key, QirWindowSystem* windows) {
    NuvString text;
    NuvTranslationManager::Translate(text, nullptr, key);
    Post(text, NuvString(), windows);
}

void QirPlatformNotice::Drop() {
    m_pending = false;
    m_windows = nullptr;
    NuvMainRunLoop::RemoveSource(this);
}

void QirPlatformNotice::Show() {
    // Removed on every path, so the source does not outlive the notice it was added for, even when
    // nothing is pending.
    NuvMainRunLoop::RemoveSource(this);
    if (!m_pending) return;
    // Cleared before the launch, so a notice posted while the popup opens still counts as pending.
    m_pending = false;
    m_shownText = m_text;
    m_shownDetail = m_detail;
    ++m_shownCount;
    NuvLog(LOGCHANNEL_UI, LOGTYPE_INFO, "Platform notice: %s%s%s", m_text.c_str(),
           m_detail.empty() ? "" : " / ", m_detail.c_str());
    QirWindowSystem* windows = m_windows ? m_windows : QirWindowSystem::Get();
    m_windows = nullptr;
    // A popup still on show is revived with this notice's two lines.
    if (windows) windows->LaunchPopUpWithText(kPopup, m_text.c_str(), m_detail.c_str());
}
