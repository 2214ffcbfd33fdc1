/*
 * Keeps the player's scores for each score type, posts them to the online backend and fetches the
 * Game Center board for the leaderboard page. A score enters through SubmitScore as uncommitted,
 * becomes lasting through CommitScores, and only then is written by SaveToProfile, to be read back
 * by LoadFromProfile. The lists stay sorted best first, and the best-score getters and the saving
 * rely on that. The Game Center fetch is a chain of three requests, each started by the answer to
 * the one before, with m_subscribed telling whose events are attached. The row getters answer from
 * the local list or from Game Center's last results, as m_selectedContext says.
 */
#include "LeaderboardManager.h"

#include <algorithm>

#include "GameProfile.h"
#include "QirApplication.h"
#include "QirEventsManager.h"
#include "QirGameCenter.h"
#include "QirGameCenterLeaderboards.h"
#include "QirProfileStore.h"
#include "OnlineAccess.h"
#include "VantryOnlineServices.h"

namespace {
// BuildLeaderboardId indexes these tables by type, world and period. The strings become part of
// the board ids, so a changed spelling or order would address other boards.
const char* const kTypeNames[] = {"SingleWish", "ThreeWishes", "FourWishes"};
const char* const kWorldNames[] = {"SkyWorld", "IceWorld", "LavaWorld", "AllWorlds"};
const char* const kPeriodNames[] = {"Daily", "Weekly", "AllTime"};

// An index outside the table is clamped to the nearest end: with three names, -1 gives the first
// and 7 the last, so a bad index still yields a valid string.
const char* Name(const char* const* table, int count, int index) {
    return table[index < 0 ? 0 : index >= count ? count - 1 : index];
}

// Type 1, slot 0 gives "leaderboard_1_0_score". Registering, loading and saving all build the key
// here; a changed format would no longer find scores saved under the old one.
NuvString SlotKey(int type, int slot) {
    return NuvString(48, "leaderboard_%d_%d_score", type, slot);
}

// The sort is stable, so a new score appended at the end lands below an older equal one.
// CommitScores relies on this: a tie does not count as a new high score.
void SortBestFirst(std::vector<LeaderboardManager::Entry>& entries) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const LeaderboardManager::Entry& a, const LeaderboardManager::Entry& b) {
                         return a.score > b.score;
                     });
}

// A post whose answer nobody reads.
struct IgnoredSubmit : VantryLeaderboardSubmit {
    void OnComplete() override {}
};

// The friends query's answer, delivered while the manager lives.
struct TopScores : VantryLeaderboardResults {
    explicit TopScores(std::function<void(const VantryLeaderboardResults&)> done) : m_done(std::move(done)) {}
    void OnComplete() override { m_done(*this); }
    std::function<void(const VantryLeaderboardResults&)> m_done;
};
}  // namespace

// m_self is a shared cell holding this pointer. Callbacks keep a weak reference to the cell and
// not a pointer to the manager, so they can tell whether it still exists.
LeaderboardManager::LeaderboardManager(GameProfile* profile, QirEventsManager* hub, QirProfileStore* store)
    : m_profile(profile), m_hub(hub), m_store(store), m_self(std::make_shared<LeaderboardManager*>(this)) {
    // The client is looked up at each use and not stored, so it may appear or go away during play.
    // Null at any step means no service, and the backend methods then do nothing.
    m_serviceSource = [] {
        OnlineAccess* online = OnlineAccess::Get();
        VantryOnlineServices* client = online ? online->GetClient() : nullptr;
        return client ? client->GetService<VantryLeaderboardService>() : nullptr;
    };
    m_gameCenterSource = []() -> QirGameCenter* {
        QirApplication* application = QirApplication::Get();
        return application ? application->m_platform.m_gameCenter : nullptr;
    };
}

// The cell is emptied first, so an answer that still holds it finds null; then the handlers that
// point at this object are taken off Game Center's events.
LeaderboardManager::~LeaderboardManager() {
    *m_self = nullptr;
    Unsubscribe();
}

