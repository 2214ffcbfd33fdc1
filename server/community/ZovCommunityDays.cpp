/*
 * Keeps a two-team daily contest in SQL tables, from a day's opening through its posts to its
 * settlement. Open writes the day's row, Post adds scores while that day is today, and
 * SettleBefore sums the posts of earlier days into one frozen row a day. Repeated calls are
 * absorbed by the table keys: the inserts are INSERT OR IGNORE, and where it matters Changes()
 * tells a new row from a skipped one. Find reads the frozen row when there is one and sums the
 * posts otherwise.
 */
#include "ZovCommunityDays.h"

#include <cstdio>

#include "NuvLog.h"
#include "ZovServerStorage.h"

namespace {

// The proleptic Gregorian date of a day number (days since 1970-01-01).
void CivilFromDays(int64_t days, int64_t& year, unsigned& month, unsigned& day) {
    // Counts from 0000-03-01 instead of 1970-01-01. With years starting in March the leap day
    // falls at a year's end, so the month arithmetic below needs no leap case. Day 0 becomes
    // 719468: era 4, year 369 of the era, day 306 of that year, which comes out as 1970-01-01.
    days += 719468;
    // Integer division rounds toward zero, so negative days are lowered first to round down; day
    // -1 then lands in era -1 as its day 146096, and dayOfEra stays in 0..146096.
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned dayOfEra = unsigned(days - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months from March on repeat in groups of five with 153 days (31, 30, 31, 30, 31). Index 0 is
    // March; 10 and 11 are January and February, which belong to the next calendar year.
    const unsigned monthIndex = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    year = int64_t(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
}

}  // namespace

std::string ZovCommunityDays::DateOf(int64_t day) {
    int64_t year = 0;
    unsigned month = 0, dayOfMonth = 0;
    CivilFromDays(day, year, month, dayOfMonth);
    char text[32];
    std::snprintf(text, sizeof(text), "%04lld-%02u-%02u", static_cast<long long>(year), month, dayOfMonth);
    return text;
}

// Mixes the day number with the SplitMix64 steps, so neighbouring days get unrelated seeds and a
// day gives the same seed on every call. The final mask keeps 31 bits, so the int is not negative.
int ZovCommunityDays::SeedOf(int64_t day) {
    uint64_t x = uint64_t(day) + 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    x ^= x >> 31;
    return int(x & 0x7fffffff);
}

bool ZovCommunityDays::Open(int64_t day, int64_t now) {
    ZovStatement insert = m_storage.Prepare(
        "INSERT OR IGNORE INTO community_days(day, seed, reward, opened_at) VALUES(?, ?, ?, ?)");
    insert.Bind(1, day).Bind(2, SeedOf(day)).Bind(3, kDayReward).Bind(4, now);
    if (!insert.Run()) {
        NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_ERROR, "ZovCommunityDays: day %lld not opened", (long long)day);
        return false;
    }
    return insert.Changes() == 1;
}

void ZovCommunityBindOrigin(ZovStatement& statement, int first, int rivalIndex, const std::string& query,
                            int64_t now) {
    // Index 0 is a valid rival; only negative values mean a game. The NULL matters for UNIQUE
    // (day, rival_index): SQLite treats NULLs as distinct, so games' rows do not collide while a
    // rival's second row does.
    if (rivalIndex >= 0)
        statement.Bind(first, rivalIndex);
    else
        statement.BindNull(first);
    if (query.empty())
        statement.BindNull(first + 1);
    else
        statement.Bind(first + 1, query);
    statement.Bind(first + 2, now);
}

ZovCommunityDays::PostResult ZovCommunityDays::Post(const ZovCommunityPost& post, int64_t today,
                                                    int64_t now) {
    // Refuses later days as well as earlier ones. SettleBefore takes only days below its today, so
    // with the same today a post cannot reach a day being settled.
    if (post.day != today) return PostResult::kDayOver;
    ZovStatement insert = m_storage.Prepare(
        "INSERT OR IGNORE INTO community_posts(day, team, score, games, rival_index, query, received_at) "
        "VALUES(?, ?, ?, ?, ?, ?, ?)");
    insert.Bind(1, post.day).Bind(2, post.team).Bind(3, post.score).Bind(4, post.games);
    ZovCommunityBindOrigin(insert, 5, post.rivalIndex, post.query, now);
    if (!insert.Run()) {
        NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_ERROR, "ZovCommunityDays: post to day %lld not stored",
               (long long)post.day);
        return PostResult::kFailed;
    }
    return insert.Changes() == 1 ? PostResult::kAdded : PostResult::kRepeated;
}

