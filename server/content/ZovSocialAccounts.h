// The social network's local accounts: the game's social stand-in signs in
// here (an account per sign-in key, made once) and lists its friends, the
// server's other players. Each account has a social id of digits, an access
// token (what the online services' social sign-in presents) and a name; the
// rows live in social_accounts, the sign-in keys in social_signins.
//
//     ZovSocialAccounts accounts(context);
//     ZovSocialAccount me;
//     if (accounts.SignIn(key, "Ada", true, me) == ZovSocialAccounts::kSignedIn) ...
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

    explicit ZovSocialAccounts(ZovServerContext& context) : m_context(context) {}

    enum Result { kSignedIn, kUnknownKey, kBadKey, kFailed };
    // The account of key: made (with name) when create is set and the key
    // has none, else looked up. A later sign-in with another name renames
    // the account. kBadKey: empty, too long or not [A-Za-z0-9._-].
    Result SignIn(const std::string& key, const std::string& name, bool create, ZovSocialAccount& out);
    bool FindByToken(const std::string& token, ZovSocialAccount& out);
    bool FindById(const std::string& socialId, ZovSocialAccount& out);
    // Every other account, players who signed in first, then the rivals of
    // an embedded server (made on first ask); at most kMaxFriends.
    std::vector<ZovSocialAccount> FriendsOf(const ZovSocialAccount& account);

    // The name as stored: control characters dropped, cut at kMaxNameBytes
    // on a character boundary, "Player" when nothing is left.
    static std::string CleanName(const std::string& name);
    static bool IsValidKey(const std::string& key);

private:
    bool Find(const char* column, const std::string& value, ZovSocialAccount& out);

    ZovServerContext& m_context;
};