void LeaderboardManager::RegisterWithProfile() {
    GameProfile::SetLeaderboardMaker([](GameProfile* profile, QirEventsManager* hub, QirProfileStore* store) {
        return OwnedProfilePart<LeaderboardManager>(new LeaderboardManager(profile, hub, store));
    });
}

LeaderboardManager* LeaderboardManager::Get() {
    QirApplication* application = QirApplication::Get();
    GameProfile* profile = application ? application->m_gameProfile : nullptr;
    return profile ? profile->GetLeaderboardManager() : nullptr;
}

// Type 1 gives "ZOV2_ThreeWishes" for Game Center, which ignores world and period. For the backend
// with world 0 it gives "ZOV2_ThreeWishes_SkyWorld" for all time, and
// "ZOV2_ThreeWishes_SkyWorld_Daily" for the daily period. allTime overrides the period.
NuvString LeaderboardManager::BuildLeaderboardId(int type, int form, int world, int period, bool allTime) {
    const char* typeName = Name(kTypeNames, 3, type);
    if (form == FORM_GAME_CENTER) return NuvString(64, "%s_%s", "ZOV2", typeName);
    const char* worldName = Name(kWorldNames, 4, world);
    if (period == PERIOD_ALL_TIME || allTime) return NuvString(96, "%s_%s_%s", "ZOV2", typeName, worldName);
    return NuvString(128, "%s_%s_%s_%s", "ZOV2", typeName, worldName, Name(kPeriodNames, 3, period));
}

// ---- profile --------------------------------------------------------------

void LeaderboardManager::DeclareProfileValues() {
    if (!m_store) return;
    for (int type = 0; type < SCORE_TYPE_COUNT; ++type)
        for (int slot = 0; slot < kSlots; ++slot) m_store->RegisterInt(SlotKey(type, slot), 0, 4);
}

// Replaces the lists, so entries not yet saved are dropped. A slot of zero or less is empty, which
// covers the -1 that SaveToProfile writes. Loaded scores count as committed and not as new in this
// run.
void LeaderboardManager::LoadFromProfile() {
    if (!m_store) return;
    for (int type = 0; type < SCORE_TYPE_COUNT; ++type) {
        std::vector<Entry>& entries = m_lists[type].entries;
        entries.clear();
        for (int slot = 0; slot < kSlots; ++slot) {
            const int value = m_store->GetInt(SlotKey(type, slot));
            if (value > 0) entries.push_back(Entry{value, true, false});
        }
        SortBestFirst(entries);
    }
}

// Uncommitted scores are passed over and don't use up a slot: with 900 uncommitted above 700 and
// 400, the first slots get 700 and 400. As the list is best first, the lowest scores are the ones
// that don't fit.
void LeaderboardManager::SaveToProfile() {
    if (!m_store) return;
    for (int type = 0; type < SCORE_TYPE_COUNT; ++type) {
        std::vector<int> scores;
        for (const Entry& entry : m_lists[type].entries) {
            if (int(scores.size()) == kSlots) break;
            if (entry.committed) scores.push_back(entry.score);
        }
        // The remaining slots are written as well, so a value from an earlier, longer list doesn't
        // come back at the next load.
        for (int slot = 0; slot < kSlots; ++slot)
            m_store->SetInt(SlotKey(type, slot), slot < int(scores.size()) ? scores[size_t(slot)] : -1);
    }
}

// ---- local lists ------------------------------------------------------------

void LeaderboardManager::SubmitScore(int type, int score) {
    if (!ValidType(type)) return;
    // Only one uncommitted score per type is kept: with 500 and 300 committed, submitting 400 and
    // then 450 leaves 500, 450, 300.
    RemoveUncommittedScores(type);
    std::vector<Entry>& entries = m_lists[type].entries;
    // The mark moves to the newest score, so IsPlayerEntry points out a single row of the local
    // list.
    for (Entry& entry : entries) entry.newThisRun = false;
    entries.push_back(Entry{score, false, true});
    SortBestFirst(entries);
    const int world = m_profile ? m_profile->GetWorld() : WORLD_SKY;
    // Both posts go out at once, without waiting for CommitScores; removing the local entry later
    // does not take them back.
    Post(score, BuildLeaderboardId(type, FORM_BACKEND, world, PERIOD_ALL_TIME, true));
    Post(score, BuildLeaderboardId(type, FORM_BACKEND, WORLD_ALL, PERIOD_ALL_TIME, true));
}

