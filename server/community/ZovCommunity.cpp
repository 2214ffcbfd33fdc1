/*
 * Answers day-record, community-goal and daily-goal requests. The first two hand their work to Run
 * as a lambda, which calls BeginDay and then the lambda inside one storage transaction, so an
 * answer is read after the day's changes and with the same clock reading. The daily goal is
 * computed from the clock alone and opens no day. A refusal such as kBadDay still commits the
 * day's opening; only kFailed rolls back.
 */
#include "ZovCommunity.h"

#include <algorithm>

#include "NuvLog.h"
#include "ZovRivalRoster.h"
#include "ZovServer.h"

int64_t ZovCommunity::Today() const {
    return ZovRivalRoster::DayOf(m_context.Now());
}

bool ZovCommunity::Run(const char* what, const std::function<Status(int64_t, int64_t)>& work,
                       Status& status) {
    // The clock is read once and passed down, so a call that straddles midnight keeps one day
    // throughout.
    const int64_t now = m_context.Now();
    const int64_t today = ZovRivalRoster::DayOf(now);
    // Set beforehand because BeginDay can fail before work assigns anything.
    status = Status::kFailed;
    const bool done = m_context.storage.Transaction([&] {
        if (!BeginDay(today, now)) return false;
        status = work(today, now);
        return status != Status::kFailed;
    });
    if (!done) {
        NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_ERROR, "ZovCommunity: %s failed; nothing was changed", what);
        // Work may have reported kOk before the transaction itself failed, so its status is
        // overwritten.
        status = Status::kFailed;
    }
    return done;
}

// Rivals play a day only when Open returns true for it, which keeps a later call from adding their
// scores again. Settling comes last, so a yesterday opened here already holds its rivals' posts.
bool ZovCommunity::BeginDay(int64_t today, int64_t now) {
    ZovCommunityDays days(m_context.storage);
    // An embedded server plays yesterday too, so that a first start already
    // has a result of the day before.
    for (int64_t day = m_context.options.embedded ? today - 1 : today; day <= today; ++day)
        if (days.Open(day, now) && !PlayRivals(day, now)) return false;
    return days.SettleBefore(today, now);
}

bool ZovCommunity::PlayRivals(int64_t day, int64_t now) {
    ZovRivalRoster roster(m_context);
    ZovCommunityDays days(m_context.storage);
    ZovCommunityGoals goals(m_context.storage);
    for (const ZovRival& rival : roster.ForDay(day)) {
        if (!rival.playsToday) continue;
        ZovCommunityPost post;
        post.day = day;
        post.team = rival.team == 2 ? ZovCommunityDays::kMetal : ZovCommunityDays::kRainbow;
        // The game's community score is the dashes of a game: a rival's day
        // is its games at 10 to 59 dashes each.
        post.score = int64_t(rival.games) * int64_t(10 + (rival.seed >> 8) % 50);
        post.games = rival.games;
        post.rivalIndex = rival.index;
        if (days.Post(post, day, now) == ZovCommunityDays::PostResult::kFailed) return false;
        // Read anew for each rival, after the previous one's share, so id and target belong to the
        // goal running at that point.
        ZovCommunityGoal goal;
        if (!goals.Current(now, goal)) return false;
        // A rival's day adds between 0.4 and 2 percent of the running goal.
        ZovGoalContribution share;
        share.goal = goal.id;
        // Seed 20 gives 20 % 17 + 4 = 7 thousandths: 7 of a target of 1000. Integer division would
        // give 0 for a small target, hence the minimum of 1.
        share.amount = std::max<int64_t>(1, goal.target * int64_t(rival.seed % 17 + 4) / 1000);
        share.rivalIndex = rival.index;
        if (goals.Contribute(share, day, now) == ZovCommunityGoals::Result::kFailed) return false;
    }
    return true;
}

ZovCommunity::Status ZovCommunity::AnswerDay(int64_t lastParticipation, const ZovCommunityPost* post,
                                             ZovDayAnswer& out) {
    Status status;
    Run(
        "a day record",
        [&](int64_t today, int64_t now) {
            ZovCommunityDays days(m_context.storage);
            if (post) {
                if (post->day > today) return Status::kBadDay;
                if (days.Post(*post, today, now) == ZovCommunityDays::PostResult::kFailed)
                    return Status::kFailed;
            }
            ZovDayAnswer answer;
            if (!days.Find(today, answer.today)) return Status::kFailed;
            // On day 1 at now = 90000, 172800 - 90000 leaves 82800 seconds.
            answer.remainingSeconds = (today + 1) * 86400 - now;
            // A record found but not settled still fills the field, so callers must go by the
            // flag.
            if (lastParticipation < today && days.Find(lastParticipation, answer.lastParticipation))
                answer.hasLastParticipation = answer.lastParticipation.settled;
            if (days.Find(today - 1, answer.yesterday)) answer.hasYesterday = answer.yesterday.settled;
            out = answer;
            return Status::kOk;
        },
        status);
    return status;
}

ZovCommunity::Status ZovCommunity::AnswerChallenge(const ZovGoalContribution* contribution,
                                                   ZovCommunityGoal& out) {
    Status status;
    Run(
        "a community goal",
        [&](int64_t today, int64_t now) {
            ZovCommunityGoals goals(m_context.storage);
            const ZovCommunityGoals::Result added = contribution ? goals.Contribute(*contribution, today, now)
                                                                 : ZovCommunityGoals::Result::kRepeated;
            if (added == ZovCommunityGoals::Result::kFailed) return Status::kFailed;
            if (added == ZovCommunityGoals::Result::kBeyondOneGame) return Status::kBeyondOneGame;
            return goals.Current(now, out) ? Status::kOk : Status::kFailed;
        },
        status);
    return status;
}

ZovDailyGoal ZovCommunity::AnswerDailyGoal() const {
    const int64_t now = m_context.Now();
    return ZovCommunityGoals::DailyGoalOf(ZovRivalRoster::DayOf(now), now);
}
