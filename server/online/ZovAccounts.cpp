/*
 * Turns a device GUID or a social access token into a user row, a new session and a filled
 * ZovAccount, and keeps that user's alias, friends and device reports. LoginDevice looks the GUID
 * up in online_auths, while LoginSocial and BindSocial pass their work to OnSocialAccount, which
 * runs it in the transaction that found the token. User id 0 means no user throughout, and a step
 * that returns false or 0 inside a transaction rolls the whole sign-in back.
 */
#include "ZovAccounts.h"

#include <algorithm>
#include <mutex>

#include "ZovOnlineText.h"
#include "ZovServer.h"
#include "ZovSocialAccounts.h"

std::string ZovAccounts::DisplayName(const std::string& alias, const std::string& name) {
    return alias.empty() ? name : alias;
}

bool ZovAccounts::Find(int64_t userId, ZovAccount& out) {
    // The left join keeps a user without a social account, and COALESCE gives that user an empty
    // socialId instead of NULL.
    ZovStatement find = m_context.storage.Prepare(
        "SELECT u.name, u.alias, COALESCE(s.social_id, '') FROM users u "
        "LEFT JOIN social_accounts s ON s.user_id = u.id WHERE u.id = ? LIMIT 1");
    find.Bind(1, userId);
    if (!find.Step()) return false;
    out.userId = userId;
    out.name = find.ColumnText(0);
    out.alias = find.ColumnText(1);
    out.socialId = find.ColumnText(2);
    return true;
}

// Returns the new user's id, or 0 when the insert fails. Its callers are already inside a
// transaction, so a later failure in the same sign-in removes the user again.
int64_t ZovAccounts::CreateUser(const std::string& userKey, const std::string& name) {
    ZovStatement insert = m_context.storage.Prepare(
        "INSERT INTO users(user_key, name, alias, is_rival, created_at) VALUES(?, ?, '', 0, ?)");
    insert.Bind(1, userKey).Bind(2, name).Bind(3, m_context.Now());
    if (!insert.Run()) return 0;
    return m_context.storage.LastInsertId();
}

// The user is read first, so an id without a user row gets no session. out is already filled when
// the insert runs, so its sessionId counts only when this returns true.
bool ZovAccounts::OpenSession(int64_t userId, ZovAccount& out) {
    if (!Find(userId, out)) return false;
    out.sessionId = ZovRandomHex();
    ZovStatement insert = m_context.storage.Prepare(
        "INSERT INTO sessions(session_id, user_id, created_at, last_seen) VALUES(?, ?, ?, ?)");
    const int64_t now = m_context.Now();
    insert.Bind(1, out.sessionId).Bind(2, userId).Bind(3, now).Bind(4, now);
    return insert.Run();
}

ZovAccounts::Result ZovAccounts::LoginDevice(const std::string& guid, ZovAccount& out) {
    if (!ZovIsIdentityText(guid, kMaxIdentityBytes)) return kInvalid;
    bool opened = false;
    const bool done = m_context.storage.Transaction([&] {
        int64_t userId = 0;
        ZovStatement find = m_context.storage.Prepare(
            "SELECT user_id FROM online_auths WHERE auth_type = 'guid' AND auth_id = ?");
        find.Bind(1, guid);
        if (find.Step()) {
            userId = find.ColumnInt64(0);
        } else {
            // Step gives false both for no row and for a failed read. Without this check a read
            // error would go on to make another user for a GUID that may already have one.
            if (find.IsError()) return false;
            userId = CreateUser("guid:" + guid, "");
            if (userId == 0) return false;
            // A name and the backend's default alias (which the game renames)
            // until the player picks an alias.
            ZovStatement name =
                m_context.storage.Prepare("UPDATE users SET name = ?, alias = ? WHERE id = ?");
            // Both texts contain the id, which exists only after the insert: user 42 becomes
            // "Player 42" with the alias "Quenlo42".
            name.Bind(1, "Player " + std::to_string(userId))
                .Bind(2, kDefaultAliasPrefix + std::to_string(userId));
            name.Bind(3, userId);
            ZovStatement link = m_context.storage.Prepare(
                "INSERT INTO online_auths(auth_type, auth_id, user_id, created_at) VALUES('guid', ?, ?, ?)");
            link.Bind(1, guid).Bind(2, userId).Bind(3, m_context.Now());
            if (!name.Run() || !link.Run()) return false;
        }
        opened = OpenSession(userId, out);
        return opened;
    });
    return done && opened ? kOk : kStorageFailed;
}

