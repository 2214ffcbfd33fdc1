#pragma once
// One friend of the player on a social network: the network's name
// ("facebook" or "google"), the friend's id there and display name. Held by
// value in the friend lists, and by shared pointer on leaderboard rows (the
// engine's any-value carries it).

#include "NuvRuntimeType.h"
#include "NuvString.h"

class QirSocialFriend : public NuvRuntimeType {
public:
    NUV_RUNTIME_TYPE(QirSocialFriend, NuvRuntimeType)

    QirSocialFriend() = default;
    QirSocialFriend(const NuvString& network, const NuvString& id, const NuvString& name)
        : m_network(network), m_id(id), m_name(name) {}
    QirSocialFriend(const QirSocialFriend&) = default;
    QirSocialFriend& operator=(const QirSocialFriend&) = default;
    ~QirSocialFriend() override = default;

    NuvString m_network;
    NuvString m_id;
    NuvString m_name;
};
