// The social network's local accounts: the game's social stand-in signs in
// here (an account per sign-in key, made once, by a signed sign-in of the
// installation, within an hourly budget per client address and one for the
// whole server) and lists its friends: the rivals of an embedded server and
// the accounts that added each other. Each account has a social id of
// digits, an access token (what the online services' social sign-in
// presents) and a name; the rows live in social_accounts, the sign-in keys
// (with the address that made each) in social_signins, the adds in
// social_friend_adds.
//
//     ZovSocialAccounts accounts(context);
//     ZovSocialAccount me;
//     const std::string text = ZovSocialAccounts::SignedText(key, "Ada");
//     if (accounts.SignIn(key, "Ada", CommunityRequestSigner::Sign(text, ...), "127.0.0.1", me) == kSignedIn)
//     accounts.AddFriend(me, "100000000007919");
//     for (const ZovSocialAccount& mate : accounts.FriendsOf(me)) ...
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ZovServerContext;

struct ZovSocialAccount {
    std::string socialId;
    std::string accessToken;
    std::string name;
    int64_t userId = 0;  // the online services' player linked to it; 0: none
};

class ZovSocialAccounts {
public:
    static constexpr size_t kMaxKeyLength = 128;
    static constexpr size_t kMaxNameBytes = 40;
    static constexpr size_t kMaxFriends = 100;
    // New accounts the server makes in an hour for one client address, and
    // for all of them together: one caller spending its budget leaves the
    // others theirs.
    static constexpr int64_t kMaxNewAccountsPerAddress = 10;
    static constexpr int64_t kMaxNewAccountsPerHour = 300;

    explicit ZovSocialAccounts(ZovServerContext& context) : m_context(context) {}

    enum Result { kSignedIn, kUnknownKey, kBadKey, kNotSigned, kTooMany, kFailed };
    // The account of key. Without a signature the account is looked up
    // (kUnknownKey when the key has none); with one, the key's account is
    // made (with name) when it has none, provided the signature is the
    // community pair's over SignedText(key, name) (else kNotSigned) and, in
    // the last hour, fewer than kMaxNewAccountsPerAddress were made for the
    // caller's address and fewer than kMaxNewAccountsPerHour in all (else
    // kTooMany); an empty address is the embedded server's own game, held to
    // neither (its new account still counts in all). A later sign-in with
    // another name renames the account.
    // kBadKey: empty, too long or not [A-Za-z0-9._-].
    Result SignIn(const std::string& key, const std::string& name, const std::string& signature,
                  const std::string& address, ZovSocialAccount& out);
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
    // on first ask); at most limit. players: only the accounts linked to a
    // player of the online services. The access tokens are left empty.
    std::vector<ZovSocialAccount> FriendsOf(const ZovSocialAccount& account, size_t limit = kMaxFriends,
                                            bool players = false);

    // The name as stored: control characters dropped, cut at kMaxNameBytes
    // on a character boundary, "Player" when nothing is left.
    static std::string CleanName(const std::string& name);
    static bool IsValidKey(const std::string& key);

private:
    bool Find(const char* column, const std::string& value, ZovSocialAccount& out);

    ZovServerContext& m_context;
};
