/*
 * Picks the day's goal from a fixed table and runs a cycle of shared goals kept in SQL tables. The
 * daily goal is computed from the day number alone and not stored. For the shared goals, the row
 * with the highest id is the running one; Contribute adds to it and, once the target is reached,
 * marks it completed and inserts the next. The total is summed from the contributions on every
 * read, so reading it, trimming a share and inserting must happen in one storage transaction.
 */
#include "ZovCommunityGoals.h"

#include <algorithm>
#include <iterator>

#include "NuvLog.h"
#include "ZovCommunityDays.h"
#include "ZovServerStorage.h"

namespace {

// A day picks its row by number modulo the row count, so adding, removing or reordering rows
// changes the goal of the running day too.
struct DailyGoalRow {
    const char* type;
    const char* scope;
    int target;
    int reward;
};

// Goal types and scopes the game's goal definitions know (each has its text).
const DailyGoalRow kDailyGoals[] = {
    {"JumpHoops", "SinglePlay", 5, 40},         {"DashStars", "SinglePlay", 20, 40},
    {"CollectCurrency", "SinglePlay", 500, 50}, {"AirTime", "SinglePlay", 500, 50},
    {"DashGiants", "SinglePlay", 3, 40},        {"CollectFairies", "SinglePlay", 10, 40},
    {"StayTop", "SinglePlay", 1000, 50},        {"Score", "SinglePlay", 50000, 60},
    {"JumpHoops", "SingleWish", 3, 50},         {"DashStars", "SingleWish", 10, 50},
};

// Start copies the row into community_goals, so changed values reach only goals started later. The
// prefix of statId also selects the limit in MostOneGameAdds.
struct CommunityGoalRow {
    const char* statId;
    int64_t target;
    int reward;
};

// The community goals in the order they run, then again from the start.
const CommunityGoalRow kCommunityGoals[] = {
    {"jump_hoop", 800, 30},
    {"dash_star", 2000, 30},
    {"pickup_currency", 20000, 40},
    {"dash_giant", 300, 30},
    {"distance_travelled_air", 20000, 40},
    {"pickup_fairies", 500, 30},
    {"distance_travelled_top", 30000, 40},
    {"distance_travelled_middle", 50000, 40},
    {"distance_travelled_bottom", 20000, 40},
};

// The % operator keeps the sign of the value: -1 % 10 is -1, which is turned into 9 here, so the
// result is a valid index for negative numbers too.
int64_t PositiveModulo(int64_t value, int64_t divisor) {
    const int64_t rest = value % divisor;
    return rest < 0 ? rest + divisor : rest;
}

}  // namespace

ZovDailyGoal ZovCommunityGoals::DailyGoalOf(int64_t day, int64_t now) {
    // With ten rows, day 20003 gives index 3: AirTime, target 500, reward 50.
    const DailyGoalRow& row = kDailyGoals[PositiveModulo(day, int64_t(std::size(kDailyGoals)))];
    ZovDailyGoal goal;
    goal.id = day;
    goal.date = ZovCommunityDays::DateOf(day);
    // Seconds until the day ends at midnight UTC; for day 0 and now = 3600 that is 82800. It goes
    // negative if now lies past the day.
    goal.remainingSeconds = (day + 1) * 86400 - now;
    goal.reward = row.reward;
    goal.type = row.type;
    goal.scope = row.scope;
    goal.targetValue = row.target;
    return goal;
}

int64_t ZovCommunityGoals::MostOneGameAdds(const std::string& statId) {
    // rfind with position 0 can match only at the start, so this is a prefix test. The limits are
    // 216000 for dashes, 324000 for distances and 432000 for the rest, which includes any new
    // statistic without one of these prefixes.
    if (statId.rfind("dash_", 0) == 0) return ZovPlayLimits::kContacts;
    if (statId.rfind("distance_", 0) == 0) return ZovPlayLimits::kDistance;
    return ZovPlayLimits::kPickups;
}

