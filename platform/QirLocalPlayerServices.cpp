/*
 * Answers sign-in, achievement, leaderboard and alias requests from a configuration document and a
 * JSON store on this machine. Requests first run EnsureLoaded, which reads both once. Queries then
 * queue a closure through Schedule, and Pump runs the queue from the main run loop, so an answer
 * reflects the state at that later moment, not at the call. Reports and views act at once, and an
 * accepted report rewrites the whole store. Reports are dropped until a sign-in has been answered
 * with success, so callers must wait for that answer first.
 */
#include "QirLocalPlayerServices.h"

#include <algorithm>
#include <cstdlib>

#include "NuvDataTree.h"
#include "NuvFileSystem.h"
#include "NuvLog.h"
#include "NuvMainRunLoop.h"
#include "NuvSandboxStoreConfig.h"
#include "NuvStreamMemory.h"
#include "NuvTime.h"

namespace {
constexpr int64_t kSecondsPerDay = 86400;

// UTC days since 1970, and weeks from Monday (1970-01-01 was a Thursday).
int64_t DayOf(int64_t seconds) {
    // Division in C++ rounds toward zero, so negative times are shifted to round down: second -1
    // gives -86400 / 86400 = day -1, not day 0.
    return seconds >= 0 ? seconds / kSecondsPerDay : (seconds - kSecondsPerDay + 1) / kSecondsPerDay;
}

int64_t WeekOf(int64_t seconds) {
    // Adding 3 puts the week boundary on Monday: Thursday, day 0, gives 3 / 7 = week 0, and
    // Monday, day 4, gives 7 / 7 = week 1. Negative days round down as in DayOf: day -4, a Sunday,
    // gives (-1 - 6) / 7 = week -1.
    const int64_t shifted = DayOf(seconds) + 3;
    return shifted >= 0 ? shifted / 7 : (shifted - 6) / 7;
}

// A best is of the same period as now when both fall on one day (or week).
bool SameDay(int64_t time, int64_t now) {
    // Time 0 means unknown, so it must not match even when now falls on day 0.
    return time != 0 && DayOf(time) == DayOf(now);
}

bool SameWeek(int64_t time, int64_t now) {
    return time != 0 && WeekOf(time) == WeekOf(now);
}

bool ReadFlag(const NuvDataTree& tree, const char* name, bool fallback) {
    // The fallback stands unless GetBool writes a value over it.
    bool value = fallback;
    tree.FindChild(NuvString(name)).GetBool(value);
    return value;
}

// A member that is present but empty counts as missing and takes the fallback too.
NuvString ReadText(const NuvDataTree& tree, const char* name, const char* fallback) {
    const NuvDataTree& node = tree.FindChild(NuvString(name));
    return node.IsValid() && !node.GetValue().empty() ? node.GetValue() : NuvString(fallback);
}
}  // namespace

QirLocalPlayerServices& QirLocalPlayerServices::Default() {
    // Kept to the end of the process: answers may still be queued then.
    static QirLocalPlayerServices* services = new QirLocalPlayerServices();
    return *services;
}

QirLocalPlayerServices::~QirLocalPlayerServices() {
    // The run loop source holds this pointer, so it has to go before the object does. Answers
    // still queued are destroyed without being called.
    NuvMainRunLoop::RemoveSource(this);
}

// Clearing m_loaded makes the next request read the configuration and the store again. The file
// itself is not touched, so saved scores and achievements come back, but the player has to sign in
// again. Queued completions are dropped uncalled. The view presenter stays set.
void QirLocalPlayerServices::Reset() {
    NuvMainRunLoop::RemoveSource(this);
    m_loaded = false;
    m_available = true;
    m_signInAllowed = true;
    m_authenticated = false;
    m_queriesFail = false;
    m_playerId.clear();
    m_alias.clear();
    m_described.clear();
    m_friends.clear();
    m_achievements.clear();
    m_scores.clear();
    m_pending.clear();
    m_clock = nullptr;
    m_view = View();
}

int64_t QirLocalPlayerServices::Now() const {
    return m_clock ? m_clock() : NuvTimeGetWallClock();
}