void LeaderboardManager::RemoveUncommittedScores(int type) {
    if (!ValidType(type)) return;
    std::vector<Entry>& entries = m_lists[type].entries;
    entries.erase(std::remove_if(entries.begin(), entries.end(), [](const Entry& e) { return !e.committed; }),
                  entries.end());
}

// Makes the pending score lasting and then reports the best one to Game Center, whether or not it
// is new.
void LeaderboardManager::CommitScores(int type) {
    if (!ValidType(type)) return;
    std::vector<Entry>& entries = m_lists[type].entries;
    // Must come before the flags are set, since an uncommitted entry in front is what shows a
    // record. With 500 committed, 600 fires the event; another 500 sorts behind the old one and
    // doesn't.
    if (!entries.empty() && !entries.front().committed && m_hub)
        m_hub->NewHighScore.Fire(type, entries.front().score);
    for (Entry& entry : entries) entry.committed = true;
    ReportBestToGameCenter(type);
}

// Counts a score not yet committed, unlike GetBestCommittedScore. An empty list or unknown type
// gives 0.
int LeaderboardManager::GetBestScore(int type) const {
    if (!ValidType(type) || m_lists[type].entries.empty()) return 0;
    return m_lists[type].entries.front().score;
}

// The first committed entry is the best one because the list is sorted.
int LeaderboardManager::GetBestCommittedScore(int type) const {
    if (!ValidType(type)) return 0;
    for (const Entry& entry : m_lists[type].entries)
        if (entry.committed) return entry.score;
    return 0;
}

// The entries stay in the lists with a score of -1. SaveToProfile then writes -1 to their slots,
// and the next LoadFromProfile leaves them out.
void LeaderboardManager::ClearScores() {
    for (ScoreList& list : m_lists)
        for (Entry& entry : list.entries) entry.score = -1;
}

// ---- backend ----------------------------------------------------------------

std::shared_ptr<VantryLeaderboardService> LeaderboardManager::Service() const {
    return m_serviceSource ? m_serviceSource() : nullptr;
}

// Without a service the score is dropped; nothing is queued for a later try.
void LeaderboardManager::Post(int64_t score, const NuvString& name) {
    if (std::shared_ptr<VantryLeaderboardService> service = Service())
        service->PostScore(score, name, new IgnoredSubmit());
}

// Posts the best local score, committed or not, to the all-worlds board only; zero and negative
// scores are not sent.
void LeaderboardManager::SubmitBestScore(int type) {
    if (!ValidType(type) || m_lists[type].entries.empty()) return;
    const int best = m_lists[type].entries.front().score;
    if (best <= 0) return;
    Post(best, BuildLeaderboardId(type, FORM_BACKEND, WORLD_ALL, PERIOD_ALL_TIME, true));
}

// Uses the all-time form of the id, the one SubmitScore posts under.
void LeaderboardManager::RegisterLeaderboards() {
    std::shared_ptr<VantryLeaderboardService> service = Service();
    if (!service) return;
    for (int type = 0; type < SCORE_TYPE_COUNT; ++type)
        for (int world = 0; world < WORLD_COUNT; ++world)
            service->RegisterLeaderboard(BuildLeaderboardId(type, FORM_BACKEND, world, PERIOD_ALL_TIME, true),
                                         0, 1);
}

