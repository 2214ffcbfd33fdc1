/*
 * Runs the daily level: fetches the day's seed, team scores and reward, posts the player's run
 * scores and settles the reward of the day last played. A run score arrives through the hub, goes
 * out with the same kind of signed request as a refresh, and its answer is read by the same
 * HandleResponse. Three ids steer the reward: the day last played, the day last claimed and
 * today's. Team 0 is rainbow and team 1 metal, while 2 stands for neither where a winner is
 * returned. Today's state and the local best scores are stored in the profile; the records of
 * earlier days come only with an answer.
 */
#include "DailyLevelService.h"

#include <algorithm>

#include "CommunityServiceManager.h"
#include "GameProfile.h"
#include "QirLocaliseCurrency.h"
#include "TeamTable.h"
#include "NuvParseTree.h"
#include "NuvTranslationManager.h"
#include "OnlineServicesRequest.h"
#include "QirEventsManager.h"
#include "QirProfileStore.h"
#include "QirReachabilityObserver.h"
#include "QirWorldDefinition.h"
#include "TranslatedFormat.h"

namespace {

// The format must hold exactly one %d: "daily_service_score_%d" with 3 gives
// "daily_service_score_3".
NuvString IndexedKey(const char* format, int index) {
    NuvString key;
    NuvString::Format(key, format, index);
    return key;
}

NuvString TranslateId(const char* id) {
    NuvString text;
    NuvTranslationManager::Translate(text, nullptr, id);
    return text;
}

}  // namespace

DailyLevelService::DailyLevelService(CommunityServiceManager* manager, int enabled, float updatePeriod)
    : CommunityService("daily_level_service", manager, enabled, updatePeriod) {
    if (QirEventsManager* hub = Hub()) hub->RunCommunityScore.AddMethod(this, &DailyLevelService::OnRunScore);
}

DailyLevelService::~DailyLevelService() {
    // The hub is reached through the manager, which still works here because the manager deletes
    // its services inside its own destructor, while its members are alive.
    if (QirEventsManager* hub = Hub())
        hub->RunCommunityScore.RemoveMethod(this, &DailyLevelService::OnRunScore);
}

NuvString DailyLevelService::GetRefreshQuery() const {
    NuvString query;
    // Names the day the player last took part in, -1 for none. HandleResponse compares the same id
    // with the "last_participation_data" of the answer.
    NuvString::Format(query, "last_participation_id=%d", m_lastParticipationId);
    return query;
}

NuvString DailyLevelService::GetPostQuery(int team, int score) const {
    // The score goes out as the unsigned value of its 32 bits.
    NuvString query;
    // A score of -1 would go out as 4294967295. The participation id is the one from before this
    // post, because PostScore builds the query first and updates the id afterwards.
    NuvString::Format(query, "id=%s&faction=%s&score=%u&last_participation_id=%d", m_id.c_str(),
                      GetTeamName(team).c_str(), static_cast<unsigned>(score), m_lastParticipationId);
    return query;
}

void DailyLevelService::RequestUpdate() {
    NuvString url;
    NuvString::Format(url, "%s/get/day?%s", m_baseURL.c_str(),
                      ComputeRequestSignature(GetRefreshQuery()).c_str());
    StartRefresh(url);
}

void DailyLevelService::OnRunScore(int score) {
    GameProfile* profile = m_manager ? m_manager->GetProfile() : nullptr;
    // A missing profile counts as having no team. Without a team the score is neither posted nor
    // listed, but the service is saved in either case.
    const int team = profile ? profile->GetTeam() : GameProfile::TEAM_NONE;
    if (team != -1 && team != GameProfile::TEAM_NONE) PostScore(team, score);
    SaveToProfile();
}

void DailyLevelService::PostScore(int team, int score) {
    NuvString url;
    // Built before the two assignments below, so that the query still carries the previous
    // participation. Moved after them, it would name today's level twice.
    NuvString::Format(url, "%s/get/day?%s", m_baseURL.c_str(),
                      ComputeRequestSignature(GetPostQuery(team, score)).c_str());
    m_lastParticipationId = int(ParseLeadingInteger(m_id.c_str()));
    m_lastParticipationTeam = team;
    // Offline the score is not sent and no event is fired, yet it still enters the local list
    // below. SendRequest also leaves the updated state alone, so the remaining time stays visible
    // during a post.
    if (QirIsNetworkReachable()) SendRequest(url);
    m_scores.push_back({score, false});
    // Highest first: 700 added to 900 and 500 gives 900, 700, 500. The sort is stable, so a new
    // score stands behind older equal ones and is the first of them to be cut by the limit.
    std::stable_sort(m_scores.begin(), m_scores.end(),
                     [](const Score& a, const Score& b) { return a.score > b.score; });
    if ((int)m_scores.size() > kMaxScores) m_scores.resize(kMaxScores);
}

