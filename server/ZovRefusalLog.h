// The server's refusals on stderr, as counts: under a flood a kind of
// refusal writes at most one warning line a second, with how many there were
// since its last line. The first of a quiet spell is written at once; the
// rest of a second's count waits for the next refusal of its kind or for
// Flush. Safe across threads.
//
//     ZovRefusalLog refusals;
//     refusals.Count(ZovRefusalLog::kBusy);        // from any thread
//     const auto next = refusals.Flush(now);        // the connection thread,
//                                                   // again by `next` at the latest
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <mutex>

class ZovRefusalLog {
public:
    using Clock = std::chrono::steady_clock;
    enum Kind {
        kMadeWay,       // closed in a handshake or first head for a newer connection
        kGaveWay,       // closed between requests or unread for a whole request
        kNoRoom,        // closed as it came: the server's budget of open files was taken
        kBusy,          // answered 503
        kTimedOut,      // answered 408
        kMalformed,     // answered 400, 413, 415, 416 or 431
        kSignedBudget,  // a signed request past its address's budget (429)
        kDayOfNonces,   // a signed request past the day's nonces (429)
        kKinds
    };

    void Count(Kind kind);
    // Writes the counts whose second is over; when the next one is due.
    Clock::time_point Flush(Clock::time_point now);

private:
    void Write(Kind kind, Clock::time_point now);

    std::mutex m_lock;
    std::array<size_t, kKinds> m_pending{};
    std::array<Clock::time_point, kKinds> m_written{};
};
