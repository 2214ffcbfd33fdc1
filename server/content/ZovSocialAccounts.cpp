/*
 * Keeps the social accounts in the server's database: signs keys in, finds accounts by token or
 * id, and records and lists friends. SignIn checks the key and any signature before it touches
 * storage, then looks up, renames or creates the account inside one transaction. The other methods
 * take the storage's lock themselves; it is recursive, so a thread that already holds it can call
 * them. An account's rows span social_accounts and social_signins, and friendship is worked out
 * from pairs of rows in social_friend_adds when the list is asked for.
 */
#include "ZovSocialAccounts.h"

#include <cctype>
#include <mutex>
#include <random>

#include "CommunityRequestSigner.h"
#include "NuvLog.h"
#include "ZovRivalRoster.h"
#include "ZovServer.h"

namespace {

constexpr int kIdAttempts = 8;

// count must be at least 1, because the first digit is written before the length is looked at.
std::string RandomDigits(std::random_device& random, size_t count) {
    std::string out;
    out += char('1' + random() % 9);  // no leading zero
    while (out.size() < count) out += char('0' + random() % 10);
    return out;
}

std::string RandomHex(std::random_device& random, size_t count) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    while (out.size() < count) out += kHex[random() % 16];
    return out;
}

}  // namespace

bool ZovSocialAccounts::IsValidKey(const std::string& key) {
    if (key.empty() || key.size() > kMaxKeyLength) return false;
    // The unsigned type matters: std::isalnum is undefined for the negative values a plain char
    // can hold.
    for (unsigned char c : key)
        if (!std::isalnum(c) && c != '.' && c != '_' && c != '-') return false;
    return true;
}

std::string ZovSocialAccounts::CleanName(const std::string& name) {
    std::string out;
    for (unsigned char c : name)
        if (c >= 0x20 && c != 0x7f) out += char(c);
    if (out.size() > kMaxNameBytes) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character. With 39 letters and then a
        // two-byte character, out[40] is its second byte, so cut steps back to 39 and the whole
        // character is dropped.
        size_t cut = kMaxNameBytes;
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xc0) == 0x80)
            --cut;  // not inside a character
        out.resize(cut);
    }
    // Trimming comes after the cut, so a space left at the new end goes too. For "  Ada " first is
    // 2 and the last non-space is 4, which gives a length of 3.
    const size_t first = out.find_first_not_of(' ');
    if (first == std::string::npos) return "Player";
    return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

// The column name is joined into the SQL because a placeholder can stand for a value but not for
// an identifier.
bool ZovSocialAccounts::Find(const char* column, const std::string& value, ZovSocialAccount& out) {
    ZovServerStorage& storage = m_context.storage;
    std::lock_guard<std::recursive_mutex> lock(storage.Lock());
    // column is one of this file's constants, never request text.
    ZovStatement find = storage.Prepare(
        std::string("SELECT social_id, access_token, name FROM social_accounts WHERE ") + column + " = ?");
    find.Bind(1, value);
    if (!find.Step()) return false;
    // Replaces the whole struct, so userId goes back to 0 even for an account linked to a player;
    // FriendsOf is what fills it. When nothing is found, out is left as it was.
    out = {find.ColumnText(0), find.ColumnText(1), find.ColumnText(2)};
    return true;
}

bool ZovSocialAccounts::FindByToken(const std::string& token, ZovSocialAccount& out) {
    return !token.empty() && Find("access_token", token, out);
}

bool ZovSocialAccounts::FindById(const std::string& socialId, ZovSocialAccount& out) {
    return !socialId.empty() && Find("social_id", socialId, out);
}

std::string ZovSocialAccounts::SignedText(const std::string& key, const std::string& name) {
    // IsValidKey admits neither '&' nor '=', so the key ends at the first '&'. The name goes in as
    // sent, before CleanName, and both sides must build the text from the same bytes.
    return "key=" + key + "&name=" + name + "&create=1";
}