ZovAccounts::Result ZovAccounts::OnSocialAccount(const std::string& token, const SocialWork& work) {
    // Set inside the transaction and read after it, because a false result alone does not tell a
    // missing token from work that failed.
    bool unknown = false;
    const bool done = m_context.storage.Transaction([&] {
        ZovStatement find = m_context.storage.Prepare(
            "SELECT social_id, name, COALESCE(user_id, 0) FROM social_accounts WHERE access_token = ?");
        find.Bind(1, token);
        unknown = !find.Step();
        return !unknown && work(find.ColumnText(0), find.ColumnText(1), find.ColumnInt64(2));
    });
    if (done) return kOk;
    return unknown ? kUnknownToken : kStorageFailed;
}

// Returns the linked user's id, or 0 on failure. With linkTo 0 a user is created, otherwise the
// given one is renamed; if the link then fails, the caller's transaction undoes that first write.
int64_t ZovAccounts::EnsureSocialUser(const std::string& socialId, const std::string& name, int64_t linkTo) {
    int64_t userId = linkTo;
    if (userId == 0) {
        userId = CreateUser("facebook:" + socialId, name);
        if (userId == 0) return 0;
    } else {
        // The player's own account takes the social account's name.
        ZovStatement rename = m_context.storage.Prepare("UPDATE users SET name = ? WHERE id = ?");
        rename.Bind(1, name).Bind(2, userId);
        if (!rename.Run()) return 0;
    }
    ZovStatement link = m_context.storage.Prepare(
        "UPDATE social_accounts SET user_id = ? WHERE social_id = ? AND user_id IS NULL");
    link.Bind(1, userId).Bind(2, socialId);
    // The user_id IS NULL condition keeps an existing link from being overwritten. In that case
    // the update runs without error but changes no row, so the count has to be checked too.
    if (!link.Run() || link.Changes() != 1) return 0;
    return userId;
}

ZovAccounts::Result ZovAccounts::LoginSocial(const std::string& token, ZovAccount& out) {
    if (!ZovIsIdentityText(token, kMaxIdentityBytes)) return kInvalid;
    return OnSocialAccount(token, [&](const std::string& socialId, const std::string& name, int64_t userId) {
        if (userId == 0) userId = EnsureSocialUser(socialId, name, 0);
        return userId != 0 && OpenSession(userId, out);
    });
}

ZovAccounts::Result ZovAccounts::BindSocial(int64_t userId, const std::string& sessionId,
                                            const std::string& token, ZovAccount& out) {
    if (userId <= 0 || !ZovIsIdentityText(token, kMaxIdentityBytes)) return kInvalid;
    return OnSocialAccount(token, [&](const std::string& socialId, const std::string& name, int64_t linked) {
        // The social account is another player's: that player signs in.
        if (linked != 0 && linked != userId) return OpenSession(linked, out);
        // Here linked is either 0 or the caller. For caller 7, a link of 0 becomes 7, and a link
        // of 7 needs no write, so a repeated bind succeeds; a link of 9 has already returned above
        // with a session for 9.
        if (linked == 0 && EnsureSocialUser(socialId, name, userId) == 0) return false;
        if (!Find(userId, out)) return false;
        out.sessionId = sessionId;
        return true;
    });
}

