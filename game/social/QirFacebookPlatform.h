// The platform side of the Facebook glue: owns the package's active session
// and recipient cache, follows the application's activation and opened URLs,
// and turns the package's answers into QirFacebook's events.
#pragma once

#include <vector>

#include "NuvString.h"
#include "QirFacebookProvider.h"

class QirEventsManager;
class QirFacebook;

class QirFacebookPlatform {
public:
    // The provider and hub are borrowed (the hub may be null).
    QirFacebookPlatform(QirFacebook* owner, const NuvString& appId, QirFacebookProvider* provider,
                        QirEventsManager* hub);
    virtual ~QirFacebookPlatform();

    void OpenSession(bool allowLoginUI);
    bool IsAuthenticated() const;
    // Closes the active session and clears its token information.
    void Logout();
    void RequestMe();
    void RequestFriendList();
    // One recipient: "to"; several: "suggestions" joined by ","; none: neither.
    void SendAppRequests(const NuvString& title, const NuvString& message, const std::vector<NuvString>& to);
    void PostToFeed(const NuvString& link, const NuvString& picture, const NuvString& name,
                    const NuvString& caption, const NuvString& description);

    static std::vector<NuvString> ReadPermissions();

private:
    void OnBecameActive();
    void OnOpenURL(const char* url, const char* sourceApplication, const char* annotation, bool& handled);
    // A fresh active session (with or without the read permissions) and recipient cache.
    void ReplaceSession(bool withPermissions);
    void ReportOpen();

    QirFacebook* m_owner;
    NuvString m_appId;
    QirFacebookProvider* m_provider;
    QirEventsManager* m_hub;
    bool m_recipientCache = false;
};
