/*
 * Imitates a Facebook client: dialogs follow a script, while logins, the user id and the friend
 * list come from the script or from a server's accounts. A request puts a closure in m_answers,
 * either directly through Queue or when its ServerCall ends, and Pump runs the closures gathered
 * so far. Opening a session marks it OPENING, and the queued answer settles its state before the
 * handler hears of it. A successful opening also fills the cached token, which CreateSession hands
 * to later sessions. RequestMe and RequestMyFriends look at the active session, so
 * SetActiveSession has to come before they can succeed.
 */
#include "QirFacebookProvider.h"

#include <algorithm>

#include "CommunityRequestSigner.h"
#include "NuvDataTree.h"
#include "NuvHttpTransfer.h"
#include "NuvJSONFlexParser.h"
#include "NuvLog.h"
#include "NuvStreamMemory.h"
#include "QirPlatformNotice.h"

namespace {
const char* const kLogTag = "QirFacebookProvider";
constexpr float kServerTimeoutSeconds = 15.0f;
constexpr size_t kMaxAnswerBytes = 256 * 1024;

// Key, name, signature and token pass through here before they join a query, so that a '&' or '='
// inside one can't split it into further parameters.
NuvString Encoded(const NuvString& text) {
    NuvString out;
    NuvString::UrlEncode(out, text.c_str(), int(text.size()));
    return out;
}

// False covers an empty body as well as one that leaves the tree without children, so callers test
// this one result before they look up fields.
bool ParseJson(std::string body, NuvDataTreeListener& tree) {
    if (body.empty()) return false;
    NuvStreamMemory stream(body.data(), body.size(), body.size(), -1);
    tree.Parse(&NuvJSONFlexParser::Parse, &stream);
    return tree.GetChildCount() > 0;
}

// What the package's login sheet would have left on screen: signed in, or
// not. A silent open shows no sheet and says nothing.
void SayLogin(bool allowLoginUI, bool open) {
    if (allowLoginUI)
        QirPlatformNotice::Get().PostKey(open ? "[ID_FACEBOOK_SIGNED_IN]" : "[ID_FACEBOOK_SIGNIN_FAILED]");
}

// What a dialog that was never on screen came to.
void SayDialog(bool completed, const char* doneKey) {
    QirPlatformNotice::Get().PostKey(completed ? doneKey : "[ID_FACEBOOK_NOT_SENT]");
}
}  // namespace

// One GET of the server; the answer goes to the provider's queue.
class QirFacebookProvider::ServerCall : public NuvHttpTransferListener {
public:
    ServerCall(QirFacebookProvider* owner, std::function<void(long, const std::string&)> answer)
        : m_owner(owner), m_answer(std::move(answer)), m_transfer(this) {}
    bool Start(const NuvString& url, const NuvString& trustFile) {
        m_transfer.SetTrustFile(trustFile);
        return m_transfer.Start(url, kServerTimeoutSeconds, true);
    }
    bool IsDone() const { return m_done; }

    void OnHttpResponse(long status, int64_t) override {
        m_status = status;
        // Each response starts with an empty body, so bytes received under an earlier one don't
        // mix with it.
        m_body.clear();
    }
    // A chunk that would take the body past 262144 bytes is left out whole: with 262000 bytes
    // held, 144 more still fit and 145 do not.
    void OnHttpData(const char* bytes, size_t count) override {
        if (m_body.size() + count <= kMaxAnswerBytes) m_body.append(bytes, count);
    }
    void OnHttpFailed(const NuvString& description, const NuvString& url) override {
        NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_INFO, "%s: no answer from %s (%s)", kLogTag, url.c_str(),
               description.c_str());
        Finish(0);
    }
    void OnHttpFinished() override { Finish(m_status); }

private:
    // Runs inside a callback of m_transfer, so the call only marks itself done and leaves its own
    // removal to Pump; erasing it here would destroy the transfer while it is still calling. The
    // handler and body move into the queued closure, which therefore doesn't depend on this object
    // living on. For the same reason a call may finish just once: a second time there would be no
    // handler left to run.
    void Finish(long status) {
        m_done = true;
        m_owner->Queue(
            [answer = std::move(m_answer), status, body = std::move(m_body)] { answer(status, body); });
    }

    QirFacebookProvider* m_owner;
    std::function<void(long, const std::string&)> m_answer;
    NuvHttpTransfer m_transfer;
    std::string m_body;
    long m_status = 0;
    bool m_done = false;
};