bool DailyLevelService::ReadDayRecord(const NuvParseTreeNode* object, DailyDayRecord& record) {
    // Read into a local first, so the caller's record ends up either complete or at its defaults,
    // never a mix of old and new fields.
    DailyDayRecord read;
    if (!object || !GetResponseInt(object, "id", read.id) || !GetResponseString(object, "date", read.date) ||
        !GetResponseInt64(object, "rainbow_score", read.teamScores[0]) ||
        !GetResponseInt64(object, "metal_score", read.teamScores[1]) ||
        !GetResponseInt(object, "reward", read.reward)) {
        record = DailyDayRecord();
        return false;
    }
    record = read;
    return true;
}

bool DailyLevelService::HandleResponse(const NuvParseTree& tree) {
    // Dropped before anything is checked, so even a refused answer takes back a pending reward.
    // The next accepted answer works it out again from the ids.
    m_rewardPending = false;
    m_lastParticipation = DailyDayRecord();
    m_yesterday = DailyDayRecord();
    const NuvParseTreeNode* object = FindResponseObject(tree);
    if (!object) return false;
    // Without a seed there is no day to play: the answer is not taken.
    if (!GetResponseInt(object, "seed", m_seed)) return false;
    // Copied before m_id is overwritten, to tell below whether the day has changed.
    const NuvString previousId = m_id;
    if (!GetResponseString(object, "id", m_id) || !GetResponseString(object, "date", m_date) ||
        !GetResponseInt64(object, "rainbow_score", m_teamScores[0]) ||
        !GetResponseInt64(object, "metal_score", m_teamScores[1]) ||
        !GetResponseInt(object, "rainbow_total", m_teamTotals[0]) ||
        !GetResponseInt(object, "metal_total", m_teamTotals[1]) ||
        !GetResponseInt(object, "reward", m_reward) ||
        !GetResponseInt(object, "remaining_time", m_remainingTime))
        return false;
    // The results are ignored on purpose: an answer without these records is still accepted, and
    // the missing record simply stays at its defaults.
    ReadDayRecord(object->FindChild("last_participation_data"), m_lastParticipation);
    ReadDayRecord(object->FindChild("yesterdays_data"), m_yesterday);

    const int played = m_lastParticipationId;
    const int settled = m_lastParticipation.id;
    const int claimed = m_lastRewardClaimedId;
    const int today = int(ParseLeadingInteger(m_id.c_str()));
    // A reward waits when the backend's record is for the day last played, that day is unclaimed
    // and a different day is running. Played 41, settled 41, claimed 40 and today 42 gives true;
    // with today still 41, or with 41 already claimed, it is false.
    m_rewardPending =
        played == settled && played != -1 && played != claimed && today != claimed && today != played;

    // Compared as text. A repeated answer for the same day keeps both flags, so a level already
    // viewed does not show up as new again. The flags are set before AcceptResponse so that its
    // save includes them.
    if (m_id != previousId) {
        m_newLevel = true;
        m_viewed = false;
    }
    AcceptResponse();
    return true;
}

// ---------------------------------------------------------------------------
// Winners and texts

int64_t DailyLevelService::GetTeamScore(int team) const {
    // There are three slots, but an answer fills only 0 and 1; slot 2 keeps what the profile held.
    // Other indexes read as 0.
    return (team >= 0 && team < 3) ? m_teamScores[team] : 0;
}

NuvString DailyLevelService::GetTeamScoreText(int team) const {
    return QirLocaliseCurrency(static_cast<int>(static_cast<uint32_t>(GetTeamScore(team))));
}

float DailyLevelService::GetRainbowFraction() const {
    // A negative score (a damaged answer or record) counts as none.
    const float rainbow = float(std::max<int64_t>(m_teamScores[0], 0));
    const float metal = float(std::max<int64_t>(m_teamScores[1], 0));
    // With no scores on either side the bar stands in the middle, which also avoids dividing zero
    // by zero. Scores of 300 and 100 give 0.75.
    if (rainbow + metal == 0.0f) return 0.5f;
    return rainbow / (rainbow + metal);
}

