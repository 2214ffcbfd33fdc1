/*
 * Feeds the shared friend list from Google's events, keeping each friend as two stored entries,
 * one for the name and one for the picture address. A connection leads to a refresh, and the list
 * that arrives replaces the old one; addresses are read back from storage on request.
 */
#include "QirSocialGooglePlay.h"

#include "QirGooglePlay.h"

QirSocialGooglePlay::QirSocialGooglePlay(QirGooglePlay* google,
                                         std::shared_ptr<VantryKeyValueStorage> storage)
    : QirSocial(NuvString("gp"), std::move(storage)), m_google(google) {
    // Just the id keys make friends; loading by the shorter common prefix would turn the address
    // entries into friends too.
    LoadFriends(kIdKeyPrefix, "google");
    if (m_google) {
        m_google->ConnectionStateChanged.AddMethod(this, &QirSocialGooglePlay::OnConnectionStateChanged);
        m_google->FriendListReceived.AddMethod(this, &QirSocialGooglePlay::OnFriendListReceived);
    }
}

QirSocialGooglePlay::~QirSocialGooglePlay() {
    if (m_google) {
        m_google->ConnectionStateChanged.RemoveMethod(this, &QirSocialGooglePlay::OnConnectionStateChanged);
        m_google->FriendListReceived.RemoveMethod(this, &QirSocialGooglePlay::OnFriendListReceived);
    }
}

NuvString QirSocialGooglePlay::GetPictureUrl(const QirSocialFriend& person) {
    NuvString key;
    NuvString::Format(key, "%s%s", kUrlKeyPrefix, person.m_id.c_str());
    return ReadText(key);
}

void QirSocialGooglePlay::OnConnectionStateChanged(bool connected) {
    if (connected && m_google) m_google->RefreshFriendList();
}

void QirSocialGooglePlay::OnFriendListReceived(const std::vector<NuvString>& ids,
                                               const std::vector<NuvString>& names,
                                               const std::vector<NuvString>& urls) {
    // This shorter prefix covers both the id and the url keys, so no address outlives its friend.
    ForgetFriends("gp_friend_");
    for (size_t i = 0; i < ids.size(); ++i) {
        // The ids set the count: with 3 ids and 2 names the third friend gets an empty name.
        const NuvString name = i < names.size() ? names[i] : NuvString();
        const NuvString url = i < urls.size() ? urls[i] : NuvString();
        NuvString key;
        NuvString::Format(key, "%s%s", kIdKeyPrefix, ids[i].c_str());
        StoreText(key, name);
        NuvString::Format(key, "%s%s", kUrlKeyPrefix, ids[i].c_str());
        StoreText(key, url);
        m_friends.emplace_back(NuvString("google"), ids[i], name);
    }
}