// Looks at what the login granted, not at what was asked for, so it is false for every permission
// until Opened has run and again after CloseAndClearToken.
bool QirFacebookProvider::Session::HasGranted(const char* permission) const {
    return std::find(m_granted.begin(), m_granted.end(), NuvString(permission)) != m_granted.end();
}

QirFacebookProvider::QirFacebookProvider() {
    NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_INFO, "%s: no Facebook on this platform; scripted answers", kLogTag);
}

// Defaulted here and not in the header because destroying m_calls needs the complete ServerCall
// type.
QirFacebookProvider::~QirFacebookProvider() = default;

void QirFacebookProvider::SetServer(const NuvString& baseAddress, const NuvString& trustFile,
                                    const NuvString& accountKey, const NuvString& accountName) {
    // Replaces the whole record, so the user id of an earlier sign-in is forgotten too. The cached
    // token stays as it is.
    m_server = Server{baseAddress, trustFile, accountKey, accountName, NuvString()};
    // Overwrites a picture host put in the script earlier, even when the base address is empty, so
    // a test with its own host sets it after this call.
    m_script.pictureHost = baseAddress.empty() ? NuvString() : baseAddress + "/social";
    NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_INFO, "%s: local accounts of %s", kLogTag,
           baseAddress.empty() ? "no server" : baseAddress.c_str());
}

void QirFacebookProvider::DropAnswers() {
    m_answers.clear();
    m_calls.clear();
}

void QirFacebookProvider::Get(const NuvString& pathAndQuery,
                              std::function<void(long status, const std::string& body)> answer) {
    // The handler is copied into the call and not moved, as the failed start below still needs it.
    auto call = std::make_unique<ServerCall>(this, answer);
    if (!call->Start(m_server.base + pathAndQuery, m_server.trustFile)) {
        // A transfer that can't start also answers through the queue, so the handler isn't run
        // inside its caller's own call.
        Queue([answer] { answer(0, std::string()); });
        return;
    }
    // The call owns its transfer, so it has to be kept here until Pump finds it done.
    m_calls.push_back(std::move(call));
}

void QirFacebookProvider::Opened(Session& session, const std::vector<NuvString>& permissions) {
    session.m_state = OPEN;
    // A token the session already has, from the server or the cache, wins over the script's.
    if (session.m_token.empty()) session.m_token = m_script.accessToken;
    session.m_granted.clear();
    for (const NuvString& permission : permissions) {
        // With grantFriends off, a request for "email" and "user_friends" grants just "email";
        // other permissions are granted as asked.
        if (permission != "user_friends" || m_script.grantFriends) session.m_granted.push_back(permission);
    }
    m_cachedToken = session.m_token;
}

