// The tables of the community endpoints (migration of the server's schema).
//
// A day is the calendar day in UTC, numbered from 1970; the number is also the
// daily level's id. Scores and games are summed from the posts while a day
// runs and frozen by its settlement.
extern const char* const kZovCommunitySchema;
extern const char* const kZovCommunityUnusedIndexes;
const char* const kZovCommunitySchema = R"SQL(
CREATE TABLE community_days (
    day INTEGER PRIMARY KEY,            -- days since 1970 (UTC); the level id
    seed INTEGER NOT NULL,
    reward INTEGER NOT NULL,            -- coins for the day's winners
    opened_at INTEGER NOT NULL
);
CREATE TABLE community_posts (
    id INTEGER PRIMARY KEY,
    day INTEGER NOT NULL REFERENCES community_days(day),
    team INTEGER NOT NULL CHECK (team IN (0, 1)),   -- 0 rainbow, 1 metal
    score INTEGER NOT NULL CHECK (score >= 0),
    games INTEGER NOT NULL CHECK (games >= 0),
    rival_index INTEGER,                -- a rival's day of play; NULL: a game's post
    query TEXT,                         -- the game's signed text, as it came
    received_at INTEGER NOT NULL,
    UNIQUE (day, rival_index)
);
CREATE INDEX community_posts_by_query ON community_posts(query, received_at);
CREATE TABLE community_settlements (
    day INTEGER PRIMARY KEY REFERENCES community_days(day),   -- once per day
    rainbow_score INTEGER NOT NULL,
    metal_score INTEGER NOT NULL,
    rainbow_games INTEGER NOT NULL,
    metal_games INTEGER NOT NULL,
    reward INTEGER NOT NULL,
    winner INTEGER NOT NULL,            -- 0 rainbow, 1 metal, 2 a tie
    settled_at INTEGER NOT NULL
);
CREATE TABLE community_goals (
    id INTEGER PRIMARY KEY,             -- the goal's number, from 1, one after the other
    stat_id TEXT NOT NULL,
    target INTEGER NOT NULL,
    reward INTEGER NOT NULL,
    started_at INTEGER NOT NULL,
    completed_at INTEGER
);
CREATE TABLE community_contributions (
    id INTEGER PRIMARY KEY,
    goal INTEGER NOT NULL REFERENCES community_goals(id),
    amount INTEGER NOT NULL CHECK (amount >= 0),
    day INTEGER NOT NULL,
    rival_index INTEGER,                -- a rival's share of the day; NULL: a game's
    query TEXT,
    received_at INTEGER NOT NULL,
    UNIQUE (day, rival_index)
);
CREATE INDEX community_contributions_by_goal ON community_contributions(goal);
CREATE INDEX community_contributions_by_query ON community_contributions(query, received_at);
)SQL";

// Nothing looks posts or shares up by their text.
const char* const kZovCommunityUnusedIndexes = R"SQL(
DROP INDEX IF EXISTS community_posts_by_query;
DROP INDEX IF EXISTS community_contributions_by_query;
)SQL";
