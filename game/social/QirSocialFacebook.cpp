/*
 * Feeds the shared friend list from Facebook's events and builds picture addresses from the host
 * in force at the moment of the call. An opened session leads to a list request, and the list that
 * arrives replaces both the stored entries and m_friends.
 */
#include "QirSocialFacebook.h"

#include "QirFacebook.h"

QirSocialFacebook::QirSocialFacebook(QirFacebook* facebook, std::shared_ptr<VantryKeyValueStorage> storage,
                                     PictureHostSource pictureHost)
    : QirSocial(NuvString("fb"), std::move(storage)),
      m_facebook(facebook),
      m_pictureHost(std::move(pictureHost)) {
    // The stored list is loaded before the handlers are added, so an arriving list replaces it
    // rather than mixing with it.
    LoadFriends(kFriendKeyPrefix, "facebook");
    if (m_facebook) {
        m_facebook->SessionStateChanged.AddMethod(this, &QirSocialFacebook::OnSessionStateChanged);
        m_facebook->FriendListReceived.AddMethod(this, &QirSocialFacebook::OnFriendListReceived);
    }
}

QirSocialFacebook::~QirSocialFacebook() {
    // The events hold a pointer to this object, so it must leave them before it is gone.
    if (m_facebook) {
        m_facebook->SessionStateChanged.RemoveMethod(this, &QirSocialFacebook::OnSessionStateChanged);
        m_facebook->FriendListReceived.RemoveMethod(this, &QirSocialFacebook::OnFriendListReceived);
    }
}

NuvString QirSocialFacebook::GetPictureUrl(const QirSocialFriend& person) {
    NuvString url;
    const NuvString host = m_pictureHost ? m_pictureHost() : NuvString();
    if (host.empty() || person.m_id.empty()) return url;
    NuvString path;
    // Id "12" gives the path "/12/picture", appended to the host as it stands.
    NuvString::Format(path, "/%s/picture", person.m_id.c_str());
    NuvString::Format(url, "%s%s", host.c_str(), path.c_str());
    return url;
}

void QirSocialFacebook::OnSessionStateChanged(bool open) {
    // Every opening asks: nothing records when the list was last fetched.
    if (open && m_facebook) m_facebook->RequestFriendList();
}

void QirSocialFacebook::OnFriendListReceived(const std::vector<std::pair<NuvString, NuvString>>& friends) {
    ForgetFriends(kFriendKeyPrefix);
    for (const auto& [id, name] : friends) {
        NuvString key;
        NuvString::Format(key, "%s%s", kFriendKeyPrefix, id.c_str());
        StoreText(key, name);
        m_friends.emplace_back(NuvString("facebook"), id, name);
    }
}