void QirFacebookProvider::SignIn(const SessionPtr& session, const std::vector<NuvString>& permissions,
                                 bool create, OpenHandler handler) {
    // The account key picks the account on the server, and create tells an interactive sign-in (1)
    // from a silent one (0).
    NuvString query;
    NuvString::Format(query, "/social/signin?key=%s&name=%s&create=%d", Encoded(m_server.key).c_str(),
                      Encoded(m_server.name).c_str(), create ? 1 : 0);
    if (create) {
        // The server makes an account only for an installation's signed sign-in.
        NuvString text;
        // The signature covers the plain key and name, while the query carries their encoded
        // forms. The fields stand in the order key, name, create, and changing this text changes
        // the signature.
        NuvString::Format(text, "key=%s&name=%s&create=1", m_server.key.c_str(), m_server.name.c_str());
        query += NuvString("&signature=") +
                 Encoded(CommunityRequestSigner::Sign(text, CommunityRequestSigner::kBuildSalt,
                                                      CommunityRequestSigner::kBuildKey));
    }
    // The closure holds the session by shared pointer, so the session outlives a replacement of
    // the active one while the server is still answering. A body without an id or an access token
    // counts as a failed sign-in even with status 200.
    Get(query, [this, session, permissions, create, handler](long status, const std::string& body) {
        NuvDataTreeListener answer;
        NuvString error;
        if (status == 200 && ParseJson(body, answer) && !answer.FindChild("id").GetValue().empty() &&
            !answer.FindChild("access_token").GetValue().empty()) {
            // Must be set before Opened, which would otherwise fill an empty token from the script
            // and cache that one.
            session->m_token = answer.FindChild("access_token").GetValue();
            m_server.userId = answer.FindChild("id").GetValue();
            Opened(*session, permissions);
        } else {
            // 404: no account yet for a silent sign-in, as without a cached token.
            session->m_state = CLOSED_LOGIN_FAILED;
            // After a 404 the handler gets CLOSED_LOGIN_FAILED with an empty error, the same pair
            // a cancelled scripted login gives; other failures carry an error text.
            if (status != 404) {
                error = "the sign-in failed";
                NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_WARN, "%s: the server refused the sign-in (%s)", kLogTag,
                       status ? NuvHttpTransfer::StatusText(status) : "no answer");
            }
        }
        NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_INFO, "%s: server sign-in status %ld, session state %d", kLogTag,
               status, int(session->m_state));
        SayLogin(create, session->IsOpen());
        handler(session, session->m_state, error);
    });
}

void QirFacebookProvider::Queue(std::function<void()> answer) {
    m_answers.push_back(std::move(answer));
}

void QirFacebookProvider::Pump() {
    // Most frames have nothing to answer (a deque allocates when made).
    if (m_answers.empty() && m_calls.empty()) return;
    // Answers to calls made by these answers come with the next frame.
    for (size_t i = 0; i < m_calls.size();) {
        // A done call has already queued its answer, so erasing it loses nothing. The index stays
        // put after an erase, because the next call has moved into that place.
        if (m_calls[i]->IsDone())
            m_calls.erase(m_calls.begin() + long(i));
        else
            ++i;
    }
    std::deque<std::function<void()>> due;
    // The closures run from a local deque, so a handler may queue more without changing the one
    // being walked.
    due.swap(m_answers);
    for (std::function<void()>& answer : due) answer();
}

