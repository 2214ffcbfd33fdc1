/*
 * Follows one community goal and the player's share in it. Hub events during a run add to
 * m_runStats, OnRunStarted clears them, and PostContribution sends the active goal's statistic
 * when the run's score arrives. HandleResponse reads the answer into m_server and decides whether
 * it becomes m_active, the goal the player sees. The two records are separate so that a finished
 * goal can wait for its reward while the server is already on the next one; both are kept in the
 * profile.
 */
#include "CommunityGoalService.h"

#include <algorithm>

#include "CommunityServiceManager.h"
#include "GameProfile.h"
#include "QirLocaliseCurrency.h"
#include "NuvParseTree.h"
#include "NuvTranslationManager.h"
#include "PropComponent.h"
#include "QirEventsManager.h"
#include "QirProfileStore.h"
#include "QirReachabilityObserver.h"
#include "TranslatedFormat.h"
#include "UnlockManager.h"

namespace {

struct StatRow {
    const char* statId;
    const char* key;
};

// The row number is the statistic's number throughout: records save it to the profile and
// OnObjectCollected counts into row 8 directly. Reordering rows would give saved goals a different
// statistic.
const StatRow kStats[CommunityGoalService::STAT_COUNT] = {
    {"dash_star", "DASHSTARS"},
    {"dash_giant", "DASHGIANTS"},
    {"distance_travelled_air", "AIRTIME"},
    {"distance_travelled_top", "STAYTOP"},
    {"distance_travelled_middle", "STAYMIDDLE"},
    {"distance_travelled_bottom", "STAYBOTTOM"},
    {"jump_hoop", "JUMPHOOPS"},
    {"pickup_currency", "COLLECTCURRENCY"},
    {"pickup_fairies", "COLLECTFAIRIES"},
};

// For example, "active" and "target" give "comm_goal_active_target". Declaring, loading and saving
// all build their keys here, so they agree.
NuvString RecordKey(const char* which, const char* field) {
    NuvString key;
    NuvString::Format(key, "comm_goal_%s_%s", which, field);
    return key;
}

}  // namespace

// A record without a statistic holds -1, so the range is checked before the table is indexed.
const char* CommunityGoalService::GetStatId(int stat) {
    return (stat >= 0 && stat < STAT_COUNT) ? kStats[stat].statId : "";
}

const char* CommunityGoalService::GetStatKey(int stat) {
    return (stat >= 0 && stat < STAT_COUNT) ? kStats[stat].key : "";
}

// An id missing from the table gives -1, which makes HandleResponse refuse the goal.
int CommunityGoalService::FindStat(const NuvString& statId) {
    for (int i = 0; i < STAT_COUNT; ++i)
        if (statId == kStats[i].statId) return i;
    return -1;
}

CommunityGoalService::CommunityGoalService(CommunityServiceManager* manager, int enabled, float updatePeriod)
    : CommunityService("community_goal", manager, enabled, updatePeriod) {
    Subscribe(true);
}

CommunityGoalService::~CommunityGoalService() {
    Subscribe(false);
}

// Hub() is looked up on each call rather than kept, so removal undoes the adding only while it
// returns the same hub. Each handler added in the first branch needs its match in the second.
void CommunityGoalService::Subscribe(bool add) {
    QirEventsManager* hub = Hub();
    if (!hub) return;
    if (add) {
        hub->RunStarted.AddMethod(this, &CommunityGoalService::OnRunStarted);
        hub->RunScore.AddMethod(this, &CommunityGoalService::PostContribution);
        hub->StarDashed.AddMethod(this, &CommunityGoalService::OnStarDashed);
        hub->GiantDashed.AddMethod(this, &CommunityGoalService::OnGiantDashed);
        hub->AirTime.AddMethod(this, &CommunityGoalService::OnAirTime);
        hub->DistanceHigh.AddMethod(this, &CommunityGoalService::OnStayTop);
        hub->DistanceMiddle.AddMethod(this, &CommunityGoalService::OnStayMiddle);
        hub->DistanceLow.AddMethod(this, &CommunityGoalService::OnStayBottom);
        hub->HoopJumped.AddMethod(this, &CommunityGoalService::OnHoopJumped);
        hub->CurrencyCollected.AddMethod(this, &CommunityGoalService::OnCurrencyCollected);
        hub->ObjectCollected.AddMethod(this, &CommunityGoalService::OnObjectCollected);
    } else {
        hub->RunStarted.RemoveMethod(this, &CommunityGoalService::OnRunStarted);
        hub->RunScore.RemoveMethod(this, &CommunityGoalService::PostContribution);
        hub->StarDashed.RemoveMethod(this, &CommunityGoalService::OnStarDashed);
        hub->GiantDashed.RemoveMethod(this, &CommunityGoalService::OnGiantDashed);
        hub->AirTime.RemoveMethod(this, &CommunityGoalService::OnAirTime);
        hub->DistanceHigh.RemoveMethod(this, &CommunityGoalService::OnStayTop);
        hub->DistanceMiddle.RemoveMethod(this, &CommunityGoalService::OnStayMiddle);
        hub->DistanceLow.RemoveMethod(this, &CommunityGoalService::OnStayBottom);
        hub->HoopJumped.RemoveMethod(this, &CommunityGoalService::OnHoopJumped);
        hub->CurrencyCollected.RemoveMethod(this, &CommunityGoalService::OnCurrencyCollected);
        hub->ObjectCollected.RemoveMethod(this, &CommunityGoalService::OnObjectCollected);
    }
}

