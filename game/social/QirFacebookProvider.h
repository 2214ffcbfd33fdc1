// This platform's Facebook client package: sessions with a token cache, the
// me and my-friends requests, the requests dialog and the share and feed
// dialogs. There is no Facebook service here, so the outcomes follow a
// script (by default every login fails and every dialog sends what it was
// given, logged, as a player who presses Send). Answers are asynchronous: each call queues its answer and the
// next Pump (main thread, once per frame) delivers it.
//
//     QirFacebookProvider provider;
//     provider.GetScript().login = QirFacebookProvider::LOGIN_OPENS;
//     provider.GetScript().userId = "100001";
//     ... provider.Pump();   // every frame
//
// With a server (SetServer: the game's own), the login, the me request and
// the friend list go to the server's local accounts instead of the script: an
// interactive login signs in with the installation's account key, signed with
// the community pair (the server makes the account the first time, a few an
// hour at most), a silent one opens only an account the server already has
// for the key (the server keeps the token, as a token cache would), the me
// request answers the account's social id, the friend list is the account's
// friends there (the embedded server's rivals and the accounts that added each
// other) and friends' pictures are the server's. The dialogs still follow the
// script.
//
//     provider.SetServer("https://127.0.0.1:47900", caFile, installationKey, "Ada");
//
// As the package's own sheets would, the platform notice (QirPlatformNotice)
// says how an interactive login and every dialog ended: signed in or not,
// posted or sent, or nothing sent as there is no Facebook service here.
//
// Every call is logged; the last dialog's parameters are kept for tests.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "NuvString.h"

class QirFacebookProvider {
public:
    enum SessionState { CREATED, CREATED_TOKEN_LOADED, OPENING, OPEN, CLOSED_LOGIN_FAILED, CLOSED };
    enum LoginOutcome { LOGIN_OPENS, LOGIN_CANCELLED, LOGIN_FAILS, LOGIN_CLOSES };
    enum DialogOutcome { DIALOG_COMPLETED, DIALOG_NOT_COMPLETED, DIALOG_ERROR };

    typedef std::vector<std::pair<NuvString, NuvString>> Parameters;

    struct Script {
        LoginOutcome login = LOGIN_FAILS;
        bool grantFriends = true;  // "user_friends" granted with the login
        NuvString userId;
        NuvString accessToken = "stand-in-access-token";
        bool meFails = false;
        Parameters friends;  // (id, name)
        bool friendsFail = false;
        // The dialogs send what the player sends unless told otherwise.
        DialogOutcome requestsDialog = DIALOG_COMPLETED;
        NuvString requestId = "1";
        bool nativeShare = false;
        DialogOutcome shareDialog = DIALOG_COMPLETED;
        NuvString completionGesture = "post";  // empty: the results carry no gesture
        DialogOutcome feedDialog = DIALOG_COMPLETED;
        // Where friends' pictures are served ("https://host:port"); empty:
        // nowhere, as there is no Facebook service here.
        NuvString pictureHost;
    };

    class Session {
    public:
        SessionState GetState() const { return m_state; }
        bool IsOpen() const { return m_state == OPEN; }
        const NuvString& GetAccessToken() const { return m_token; }
        const std::vector<NuvString>& GetPermissions() const { return m_permissions; }
        bool HasGranted(const char* permission) const;

    private:
        friend class QirFacebookProvider;
        SessionState m_state = CREATED;
        NuvString m_appId;
        std::vector<NuvString> m_permissions;
        std::vector<NuvString> m_granted;
        NuvString m_token;
    };
    typedef std::shared_ptr<Session> SessionPtr;

    typedef std::function<void(const SessionPtr&, SessionState, const NuvString& error)> OpenHandler;
    typedef std::function<void(const NuvString& id, const NuvString& error)> MeHandler;
    typedef std::function<void(const Parameters& friends, const NuvString& error)> FriendsHandler;
    typedef std::function<void(bool completed, const NuvString& url, const NuvString& error)> DialogHandler;
    typedef std::function<void(const Parameters& results, const NuvString& error)> ShareHandler;

    QirFacebookProvider();
    ~QirFacebookProvider();

    Script& GetScript() { return m_script; }

    // baseAddress: "https://host:port" (empty: back to the script);
    // trustFile: the certificate authorities its answers chain to (empty: the
    // system's); accountKey: the installation's lasting key of its account
    // there (letters, digits, '.', '_', '-'); accountName: the name the
    // account is made with. Sets the script's picture host to the server's.
    void SetServer(const NuvString& baseAddress, const NuvString& trustFile, const NuvString& accountKey,
                   const NuvString& accountName);
    bool HasServer() const { return !m_server.base.empty(); }

    // A session with a cached token starts as CREATED_TOKEN_LOADED.
    SessionPtr CreateSession(const NuvString& appId, const std::vector<NuvString>& permissions);
    void SetActiveSession(const SessionPtr& session) { m_active = session; }
    const SessionPtr& GetActiveSession() const { return m_active; }
    void OpenSession(const SessionPtr& session, const std::vector<NuvString>& permissions, bool allowLoginUI,
                     OpenHandler handler);
    // Closes the session and forgets the cached token.
    void CloseAndClearToken(const SessionPtr& session);
    void HandleDidBecomeActive();
    bool HandleOpenURL(const char* url, const char* sourceApplication);
    void PrefetchRecipients(const SessionPtr& session);

    void RequestMe(MeHandler handler);
    void RequestMyFriends(FriendsHandler handler);
    void PresentRequestsDialog(const NuvString& message, const NuvString& title, const Parameters& parameters,
                               DialogHandler handler);
    bool CanPresentShareDialog(const Parameters& parameters) const;
    void PresentShareDialog(const Parameters& parameters, ShareHandler handler);
    void PresentFeedDialog(const Parameters& parameters, DialogHandler handler);

    // Main thread: delivers the answers queued before this call.
    void Pump();
    // Forgets the undelivered answers (their receiver is going away).
    // Server calls still running are cancelled.
    void DropAnswers();

    // Records for tests.
    const Parameters& GetLastDialogParameters() const { return m_lastDialog; }
    const NuvString& GetLastDialogKind() const { return m_lastDialogKind; }
    int GetPrefetchCount() const { return m_prefetches; }
    int GetOpenCount() const { return m_opens; }

private:
    class ServerCall;
    struct Server {
        NuvString base;
        NuvString trustFile;
        NuvString key;
        NuvString name;
        NuvString userId;  // the signed-in account's social id
    };
    // A GET of the server's path; the answer (HTTP status, 0 when the
    // connection failed, and the body) is queued for the next Pump.
    void Get(const NuvString& pathAndQuery, std::function<void(long status, const std::string& body)> answer);
    void SignIn(const SessionPtr& session, const std::vector<NuvString>& permissions, bool create,
                OpenHandler handler);
    void Opened(Session& session, const std::vector<NuvString>& permissions);
    void Queue(std::function<void()> answer);
    void RecordDialog(const char* kind, const Parameters& parameters);
    // The outcome as the script has it when the dialog is presented; the
    // platform notice says it (doneKey: the text of a completed dialog).
    void QueueDialogAnswer(DialogOutcome outcome, const NuvString& successUrl, const char* doneKey,
                           DialogHandler handler);

    Script m_script;
    SessionPtr m_active;
    NuvString m_cachedToken;  // the token cache
    std::deque<std::function<void()>> m_answers;
    Parameters m_lastDialog;
    NuvString m_lastDialogKind;
    int m_prefetches = 0;
    int m_opens = 0;
    Server m_server;
    std::vector<std::unique_ptr<ServerCall>> m_calls;
};
