// The tables of the content endpoints (migrations of the server's schema).
extern const char* const kZovContentSchema;
// A const at namespace scope has internal linkage in C++; the extern declaration ahead of the
// definition lets other files link to it.
extern const char* const kZovSocialFriendsSchema;
extern const char* const kZovSigninAddressSchema;
const char* const kZovContentSchema = R"SQL(
-- Which local social account a sign-in key opens: one account per key, made
-- by the key's first sign-in.
CREATE TABLE social_signins (
    signin_key TEXT PRIMARY KEY,
    social_id TEXT NOT NULL UNIQUE REFERENCES social_accounts(social_id),
    created_at INTEGER NOT NULL
);
)SQL";

// A friendship is two rows, (A, B) and (B, A). The primary key serves lookups by the adding
// account, the index those by the added one.
const char* const kZovSocialFriendsSchema = R"SQL(
-- Which accounts an account added; two accounts that added each other are
-- friends.
CREATE TABLE social_friend_adds (
    social_id TEXT NOT NULL REFERENCES social_accounts(social_id),
    friend_id TEXT NOT NULL REFERENCES social_accounts(social_id),
    created_at INTEGER NOT NULL,
    PRIMARY KEY (social_id, friend_id)
);
CREATE INDEX social_friend_adds_by_friend ON social_friend_adds(friend_id, social_id);
)SQL";

// Alters social_signins, so it has to run after kZovContentSchema. SQLite accepts a NOT NULL
// column here because it has a default.
const char* const kZovSigninAddressSchema = R"SQL(
-- The client address each account was made for: new accounts are counted per
-- address and in all over the last hour.
ALTER TABLE social_signins ADD COLUMN address TEXT NOT NULL DEFAULT '';
CREATE INDEX social_signins_by_address ON social_signins(address, created_at);
CREATE INDEX social_signins_by_time ON social_signins(created_at);
)SQL";
