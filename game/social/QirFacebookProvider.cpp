#include "QirFacebookProvider.h"

#include <algorithm>

#include "NuvLog.h"

namespace {
const char* const kLogTag = "QirFacebookProvider";
}  // namespace

bool QirFacebookProvider::Session::HasGranted(const char* permission) const {
    return std::find(m_granted.begin(), m_granted.end(), NuvString(permission)) != m_granted.end();
}

QirFacebookProvider::QirFacebookProvider() {
    NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_INFO, "%s: no Facebook on this platform; scripted answers", kLogTag);
}

QirFacebookProvider::~QirFacebookProvider() = default;

void QirFacebookProvider::Queue(std::function<void()> answer) {
    m_answers.push_back(std::move(answer));
}

void QirFacebookProvider::Pump() {
    // Most frames have nothing to answer (a deque allocates when made).
    if (m_answers.empty()) return;
    // Answers to calls made by these answers come with the next frame.
    std::deque<std::function<void()>> due;
    due.swap(m_answers);
    for (std::function<void()>& answer : due) answer();
}

QirFacebookProvider::SessionPtr QirFacebookProvider::CreateSession(
    const NuvString& appId, const std::vector<NuvString>& permissions) {
    auto session = std::make_shared<Session>();
    session->m_appId = appId;
    session->m_permissions = permissions;
    if (!m_cachedToken.empty()) {
        session->m_state = CREATED_TOKEN_LOADED;
        session->m_token = m_cachedToken;
    }
    NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_INFO, "%s: session created for %s%s", kLogTag, appId.c_str(),
           m_cachedToken.empty() ? "" : " with a cached token");
    return session;
}

void QirFacebookProvider::OpenSession(const SessionPtr& session, const std::vector<NuvString>& permissions,
                                      bool allowLoginUI, OpenHandler handler) {
    ++m_opens;
    NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_INFO, "%s: opening a session (login interface %s)", kLogTag,
           allowLoginUI ? "allowed" : "not allowed");
    const bool cached = session->m_state == CREATED_TOKEN_LOADED;
    session->m_state = OPENING;
    Queue([this, session, permissions, allowLoginUI, cached, handler] {
        LoginOutcome outcome = m_script.login;
        // Without the login interface only a cached token opens a session.
        if (!cached && !allowLoginUI) outcome = LOGIN_CANCELLED;
        if (cached) outcome = LOGIN_OPENS;
        NuvString error;
        switch (outcome) {
            case LOGIN_OPENS:
                session->m_state = OPEN;
                if (session->m_token.empty()) session->m_token = m_script.accessToken;
                session->m_granted.clear();
                for (const NuvString& permission : permissions) {
                    if (permission != "user_friends" || m_script.grantFriends)
                        session->m_granted.push_back(permission);
                }
                m_cachedToken = session->m_token;
                break;
            case LOGIN_CANCELLED:
                session->m_state = CLOSED_LOGIN_FAILED;
                break;
            case LOGIN_FAILS:
                session->m_state = CLOSED_LOGIN_FAILED;
                error = "the login failed";
                break;
            case LOGIN_CLOSES:
                session->m_state = CLOSED;
                break;
        }
        NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_INFO, "%s: session state %d%s%s", kLogTag, int(session->m_state),
               error.empty() ? "" : ", ", error.c_str());
        handler(session, session->m_state, error);
    });
}

void QirFacebookProvider::CloseAndClearToken(const SessionPtr& session) {
    if (session) {
        session->m_state = CLOSED;
        session->m_token.clear();
        session->m_granted.clear();
    }
    m_cachedToken.clear();
    NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_INFO, "%s: session closed, token cleared", kLogTag);
}

void QirFacebookProvider::HandleDidBecomeActive() {
    // A login left half-way by leaving the application ends as cancelled.
    if (m_active && m_active->m_state == OPENING) m_active->m_state = CLOSED_LOGIN_FAILED;
}

bool QirFacebookProvider::HandleOpenURL(const char* url, const char*) {
    const bool ours = url && NuvString::StartsWith(NuvString(url), "fb", 1);
    NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_INFO, "%s: open URL %s %s", kLogTag, url ? url : "",
           ours ? "handled" : "not ours");
    return ours;
}

void QirFacebookProvider::PrefetchRecipients(const SessionPtr&) {
    ++m_prefetches;
}

void QirFacebookProvider::RequestMe(MeHandler handler) {
    Queue([this, handler] {
        if (m_script.meFails || !m_active || !m_active->IsOpen())
            handler(NuvString(), "the me request failed");
        else
            handler(m_script.userId, NuvString());
    });
}

void QirFacebookProvider::RequestMyFriends(FriendsHandler handler) {
    Queue([this, handler] {
        if (m_script.friendsFail || !m_active || !m_active->IsOpen())
            handler(Parameters(), "the friends request failed");
        else
            handler(m_script.friends, NuvString());
    });
}

void QirFacebookProvider::RecordDialog(const char* kind, const Parameters& parameters) {
    m_lastDialogKind = kind;
    m_lastDialog = parameters;
    NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_INFO, "%s: %s dialog with %d parameters", kLogTag, kind,
           int(parameters.size()));
}

void QirFacebookProvider::PresentRequestsDialog(const NuvString& message, const NuvString& title,
                                                const Parameters& parameters, DialogHandler handler) {
    Parameters recorded = parameters;
    recorded.emplace_back("message", message);
    recorded.emplace_back("title", title);
    RecordDialog("requests", recorded);
    QueueDialogAnswer(m_script.requestsDialog, NuvString("fbconnect://success?request=") + m_script.requestId,
                      handler);
}

bool QirFacebookProvider::CanPresentShareDialog(const Parameters&) const {
    return m_script.nativeShare;
}

void QirFacebookProvider::PresentShareDialog(const Parameters& parameters, ShareHandler handler) {
    RecordDialog("share", parameters);
    Queue([this, handler] {
        Parameters results;
        if (m_script.shareDialog == DIALOG_ERROR) {
            handler(results, "the share failed");
            return;
        }
        NuvString gesture = m_script.shareDialog == DIALOG_COMPLETED ? m_script.completionGesture : "cancel";
        if (!gesture.empty()) results.emplace_back("completionGesture", gesture);
        handler(results, NuvString());
    });
}

void QirFacebookProvider::PresentFeedDialog(const Parameters& parameters, DialogHandler handler) {
    RecordDialog("feed", parameters);
    QueueDialogAnswer(m_script.feedDialog, "fbconnect://success?post_id=1", handler);
}

void QirFacebookProvider::QueueDialogAnswer(DialogOutcome outcome, const NuvString& successUrl,
                                            DialogHandler handler) {
    Queue([outcome, successUrl, handler] {
        switch (outcome) {
            case DIALOG_COMPLETED:
                handler(true, successUrl, NuvString());
                break;
            case DIALOG_NOT_COMPLETED:
                handler(false, NuvString(), NuvString());
                break;
            case DIALOG_ERROR:
                handler(false, NuvString(), "the dialog failed");
                break;
        }
    });
}
