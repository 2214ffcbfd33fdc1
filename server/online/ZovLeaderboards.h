// The online services' leaderboards: a player's best score per board and
// period, and pages of a board (the top, the ranks around the player, the
// player among friends). A post to a board also counts on its "_Daily" and
// "_Weekly" variants, which start again each day (UTC) and each week (from
// Monday). On an embedded server the day's rivals post their scores the first
// time a board is read or posted to on a day.
//
//     ZovLeaderboards boards(context);
//     ZovScorePosted posted;
//     boards.Post(userId, "ZOV2_ThreeWishes_SkyWorld", 1200, posted);
//     ZovBoardPage page;
//     boards.Page(userId, "ZOV2_ThreeWishes_SkyWorld_Daily", ZovLeaderboards::kTop, 40, page);
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ZovServerContext;

struct ZovScorePosted {
    bool newBest = false;  // the post is the player's best on the board
    int64_t bestRank = 0;
    int64_t bestScore = 0;
    int64_t globalBestScore = 0;
};

struct ZovBoardRow {
    int64_t userId = 0;
    std::string alias;
    int64_t score = 0;
    int64_t rank = 0;
};

struct ZovBoardPage {
    std::vector<ZovBoardRow> rows;  // best first
    bool resets = false;            // a daily or weekly board
    std::string resetTime;          // "YYYY-MM-DD HH:MM:SS" (UTC) of the next reset
    int64_t resetSeconds = 0;       // seconds until then
};

class ZovLeaderboards {
public:
    enum Kind {
        kAroundPlayer,  // "all": the ranks around the player (the top without a score)
        kFriends,       // "user_and_friends": the player and friends, ranked among themselves
        kTop,           // "all_top": the top, with the player's own row after it when below
    };
    enum Result { kOk, kInvalid, kStorageFailed };

    static constexpr int64_t kMaxScore = 1000000000000LL;
    static constexpr int kMaxResults = 100;

    explicit ZovLeaderboards(ZovServerContext& context) : m_context(context) {}

    // kInvalid for a board the game does not have or a score outside 0..kMaxScore.
    Result Post(int64_t userId, const std::string& board, int64_t score, ZovScorePosted& out);
    // kInvalid for a board the game does not have or maxResults outside 1..kMaxResults.
    Result Page(int64_t userId, const std::string& board, Kind kind, int maxResults, ZovBoardPage& out);

    // One of the game's boards: "ZOV2_<type>_<world>" of its three types and
    // four worlds, or its "_Daily" or "_Weekly" variant.
    static bool IsGameBoard(const std::string& name);
    // The text of a kind ("all", "user_and_friends", "all_top"); false when unknown.
    static bool KindFromText(const std::string& text, Kind& out);

private:
    struct Period {
        std::string board;  // the stored board name
        int64_t period = 0;
        int64_t resetsAt = 0;  // 0: never
    };
    // The board a name reads and the period it is in now; base is the board
    // the name belongs to (the name without "_Daily" or "_Weekly").
    Period PeriodOf(const std::string& name, std::string& base) const;
    bool Record(int64_t userId, const Period& period, int64_t score, int64_t now);
    bool PostAll(int64_t userId, const std::string& name, int64_t score, int64_t now);
    int64_t RankOf(const Period& period, int64_t userId);
    void EnsureRivals(const std::string& base);

    ZovServerContext& m_context;
};