bool ZovCommunityDays::SettleBefore(int64_t today, int64_t now) {
    // The LEFT JOIN keeps days nobody posted to; their sums are NULL, turned into 0, and 0 to 0
    // settles as a tie (2). Totals of 120 and 80 give winner 0.
    ZovStatement settle = m_storage.Prepare(R"SQL(
INSERT OR IGNORE INTO community_settlements
    (day, rainbow_score, metal_score, rainbow_games, metal_games, reward, winner, settled_at)
SELECT day, rainbow, metal, rainbow_games, metal_games, reward,
       CASE WHEN rainbow > metal THEN 0 WHEN metal > rainbow THEN 1 ELSE 2 END, ?
FROM (SELECT d.day AS day, d.reward AS reward,
             COALESCE(SUM(CASE WHEN p.team = 0 THEN p.score END), 0) AS rainbow,
             COALESCE(SUM(CASE WHEN p.team = 1 THEN p.score END), 0) AS metal,
             COALESCE(SUM(CASE WHEN p.team = 0 THEN p.games END), 0) AS rainbow_games,
             COALESCE(SUM(CASE WHEN p.team = 1 THEN p.games END), 0) AS metal_games
      FROM community_days d LEFT JOIN community_posts p ON p.day = d.day
      WHERE d.day < ? AND d.day NOT IN (SELECT day FROM community_settlements)
      GROUP BY d.day)
)SQL");
    // Parameters are numbered by their place in the text: settled_at stands in the outer SELECT,
    // ahead of the day limit.
    settle.Bind(1, now).Bind(2, today);
    if (!settle.Run()) {
        NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_ERROR, "ZovCommunityDays: days before %lld not settled",
               (long long)today);
        return false;
    }
    return true;
}

bool ZovCommunityDays::Find(int64_t day, ZovCommunityDay& out) {
    ZovStatement find = m_storage.Prepare(R"SQL(
SELECT d.seed, d.reward, s.day IS NOT NULL, s.winner,
       COALESCE(s.rainbow_score, (SELECT SUM(score) FROM community_posts WHERE day = d.day AND team = 0), 0),
       COALESCE(s.metal_score, (SELECT SUM(score) FROM community_posts WHERE day = d.day AND team = 1), 0),
       COALESCE(s.rainbow_games, (SELECT SUM(games) FROM community_posts WHERE day = d.day AND team = 0), 0),
       COALESCE(s.metal_games, (SELECT SUM(games) FROM community_posts WHERE day = d.day AND team = 1), 0)
FROM community_days d LEFT JOIN community_settlements s ON s.day = d.day
WHERE d.day = ?
)SQL");
    find.Bind(1, day);
    if (!find.Step()) return false;
    ZovCommunityDay record;
    record.id = day;
    record.date = DateOf(day);
    record.seed = int(find.ColumnInt64(0));
    record.reward = int(find.ColumnInt64(1));
    record.settled = find.ColumnInt64(2) != 0;
    // The winner column is NULL until the settlement exists. The 2 used then equals a tie, so
    // callers must look at settled first.
    record.winner = record.settled ? int(find.ColumnInt64(3)) : 2;
    for (int team = 0; team < 2; ++team) {
        record.scores[team] = find.ColumnInt64(4 + team);
        record.games[team] = find.ColumnInt64(6 + team);
    }
    out = record;
    return true;
}