ZovSocialAccounts::Result ZovSocialAccounts::SignIn(const std::string& key, const std::string& name,
                                                    const std::string& signature, const std::string& address,
                                                    ZovSocialAccount& out) {
    if (!IsValidKey(key)) return kBadKey;
    // The presence of a signature is what asks for an account to be made; without one SignIn can
    // open a known key but not create anything.
    const bool create = !signature.empty();
    if (create) {
        // The signed text is compared with one rebuilt from this call's key and name, so a valid
        // signature made for another key or name gives kNotSigned.
        NuvString text;
        if (!CommunityRequestSigner::Verify(NuvString(signature.c_str()),
                                            m_context.options.communitySalt.c_str(),
                                            m_context.options.communityKey.c_str(), text) ||
            std::string(text.c_str(), text.size()) != SignedText(key, name))
            return kNotSigned;
    }
    const std::string cleanName = CleanName(name);
    ZovServerStorage& storage = m_context.storage;
    Result result = kFailed;
    // The function returns true for refusals too, such as kUnknownKey and kTooMany, and passes
    // them out through result. False is kept for storage errors, which SignIn turns into kFailed.
    const bool committed = storage.Transaction([&] {
        ZovStatement known = storage.Prepare(
            "SELECT a.social_id, a.access_token, a.name FROM social_signins s "
            "JOIN social_accounts a ON a.social_id = s.social_id WHERE s.signin_key = ?");
        known.Bind(1, key);
        if (known.Step()) {
            out = {known.ColumnText(0), known.ColumnText(1), known.ColumnText(2)};
            // An empty name leaves the stored one alone. The comparison is with the cleaned name,
            // so an unchanged name costs no write.
            if (!name.empty() && out.name != cleanName) {
                ZovStatement rename =
                    storage.Prepare("UPDATE social_accounts SET name = ? WHERE social_id = ?");
                rename.Bind(1, cleanName).Bind(2, out.socialId);
                if (!rename.Run()) return false;
                out.name = cleanName;
            }
            result = kSignedIn;
            return true;
        }
        // Step() is false both for no row and for an error. Without this check a failed read would
        // be taken for an unknown key.
        if (known.IsError()) return false;
        if (!create) {
            result = kUnknownKey;
            return true;
        }
        // The comparison yields 1 or 0, so SUM counts the rows of this address: 12 rows in the
        // last hour, 3 of them its own, give 12 and 3. SUM over no rows is NULL, hence COALESCE.
        // Refused attempts add no row and so use up no budget.
        ZovStatement recent = storage.Prepare(
            "SELECT COUNT(*), COALESCE(SUM(address = ?), 0) FROM social_signins WHERE created_at > ?");
        recent.Bind(1, address).Bind(2, m_context.Now() - 3600);
        if (!recent.Step()) return false;
        if (!address.empty() && (recent.ColumnInt64(0) >= kMaxNewAccountsPerHour ||
                                 recent.ColumnInt64(1) >= kMaxNewAccountsPerAddress)) {
            result = kTooMany;
            return true;
        }
        std::random_device random;
        for (int attempt = 0; attempt < kIdAttempts; ++attempt) {
            ZovSocialAccount made{RandomDigits(random, 15), RandomHex(random, 40), cleanName};
            ZovStatement insert = storage.Prepare(
                "INSERT INTO social_accounts(social_id, access_token, name, is_rival, created_at) "
                "VALUES(?, ?, ?, 0, ?)");
            insert.Bind(1, made.socialId)
                .Bind(2, made.accessToken)
                .Bind(3, made.name)
                .Bind(4, m_context.Now());
            if (!insert.Run()) {
                // In SQLite a constraint failure undoes the statement and leaves the transaction
                // open, so another draw can follow. After kIdAttempts such failures the sign-in
                // fails.
                if (insert.IsConstraint()) continue;  // an id or token already taken: draw again
                return false;
            }
            ZovStatement signin = storage.Prepare(
                "INSERT INTO social_signins(signin_key, social_id, created_at, address) VALUES(?, ?, ?, ?)");
            signin.Bind(1, key).Bind(2, made.socialId).Bind(3, m_context.Now()).Bind(4, address);
            // Returning false here relies on the transaction to take back the account row inserted
            // above, which would otherwise have no key to open it.
            if (!signin.Run()) return false;
            out = made;
            result = kSignedIn;
            return true;
        }
        return false;
    });
    // out may already be filled when the commit fails, so callers should read it on kSignedIn
    // only.
    if (!committed) {
        NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_ERROR, "ZovSocialAccounts: the sign-in could not be stored");
        return kFailed;
    }
    return result;
}

