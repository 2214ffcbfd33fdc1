// The tables of the online endpoints (migration of the server's schema).
extern const char* const kZovOnlineSchema;
// The extern declaration above gives the constant external linkage; a namespace-scope const would
// otherwise be private to this file and other files could not link to it. The script creates no
// users table although its tables refer to users(id), so it belongs after the step that does. It
// has no IF NOT EXISTS, so running it twice on one database fails at the first table. The index
// online_scores_by_rank holds a board's period in ranking order: the higher score first, then the
// earlier post, then the lower user id. Of two scores of 1200 posted at 50 and 60, the one from 50
// comes first.
const char* const kZovOnlineSchema = R"SQL(
-- The sign-in identities of a user: a device GUID ("guid") or a social
-- account ("facebook", keyed by the social id). One identity, one user.
CREATE TABLE online_auths (
    auth_type TEXT NOT NULL,
    auth_id TEXT NOT NULL,
    user_id INTEGER NOT NULL REFERENCES users(id),
    created_at INTEGER NOT NULL,
    PRIMARY KEY (auth_type, auth_id)
);
CREATE INDEX online_auths_by_user ON online_auths(user_id);

-- The last report of each of a user's devices.
CREATE TABLE online_devices (
    user_id INTEGER NOT NULL REFERENCES users(id),
    device_identifier TEXT NOT NULL,
    device_id_type TEXT NOT NULL,
    device_type TEXT NOT NULL,
    device TEXT NOT NULL,
    os_version TEXT NOT NULL,
    locale TEXT NOT NULL,
    carrier TEXT NOT NULL,
    app_version TEXT NOT NULL,
    updated_at INTEGER NOT NULL,
    PRIMARY KEY (user_id, device_identifier)
);

-- A user's inbox. topic names what the message is about (one message per
-- user and topic); guid is the identity the client keeps its read flag by.
CREATE TABLE online_messages (
    id INTEGER PRIMARY KEY,
    guid TEXT NOT NULL UNIQUE,
    user_id INTEGER NOT NULL REFERENCES users(id),
    topic TEXT NOT NULL,
    type INTEGER NOT NULL,
    data_json TEXT NOT NULL DEFAULT '{}',
    payload_guid TEXT,
    payload_alias TEXT,
    payload_file TEXT,
    payload_hash TEXT,
    payload_flags INTEGER,
    expires INTEGER NOT NULL DEFAULT 0,      -- 0: never
    created_at INTEGER NOT NULL,
    UNIQUE (user_id, topic)
);
-- A message handed to its player: once per player and message.
CREATE TABLE online_message_deliveries (
    user_id INTEGER NOT NULL REFERENCES users(id),
    message_id INTEGER NOT NULL REFERENCES online_messages(id),
    delivered_at INTEGER NOT NULL,
    PRIMARY KEY (user_id, message_id)
);

-- A user's best score on a board in a period (period 0: all time, else the
-- day or week number the score belongs to). A post that does not beat the
-- best, a retried post included, changes nothing.
CREATE TABLE online_scores (
    board TEXT NOT NULL,
    period INTEGER NOT NULL,
    user_id INTEGER NOT NULL REFERENCES users(id),
    score INTEGER NOT NULL,
    posted_at INTEGER NOT NULL,
    PRIMARY KEY (board, period, user_id)
);
CREATE INDEX online_scores_by_rank ON online_scores(board, period, score DESC, posted_at, user_id);
-- The days on which the rivals of an embedded server have posted to a board.
CREATE TABLE online_rival_days (
    board TEXT NOT NULL,
    day INTEGER NOT NULL,
    PRIMARY KEY (board, day)
);
)SQL";