void CommunityGoalService::OnObjectCollected(QirGameObject* object) {
    // Statistic 8 is the pickup_fairies row of kStats; objects of other kinds aren't counted.
    if (GetObjectKindOf(object) == 1) Count(8, 1);
}

void CommunityGoalService::RequestUpdate() {
    NuvString url;
    NuvString::Format(url, "%s/get/challenge", m_baseURL.c_str());
    StartRefresh(url);
}

// The unlock is read once per run, so a feature unlocked midway counts from the next run. Without
// a profile it is taken as locked.
void CommunityGoalService::OnRunStarted() {
    std::fill(std::begin(m_runStats), std::end(m_runStats), 0);
    GameProfile* profile = m_manager ? m_manager->GetProfile() : nullptr;
    UnlockManager* unlocks = profile ? profile->GetUnlockManager() : nullptr;
    m_featureUnlocked = unlocks && unlocks->IsUnlocked(NuvString("community_goals"));
}

// An id of "g7" and a count of 12 give "id=g7&score=12". PostContribution uses this only for
// counts above zero, so the cast to unsigned keeps the value.
NuvString CommunityGoalService::GetContributionQuery() const {
    NuvString query;
    NuvString::Format(query, "id=%s&score=%u", m_active.id.c_str(),
                      static_cast<unsigned>(GetRunStatistic(m_active.stat)));
    return query;
}

// Bound to RunScore, whose score is ignored: what counts is the run's tally for the active goal's
// statistic. With nothing to contribute, the plain challenge address is still requested, so the
// end of a run also refreshes the goal.
void CommunityGoalService::PostContribution(int) {
    NuvString url;
    // An active record without an id has nothing to contribute to.
    if (m_active.stat != -1 && !m_active.id.empty() && m_featureUnlocked &&
        GetRunStatistic(m_active.stat) > 0) {
        m_active.playerContributed = true;
        NuvString::Format(url, "%s/get/challenge?%s", m_baseURL.c_str(),
                          ComputeRequestSignature(GetContributionQuery()).c_str());
    } else {
        NuvString::Format(url, "%s/get/challenge", m_baseURL.c_str());
    }
    if (QirIsNetworkReachable()) SendRequest(url);
}

// Returns false if a field is missing or the statistic is unknown; m_active is touched only after
// all of these checks have passed.
bool CommunityGoalService::HandleResponse(const NuvParseTree& tree) {
    const NuvParseTreeNode* object = FindResponseObject(tree);
    if (!object) return false;
    if (!GetResponseString(object, "id", m_server.id) ||
        !GetResponseInt(object, "community_target", m_server.target) ||
        !GetResponseInt(object, "community_score", m_server.currentValue) ||
        !GetResponseInt(object, "reward_rainbow", m_server.reward))
        return false;
    // The answer has no fields for these two, so they are reset by hand; otherwise a new goal
    // would inherit them from the one before.
    m_server.playerContributed = false;
    m_server.completed = false;
    m_server.stat = -1;
    NuvString statId;
    if (!GetResponseString(object, "stat_id", statId)) return false;
    const int stat = FindStat(statId);
    if (stat < 0) return false;
    m_server.stat = stat;
    // Built last because the description needs both the statistic and the target.
    m_server.text = GetShortDescription(m_server);

    // No active goal yet, so the server's is taken at once.
    if (m_active.stat == -1) {
        m_active = m_server;
        m_newGoal = true;
    } else if (m_server.id != m_active.id) {
        // The server moved on: a goal the player helped with waits for its reward.
        if (m_active.playerContributed)
            m_active.completed = true;
        else
            ActivateServerGoal(false);
    } else {
        // Same goal as before: the community's count is refreshed, while playerContributed stays,
        // since m_server always has it false here.
        m_active.currentValue = m_server.currentValue;
        if (m_active.stat != m_server.stat) {
            m_active.stat = m_server.stat;
            m_active.text = m_server.text;
        }
    }
    AcceptResponse();
    return true;
}

// Copies rather than moves, so m_server still holds the goal and later answers can be compared by
// id. The caller decides whether the change is written to the profile now.
void CommunityGoalService::ActivateServerGoal(bool save) {
    m_active = m_server;
    m_newGoal = true;
    if (save) SaveToProfile();
}