int DailyLevelService::GetLastParticipationWinner() const {
    if (m_lastParticipation.id < 0) return 2;
    if (m_lastParticipation.teamScores[0] > m_lastParticipation.teamScores[1]) return 0;
    if (m_lastParticipation.teamScores[1] > m_lastParticipation.teamScores[0]) return 1;
    // A draw goes to the team the player posted for: at 500 to 500 with team 1 the winner is 1, so
    // a draw can pay the reward.
    return m_lastParticipationTeam;
}

int DailyLevelService::GetLeadingTeam() const {
    if (m_teamScores[0] != m_teamScores[1]) return m_teamScores[0] > m_teamScores[1] ? 0 : 1;
    // While today's scores are level, as at the start of a day, the lead is taken from the day
    // last played, and only if that is level too is it neither.
    const int64_t* last = m_lastParticipation.teamScores;
    if (last[0] != last[1]) return last[0] > last[1] ? 0 : 1;
    return 2;
}

int DailyLevelService::GetYesterdaysWinner() const {
    const int64_t* scores = m_yesterday.teamScores;
    // Unlike the last participation, a draw here has no winner, and neither does a day without a
    // record whose two scores are equal.
    if (scores[0] == scores[1]) return 2;
    return scores[0] > scores[1] ? 0 : 1;
}

void DailyLevelService::CollectParticipationReward() {
    m_rewardPending = false;
    // A day's reward is paid once, whoever asks again.
    if (m_lastParticipation.id < 0 || m_lastParticipation.id == m_lastRewardClaimedId) return;
    // Marked as claimed before the winner is known, so a lost day is settled as well and a second
    // call returns above.
    m_lastRewardClaimedId = m_lastParticipation.id;
    const int winner = GetLastParticipationWinner();
    GameProfile* profile = m_manager ? m_manager->GetProfile() : nullptr;
    // Compared with the player's present team, not the one posted for, so changing teams in
    // between can change the outcome.
    if (!profile || winner != profile->GetTeam()) return;
    profile->AddCurrency(m_lastParticipation.reward);
    // Stores the claimed id right after the payment. It is what keeps a later answer about the
    // same day from making the reward pending again.
    SaveToProfile();
    if (QirEventsManager* hub = Hub()) hub->ParticipationRewardCollected.Fire(winner);
}

const char* DailyLevelService::GetLevelNameKey(const QirWorldDefinition* world) {
    static const char* const kKeys[3] = {"[ID_SKY_LEVEL_NAME_%d]", "[ID_ICE_LEVEL_NAME_%d]",
                                         "[ID_LAVA_LEVEL_NAME_%d]"};
    const int index = world ? world->index : 0;
    // The result is a format with one %d for the caller to fill. No world, or an index outside 0
    // to 2, falls back to the sky names.
    return kKeys[(index >= 0 && index < 3) ? index : 0];
}

NuvString DailyLevelService::FormatLevelName(const QirWorldDefinition* world) const {
    const int n = int(ParseLeadingInteger(m_id.c_str()));
    NuvString key;
    // Each world has names 1 to 100, and later rounds add a number. Id 99 gives name 100 alone, id
    // 100 gives name 1 with " 2", and id 257 gives name 58 with " 3".
    NuvString::Format(key, GetLevelNameKey(world), (n % 100) + 1);
    NuvString name = TranslateId(key.c_str());
    if (n < -99 || n > 99) {
        NuvString part;
        NuvString::Format(part, " %d", (n / 100) + 1);
        name += part;
    }
    return name;
}

NuvString DailyLevelService::GetRemainingTimeText() const {
    NuvString text;
    // The returned flag is not needed, because the text already holds the expired id when no time
    // is left.
    FormatTimeLeft(m_remainingTime, true, text);
    return text;
}

NuvString DailyLevelService::GetRewardText() const {
    return FormatTranslatedText(TranslateId("[ID_COMMUNITY_REWARD_PLACEHOLDER]"),
                                {QirLocaliseCurrency(m_reward)});
}

// ---------------------------------------------------------------------------
// Profile

