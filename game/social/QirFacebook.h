// The game's one gateway to Facebook: opens and closes the login session,
// asks for the player's identity and friends, and presents the requests and
// share dialogs. Every answer arrives later, on the main thread, as one of
// the events below; a caller adds its handler just before the call.
//
//     QirFacebook* facebook = new QirFacebook(QIR_SOCIAL_APPLICATION_ID, provider, hub);
//     facebook->MeReceived.AddMethod(this, &Manager::OnMe);
//     facebook->Authenticate(true);
//
// The constructor publishes the instance (GetInstance) for the script
// functions and the sharing code; the provider and hub are borrowed.
#pragma once

#include <utility>
#include <vector>

#include "NuvEvent.h"
#include "NuvString.h"

class QirEventsManager;
class QirFacebookPlatform;
class QirFacebookProvider;

class QirFacebook {
public:
    typedef std::vector<std::pair<NuvString, NuvString>> FriendList;  // (id, name)

    QirFacebook(const NuvString& appId, QirFacebookProvider* provider, QirEventsManager* hub);
    virtual ~QirFacebook();
    QirFacebook(const QirFacebook&) = delete;
    QirFacebook& operator=(const QirFacebook&) = delete;

    static QirFacebook* GetInstance();

    void Authenticate(bool allowLoginUI);
    bool IsAuthenticated() const;
    void Logout();
    void RequestFriendList();
    void RequestMe();
    void SendAppRequests(const NuvString& title, const NuvString& message);
    // One recipient when to is not empty.
    void SendAppRequest(const NuvString& to, const NuvString& title, const NuvString& message);
    void PostToFeed(const NuvString& link, const NuvString& picture, const NuvString& name,
                    const NuvString& caption, const NuvString& description);

    // "FB*" script functions.
    static void RegisterLuaFunctions();

    NuvEvent<const FriendList&> FriendListReceived;
    NuvEvent<const NuvString&, const NuvString&> MeReceived;  // user id, access token
    NuvEvent<> MeFailed;
    NuvEvent<bool> SessionStateChanged;
    NuvEvent<int> PostCompleted;        // 1 posted, 0 not
    NuvEvent<int> AppRequestCompleted;  // 1 sent, 0 not

private:
    QirFacebookPlatform* m_platform;
};
