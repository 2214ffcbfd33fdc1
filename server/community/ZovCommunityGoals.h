// The two community goals: the day's goal (one goal definition per calendar
// day, the same for everyone) and the community goal, a total of one
// gameplay statistic that every player adds to; when its total reaches the
// target it is completed and the next goal of the cycle starts.
//
//     ZovDailyGoal daily = ZovCommunityGoals::DailyGoalOf(day, now);
//     ZovCommunityGoals goals(storage);      // inside a storage transaction
//     ZovCommunityGoal goal;
//     goals.Current(now, goal);              // the first goal starts at the first ask
//     goals.Contribute({goal.id, 12}, day, now);
#pragma once

#include <cstdint>
#include <string>

class ZovServerStorage;

struct ZovDailyGoal {
    int64_t id = 0;  // the day
    std::string date;
    int64_t remainingSeconds = 0;
    int reward = 0;
    std::string type;   // a goal type of the game's goal definitions ("JumpHoops")
    std::string scope;  // "SinglePlay" or "SingleWish"
    int targetValue = 0;
};

struct ZovCommunityGoal {
    int64_t id = 0;
    std::string statId;  // "jump_hoop" and the like
    int64_t target = 0;
    int64_t score = 0;  // the community's total so far
    int reward = 0;
    bool completed = false;
};

// A share of a goal: a game's (with its signed text) or a rival's day of play
// (rivalIndex >= 0, once per day).
struct ZovGoalContribution {
    int64_t goal = 0;
    int64_t amount = 0;
    int rivalIndex = -1;
    std::string query;
};

class ZovCommunityGoals {
public:
    enum class Result { kAdded, kRepeated, kNotCurrent, kBeyondOneGame, kFailed };

    explicit ZovCommunityGoals(ZovServerStorage& storage) : m_storage(storage) {}

    static ZovDailyGoal DailyGoalOf(int64_t day, int64_t now);
    // The most one game adds to a goal of the statistic (ZovPlayLimits).
    static int64_t MostOneGameAdds(const std::string& statId);

    // The running goal; the first one starts when none exists.
    bool Current(int64_t now, ZovCommunityGoal& out);
    // Adds to the goal when it is the running one (every game's share as it
    // arrives, a rival's once a day); a contribution that reaches the target
    // completes it and starts the next. A game's share above what one game
    // adds to the goal (MostOneGameAdds) is kBeyondOneGame and adds nothing.
    Result Contribute(const ZovGoalContribution& contribution, int64_t day, int64_t now);
    // A goal by id (the running one or a finished one).
    bool Find(int64_t id, ZovCommunityGoal& out);

private:
    bool Start(int64_t number, int64_t now);

    ZovServerStorage& m_storage;
};