void DailyLevelService::DeclareProfileValues() {
    CommunityService::DeclareProfileValues();
    QirProfileStore* store = Store();
    if (!store) return;
    store->RegisterBool("daily_service_new_level", false, 4);
    store->RegisterBool("daily_service_new_level_viewed", false, 4);
    store->RegisterInt("daily_service_seed", 0, 4);
    store->RegisterInt("daily_service_expiry_seconds", 0, 4);
    store->RegisterInt("daily_service_reward", 0, 4);
    // The level id is stored as a number and handled as text (the backend's
    // form); a save that holds it as text reads as the same number.
    store->RegisterInt("daily_service_id", 0, 4);
    store->RegisterString("daily_service_date_string", NuvString(), 4);
    // The -1 defaults mean no day yet, which HandleResponse tests before it lets a reward wait.
    // The team default of 2 is the same value the winner methods use for neither.
    store->RegisterInt("daily_service_last_participation_id", -1, 4);
    store->RegisterInt("daily_service_last_reward_claimed_id", -1, 4);
    store->RegisterInt("daily_service_last_participation_team", 2, 4);
    for (int team = 0; team < 3; ++team) {
        store->RegisterInt64(IndexedKey("daily_service_team_score_%d", team), 0, 4);
        store->RegisterInt(IndexedKey("daily_service_team_total_%d", team), 0, 4);
    }
    for (int slot = 0; slot < kMaxScores; ++slot) {
        // A stored score of -1 marks an empty slot, so it has to match the test in the load and
        // the filler in the save.
        store->RegisterInt(IndexedKey("daily_service_score_%d", slot), -1, 4);
        store->RegisterBool(IndexedKey("daily_service_score_%d_submitted", slot), false, 4);
    }
}

void DailyLevelService::LoadFromProfile() {
    CommunityService::LoadFromProfile();
    QirProfileStore* store = Store();
    if (!store) return;
    m_newLevel = store->GetBool("daily_service_new_level");
    m_viewed = store->GetBool("daily_service_new_level_viewed");
    m_seed = store->GetInt("daily_service_seed");
    m_remainingTime = store->GetInt("daily_service_expiry_seconds");
    m_reward = store->GetInt("daily_service_reward");
    m_id = store->GetString("daily_service_id");
    m_date = store->GetString("daily_service_date_string");
    m_lastParticipationId = store->GetInt("daily_service_last_participation_id");
    m_lastRewardClaimedId = store->GetInt("daily_service_last_reward_claimed_id");
    m_lastParticipationTeam = store->GetInt("daily_service_last_participation_team");
    for (int team = 0; team < 3; ++team) {
        m_teamScores[team] = store->GetInt64(IndexedKey("daily_service_team_score_%d", team));
        m_teamTotals[team] = store->GetInt(IndexedKey("daily_service_team_total_%d", team));
    }
    // The profile can be loaded more than once, and without clearing, each load would append the
    // stored scores again.
    m_scores.clear();
    for (int slot = 0; slot < kMaxScores; ++slot) {
        const int score = store->GetInt(IndexedKey("daily_service_score_%d", slot));
        // Skips the slot instead of stopping, so scores behind a gap are still read and close up
        // in the list.
        if (score == -1) continue;
        m_scores.push_back({score, store->GetBool(IndexedKey("daily_service_score_%d_submitted", slot))});
    }
}

void DailyLevelService::SaveToProfile() {
    CommunityService::SaveToProfile();
    QirProfileStore* store = Store();
    if (!store) return;
    store->SetBool("daily_service_new_level", m_newLevel);
    store->SetBool("daily_service_new_level_viewed", m_viewed);
    store->SetInt("daily_service_seed", m_seed);
    store->SetInt("daily_service_expiry_seconds", m_remainingTime);
    store->SetInt("daily_service_reward", m_reward);
    store->SetString("daily_service_id", m_id);
    store->SetString("daily_service_date_string", m_date);
    store->SetInt("daily_service_last_participation_id", m_lastParticipationId);
    store->SetInt("daily_service_last_reward_claimed_id", m_lastRewardClaimedId);
    store->SetInt("daily_service_last_participation_team", m_lastParticipationTeam);
    for (int team = 0; team < 3; ++team) {
        store->SetInt64(IndexedKey("daily_service_team_score_%d", team), m_teamScores[team]);
        store->SetInt(IndexedKey("daily_service_team_total_%d", team), m_teamTotals[team]);
    }
    for (int slot = 0; slot < kMaxScores; ++slot) {
        // All slots are written, also the unused ones, so that a shorter list leaves no old scores
        // behind in the store. The flag guards the indexing in the two lines that follow.
        const bool used = slot < (int)m_scores.size();
        store->SetInt(IndexedKey("daily_service_score_%d", slot), used ? m_scores[slot].score : -1);
        store->SetBool(IndexedKey("daily_service_score_%d_submitted", slot),
                       used && m_scores[slot].submitted);
    }
}