ZovSocialAccounts::AddResult ZovSocialAccounts::AddFriend(const ZovSocialAccount& account,
                                                          const std::string& friendId) {
    ZovSocialAccount other;
    if (friendId == account.socialId || !FindById(friendId, other)) return kNoSuchAccount;
    ZovServerStorage& storage = m_context.storage;
    // Held from the count to the insert, so two adds at once cannot both see 99 and pass the
    // limit.
    std::lock_guard<std::recursive_mutex> lock(storage.Lock());
    ZovStatement added = storage.Prepare("SELECT COUNT(*) FROM social_friend_adds WHERE social_id = ?");
    added.Bind(1, account.socialId);
    if (!added.Step()) return kAddFailed;
    if (added.ColumnInt64(0) >= int64_t(kMaxFriends)) return kTooManyAdds;
    // Adding the same account again hits the primary key and is ignored: the call still returns
    // kAdded and the first created_at stays.
    ZovStatement add = storage.Prepare(
        "INSERT OR IGNORE INTO social_friend_adds(social_id, friend_id, created_at) VALUES(?, ?, ?)");
    add.Bind(1, account.socialId).Bind(2, friendId).Bind(3, m_context.Now());
    return add.Run() ? kAdded : kAddFailed;
}

std::vector<ZovSocialAccount> ZovSocialAccounts::FriendsOf(const ZovSocialAccount& account, size_t limit,
                                                           bool players) {
    ZovServerStorage& storage = m_context.storage;
    std::lock_guard<std::recursive_mutex> lock(storage.Lock());
    // The day's rivals get their rows before the query runs, since it finds rivals through
    // social_accounts.
    ZovRivalRoster roster(m_context);
    for (const ZovRival& rival : roster.ForDay(ZovRivalRoster::DayOf(m_context.Now())))
        roster.EnsureUser(rival);
    std::vector<ZovSocialAccount> friends;
    // Friends: a rival, or an account that this one added and that added it.
    ZovStatement list = storage.Prepare(
        "SELECT a.social_id, a.name, COALESCE(a.user_id, 0) FROM social_accounts a "
        "WHERE a.social_id <> ?1 AND (?3 = 0 OR a.user_id IS NOT NULL) AND (a.is_rival = 1 OR "
        "a.social_id IN (SELECT f.friend_id FROM social_friend_adds f JOIN social_friend_adds b "
        "ON b.social_id = f.friend_id AND b.friend_id = f.social_id WHERE f.social_id = ?1)) "
        "ORDER BY a.is_rival, a.created_at, a.social_id LIMIT ?2");
    // The numbered placeholders let one bound id serve in two places. Sorting by is_rival puts
    // players' accounts (0) ahead of rivals (1), so the limit cuts rivals first; social_id settles
    // equal creation times and keeps the order stable.
    list.Bind(1, account.socialId).Bind(2, int64_t(limit)).Bind(3, players ? 1 : 0);
    while (list.Step())
        friends.push_back({list.ColumnText(0), std::string(), list.ColumnText(1), list.ColumnInt64(2)});
    return friends;
}
