/*
 * Keeps each user's best score per board and period and answers with ranks and pages of rows. Post
 * and Page both check the board name, resolve its period with PeriodOf and call EnsureRivals
 * before reading anything, so the day's rivals already count in the result. Scores are written
 * through PostAll and Record, which also covers a board's daily and weekly variants. RankOf and
 * the page query must sort by the same rule, or ranks and rows would disagree.
 */
#include "ZovLeaderboards.h"

#include <algorithm>
#include <ctime>
#include <mutex>

#include "ZovAccounts.h"
#include "ZovRivalRoster.h"
#include "ZovServer.h"

namespace {

// These are arrays, not pointers, because PeriodOf uses sizeof to get the suffix length: 7 bytes
// less the terminator gives 6.
constexpr const char kDaily[] = "_Daily";
constexpr const char kWeekly[] = "_Weekly";

bool EndsWith(const std::string& text, const std::string& end) {
    // The strict comparison refuses a text that is only the suffix, so cutting it off never leaves
    // an empty board name.
    return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Weeks start on Monday; day 0 (1970-01-01) was a Thursday.
int64_t WeekOf(int64_t day) {
    // Division in C++ rounds toward zero, so negative values are shifted by 6 to round down. Day 0
    // gives week 0, day 4, the first Monday, gives 7 / 7 = 1, and day -4 gives -7 / 7 = -1.
    return (day + 3) >= 0 ? (day + 3) / 7 : (day + 3 - 6) / 7;
}

std::string UtcText(int64_t seconds) {
    const time_t t = time_t(seconds);
    struct tm parts {};
    gmtime_r(&t, &parts);
    char text[32];
    strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

// Equal scores go to the earlier post, then to the lower user id. RankOf spells out the same order
// in its conditions, so change both together.
constexpr const char* kOrder = " ORDER BY s.score DESC, s.posted_at, s.user_id";

// A rival's score on a board of the game's naming ("ZOV2_<type>_<world>"):
// its day's score, in the type's scale, on the world it played (index from
// its seed) and on "AllWorlds"; 0 when it did not play that world.
int64_t RivalScore(const ZovRival& rival, const std::string& board) {
    static const char* const kWorlds[] = {"_SkyWorld", "_IceWorld", "_LavaWorld"};
    // A seed of 7 gives 7 % 3 = 1, so that rival has a score on IceWorld and 0 on SkyWorld and
    // LavaWorld. An "AllWorlds" name matches none of the three and passes.
    for (int world = 0; world < 3; ++world)
        if (board.find(kWorlds[world]) != std::string::npos && uint64_t(world) != rival.seed % 3) return 0;
    // Integer division drops the remainder: a score of 1000 counts as 333 here, as 1333 on
    // FourWishes and unchanged on ThreeWishes.
    if (board.find("_SingleWish") != std::string::npos) return rival.score / 3;
    if (board.find("_FourWishes") != std::string::npos) return rival.score * 4 / 3;
    return rival.score;
}

}  // namespace

// Builds and compares each allowed name, so a client cannot open a board of its own by posting to
// an invented one.
bool ZovLeaderboards::IsGameBoard(const std::string& name) {
    // The game names its boards "ZOV2_<type>_<world>", and reads their
    // "_Daily" and "_Weekly" variants too.
    static const char* const kTypes[] = {"SingleWish", "ThreeWishes", "FourWishes"};
    static const char* const kWorlds[] = {"SkyWorld", "IceWorld", "LavaWorld", "AllWorlds"};
    static const char* const kPeriods[] = {"", kDaily, kWeekly};
    for (const char* type : kTypes)
        for (const char* world : kWorlds)
            for (const char* period : kPeriods)
                if (name == std::string("ZOV2_") + type + "_" + world + period) return true;
    return false;
}

bool ZovLeaderboards::KindFromText(const std::string& text, Kind& out) {
    if (text == "all")
        out = kAroundPlayer;
    else if (text == "user_and_friends")
        out = kFriends;
    else if (text == "all_top")
        out = kTop;
    else
        return false;
    return true;
}

// The period number is part of the stored key, so a new day or week starts an empty board without
// deleting old rows. On day 20000 the weekly number is 20003 / 7 = 2857, and the reset falls on
// day 2858 * 7 - 3 = 20003, a Monday. A name without a suffix keeps the Period defaults and is its
// own base.
ZovLeaderboards::Period ZovLeaderboards::PeriodOf(const std::string& name, std::string& base) const {
    const int64_t day = ZovRivalRoster::DayOf(m_context.Now());
    Period period;
    period.board = name;
    base = name;
    if (EndsWith(name, kDaily)) {
        base = name.substr(0, name.size() - (sizeof(kDaily) - 1));
        period.period = day;
        period.resetsAt = (day + 1) * 86400;
    } else if (EndsWith(name, kWeekly)) {
        base = name.substr(0, name.size() - (sizeof(kWeekly) - 1));
        const int64_t week = WeekOf(day);
        period.period = week;
        period.resetsAt = ((week + 1) * 7 - 3) * 86400;
    }
    return period;
}

bool ZovLeaderboards::Record(int64_t userId, const Period& period, int64_t score, int64_t now) {
    // The WHERE clause keeps the stored row unless the new score is higher. An equal score leaves
    // posted_at alone, so repeating it does not cost the player a place, and Run still succeeds.
    ZovStatement upsert = m_context.storage.Prepare(
        "INSERT INTO online_scores(board, period, user_id, score, posted_at) VALUES(?, ?, ?, ?, ?) "
        "ON CONFLICT(board, period, user_id) DO UPDATE SET score = excluded.score, posted_at = "
        "excluded.posted_at "
        "WHERE excluded.score > online_scores.score");
    upsert.Bind(1, period.board).Bind(2, period.period).Bind(3, userId).Bind(4, score).Bind(5, now);
    return upsert.Run();
}

// A post to a board counts on its daily and weekly variants too.
bool ZovLeaderboards::PostAll(int64_t userId, const std::string& name, int64_t score, int64_t now) {
    std::string base;
    const Period own = PeriodOf(name, base);
    // A name that differs from its base is already a daily or weekly variant and is recorded there
    // alone. A plain name is written three times, each time with its own period.
    if (name != base) return Record(userId, own, score, now);
    for (const std::string& board : {name, name + kDaily, name + kWeekly})
        if (!Record(userId, PeriodOf(board, base), score, now)) return false;
    return true;
}

// The rank is one more than the number of rows ahead, and 0 means no score. With 900, 700, 700 and
// 500, the earlier 700 is second and the later one third.
int64_t ZovLeaderboards::RankOf(const Period& period, int64_t userId) {
    ZovStatement rank = m_context.storage.Prepare(
        "SELECT COUNT(*) + 1 FROM online_scores o, "
        "(SELECT score, posted_at FROM online_scores WHERE board = ?1 AND period = ?2 AND user_id = ?3) me "
        "WHERE o.board = ?1 AND o.period = ?2 AND (o.score > me.score OR (o.score = me.score AND "
        "(o.posted_at < me.posted_at OR (o.posted_at = me.posted_at AND o.user_id < ?3))))");
    rank.Bind(1, period.board).Bind(2, period.period).Bind(3, userId);
    // Without a score of the player's there is no row "me" and the count is 1:
    // tell the two apart.
    ZovStatement has = m_context.storage.Prepare(
        "SELECT 1 FROM online_scores WHERE board = ? AND period = ? AND user_id = ?");
    has.Bind(1, period.board).Bind(2, period.period).Bind(3, userId);
    if (!has.Step()) return 0;
    return rank.Step() ? rank.ColumnInt64(0) : 0;
}

void ZovLeaderboards::EnsureRivals(const std::string& base) {
    if (!m_context.options.embedded) return;
    const int64_t now = m_context.Now();
    const int64_t day = ZovRivalRoster::DayOf(now);
    {
        // A cheap check for the usual case, in its own block so that the statement is gone before
        // the writes start.
        ZovStatement seen =
            m_context.storage.Prepare("SELECT 1 FROM online_rival_days WHERE board = ? AND day = ?");
        seen.Bind(1, base).Bind(2, day);
        if (seen.Step()) return;
    }
    ZovRivalRoster roster(m_context);
    std::vector<std::pair<int64_t, int64_t>> posts;  // user, score
    for (const ZovRival& rival : roster.ForDay(day)) {
        const int64_t score = rival.playsToday ? RivalScore(rival, base) : 0;
        if (score <= 0) continue;
        const int64_t userId = roster.EnsureUser(rival);
        if (userId > 0) posts.emplace_back(userId, score);
    }
    // The day's mark and the scores are committed together. The result can be ignored because a
    // failed fill takes the mark back too, and the next request tries again.
    m_context.storage.Transaction([&] {
        ZovStatement mark =
            m_context.storage.Prepare("INSERT OR IGNORE INTO online_rival_days(board, day) VALUES(?, ?)");
        mark.Bind(1, base).Bind(2, day);
        if (!mark.Run()) return false;
        if (mark.Changes() == 0) return true;  // another request got there first
        for (const auto& [userId, score] : posts)
            if (!PostAll(userId, base, score, now)) return false;
        return true;
    });
}

ZovLeaderboards::Result ZovLeaderboards::Post(int64_t userId, const std::string& board, int64_t score,
                                              ZovScorePosted& out) {
    if (userId <= 0 || !IsGameBoard(board) || score < 0 || score > kMaxScore) return kInvalid;
    std::string base;
    const Period period = PeriodOf(board, base);
    EnsureRivals(base);
    const int64_t now = m_context.Now();
    const bool done = m_context.storage.Transaction([&] {
        // Read before PostAll, which may overwrite the old best.
        ZovStatement previous = m_context.storage.Prepare(
            "SELECT score FROM online_scores WHERE board = ? AND period = ? AND user_id = ?");
        previous.Bind(1, period.board).Bind(2, period.period).Bind(3, userId);
        const bool had = previous.Step();
        const int64_t before = had ? previous.ColumnInt64(0) : 0;
        if (!PostAll(userId, board, score, now)) return false;
        // A retried post finds its own score and still reports it as the best.
        out.newBest = !had || score >= before;
        out.bestScore = had && before > score ? before : score;
        out.bestRank = RankOf(period, userId);
        ZovStatement top =
            m_context.storage.Prepare("SELECT MAX(score) FROM online_scores WHERE board = ? AND period = ?");
        top.Bind(1, period.board).Bind(2, period.period);
        out.globalBestScore = top.Step() ? top.ColumnInt64(0) : score;
        return true;
    });
    return done ? kOk : kStorageFailed;
}

ZovLeaderboards::Result ZovLeaderboards::Page(int64_t userId, const std::string& board, Kind kind,
                                              int maxResults, ZovBoardPage& out) {
    if (userId <= 0 || !IsGameBoard(board) || maxResults < 1 || maxResults > kMaxResults) return kInvalid;
    std::string base;
    const Period period = PeriodOf(board, base);
    EnsureRivals(base);
    std::vector<int64_t> friendIds;
    if (kind == kFriends) {
        // The player belongs on the friends page too, and this entry keeps the IN list below from
        // being empty.
        friendIds.push_back(userId);
        for (const ZovFriend& entry : ZovAccounts(m_context).Friends(userId))
            friendIds.push_back(entry.userId);
    }

    // Keeps other threads' posts out between the rank and the rows, since the offset is computed
    // from that rank.
    std::lock_guard<std::recursive_mutex> hold(m_context.storage.Lock());
    const int64_t rank = RankOf(period, userId);
    int64_t offset = 0;
    // Puts the player near the middle: rank 50 with 10 rows gives offset 44, so ranks 45 to 54 are
    // shown. Rank 3 would give a negative offset and is held at 0, and an unranked player sees the
    // top.
    if (kind == kAroundPlayer && rank > 0) offset = std::max<int64_t>(0, rank - 1 - maxResults / 2);
    std::string sql =
        "SELECT s.user_id, u.alias, u.name, s.score FROM online_scores s JOIN users u ON u.id = s.user_id "
        "WHERE s.board = ? AND s.period = ?";
    if (kind == kFriends) {
        sql += " AND s.user_id IN (";
        for (size_t i = 0; i < friendIds.size(); ++i) sql += i ? ", ?" : "?";
        sql += ")";
    }
    sql += kOrder;
    sql += " LIMIT ? OFFSET ?";
    ZovStatement rows = m_context.storage.Prepare(sql);
    // The number of placeholders depends on the friends, so the index runs along; the binds must
    // follow the order of the question marks in the text.
    int index = 1;
    rows.Bind(index++, period.board);
    rows.Bind(index++, period.period);
    for (int64_t id : friendIds) rows.Bind(index++, id);
    rows.Bind(index++, int64_t(maxResults));
    rows.Bind(index++, offset);
    bool listed = false;
    while (rows.Step()) {
        ZovBoardRow row;
        row.userId = rows.ColumnInt64(0);
        row.alias = ZovAccounts::DisplayName(rows.ColumnText(1), rows.ColumnText(2));
        row.score = rows.ColumnInt64(3);
        // Counts from the offset, so out.rows must be empty at the start. On the friends page this
        // is the place among the friends, not on the whole board.
        row.rank = offset + int64_t(out.rows.size()) + 1;
        listed = listed || row.userId == userId;
        out.rows.push_back(row);
    }
    if (rows.IsError()) return kStorageFailed;
    if (kind == kTop && !listed && rank > 0) {
        // The player below the top: the last place goes to the player's row.
        ZovAccount me;
        ZovStatement mine = m_context.storage.Prepare(
            "SELECT score FROM online_scores WHERE board = ? AND period = ? AND user_id = ?");
        mine.Bind(1, period.board).Bind(2, period.period).Bind(3, userId);
        if (mine.Step() && ZovAccounts(m_context).Find(userId, me)) {
            // Makes room so the page stays within maxResults. The added row carries the real rank:
            // for a player in 57th place and 10 rows, ranks 1 to 9 are followed by 57.
            if (int(out.rows.size()) >= maxResults) out.rows.pop_back();
            out.rows.push_back(
                {userId, ZovAccounts::DisplayName(me.alias, me.name), mine.ColumnInt64(0), rank});
        }
    }
    // Only daily and weekly boards have a reset time; for the others the reset fields of out stay
    // as they were.
    if (period.resetsAt > 0) {
        out.resets = true;
        out.resetTime = UtcText(period.resetsAt);
        out.resetSeconds = period.resetsAt - m_context.Now();
    }
    return kOk;
}
