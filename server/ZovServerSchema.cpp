// The schema's history. A migration is never edited once shipped: a change is
// a new entry at the end. Each endpoint group keeps its tables' SQL in its own
// folder; the order below is the order the versions were made in.
#include "ZovServerStorage.h"

extern const char* const kZovOnlineSchema;
extern const char* const kZovCommunitySchema;
extern const char* const kZovContentSchema;
extern const char* const kZovSocialFriendsSchema;
extern const char* const kZovSigninAddressSchema;
extern const char* const kZovCommunityUnusedIndexes;

namespace {

// Shared by every group: players, their sessions, the nonces already used and
// the local social-network accounts the game's social stand-in signs in with.
constexpr const char* kCoreSchema = R"SQL(
CREATE TABLE users (
    id INTEGER PRIMARY KEY,
    user_key TEXT NOT NULL UNIQUE,      -- the public user id the client sees
    name TEXT NOT NULL DEFAULT '',
    alias TEXT NOT NULL DEFAULT '',
    is_rival INTEGER NOT NULL DEFAULT 0,
    created_at INTEGER NOT NULL
);
CREATE TABLE sessions (
    session_id TEXT PRIMARY KEY,
    user_id INTEGER NOT NULL REFERENCES users(id),
    created_at INTEGER NOT NULL,
    last_seen INTEGER NOT NULL
);
CREATE INDEX sessions_by_user ON sessions(user_id);
CREATE TABLE nonces (
    nonce TEXT PRIMARY KEY,
    seen_at INTEGER NOT NULL
);
CREATE INDEX nonces_by_time ON nonces(seen_at);
CREATE TABLE social_accounts (
    social_id TEXT PRIMARY KEY,          -- the social network's user id (digits)
    access_token TEXT NOT NULL UNIQUE,
    name TEXT NOT NULL,
    user_id INTEGER REFERENCES users(id),
    is_rival INTEGER NOT NULL DEFAULT 0,
    created_at INTEGER NOT NULL
);
)SQL";

// A sign-in retires the player's older sessions: the newest four stay (a
// player on more than one machine). sessions.last_seen is no longer written
// after the sign-in (nothing reads it).
constexpr const char* kRetireSessions = R"SQL(
CREATE TRIGGER sessions_retire AFTER INSERT ON sessions BEGIN
    DELETE FROM sessions WHERE user_id = NEW.user_id AND session_id NOT IN (
        SELECT session_id FROM sessions WHERE user_id = NEW.user_id
        ORDER BY created_at DESC, rowid DESC LIMIT 4);
END;
)SQL";

}  // namespace

const std::vector<ZovServerStorage::Migration>& ZovServerStorage::Migrations() {
    static const std::vector<Migration> migrations = {
        {1, kCoreSchema},
        {2, kZovOnlineSchema},
        {3, kZovCommunitySchema},
        {4, kZovContentSchema},
        {5, kRetireSessions},
        {6, kZovSocialFriendsSchema},
        {7, kZovSigninAddressSchema},
        {8, kZovCommunityUnusedIndexes},
    };
    return migrations;
}