void QirLocalPlayerServices::EnsureLoaded() {
    if (m_loaded) return;
    // Set whatever the reads below give, so a missing configuration is not looked for again until
    // Reset.
    m_loaded = true;
    NuvDataTreeListener config;
    const bool found = NuvSandboxStoreConfig::ReadDocument(kConfigPath, config);
    m_available = ReadFlag(config, "available", true);
    m_signInAllowed = ReadFlag(config, "authenticated", true);
    m_queriesFail = ReadFlag(config, "queries_fail", false);
    // Read before the friends, because the loop below compares each friend's id with it.
    m_playerId = ReadText(config, "player_id", "local_player");
    m_alias = ReadText(config, "alias", "Player");
    const NuvDataTree& described = config.FindChild(NuvString("achievements"));
    for (size_t i = 0; i < described.GetChildCount(); ++i)
        m_described.push_back(described.GetChild(i).GetValue());
    const NuvDataTree& friends = config.FindChild(NuvString("friends"));
    for (size_t i = 0; i < friends.GetChildCount(); ++i) {
        const NuvDataTree& node = friends.GetChild(i);
        Friend person{node.FindChild(NuvString("player_id")).GetValue(),
                      node.FindChild(NuvString("alias")).GetValue()};
        // A friend without an id could not be matched to a score. One with the local player's id
        // would let AliasOf replace the configured alias with the friend's.
        if (!person.playerId.empty() && person.playerId != m_playerId) m_friends.push_back(person);
    }
    NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_INFO,
           "QirLocalPlayerServices: %s; services %s, sign-in %s, player '%s'",
           found ? "configured" : "no configuration, defaults", m_available ? "available" : "unavailable",
           m_signInAllowed ? "succeeds" : "fails", m_playerId.c_str());
    LoadStore();
}

void QirLocalPlayerServices::LoadStore() {
    NuvDataTreeListener tree;
    // Nothing kept yet on a first run.
    NuvFileInfo info;
    // The check for the file comes first, so a missing store is never handed to the document
    // reader. Either failure leaves the lists as they are.
    if (!NuvFileSystem::GetFileInfo(kStorePath, &info) ||
        !NuvSandboxStoreConfig::ReadDocumentAt(kStorePath, tree))
        return;
    const NuvDataTree& achievements = tree.FindChild(NuvString("achievements"));
    for (size_t i = 0; i < achievements.GetChildCount(); ++i) {
        const NuvDataTree& node = achievements.GetChild(i);
        Achievement achievement;
        // The identifier is the member's name and the percentage its text, matching what SaveStore
        // writes.
        achievement.identifier = node.GetName();
        achievement.percentComplete = std::atof(node.GetValue().c_str());
        m_achievements.push_back(achievement);
    }
    const NuvDataTree& scores = tree.FindChild(NuvString("scores"));
    for (size_t i = 0; i < scores.GetChildCount(); ++i) {
        const NuvDataTree& node = scores.GetChild(i);
        Entry entry;
        entry.category = node.FindChild(NuvString("category")).GetValue();
        entry.playerId = node.FindChild(NuvString("player_id")).GetValue();
        // Members a file does not have keep 0: no time, no day or week best.
        node.FindChild(NuvString("value")).GetInt64(entry.allTime.value);
        node.FindChild(NuvString("time")).GetInt64(entry.allTime.time);
        node.FindChild(NuvString("day_value")).GetInt64(entry.day.value);
        node.FindChild(NuvString("day_time")).GetInt64(entry.day.time);
        node.FindChild(NuvString("week_value")).GetInt64(entry.week.value);
        node.FindChild(NuvString("week_time")).GetInt64(entry.week.time);
        m_scores.push_back(entry);
    }
}

// Writes the complete store each time from memory. A failed write is only logged: the values stay
// in memory and go out with the next report that saves.
void QirLocalPlayerServices::SaveStore() {
    NuvDataTree tree;
    NuvDataTree& achievements = tree.AddChild(NuvString("achievements"));
    for (const Achievement& achievement : m_achievements) {
        NuvString percent;
        // Six significant digits are kept, so 33.3333333 is stored as 33.3333 and reads back as
        // that after a restart.
        NuvString::Format(percent, "%.6g", achievement.percentComplete);
        achievements.AddChild(achievement.identifier).SetValue(percent);
    }
    NuvDataTree& scores = tree.AddChild(NuvString("scores"));
    for (const Entry& entry : m_scores) {
        // Scores form an array because an entry is identified by category and player together,
        // which no single member name gives.
        NuvDataTree& node = scores.AddArrayElement();
        node.AddChild(NuvString("category")).SetValue(entry.category);
        node.AddChild(NuvString("player_id")).SetValue(entry.playerId);
        node.AddChild(NuvString("value")).SetInt64(entry.allTime.value);
        // Unknown times are left out, and LoadStore then keeps them at 0, so an entry without a
        // time stays that way through a load and a save.
        if (entry.allTime.time != 0) node.AddChild(NuvString("time")).SetInt64(entry.allTime.time);
        if (entry.day.time != 0) {
            node.AddChild(NuvString("day_value")).SetInt64(entry.day.value);
            node.AddChild(NuvString("day_time")).SetInt64(entry.day.time);
        }
        if (entry.week.time != 0) {
            node.AddChild(NuvString("week_value")).SetInt64(entry.week.value);
            node.AddChild(NuvString("week_time")).SetInt64(entry.week.time);
        }
    }
    NuvStreamMemory stream;
    if (!tree.WriteJSON(&stream) ||
        !NuvFileSystem::WriteFileAtomic(kStorePath, stream.GetBuffer(), stream.GetLength()))
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_ERROR, "QirLocalPlayerServices: could not write %s", kStorePath);
}