QirFacebookProvider::SessionPtr QirFacebookProvider::CreateSession(
    const NuvString& appId, const std::vector<NuvString>& permissions) {
    auto session = std::make_shared<Session>();
    session->m_appId = appId;
    session->m_permissions = permissions;
    // The session gets its own copy of the cached token. Its state is what later lets OpenSession
    // open it without the login interface.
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
    // Read before the state becomes OPENING, which would hide that a token was loaded.
    const bool cached = session->m_state == CREATED_TOKEN_LOADED;
    session->m_state = OPENING;
    // With a server the cached token doesn't decide the outcome: the server is asked each time,
    // and allowLoginUI says whether it may create an account.
    if (HasServer()) {
        SignIn(session, permissions, allowLoginUI, std::move(handler));
        return;
    }
    Queue([this, session, permissions, allowLoginUI, cached, handler] {
        // The script is read when the answer is delivered, so a change made between this call and
        // the next Pump still counts.
        LoginOutcome outcome = m_script.login;
        // Without the login interface only a cached token opens a session.
        if (!cached && !allowLoginUI) outcome = LOGIN_CANCELLED;
        // A cached token beats the script: with login at LOGIN_FAILS, a session created with a
        // token still opens, one without fails if the interface is allowed and is cancelled if
        // not.
        if (cached) outcome = LOGIN_OPENS;
        NuvString error;
        switch (outcome) {
            case LOGIN_OPENS:
                Opened(*session, permissions);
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
        SayLogin(allowLoginUI, session->IsOpen());
        handler(session, session->m_state, error);
    });
}

void QirFacebookProvider::CloseAndClearToken(const SessionPtr& session) {
    // The session may be null; the cached token is cleared all the same, so the next session
    // starts as CREATED.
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

// The session is checked on delivery, so one that closes before the next Pump makes the request
// fail. With a server the id is the one kept by SignIn, and no further request is sent.
void QirFacebookProvider::RequestMe(MeHandler handler) {
    Queue([this, handler] {
        if (m_script.meFails || !m_active || !m_active->IsOpen())
            handler(NuvString(), "the me request failed");
        else
            handler(HasServer() ? m_server.userId : m_script.userId, NuvString());
    });
}

void QirFacebookProvider::RequestMyFriends(FriendsHandler handler) {
    // The server is asked only if the session is open at the time of the call, as the query
    // carries its token. Otherwise the queued answer further down checks the session again on
    // delivery.
    if (HasServer() && !m_script.friendsFail && m_active && m_active->IsOpen()) {
        const NuvString query =
            NuvString("/social/friends?access_token=") + Encoded(m_active->GetAccessToken());
        Get(query, [handler](long status, const std::string& body) {
            NuvDataTreeListener answer;
            if (status != 200 || !ParseJson(body, answer)) {
                handler(Parameters(), "the friends request failed");
                return;
            }
            Parameters friends;
            const NuvDataTree& data = answer.FindChild("data");
            for (size_t i = 0; i < data.GetChildCount(); ++i) {
                const NuvDataTree& entry = data.GetChild(i);
                const NuvString id = entry.FindChild("id").GetValue();
                // An entry without an id is skipped, while one without a name keeps its place in
                // the list.
                if (!id.empty()) friends.emplace_back(id, entry.FindChild("name").GetValue());
            }
            handler(friends, NuvString());
        });
        return;
    }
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
    // Works on a copy so that the record also holds message and title, which arrive outside the
    // parameters.
    Parameters recorded = parameters;
    recorded.emplace_back("message", message);
    recorded.emplace_back("title", title);
    RecordDialog("requests", recorded);
    // With the default request id the success address ends in "request=1".
    QueueDialogAnswer(m_script.requestsDialog, NuvString("fbconnect://success?request=") + m_script.requestId,
                      "[ID_FACEBOOK_REQUEST_SENT]", handler);
}

bool QirFacebookProvider::CanPresentShareDialog(const Parameters&) const {
    return m_script.nativeShare;
}

void QirFacebookProvider::PresentShareDialog(const Parameters& parameters, ShareHandler handler) {
    RecordDialog("share", parameters);
    // Unlike the requests and feed dialogs, whose outcome is fixed when they are presented, this
    // one reads the script on delivery.
    Queue([this, handler] {
        Parameters results;
        SayDialog(m_script.shareDialog == DIALOG_COMPLETED, "[ID_FACEBOOK_POSTED]");
        if (m_script.shareDialog == DIALOG_ERROR) {
            handler(results, "the share failed");
            return;
        }
        // The gesture tells a post from a cancel, since both arrive without an error. An empty
        // gesture can come only from a completed dialog and leaves the results empty.
        NuvString gesture = m_script.shareDialog == DIALOG_COMPLETED ? m_script.completionGesture : "cancel";
        if (!gesture.empty()) results.emplace_back("completionGesture", gesture);
        handler(results, NuvString());
    });
}

void QirFacebookProvider::PresentFeedDialog(const Parameters& parameters, DialogHandler handler) {
    RecordDialog("feed", parameters);
    QueueDialogAnswer(m_script.feedDialog, "fbconnect://success?post_id=1", "[ID_FACEBOOK_POSTED]", handler);
}

// The closure keeps doneKey as a bare pointer, so it has to outlive the queue; the callers here
// pass string literals.
void QirFacebookProvider::QueueDialogAnswer(DialogOutcome outcome, const NuvString& successUrl,
                                            const char* doneKey, DialogHandler handler) {
    Queue([outcome, successUrl, doneKey, handler] {
        SayDialog(outcome == DIALOG_COMPLETED, doneKey);
        switch (outcome) {
            case DIALOG_COMPLETED:
                handler(true, successUrl, NuvString());
                break;
            // Differs from an error only by the empty error text, as completed is false in both.
            case DIALOG_NOT_COMPLETED:
                handler(false, NuvString(), NuvString());
                break;
            case DIALOG_ERROR:
                handler(false, NuvString(), "the dialog failed");
                break;
        }
    });
}