void LeaderboardManager::RequestTopScores() {
    std::shared_ptr<VantryLeaderboardService> service = Service();
    if (!service) return;
    // The answer may come after the manager is gone. The weak reference then fails to lock, or the
    // cell holds null, and the results are ignored.
    std::weak_ptr<LeaderboardManager*> self = m_self;
    service->GetLeaderboard(
        VantryLeaderboardService::TYPE_USER_AND_FRIENDS,
        BuildSelectedWorldLeaderboardId(SCORE_THREE_WISHES, FORM_BACKEND, PERIOD_ALL_TIME, true),
        kFriendsBoardSize, new TopScores([self](const VantryLeaderboardResults& results) {
            std::shared_ptr<LeaderboardManager*> owner = self.lock();
            if (owner && *owner) (*owner)->OnTopScoresResult(results);
        }));
}

// A failed query keeps the friends from the last good answer.
void LeaderboardManager::OnTopScoresResult(const VantryLeaderboardResults& results) {
    if (results.errorCode != 0) return;
    m_friends = results.entries;
}

// Expects the board sorted best first and returns the highest row that total now beats, or -1 when
// nobody is passed. With 900, 700 and the player's own 500, a total of 800 returns row 1, while
// 700 returns -1 because a tie doesn't pass.
int LeaderboardManager::FindOvertakenFriend(const std::vector<VantryLeaderboardEntry>& board, int64_t userId,
                                            int64_t total, int* playerRow) {
    if (board.size() < 2) return -1;
    int own = -1;
    for (int row = int(board.size()) - 1; row >= 0 && own < 0; --row)
        if (board[size_t(row)].userId == userId) own = row;
    if (own < 0) return -1;
    // Set as soon as the player is found, so it can be valid even when the result is -1; if the
    // player isn't on the board it is left untouched.
    if (playerRow) *playerRow = own;
    if (total <= board[size_t(own)].score) return -1;
    int row = own;
    while (row > 0 && total > board[size_t(row - 1)].score) --row;
    return row == own ? -1 : row;
}

// ---- player services ----------------------------------------------------------

QirGameCenter* LeaderboardManager::GameCenter() const {
    return m_gameCenterSource ? m_gameCenterSource() : nullptr;
}

// Includes the test that the leaderboards object exists, which is why callers use GetLeaderboards
// without checking it again.
bool LeaderboardManager::GameCenterReady() const {
    QirGameCenter* gameCenter = GameCenter();
    return gameCenter && gameCenter->IsAvailable() && gameCenter->IsAuthenticated() &&
           gameCenter->GetLeaderboards();
}

// Indexes m_lists without a check, so type must be valid; CommitScores has tested it. Scores of
// zero or less are not reported.
void LeaderboardManager::ReportBestToGameCenter(int type) {
    const std::vector<Entry>& entries = m_lists[type].entries;
    if (entries.empty() || entries.front().score <= 0 || !GameCenterReady()) return;
    GameCenter()->GetLeaderboards()->ReportScore(BuildLeaderboardId(type, FORM_GAME_CENTER, 0, 0, false),
                                                 entries.front().score);
}

// Works on the object the handlers were attached to, which need not be the one GameCenter returns
// now. All three events are covered, whichever step the chain has reached.
void LeaderboardManager::Unsubscribe() {
    if (!m_subscribed) return;
    if (QirGameCenterLeaderboards* boards = m_subscribed->GetLeaderboards()) {
        boards->HighScoreRetrieved.RemoveMethod(this, &LeaderboardManager::OnGameCenterPlayerEntry);
        boards->HighScoresRetrieved.RemoveMethod(this, &LeaderboardManager::OnGameCenterScores);
        boards->PlayerAliasesRetrieved.RemoveMethod(this, &LeaderboardManager::OnGameCenterAliases);
    }
    m_subscribed = nullptr;
}