void QirLocalPlayerServices::Schedule(std::function<void()> answer) {
    m_pending.push_back(std::move(answer));
    // One source serves the whole queue; it is added only when none is registered, so several
    // requests in one turn share a single Pump.
    if (!NuvMainRunLoop::HasSource(this)) NuvMainRunLoop::AddSource(this, [this] { Pump(); });
}

void QirLocalPlayerServices::Pump() {
    // Answers given while these run wait for the next turn.
    std::vector<std::function<void()>> answers;
    // Taking the whole queue first keeps the loop below valid: an answer may call Schedule, which
    // would otherwise grow the vector being walked.
    answers.swap(m_pending);
    // The source is removed before the answers run. An answer that schedules another request then
    // finds no source and adds a new one; removing it afterwards would leave that request waiting.
    if (m_pending.empty()) NuvMainRunLoop::RemoveSource(this);
    for (auto& answer : answers) answer();
}

bool QirLocalPlayerServices::IsAvailable() {
    EnsureLoaded();
    return m_available;
}

bool QirLocalPlayerServices::IsAuthenticated() {
    EnsureLoaded();
    return m_authenticated;
}

// Empty until a sign-in has succeeded, even though the configured id is already loaded.
NuvString QirLocalPlayerServices::GetPlayerId() {
    EnsureLoaded();
    return m_authenticated ? m_playerId : NuvString();
}

void QirLocalPlayerServices::Authenticate(Done done) {
    EnsureLoaded();
    NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_INFO, "QirLocalPlayerServices: sign-in of '%s' requested",
           m_playerId.c_str());
    Schedule([this, done] {
        // Decided when the answer runs, so IsAuthenticated does not change during the call itself,
        // and reports made before this point are judged by the earlier state.
        m_authenticated = m_available && m_signInAllowed;
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_INFO, "QirLocalPlayerServices: sign-in %s",
               m_authenticated ? "succeeded" : "failed");
        if (done) done(m_authenticated);
    });
}

void QirLocalPlayerServices::LoadAchievementDescriptions(DescriptionsDone done) {
    EnsureLoaded();
    Schedule([this, done] {
        // Configured identifiers come first in their own order, then those that were only
        // reported, without repeating one found in both. The list is passed along even when ok is
        // false.
        std::vector<NuvString> identifiers = m_described;
        for (const Achievement& achievement : m_achievements)
            if (std::find(identifiers.begin(), identifiers.end(), achievement.identifier) ==
                identifiers.end())
                identifiers.push_back(achievement.identifier);
        if (done) done(m_authenticated, identifiers);
    });
}

void QirLocalPlayerServices::LoadAchievements(AchievementsDone done) {
    EnsureLoaded();
    Schedule([this, done] {
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_INFO, "QirLocalPlayerServices: %d achievements loaded",
               int(m_achievements.size()));
        // Without a sign-in the completion gets false and an empty list, whatever the store holds.
        if (done) done(m_authenticated, m_authenticated ? m_achievements : std::vector<Achievement>());
    });
}

void QirLocalPlayerServices::ReportAchievement(const NuvString& identifier, double percentComplete) {
    EnsureLoaded();
    NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_INFO, "QirLocalPlayerServices: achievement '%s' at %.2f%%",
           identifier.c_str(), percentComplete);
    if (!m_authenticated) {
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_WARN, "QirLocalPlayerServices: not signed in, report dropped");
        return;
    }
    // Each identifier has one record; a later report replaces its percentage rather than adding to
    // it.
    auto found = std::find_if(m_achievements.begin(), m_achievements.end(),
                              [&](const Achievement& a) { return a.identifier == identifier; });
    if (found == m_achievements.end())
        m_achievements.push_back(Achievement{identifier, percentComplete});
    else
        found->percentComplete = percentComplete;
    SaveStore();
}