ZovAccounts::Result ZovAccounts::SetAlias(int64_t userId, const std::string& alias, std::string& out) {
    // The checks run on the cleaned text because that is what gets stored. The limit counts bytes,
    // so 32 bytes hold only 16 two-byte UTF-8 letters.
    const std::string clean = ZovCleanDisplayText(alias);
    if (userId <= 0 || clean.empty() || clean.size() > kMaxAliasBytes) return kInvalid;
    ZovStatement update = m_context.storage.Prepare("UPDATE users SET alias = ? WHERE id = ?");
    update.Bind(1, clean).Bind(2, userId);
    if (!update.Run()) return kStorageFailed;
    out = clean;
    return kOk;
}

bool ZovAccounts::EndIfExpired(const std::string& sessionId) {
    ZovStatement end =
        m_context.storage.Prepare("DELETE FROM sessions WHERE session_id = ? AND created_at < ?");
    // Age counts from created_at, so using a session does not extend it. The lifetime is 2592000
    // seconds, and a session exactly that old stays because the comparison is strict.
    end.Bind(1, sessionId).Bind(2, m_context.Now() - kSessionLifetime);
    return end.Run() && end.Changes() > 0;
}

std::vector<ZovFriend> ZovAccounts::Friends(int64_t userId) {
    std::vector<ZovFriend> friends;
    // Held to the end so the friend list and the names read for it belong to the same state of the
    // database.
    std::lock_guard<std::recursive_mutex> hold(m_context.storage.Lock());
    ZovStatement own = m_context.storage.Prepare("SELECT social_id FROM social_accounts WHERE user_id = ?");
    own.Bind(1, userId);
    if (!own.Step()) return friends;
    ZovSocialAccount account;
    account.socialId = own.ColumnText(0);
    // The friends of the player's social account that are players too (on an
    // embedded server the day's rivals among them).
    for (const ZovSocialAccount& mate :
         ZovSocialAccounts(m_context).FriendsOf(account, size_t(kMaxFriends), true)) {
        ZovAccount player;
        if (mate.userId == userId || !Find(mate.userId, player)) continue;
        friends.push_back({mate.userId, DisplayName(player.alias, player.name), mate.socialId});
    }
    std::sort(friends.begin(), friends.end(),
              [](const ZovFriend& a, const ZovFriend& b) { return a.userId < b.userId; });
    return friends;
}

ZovAccounts::Result ZovAccounts::ReportDevice(int64_t userId, const ZovDeviceReport& report) {
    const std::string* fields[] = {&report.identifier, &report.identifierType, &report.deviceType,
                                   &report.device,     &report.osVersion,      &report.locale,
                                   &report.carrier,    &report.appVersion};
    for (const std::string* field : fields)
        if (field->size() > kMaxReportFieldBytes) return kInvalid;
    if (userId <= 0 || report.identifier.empty()) return kInvalid;
    // One row per user and device: a repeated report replaces the other columns, and two users on
    // the same device keep separate rows.
    ZovStatement upsert = m_context.storage.Prepare(
        "INSERT INTO online_devices(user_id, device_identifier, device_id_type, device_type, device, "
        "os_version, "
        "locale, carrier, app_version, updated_at) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
        "ON CONFLICT(user_id, device_identifier) DO UPDATE SET device_id_type = excluded.device_id_type, "
        "device_type = excluded.device_type, device = excluded.device, os_version = excluded.os_version, "
        "locale = excluded.locale, carrier = excluded.carrier, app_version = excluded.app_version, "
        "updated_at = excluded.updated_at");
    upsert.Bind(1, userId)
        .Bind(2, report.identifier)
        .Bind(3, report.identifierType)
        .Bind(4, report.deviceType)
        .Bind(5, report.device)
        .Bind(6, report.osVersion)
        .Bind(7, report.locale)
        .Bind(8, report.carrier)
        .Bind(9, report.appVersion)
        .Bind(10, m_context.Now());
    return upsert.Run() ? kOk : kStorageFailed;
}
