// The tables of the content endpoints (migration of the server's schema).
extern const char* const kZovContentSchema;
const char* const kZovContentSchema = R"SQL(
-- Which local social account a sign-in key opens: one account per key, made
-- by the key's first sign-in.
CREATE TABLE social_signins (
    signin_key TEXT PRIMARY KEY,
    social_id TEXT NOT NULL UNIQUE REFERENCES social_accounts(social_id),
    created_at INTEGER NOT NULL
);
)SQL";