void QirLocalPlayerServices::ReportScore(const NuvString& category, int64_t value) {
    EnsureLoaded();
    NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_INFO, "QirLocalPlayerServices: score %lld in '%s'", (long long)value,
           category.c_str());
    if (!m_authenticated) {
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_WARN, "QirLocalPlayerServices: not signed in, score dropped");
        return;
    }
    // Read once, so the bests updated by this report all carry the same time.
    const int64_t now = Now();
    auto found = std::find_if(m_scores.begin(), m_scores.end(), [&](const Entry& entry) {
        return entry.category == category && entry.playerId == m_playerId;
    });
    if (found == m_scores.end()) {
        Entry entry;
        entry.category = category;
        entry.playerId = m_playerId;
        // The first score of a category is the best of all three periods at once.
        entry.allTime = entry.day = entry.week = Best{value, now};
        m_scores.push_back(entry);
    } else {
        // A best of another day (or week) is replaced by the first score of
        // this one.
        if (value > found->allTime.value) found->allTime = Best{value, now};
        // With 500 reached yesterday and 300 reported today, the day's best becomes 300 while the
        // all-time best stays 500. A stored day time of 0 never matches, so the first report also
        // fills in a missing day best; the week works the same way.
        if (!SameDay(found->day.time, now) || value > found->day.value) found->day = Best{value, now};
        if (!SameWeek(found->week.time, now) || value > found->week.value) found->week = Best{value, now};
    }
    SaveStore();
}

// The local player is not in m_friends, so SortedScores tests for that id separately.
bool QirLocalPlayerServices::IsFriend(const NuvString& playerId) const {
    return std::any_of(m_friends.begin(), m_friends.end(),
                       [&](const Friend& person) { return person.playerId == playerId; });
}

bool QirLocalPlayerServices::BestOf(const Entry& entry, int timeScope, int64_t now, int64_t& value) {
    // Any scope other than today or this week means all time, which needs no known time and
    // therefore always has a value.
    if (timeScope != kToday && timeScope != kWeek) {
        value = entry.allTime.value;
        return true;
    }
    bool (*within)(int64_t, int64_t) = timeScope == kToday ? &SameDay : &SameWeek;
    const Best& period = timeScope == kToday ? entry.day : entry.week;
    bool found = false;
    // The all-time best counts too when it was reached in the period.
    for (const Best* best : {&period, &entry.allTime}) {
        // value is compared only once found is true, so the caller need not initialise it. Suppose
        // an entry has no day best but an all-time best of 900 reached today: the period is
        // skipped and the answer for today is 900.
        if (!within(best->time, now) || (found && best->value <= value)) continue;
        value = best->value;
        found = true;
    }
    return found;
}

std::vector<QirLocalPlayerServices::Score> QirLocalPlayerServices::SortedScores(const NuvString& category,
                                                                                bool friendsOnly,
                                                                                int timeScope) const {
    const int64_t now = Now();
    std::vector<Score> scores;
    for (const Entry& entry : m_scores) {
        if (entry.category != category) continue;
        // Players are filtered before ranking, so ranks on a friends board count only the local
        // player and the friends.
        if (friendsOnly && entry.playerId != m_playerId && !IsFriend(entry.playerId)) continue;
        Score score;
        // An entry without a best in the period takes no row and no rank.
        if (!BestOf(entry, timeScope, now, score.value)) continue;
        NuvString::Format(score.formattedValue, "%lld", (long long)score.value);
        score.category = entry.category;
        score.playerId = entry.playerId;
        scores.push_back(score);
    }
    // Equal scores keep the order of m_scores and still get ranks of their own: 500, 500, 300
    // become 1, 2, 3.
    std::stable_sort(scores.begin(), scores.end(),
                     [](const Score& a, const Score& b) { return a.value > b.value; });
    for (size_t i = 0; i < scores.size(); ++i) scores[i].rank = int(i) + 1;
    return scores;
}

