#pragma once
// The player's Facebook friends: stored under "fb_friend_<id>" (value: the
// name), requested whenever a Facebook session opens, replaced by each list
// that arrives. Pictures come from "<picture host>/<id>/picture".

#include <functional>

#include "QirSocial.h"

class QirFacebook;

class QirSocialFacebook : public QirSocial {
public:
    static constexpr const char* kFriendKeyPrefix = "fb_friend_";
    // The picture host as it is now ("https://host:port", no trailing "/");
    // empty: friends have no picture address.
    using PictureHostSource = std::function<NuvString()>;

    // facebook may be null (the stored list only); it is borrowed and must
    // outlive this object.
    QirSocialFacebook(QirFacebook* facebook, std::shared_ptr<VantryKeyValueStorage> storage,
                      PictureHostSource pictureHost);
    ~QirSocialFacebook() override;

    NuvString GetPictureUrl(const QirSocialFriend& person) override;

private:
    void OnSessionStateChanged(bool open);
    void OnFriendListReceived(const std::vector<std::pair<NuvString, NuvString>>& friends);

    QirFacebook* m_facebook;
    PictureHostSource m_pictureHost;
};
