// The online services' players: sign-in by device GUID or by a local social
// account's access token, sessions, aliases, friends and device reports.
// Plain inputs and outputs; every change is the signed-in player's own.
//
//     ZovAccounts accounts(context);
//     ZovAccount account;
//     if (accounts.LoginDevice(guid, account) == ZovAccounts::kOk) ... account.sessionId
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct ZovServerContext;

// A signed-in player as the client sees it.
struct ZovAccount {
    int64_t userId = 0;
    std::string name;
    std::string alias;
    std::string sessionId;
    std::string socialId;  // the linked social account, empty when none
};

struct ZovFriend {
    int64_t userId = 0;
    std::string alias;
    std::string socialId;
};

// What a device reports about itself (every field a short text).
struct ZovDeviceReport {
    std::string identifier;
    std::string identifierType;
    std::string deviceType;
    std::string device;
    std::string osVersion;
    std::string locale;
    std::string carrier;
    std::string appVersion;
};

class ZovAccounts {
public:
    enum Result {
        kOk,
        kInvalid,        // malformed input (refused before anything changes)
        kUnknownToken,   // no social account holds the token
        kStorageFailed,  // the database refused; nothing changed
    };

    static constexpr size_t kMaxIdentityBytes = 128;
    static constexpr size_t kMaxAliasBytes = 32;
    static constexpr size_t kMaxReportFieldBytes = 128;
    static constexpr int kMaxFriends = 200;
    static constexpr int64_t kSessionLifetime = 30 * 86400;
    // A device user's alias until the player picks one: the prefix and the
    // user id.
    static constexpr const char* kDefaultAliasPrefix = "Quenlo";

    explicit ZovAccounts(ZovServerContext& context) : m_context(context) {}

    // The GUID's user (made at its first sign-in) with a new session.
    Result LoginDevice(const std::string& guid, ZovAccount& out);
    // The social account's user (made and linked at its first sign-in) with a
    // new session.
    Result LoginSocial(const std::string& token, ZovAccount& out);
    // Binds the social account to the signed-in user: an unlinked account is
    // linked to it and the session stays; an account linked to another user
    // signs that user in (a new session for it), the caller's user is left as
    // it is.
    Result BindSocial(int64_t userId, const std::string& sessionId, const std::string& token,
                      ZovAccount& out);

    // Sets the user's alias; out is the alias stored. kInvalid for an empty or
    // overlong alias.
    Result SetAlias(int64_t userId, const std::string& alias, std::string& out);
    // The players linked to the social accounts that are friends of the
    // user's (ZovSocialAccounts: the rivals and the accounts that added each
    // other); none when the user has no social account of its own.
    std::vector<ZovFriend> Friends(int64_t userId);
    // Keeps the device's latest report.
    Result ReportDevice(int64_t userId, const ZovDeviceReport& report);

    // Ends the session when it has outlived kSessionLifetime since its
    // sign-in; true then.
    bool EndIfExpired(const std::string& sessionId);

    // The user as the client sees it (no session); false when unknown.
    bool Find(int64_t userId, ZovAccount& out);
    // The alias shown for a user: the alias, or the name when it has none.
    static std::string DisplayName(const std::string& alias, const std::string& name);

private:
    int64_t CreateUser(const std::string& userKey, const std::string& name);
    bool OpenSession(int64_t userId, ZovAccount& out);
    using SocialWork =
        std::function<bool(const std::string& socialId, const std::string& name, int64_t userId)>;
    // Runs work on the social account that holds the token (userId 0 while
    // it is linked to none) in one transaction: kOk once committed,
    // kUnknownToken when no account holds the token, else kStorageFailed
    // (work returned false or the commit failed; nothing changed).
    Result OnSocialAccount(const std::string& token, const SocialWork& work);
    // The social account's user, made when the account has none yet.
    int64_t EnsureSocialUser(const std::string& socialId, const std::string& name, int64_t linkTo);

    ZovServerContext& m_context;
};
