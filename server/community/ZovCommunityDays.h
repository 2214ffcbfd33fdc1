// The daily community level's days: a record per calendar day (UTC), the
// score posts of the two teams, and the settlement that freezes a day once it
// is over. The day's number (days since 1970) is also its level id.
//
//     ZovCommunityDays days(storage);        // inside a storage transaction
//     days.Open(today, now);
//     days.Post({today, ZovCommunityDays::kMetal, 1234, 1}, today, now);
//     days.SettleBefore(today, now);         // every earlier day, once
//     ZovCommunityDay record;
//     days.Find(today - 1, record);          // record.settled, record.winner
#pragma once

#include <cstdint>
#include <string>

class ZovServerStorage;
class ZovStatement;

struct ZovCommunityDay {
    int64_t id = -1;
    std::string date;  // "YYYY-MM-DD"
    int seed = 0;
    int64_t scores[2] = {0, 0};  // by team: 0 rainbow, 1 metal
    int64_t games[2] = {0, 0};
    int reward = 0;
    bool settled = false;
    int winner = 2;  // once settled: 0, 1, or 2 for a tie
};

// What one game can reach, by the game's own rules. The game posts once a
// game: its community score to the day and its share of the community goal.
// Its world steps 60 times a second of play and never faster (the main
// flow's fixed step; no time scale above 1); a step meets at most one object
// by contact (a star, a giant, a cave entrance or a pickup) and starts at
// most one pickup's pull (the vacuum boosts), and moves the unicorn at most
// 90 units (the head start's speed, the fastest of the game settings; the
// gears top out below it). A game, its wishes together, is taken to last at
// most kLongestGameSeconds. A post or a share beyond these is no game's.
struct ZovPlayLimits {
    static constexpr int64_t kStepsPerSecond = 60;
    static constexpr int64_t kFastestUnitsPerSecond = 90;
    static constexpr int64_t kLongestGameSeconds = 3600;
    static constexpr int64_t kGameSteps = kStepsPerSecond * kLongestGameSeconds;
    // Objects met by contact (stars and giants dashed): one a step.
    static constexpr int64_t kContacts = kGameSteps;
    // Pickups (hoops, coins, fairies): by contact, or once pulled.
    static constexpr int64_t kPickups = 2 * kGameSteps;
    // A distance in world units.
    static constexpr int64_t kDistance = kFastestUnitsPerSecond * kLongestGameSeconds;
    // The community score of a game is its dashes.
    static constexpr int64_t kCommunityScore = kContacts;
    // The largest share of a community goal a game can send, whatever the
    // goal counts (ZovCommunityGoals::MostOneGameAdds tells by goal).
    static constexpr int64_t kGoalShare = kPickups;
};

// One post of a team's score to a day: a game's (with its signed text) or a
// rival's day of play (rivalIndex >= 0, once per day).
struct ZovCommunityPost {
    int64_t day = 0;
    int team = 0;
    int64_t score = 0;
    int games = 1;
    int rivalIndex = -1;
    std::string query;
};

class ZovCommunityDays {
public:
    enum Team { kRainbow = 0, kMetal = 1 };
    enum class PostResult { kAdded, kRepeated, kDayOver, kFailed };

    static constexpr int kDayReward = 250;

    explicit ZovCommunityDays(ZovServerStorage& storage) : m_storage(storage) {}

    static std::string DateOf(int64_t day);
    static int SeedOf(int64_t day);

    // Makes the day's record; true when this call made it (false when it
    // existed already or could not be written).
    bool Open(int64_t day, int64_t now);
    // Adds a post to an open day that is today; a day before today is over
    // (settled or about to be) and takes no more scores. Every game's post
    // counts as it arrives (two players may well post the same text); a
    // rival's day counts once (kRepeated after).
    PostResult Post(const ZovCommunityPost& post, int64_t today, int64_t now);
    // Settles every open day before today that has no settlement yet: its
    // scores and games frozen, its winner decided. The day is the
    // settlement's key, so a day is settled once however often this runs.
    bool SettleBefore(int64_t today, int64_t now);
    // The day's record: frozen when settled, else the running totals. False
    // when the day was never opened.
    bool Find(int64_t day, ZovCommunityDay& out);

private:
    ZovServerStorage& m_storage;
};

// Binds where a post or a share came from, from parameter first on: the
// rival's index (NULL for a game's), the game's signed text (NULL for a
// rival's) and the time it arrived.
void ZovCommunityBindOrigin(ZovStatement& statement, int first, int rivalIndex, const std::string& query,
                            int64_t now);
