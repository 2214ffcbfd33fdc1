/*
 * Runs the Facebook session through a borrowed provider and turns the provider's answers into
 * events of the owning QirFacebook. The provider holds the active session; this code creates one
 * at construction, opens it in OpenSession and puts a fresh one in its place after a failure.
 * Requests and dialogs hand the provider a lambda, which checks the answer and fires the owner's
 * matching event.
 */
#include "QirFacebookPlatform.h"

#include "NuvLog.h"
#include "NuvPlatformEvents.h"
#include "QirEventsManager.h"
#include "QirFacebook.h"
#include "QirSystemEvents.h"

std::vector<NuvString> QirFacebookPlatform::ReadPermissions() {
    return {"public_profile", "user_friends"};
}

QirFacebookPlatform::QirFacebookPlatform(QirFacebook* owner, const NuvString& appId,
                                         QirFacebookProvider* provider, QirEventsManager* hub)
    : m_owner(owner), m_appId(appId), m_provider(provider), m_hub(hub) {
    if (m_hub) m_hub->ApplicationDidBecomeActive.AddMethod(this, &QirFacebookPlatform::OnBecameActive);
    if (NuvPlatformEvents* events = NuvPlatformEvents::Get())
        events->OnOpenURL.AddMethod(this, &QirFacebookPlatform::OnOpenURL);
    // The session is only created here, not opened. It must be made active first, because the
    // prefetch takes the active session. Unlike the hub, the provider must not be null.
    m_provider->SetActiveSession(m_provider->CreateSession(m_appId, ReadPermissions()));
    m_recipientCache = true;
    m_provider->PrefetchRecipients(m_provider->GetActiveSession());
}

QirFacebookPlatform::~QirFacebookPlatform() {
    // The lambdas given to the provider hold this object's pointer, so pending answers have to go
    // before the object does. The provider must therefore outlive it.
    m_provider->DropAnswers();
    if (m_hub) m_hub->ApplicationDidBecomeActive.RemoveMethod(this, &QirFacebookPlatform::OnBecameActive);
    if (NuvPlatformEvents* events = NuvPlatformEvents::Get())
        events->OnOpenURL.RemoveMethod(this, &QirFacebookPlatform::OnOpenURL);
}

void QirFacebookPlatform::OnBecameActive() {
    m_provider->HandleDidBecomeActive();
    const QirFacebookProvider::SessionPtr& session = m_provider->GetActiveSession();
    // The empty handler discards the answer, so returning to the game fires neither MeReceived nor
    // MeFailed from here.
    if (session && session->IsOpen()) m_provider->RequestMe([](const NuvString&, const NuvString&) {});
}

void QirFacebookPlatform::OnOpenURL(const char* url, const char* sourceApplication, const char*,
                                    bool& handled) {
    handled = m_provider->HandleOpenURL(url, sourceApplication);
}

void QirFacebookPlatform::ReplaceSession(bool withPermissions) {
    // A session made without permissions still asks for them later, because OpenSession passes
    // ReadPermissions itself when it opens one.
    m_provider->SetActiveSession(
        m_provider->CreateSession(m_appId, withPermissions ? ReadPermissions() : std::vector<NuvString>()));
    m_recipientCache = true;
    m_provider->PrefetchRecipients(m_provider->GetActiveSession());
}

void QirFacebookPlatform::ReportOpen() {
    m_provider->PrefetchRecipients(m_provider->GetActiveSession());
    m_owner->SessionStateChanged.Fire(true);
    QirSystemEvents::Offer("facebook_state");
}

void QirFacebookPlatform::OpenSession(bool allowLoginUI) {
    QirFacebookProvider::SessionPtr session = m_provider->GetActiveSession();
    if (session && session->IsOpen()) {
        ReportOpen();
        return;
    }
    if (!session || (session->GetState() != QirFacebookProvider::CREATED &&
                     session->GetState() != QirFacebookProvider::CREATED_TOKEN_LOADED)) {
        // Still opening or closed: only a fresh session is prepared; the next
        // call opens it.
        m_provider->CloseAndClearToken(session);
        m_provider->SetActiveSession(nullptr);
        ReplaceSession(false);
        return;
    }
    m_provider->OpenSession(
        session, ReadPermissions(), allowLoginUI,
        [this, allowLoginUI](const QirFacebookProvider::SessionPtr& opened,
                             QirFacebookProvider::SessionState state, const NuvString& error) {
            // A failure is an error text or either closed state. With CLOSED_LOGIN_FAILED for the
            // active session and allowLoginUI true, the token is cleared, a fresh session takes
            // its place and SessionStateChanged(false) fires. With allowLoginUI false the same
            // happens without the event.
            if (!error.empty() || state == QirFacebookProvider::CLOSED ||
                state == QirFacebookProvider::CLOSED_LOGIN_FAILED) {
                m_provider->CloseAndClearToken(opened);
                // A late answer for a session that has already been replaced must not throw away
                // the newer one.
                if (opened == m_provider->GetActiveSession()) {
                    ReplaceSession(true);
                    if (allowLoginUI) m_owner->SessionStateChanged.Fire(false);
                }
            }
            // Fetched again, because the block above may have changed the active session; only an
            // open one is reported.
            const QirFacebookProvider::SessionPtr& active = m_provider->GetActiveSession();
            if (active && active->IsOpen()) ReportOpen();
        });
}