// First step of the chain: the player's own entry, then the scores around it, then the names of
// those players. The page learns the outcome through LeaderboardUpdated or
// LeaderboardUpdateFailed.
void LeaderboardManager::RequestGameCenterLeaderboard() {
    if (!GameCenterReady()) {
        if (m_hub) m_hub->LeaderboardUpdateFailed.Fire();
        return;
    }
    QirGameCenter* gameCenter = GameCenter();
    // Detaches an earlier chain first, so its handler isn't attached twice.
    Unsubscribe();
    m_subscribed = gameCenter;
    // Attached before the request is made, so an answer delivered during the call is not missed.
    gameCenter->GetLeaderboards()->HighScoreRetrieved.AddMethod(this,
                                                                &LeaderboardManager::OnGameCenterPlayerEntry);
    ++m_pending;
    gameCenter->RetrieveHighScore(BuildLeaderboardId(m_selectedType, FORM_GAME_CENTER, 0, 0, false), false,
                                  m_selectedPeriod);
}

// Second step: uses the player's rank to choose which part of the board to fetch. The handler
// takes itself off, as each event serves one answer per chain.
void LeaderboardManager::OnGameCenterPlayerEntry(bool ok) {
    QirGameCenter* gameCenter = m_subscribed;
    QirGameCenterLeaderboards* boards = gameCenter ? gameCenter->GetLeaderboards() : nullptr;
    if (!boards) return;
    boards->HighScoreRetrieved.RemoveMethod(this, &LeaderboardManager::OnGameCenterPlayerEntry);
    --m_pending;
    if (!ok) {
        m_pending = 0;
        m_subscribed = nullptr;
        if (m_hub) m_hub->LeaderboardUpdateFailed.Fire();
        return;
    }
    const int rank = boards->GetScoreCount() > 0 ? boards->GetScore(0).rank : 1;
    const int type = Clamp(m_selectedType);
    m_lists[type].gameCenterRank = rank;
    // Starts ten places above the player but not before the first: rank 25 starts at 15, while
    // ranks 11 and 3 both start at 1.
    const int start = rank - 10 > 0 ? rank - 10 : 1;
    boards->HighScoresRetrieved.AddMethod(this, &LeaderboardManager::OnGameCenterScores);
    ++m_pending;
    gameCenter->RetrieveHighScores(BuildLeaderboardId(type, FORM_GAME_CENTER, 0, 0, false), false, start,
                                   kFriendsBoardSize, m_selectedPeriod);
}

// Third step: the rows are in, and their names are asked for.
void LeaderboardManager::OnGameCenterScores(bool ok) {
    QirGameCenter* gameCenter = m_subscribed;
    QirGameCenterLeaderboards* boards = gameCenter ? gameCenter->GetLeaderboards() : nullptr;
    if (!boards) return;
    boards->HighScoresRetrieved.RemoveMethod(this, &LeaderboardManager::OnGameCenterScores);
    --m_pending;
    if (!ok) {
        m_pending = 0;
        m_subscribed = nullptr;
        if (m_hub) m_hub->LeaderboardUpdateFailed.Fire();
        return;
    }
    // An empty board is a success and ends the chain here, since there are no players to name.
    if (boards->GetScoreCount() == 0) {
        m_subscribed = nullptr;
        if (m_hub) m_hub->LeaderboardUpdated.Fire();
        return;
    }
    std::vector<NuvString> ids;
    for (int i = 0; i < boards->GetScoreCount(); ++i) ids.push_back(boards->GetScore(i).playerID);
    m_lists[Clamp(m_selectedType)].gameCenterTotal = boards->GetMaxRange();
    boards->PlayerAliasesRetrieved.AddMethod(this, &LeaderboardManager::OnGameCenterAliases);
    ++m_pending;
    gameCenter->RetrievePlayerAliases(ids);
}

// Ends the chain on success and failure alike. Clearing m_subscribed leaves Unsubscribe nothing to
// do until the next request.
void LeaderboardManager::OnGameCenterAliases(bool ok) {
    QirGameCenter* gameCenter = m_subscribed;
    QirGameCenterLeaderboards* boards = gameCenter ? gameCenter->GetLeaderboards() : nullptr;
    if (!boards) return;
    --m_pending;
    boards->PlayerAliasesRetrieved.RemoveMethod(this, &LeaderboardManager::OnGameCenterAliases);
    m_subscribed = nullptr;
    if (!ok) {
        m_pending = 0;
        if (m_hub) m_hub->LeaderboardUpdateFailed.Fire();
        return;
    }
    // The page is told only when no request is still counted as open.
    if (m_pending == 0 && m_hub) m_hub->LeaderboardUpdated.Fire();
}

