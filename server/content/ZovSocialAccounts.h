// The social network's local accounts: the game's social stand-in signs in
// here (an account per sign-in key, made once, by a signed sign-in of the
// installation and at a bounded rate) and lists its friends: the rivals of an
// embedded server and the accounts that added each other. Each account has a
// social id of digits, an access token (what the online services' social
// sign-in presents) and a name; the rows live in social_accounts, the sign-in
// keys in social_signins, the adds in social_friend_adds.
//
//     ZovSocialAccounts accounts(context);
//     ZovSocialAccount me;
//     const std::string text = ZovSocialAccounts::SignedText(key, "Ada");
//     if (accounts.SignIn(key, "Ada", CommunityRequestSigner::Sign(text, ...), me) == kSignedIn) ...
//     accounts.AddFriend(me, "100000000007919");
//     for (const ZovSocialAccount& mate : accounts.FriendsOf(me)) ...
#pragma once

#include <string>
#include <vector>

struct ZovServerContext;

struct ZovSocialAccount {
    std::string socialId;
    std::string accessToken;
    std::string name;
};

class ZovSocialAccounts {
public:
    static constexpr size_t kMaxKeyLength = 128;
    static constexpr size_t kMaxNameBytes = 40;
    static constexpr size_t kMaxFriends = 100;
    // New accounts the server makes in an hour, all installations together.
    static constexpr int64_t kMaxNewAccountsPerHour = 30;
    // The accounts are friends when a (the accounts' table) is a rival, or
    // when a and the account ?1 (a social id) added each other.
    static constexpr const char* kFriendOfFirst =
        "(a.is_rival = 1 OR a.social_id IN (SELECT f.friend_id FROM social_friend_adds f "
        "JOIN social_friend_adds b ON b.social_id = f.friend_id AND b.friend_id = f.social_id "
        "WHERE f.social_id = ?1))";

    explicit ZovSocialAccounts(ZovServerContext& context) : m_context(context) {}

    enum Result { kSignedIn, kUnknownKey, kBadKey, kNotSigned, kTooMany, kFailed };
    // The account of key. Without a signature the account is looked up
    // (kUnknownKey when the key has none); with one, the key's account is
    // made (with name) when it has none, provided the signature is the
    // community pair's over SignedText(key, name) (else kNotSigned) and
    // fewer than kMaxNewAccountsPerHour were made in the last hour (else
    // kTooMany). A later sign-in with another name renames the account.
    // kBadKey: empty, too long or not [A-Za-z0-9._-].
    Result SignIn(const std::string& key, const std::string& name, const std::string& signature,
                  ZovSocialAccount& out);
    // What an installation signs to have its account made.
    static std::string SignedText(const std::string& key, const std::string& name);
    bool FindByToken(const std::string& token, ZovSocialAccount& out);
    bool FindById(const std::string& socialId, ZovSocialAccount& out);
    enum AddResult { kAdded, kNoSuchAccount, kTooManyAdds, kAddFailed };
    // The account adds another (by social id); once the other adds it back
    // they are friends. At most kMaxFriends adds per account.
    AddResult AddFriend(const ZovSocialAccount& account, const std::string& friendId);
    // The account's friends: the accounts it and they added each other, in
    // the order they were made, then the rivals of an embedded server (made
    // on first ask); at most kMaxFriends.
    std::vector<ZovSocialAccount> FriendsOf(const ZovSocialAccount& account);

    // The name as stored: control characters dropped, cut at kMaxNameBytes
    // on a character boundary, "Player" when nothing is left.
    static std::string CleanName(const std::string& name);
    static bool IsValidKey(const std::string& key);

private:
    bool Find(const char* column, const std::string& value, ZovSocialAccount& out);

    ZovServerContext& m_context;
};