bool QirFacebookPlatform::IsAuthenticated() const {
    const QirFacebookProvider::SessionPtr& session = m_provider->GetActiveSession();
    // An open session is not enough: a player who logged in but refused "user_friends" counts as
    // not authenticated.
    return session && session->HasGranted("user_friends") && session->IsOpen();
}

void QirFacebookPlatform::Logout() {
    // No event is fired here and the session is not replaced. An OpenSession that then finds it
    // closed only prepares a new one, so opening takes a further call.
    m_provider->CloseAndClearToken(m_provider->GetActiveSession());
}

void QirFacebookPlatform::RequestMe() {
    m_provider->RequestMe([this](const NuvString& id, const NuvString& error) {
        if (!error.empty()) {
            m_owner->MeFailed.Fire();
            return;
        }
        const QirFacebookProvider::SessionPtr& session = m_provider->GetActiveSession();
        m_owner->MeReceived.Fire(id, session ? session->GetAccessToken() : NuvString());
    });
}

void QirFacebookPlatform::RequestFriendList() {
    m_provider->RequestMyFriends(
        [this](const QirFacebookProvider::Parameters& friends, const NuvString& error) {
            // A failed query fires no event, so a caller cannot rely on FriendListReceived to
            // learn that the request is over.
            if (!error.empty()) return;
            m_owner->FriendListReceived.Fire(friends);
        });
}

void QirFacebookPlatform::SendAppRequests(const NuvString& title, const NuvString& message,
                                          const std::vector<NuvString>& to) {
    QirFacebookProvider::Parameters parameters;
    // One id goes out as the recipient "to"; several are joined as suggestions, so "12" and "34"
    // give "12,34". An empty list adds neither parameter.
    if (to.size() == 1) {
        parameters.emplace_back("to", to[0]);
    } else if (to.size() > 1) {
        NuvString joined;
        for (const NuvString& id : to) joined += joined.empty() ? id : NuvString(",") + id;
        parameters.emplace_back("suggestions", joined);
    }
    m_provider->PresentRequestsDialog(
        message, title, parameters, [this](bool completed, const NuvString& url, const NuvString& error) {
            const bool success = error.empty() && completed && url.find('?') != NuvString::npos &&
                                 NuvString::StartsWith(url, "fbconnect://success?request=", 1);
            m_owner->AppRequestCompleted.Fire(success ? 1 : 0);
        });
}

void QirFacebookPlatform::PostToFeed(const NuvString& link, const NuvString& picture, const NuvString& name,
                                     const NuvString& caption, const NuvString& description) {
    const QirFacebookProvider::Parameters share = {{"link", link},
                                                   {"name", name},
                                                   {"caption", caption},
                                                   {"picture", picture},
                                                   {"description", description}};
    if (m_provider->CanPresentShareDialog(share)) {
        m_provider->PresentShareDialog(
            share, [this](const QirFacebookProvider::Parameters& results, const NuvString& error) {
                // A cancel is looked for among the results as well as in the error: the pair
                // "completionGesture", "cancel" gives 0 even when the error is empty.
                bool cancelled = false;
                for (const auto& result : results)
                    cancelled |= result.first == "completionGesture" && result.second == "cancel";
                m_owner->PostCompleted.Fire(error.empty() && !cancelled ? 1 : 0);
            });
        return;
    }
    const QirFacebookProvider::Parameters feed = {{"name", name},
                                                  {"link", link},
                                                  {"caption", caption},
                                                  {"picture", picture},
                                                  {"description", description}};
    m_provider->PresentFeedDialog(feed, [this](bool completed, const NuvString& url, const NuvString& error) {
        const bool success = error.empty() && completed && url.find('?') != NuvString::npos;
        m_owner->PostCompleted.Fire(success ? 1 : 0);
    });
}