// ---- rows -------------------------------------------------------------------

int LeaderboardManager::GetEntryCount(int type) const {
    // In the global context the rows are the local list; otherwise they are the rows Game Center
    // last retrieved, and type plays no part.
    if (m_selectedContext == CONTEXT_GLOBAL) return ValidType(type) ? int(m_lists[type].entries.size()) : 0;
    return GameCenterReady() ? GameCenter()->GetLeaderboards()->GetScoreCount() : 0;
}

int LeaderboardManager::GetEntryScoreAt(int type, int row) const {
    if (m_selectedContext == CONTEXT_GLOBAL) {
        if (!ValidType(type) || row < 0 || row >= int(m_lists[type].entries.size())) return -1;
        return m_lists[type].entries[size_t(row)].score;
    }
    if (!GameCenterReady()) return -1;
    QirGameCenterLeaderboards* boards = GameCenter()->GetLeaderboards();
    if (row < 0 || row >= boards->GetScoreCount()) return -1;
    // Keeps the low 32 bits of the 64-bit value. Scores up to 2147483647 come through unchanged.
    return int32_t(uint32_t(uint64_t(boards->GetScore(row).value)));
}

// Local rows are all the player's own, so they share one label whatever the row.
NuvString LeaderboardManager::GetEntryName(int row) const {
    if (m_selectedContext == CONTEXT_GLOBAL) return NuvString("[ID_LEADERBOARDS_YOU]");
    QirGameCenter* gameCenter = GameCenter();
    QirGameCenterLeaderboards* boards = gameCenter ? gameCenter->GetLeaderboards() : nullptr;
    return boards ? boards->GetPlayerAlias(row) : NuvString();
}

// Local rows are sorted, so the rank is the position plus one; the same stands in when Game Center
// has no such row. Fetched rows carry their real rank, since the window may start far down the
// board.
int LeaderboardManager::GetEntryRank(int row) const {
    if (m_selectedContext == CONTEXT_GLOBAL || !GameCenterReady()) return row + 1;
    QirGameCenterLeaderboards* boards = GameCenter()->GetLeaderboards();
    if (row < 0 || row >= boards->GetScoreCount()) return row + 1;
    return boards->GetScore(row).rank;
}

// Locally this marks the score submitted last, not yet loaded from the profile; on Game Center it
// is the row bearing the player's id.
bool LeaderboardManager::IsPlayerEntry(int row) const {
    if (m_selectedContext == CONTEXT_GLOBAL) {
        const std::vector<Entry>& entries = m_lists[Clamp(m_selectedType)].entries;
        return row >= 0 && row < int(entries.size()) && entries[size_t(row)].newThisRun;
    }
    if (!GameCenterReady()) return false;
    QirGameCenterLeaderboards* boards = GameCenter()->GetLeaderboards();
    if (row < 0 || row >= boards->GetScoreCount()) return false;
    return boards->GetScore(row).playerID == GameCenter()->GetPlayerId();
}

// The board size stored by OnGameCenterScores at the last fetch; -1 in the global context or for
// an unknown type.
int LeaderboardManager::GetGameCenterTotal(int type) const {
    return m_selectedContext == CONTEXT_GLOBAL || !ValidType(type) ? -1 : m_lists[type].gameCenterTotal;
}

// The rank stored by OnGameCenterPlayerEntry, with the same -1 cases. It is 1 when the answer held
// no score for the player.
int LeaderboardManager::GetGameCenterPlayerRank(int type) const {
    return m_selectedContext == CONTEXT_GLOBAL || !ValidType(type) ? -1 : m_lists[type].gameCenterRank;
}