void QirLocalPlayerServices::LoadScores(const NuvString& category, bool localPlayerOnly, bool friendsOnly,
                                        int timeScope, int start, int count, ScoresDone done) {
    EnsureLoaded();
    NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_INFO,
           "QirLocalPlayerServices: scores of '%s' (%s, %s) from %d, %d asked", category.c_str(),
           friendsOnly ? "friends" : "everyone",
           timeScope == kToday  ? "today"
           : timeScope == kWeek ? "this week"
                                : "all time",
           start, count);
    Schedule([this, category, localPlayerOnly, friendsOnly, timeScope, start, count, done] {
        // A failed query passes -1 as the range, which tells it apart from an empty board with 0.
        if (m_queriesFail || !m_authenticated) {
            if (done) done(false, {}, -1);
            return;
        }
        // The full board is ranked before anything is cut from it, so the local player's row keeps
        // its true rank and the range counts the whole board even when one row is returned.
        const std::vector<Score> all = SortedScores(category, friendsOnly, timeScope);
        std::vector<Score> page;
        for (const Score& score : all) {
            if (localPlayerOnly && score.playerId != m_playerId) continue;
            // Ranks start at 1: start 11 with count 10 keeps ranks 11 to 20. The range applies to
            // a local-player query too, so a row ranked outside it is left out.
            if (score.rank < start || (count > 0 && score.rank >= start + count)) continue;
            page.push_back(score);
        }
        if (done) done(true, page, int(all.size()));
    });
}

void QirLocalPlayerServices::LoadPlayers(const std::vector<NuvString>& playerIds, AliasesDone done) {
    EnsureLoaded();
    Schedule([this, playerIds, done] {
        // Only the configured failure matters here; aliases are given without a sign-in as well.
        if (m_queriesFail) {
            if (done) done(false, {});
            return;
        }
        std::vector<NuvString> aliases;
        for (const NuvString& id : playerIds) aliases.push_back(AliasOf(id));
        if (done) done(true, aliases);
    });
}

NuvString QirLocalPlayerServices::AliasOf(const NuvString& playerId) const {
    // Starts from the id, which remains the name of an unknown player and of a friend configured
    // without an alias.
    NuvString alias = playerId;
    if (playerId == m_playerId) alias = m_alias;
    for (const Friend& person : m_friends)
        if (person.playerId == playerId && !person.alias.empty()) alias = person.alias;
    return alias;
}

// Builds the content in a local View and only then puts it in m_view, at once rather than on a
// later turn. The content is a snapshot: reports made while the view is on show do not change it.
void QirLocalPlayerServices::ShowView(const char* view, const NuvString& category) {
    EnsureLoaded();
    View shown;
    shown.kind = view ? view : "";
    shown.category = category;
    if (shown.kind == "leaderboard") {
        if (shown.category.empty()) {
            // The first category, by name, that holds a score.
            for (const Entry& entry : m_scores)
                if (shown.category.empty() || entry.category < shown.category)
                    shown.category = entry.category;
        }
        // With no scores kept the category stays empty and the board has no rows.
        shown.scores = SortedScores(shown.category, false, kAllTime);
        for (const Score& score : shown.scores) shown.aliases.push_back(AliasOf(score.playerId));
    } else if (shown.kind == "achievements") {
        // Described achievements start at 0 percent; the loop after this one fills in what was
        // reported and appends identifiers that are not described.
        for (const NuvString& identifier : m_described)
            shown.achievements.push_back(Achievement{identifier, 0.0});
        for (const Achievement& reported : m_achievements) {
            auto found =
                std::find_if(shown.achievements.begin(), shown.achievements.end(),
                             [&](const Achievement& a) { return a.identifier == reported.identifier; });
            if (found == shown.achievements.end())
                shown.achievements.push_back(reported);
            else
                found->percentComplete = reported.percentComplete;
        }
    }
    NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_INFO, "QirLocalPlayerServices: %s view shown%s%s (%d rows)", view,
           shown.category.empty() ? "" : " for ", shown.category.c_str(),
           int(shown.kind == "leaderboard" ? shown.scores.size() : shown.achievements.size()));
    m_view = std::move(shown);
    // The presenter gets a pointer to m_view itself, whose content lasts only until the next
    // ShowView, DismissView or Reset, so a presenter that needs it longer has to copy it.
    if (m_presenter) m_presenter(&m_view);
}

void QirLocalPlayerServices::DismissView() {
    // Closing with nothing on show does nothing, so the presenter is not told twice of one end.
    if (m_view.kind.empty()) return;
    NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_INFO, "QirLocalPlayerServices: %s view closed", m_view.kind.c_str());
    // Cleared before the presenter is told, so GetView already reports no view during that call.
    m_view = View();
    if (m_presenter) m_presenter(nullptr);
}
