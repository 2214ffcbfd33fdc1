// The community backend's rules in one place: what a day record answer holds
// and what happens before it. Every call first opens today (on an embedded
// server yesterday too), lets the rivals play each day it opens (their
// posts and goal shares, once per rival and day) and settles the days before
// today; then it adds the caller's post or contribution and reads the answer.
// Each call is one storage transaction.
//
//     ZovCommunity community(context);
//     ZovDayAnswer answer;
//     if (community.AnswerDay(lastParticipationId, &post, answer) == ZovCommunity::Status::kOk) ...
#pragma once

#include <cstdint>
#include <functional>

#include "ZovCommunityDays.h"
#include "ZovCommunityGoals.h"

struct ZovServerContext;

struct ZovDayAnswer {
    ZovCommunityDay today;
    int64_t remainingSeconds = 0;
    // The settled day the game last posted to, when it names one.
    bool hasLastParticipation = false;
    ZovCommunityDay lastParticipation;
    // Yesterday's settled record, when the day was played.
    bool hasYesterday = false;
    ZovCommunityDay yesterday;
};

class ZovCommunity {
public:
    // kBeyondOneGame: a share above what one game adds to the running goal.
    enum class Status { kOk, kBadDay, kBeyondOneGame, kFailed };

    explicit ZovCommunity(ZovServerContext& context) : m_context(context) {}

    int64_t Today() const;
    // The day record for a game that last took part in the given day; a post
    // is added first when given (a post to a day that is over counts no more;
    // one to a day not begun is kBadDay).
    Status AnswerDay(int64_t lastParticipation, const ZovCommunityPost* post, ZovDayAnswer& out);
    // The running community goal, after the contribution when one is given
    // (a share of a goal that is no longer running counts no more).
    Status AnswerChallenge(const ZovGoalContribution* contribution, ZovCommunityGoal& out);
    ZovDailyGoal AnswerDailyGoal() const;

private:
    bool BeginDay(int64_t today, int64_t now);
    bool PlayRivals(int64_t day, int64_t now);
    bool Run(const char* what, const std::function<Status(int64_t today, int64_t now)>& work, Status& status);

    ZovServerContext& m_context;
};
