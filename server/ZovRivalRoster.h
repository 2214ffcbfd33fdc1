// The rival players of an embedded server: a player alone is no community, so
// the server on a player's machine plays a deterministic population of rival
// players each day. Rivals are stand-in data of this server only: they are
// users marked is_rival, with social accounts of their own, and nothing on the
// game's side knows them apart from other players. A shared server (not
// embedded) has none.
//
//     ZovRivalRoster roster(context);
//     for (const ZovRival& rival : roster.ForDay(day)) ...  // same list every time for a day
//     int64_t userId = roster.EnsureUser(rival);          // creates the user once
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ZovServerContext;

struct ZovRival {
    int index = 0;         // 0..kPopulation-1, stable across days
    std::string userKey;   // "rival-<index>"
    std::string name;      // a display name ("Nimbus Skye")
    std::string socialId;  // the rival's social-network id (digits)
    // Today's play, drawn from (day, index): whether the rival plays today,
    // the team it joins (1 or 2), its best score of the day and how many
    // games it plays.
    bool playsToday = false;
    int team = 1;
    int64_t score = 0;
    int games = 0;
    // A draw of its own per rival and day, for whatever else a group needs
    // (goal progress and the like): the same every time it is asked.
    uint64_t seed = 0;
};

class ZovRivalRoster {
public:
    explicit ZovRivalRoster(ZovServerContext& context) : m_context(context) {}

    static constexpr int kPopulation = 24;

    // The day number of a wall-clock time (days since 1970, UTC).
    static int64_t DayOf(int64_t seconds) {
        return seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
    }

    // The whole population with the given day's play; empty when the server
    // is not embedded.
    std::vector<ZovRival> ForDay(int64_t day) const;
    // The rival's user id, creating the user and its social account once; 0
    // when they could not be stored (nothing of them is then kept).
    int64_t EnsureUser(const ZovRival& rival);

private:
    ZovServerContext& m_context;
};