// Statistic 0 looks up "[ID_GOAL_DASHSTARS_GLOBAL_X_SHORT]", and the target, formatted as
// currency, fills the translated text.
NuvString CommunityGoalService::GetShortDescription(const CommunityGoalRecord& record) const {
    NuvString id;
    NuvString::Format(id, "[ID_GOAL_%s_GLOBAL_X_SHORT]", GetStatKey(record.stat));
    NuvString format;
    NuvTranslationManager::Translate(format, nullptr, id.c_str());
    return FormatTranslatedText(format, {QirLocaliseCurrency(record.target)});
}

// Adds the current run's tally to the community's last known count, so progress moves during play:
// 980 of 1000 plus 30 gives 1010, shown as 1000. The inner max keeps the upper bound from falling
// below the lower one, which std::clamp requires.
int CommunityGoalService::GetCurrentValue() const {
    if (m_active.stat == -1) return m_active.currentValue;
    const int value = m_active.currentValue + GetRunStatistic(m_active.stat);
    return std::clamp(value, 0, std::max(0, m_active.target));
}

float CommunityGoalService::GetProgressFraction() const {
    // Guards the division; a goal without a target shows no progress.
    if (m_active.target <= 0) return 0.0f;
    return std::clamp(float(GetCurrentValue()) / float(m_active.target), 0.0f, 1.0f);
}

// ---------------------------------------------------------------------------
// Profile

void CommunityGoalService::DeclareRecord(const char* which) {
    // Store() isn't checked here or in LoadRecord and SaveRecord; their callers return early when
    // it is null.
    QirProfileStore* store = Store();
    store->RegisterString(RecordKey(which, "id"), NuvString(), 4);
    // The default of 0 for "stat" is also a real statistic, dash_star, which is why LoadRecord
    // goes by the id to tell an unfilled record.
    for (const char* field : {"stat", "target", "current_value", "reward"})
        store->RegisterInt(RecordKey(which, field), 0, 4);
    store->RegisterBool(RecordKey(which, "player_contributed"), false, 4);
    store->RegisterBool(RecordKey(which, "completed"), false, 4);
}

void CommunityGoalService::LoadRecord(const char* which, CommunityGoalRecord& record) {
    QirProfileStore* store = Store();
    record.id = store->GetString(RecordKey(which, "id"));
    record.stat = store->GetInt(RecordKey(which, "stat"));
    // A record never filled (the keys' defaults) has no statistic.
    if (record.id.empty()) record.stat = -1;
    record.target = store->GetInt(RecordKey(which, "target"));
    record.currentValue = store->GetInt(RecordKey(which, "current_value"));
    record.reward = store->GetInt(RecordKey(which, "reward"));
    record.playerContributed = store->GetBool(RecordKey(which, "player_contributed"));
    record.completed = store->GetBool(RecordKey(which, "completed"));
    // The text isn't stored but rebuilt from statistic and target, so it comes from the
    // translations in use at load time. Both must be read before this.
    record.text = GetShortDescription(record);
}

// A field added to the record needs a line here, in LoadRecord and in DeclareRecord, or it won't
// survive a restart.
void CommunityGoalService::SaveRecord(const char* which, const CommunityGoalRecord& record) {
    QirProfileStore* store = Store();
    store->SetString(RecordKey(which, "id"), record.id);
    store->SetInt(RecordKey(which, "stat"), record.stat);
    store->SetInt(RecordKey(which, "target"), record.target);
    store->SetInt(RecordKey(which, "current_value"), record.currentValue);
    store->SetInt(RecordKey(which, "reward"), record.reward);
    store->SetBool(RecordKey(which, "player_contributed"), record.playerContributed);
    store->SetBool(RecordKey(which, "completed"), record.completed);
}

// The base class declares its own values first, even without a store; LoadFromProfile and
// SaveToProfile keep the same order.
void CommunityGoalService::DeclareProfileValues() {
    CommunityService::DeclareProfileValues();
    if (!Store()) return;
    DeclareRecord("active");
    DeclareRecord("server");
    Store()->RegisterBool("comm_goal_new", false, 4);
}

void CommunityGoalService::LoadFromProfile() {
    CommunityService::LoadFromProfile();
    if (!Store()) return;
    LoadRecord("active", m_active);
    LoadRecord("server", m_server);
    // Kept beside the records so that a goal still marked as new stays so after a reload.
    m_newGoal = Store()->GetBool("comm_goal_new");
}

void CommunityGoalService::SaveToProfile() {
    CommunityService::SaveToProfile();
    if (!Store()) return;
    SaveRecord("active", m_active);
    SaveRecord("server", m_server);
    Store()->SetBool("comm_goal_new", m_newGoal);
}
