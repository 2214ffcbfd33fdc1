#pragma once
// The player's Google friends: stored under "gp_friend_id_<id>" (the name)
// and "gp_friend_url_<id>" (the picture address), replaced by each list that
// arrives. This platform's Google services never connect, so the list is the
// stored one.

#include "QirSocial.h"

class QirGooglePlay;

class QirSocialGooglePlay : public QirSocial {
public:
    static constexpr const char* kIdKeyPrefix = "gp_friend_id_";
    static constexpr const char* kUrlKeyPrefix = "gp_friend_url_";

    // google may be null; it is borrowed and must outlive this object.
    QirSocialGooglePlay(QirGooglePlay* google, std::shared_ptr<VantryKeyValueStorage> storage);
    ~QirSocialGooglePlay() override;

    NuvString GetPictureUrl(const QirSocialFriend& person) override;

private:
    void OnConnectionStateChanged(bool connected);
    void OnFriendListReceived(const std::vector<NuvString>& ids, const std::vector<NuvString>& names,
                              const std::vector<NuvString>& urls);

    QirGooglePlay* m_google;
};