bool ZovCommunityGoals::Start(int64_t number, int64_t now) {
    // Goal numbers start at 1 and rows at 0: with nine rows, goals 1 and 10 both use the first.
    const CommunityGoalRow& row =
        kCommunityGoals[PositiveModulo(number - 1, int64_t(std::size(kCommunityGoals)))];
    ZovStatement insert = m_storage.Prepare(
        "INSERT OR IGNORE INTO community_goals(id, stat_id, target, reward, started_at) VALUES(?, ?, ?, ?, "
        "?)");
    insert.Bind(1, number).Bind(2, row.statId).Bind(3, row.target).Bind(4, row.reward).Bind(5, now);
    if (!insert.Run()) {
        NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_ERROR, "ZovCommunityGoals: goal %lld not started",
               (long long)number);
        return false;
    }
    return true;
}

bool ZovCommunityGoals::Find(int64_t id, ZovCommunityGoal& out) {
    ZovStatement find = m_storage.Prepare(
        "SELECT g.stat_id, g.target, g.reward, g.completed_at IS NOT NULL, "
        "(SELECT COALESCE(SUM(amount), 0) FROM community_contributions WHERE goal = g.id) "
        "FROM community_goals g WHERE g.id = ?");
    find.Bind(1, id);
    if (!find.Step()) return false;
    out.id = id;
    out.statId = find.ColumnText(0);
    out.target = find.ColumnInt64(1);
    out.reward = int(find.ColumnInt64(2));
    out.completed = find.ColumnInt64(3) != 0;
    out.score = find.ColumnInt64(4);
    return true;
}

bool ZovCommunityGoals::Current(int64_t now, ZovCommunityGoal& out) {
    ZovStatement running = m_storage.Prepare("SELECT MAX(id) FROM community_goals");
    int64_t id = 0;
    // MAX over an empty table still returns one row, holding NULL, so the null test is what
    // detects that no goal exists yet.
    if (running.Step() && !running.ColumnIsNull(0)) id = running.ColumnInt64(0);
    if (id == 0) {
        id = 1;
        if (!Start(id, now)) return false;
    }
    return Find(id, out);
}

ZovCommunityGoals::Result ZovCommunityGoals::Contribute(const ZovGoalContribution& contribution, int64_t day,
                                                        int64_t now) {
    ZovCommunityGoal goal;
    if (!Current(now, goal)) return Result::kFailed;
    if (goal.id != contribution.goal) return Result::kNotCurrent;
    // Only games are held to the limit; a rival's share stands for a whole day of play.
    if (contribution.rivalIndex < 0 && contribution.amount > MostOneGameAdds(goal.statId))
        return Result::kBeyondOneGame;
    // The last share counts up to the target; the rest would belong to no goal.
    const int64_t amount = std::min(contribution.amount, goal.target - goal.score);
    ZovStatement insert = m_storage.Prepare(
        "INSERT OR IGNORE INTO community_contributions(goal, amount, day, rival_index, query, received_at) "
        "VALUES(?, ?, ?, ?, ?, ?)");
    // Stores the trimmed amount: at 790 of 800, a share of 25 is recorded as 10.
    insert.Bind(1, goal.id).Bind(2, amount).Bind(3, day);
    ZovCommunityBindOrigin(insert, 4, contribution.rivalIndex, contribution.query, now);
    if (!insert.Run()) return Result::kFailed;
    // The unique key is day and rival, without the goal, so a rival who gave to one goal today
    // cannot give to the next one on the same day.
    if (insert.Changes() != 1) return Result::kRepeated;
    // Inserting the next goal is what makes it the running one, since Current takes the highest
    // id. A failure here comes after the share was inserted, so only a rollback of the caller's
    // transaction removes it.
    if (goal.score + amount >= goal.target) {
        ZovStatement complete = m_storage.Prepare("UPDATE community_goals SET completed_at = ? WHERE id = ?");
        complete.Bind(1, now).Bind(2, goal.id);
        if (!complete.Run() || !Start(goal.id + 1, now)) return Result::kFailed;
        NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_INFO, "ZovCommunityGoals: goal %lld completed",
               (long long)goal.id);
    }
    return Result::kAdded;
}
