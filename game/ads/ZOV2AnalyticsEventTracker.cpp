/*
 * Turns hub events into analytics log calls. Start stores the hub and Subscribe binds one handler
 * per event; a handler gathers its details from the profile, the store, the daily level or the
 * active game, skips or falls back when a piece is missing, and logs a path, an event name and a
 * number. The load timer runs apart from this: it begins at construction and ends at the first
 * main menu. The hub is held as a raw pointer, so it must outlive the tracker or be let go with
 * Stop first.
 */
#include "ZOV2AnalyticsEventTracker.h"

#include <cmath>
#include <cstdio>

#include "CommunityServiceManager.h"
#include "CustomisationManager.h"
#include "DailyLevelService.h"
#include "GameProfile.h"
#include "GoalDefinition.h"
#include "IGameFlow.h"
#include "NuvTime.h"
#include "NuvUINode.h"
#include "QirAchievement.h"
#include "QirAnalytics.h"
#include "QirApplication.h"
#include "QirEventsManager.h"
#include "QirGoal.h"
#include "QirMicroGoalsManager.h"
#include "QirStoreManager.h"
#include "QirStoreProduct.h"
#include "QirWorldDefinition.h"

namespace {

// Measurement accounts of this build.
constexpr const char* kAudienceCustomerId = "4719302";
constexpr const char* kAudiencePublisherSecret = "f2664fad2ec1c477f23a777d3dea2f23";
constexpr const char* kMarketingTrackingServer = "metrics.zovrun.invalid";
constexpr const char* kMarketingReportSuite = "zovrun2-prod";
constexpr const char* kMeasurementAppName = "ZOV2 IOS";

// Shared by every tracker and built on first use, so a source can be set before any tracker
// exists. It starts empty, which OnTeamChanged takes as no source given.
ZOV2AnalyticsEventTracker::TeamScoreSource& TeamScores() {
    static ZOV2AnalyticsEventTracker::TeamScoreSource source;
    return source;
}

void Log(const char* path, const NuvString& event, int value, unsigned flags) {
    QirAnalytics::LogEvent(NuvString(path), event, value, flags);
}

}  // namespace

// The load time counts from here, not from Start, so whatever happens between the two is part of
// the reported seconds.
ZOV2AnalyticsEventTracker::ZOV2AnalyticsEventTracker() : m_loadStart(NuvTimeGetSeconds()) {
    m_measurement.Configure(NuvString(kAudienceCustomerId), NuvString(kAudiencePublisherSecret),
                            NuvString(kMarketingTrackingServer), NuvString(kMarketingReportSuite),
                            NuvString(kMeasurementAppName));
}

// The hub holds bindings to this object and to m_measurement, so they must be removed before
// either goes away.
ZOV2AnalyticsEventTracker::~ZOV2AnalyticsEventTracker() {
    Stop();
}

void ZOV2AnalyticsEventTracker::SetTeamScoreSource(TeamScoreSource source) {
    TeamScores() = std::move(source);
}

// Works on team 0's share of the total, with both limits exclusive: 61 to 39 gives 0.61 and so 0,
// 39 to 61 gives 0.39 and so 1, and exactly 60 to 40 gives 2. Checking the total first keeps the
// division away from zero.
int ZOV2AnalyticsEventTracker::LeadingTeam(int64_t team0Score, int64_t team1Score) {
    const int64_t total = team0Score + team1Score;
    if (total <= 0) return 2;
    const double share = double(team0Score) / double(total);
    if (share > 0.6) return 0;
    if (share < 0.4) return 1;
    return 2;
}

// Stop comes first so that a second Start, even with the same hub, leaves no handler bound twice.
void ZOV2AnalyticsEventTracker::Start(QirEventsManager* hub) {
    Stop();
    Log("game_load", NuvString("game_load_start"), 1, QirAnalytics::ANALYTICS_NONE);
    m_hub = hub;
    if (m_hub) Subscribe(true);
}

// Subscribe dereferences m_hub, hence the check; clearing the pointer makes a repeated Stop do
// nothing.
void ZOV2AnalyticsEventTracker::Stop() {
    if (m_hub) Subscribe(false);
    m_hub = nullptr;
}

// One list serves both adding and removing, so an event bound through it is also unbound. m_hub
// must be set.
void ZOV2AnalyticsEventTracker::Subscribe(bool add) {
    QirEventsManager& h = *m_hub;
    auto bind = [this, add](auto& event, auto method) {
        if (add)
            event.AddMethod(this, method);
        else
            event.RemoveMethod(this, method);
    };
    bind(h.TeamChanged, &ZOV2AnalyticsEventTracker::OnTeamChanged);
    bind(h.AchievementCompleted, &ZOV2AnalyticsEventTracker::OnAchievementCompleted);
    bind(h.GoalCompleted, &ZOV2AnalyticsEventTracker::OnGoalCompleted);
    bind(h.GoalSkipped, &ZOV2AnalyticsEventTracker::OnGoalSkipped);
    bind(h.RankUp, &ZOV2AnalyticsEventTracker::OnRankUp);
    bind(h.WishEndedOnPlatform, &ZOV2AnalyticsEventTracker::OnDeathPlatform);
    bind(h.WishEndedByFall, &ZOV2AnalyticsEventTracker::OnDeathFall);
    bind(h.WishEndedOnStar, &ZOV2AnalyticsEventTracker::OnDeathStar);
    bind(h.WishEndedByGiant, &ZOV2AnalyticsEventTracker::OnDeathGiant);
    bind(h.WishEndedByGiantLaser, &ZOV2AnalyticsEventTracker::OnDeathGiantLaser);
    bind(h.RunStarted, &ZOV2AnalyticsEventTracker::OnGameStarted);
    bind(h.RunScore, &ZOV2AnalyticsEventTracker::OnGameEnded);
    bind(h.BoostBought, &ZOV2AnalyticsEventTracker::OnBoostBought);
    bind(h.CurrentWindowChanged, &ZOV2AnalyticsEventTracker::OnCurrentWindowChanged);
    // These two events call m_measurement rather than this object, so the bind helper can't serve
    // them; an addition here needs its own removal below.
    if (add) {
        h.ApplicationWillResignActive.AddMethod(&m_measurement,
                                                &QirAnalyticsProviderVesk::OnWillResignActive);
        h.ApplicationDidBecomeActive.AddMethod(&m_measurement, &QirAnalyticsProviderVesk::OnDidBecomeActive);
    } else {
        h.ApplicationWillResignActive.RemoveMethod(&m_measurement,
                                                   &QirAnalyticsProviderVesk::OnWillResignActive);
        h.ApplicationDidBecomeActive.RemoveMethod(&m_measurement,
                                                  &QirAnalyticsProviderVesk::OnDidBecomeActive);
    }
}

// A profile given through SetProfile wins. Otherwise the application is asked on every call, so a
// profile that appears later is picked up. The result may be null.
GameProfile* ZOV2AnalyticsEventTracker::Profile() const {
    if (m_profile) return m_profile;
    QirApplication* application = QirApplication::Get();
    return application ? application->m_gameProfile : nullptr;
}

const DailyLevelService* ZOV2AnalyticsEventTracker::DailyLevel() const {
    const GameProfile* profile = Profile();
    const CommunityServiceManager* services = profile ? profile->GetCommunityServices() : nullptr;
    return services ? services->GetDailyLevelService() : nullptr;
}

// Team 2 stands for no team. Leaving it is logged as a join; a move between 0 and 1 is logged as a
// change whose value says whether the player went to the leading team. With scores of 700 to 300
// the leader is 0, so moving from 1 to 0 logs change_to_rainbow with 1, and from 0 to 1 logs
// change_to_inferno with 0. Going from a team to 2 logs nothing.
void ZOV2AnalyticsEventTracker::OnTeamChanged(int oldTeam, int newTeam) {
    if (oldTeam == 2) {
        if (newTeam == 1) Log("teams", NuvString("join_inferno"), 1, QirAnalytics::ANALYTICS_NONE);
        if (newTeam == 0) Log("teams", NuvString("join_rainbow"), 1, QirAnalytics::ANALYTICS_NONE);
        return;
    }
    if ((oldTeam != 0 && oldTeam != 1) || newTeam == oldTeam) return;
    int64_t team0 = 0, team1 = 0;
    // A set source replaces the daily level entirely: when it returns false the scores stay at 0
    // to 0, LeadingTeam gives 2, and the logged value is 0.
    if (TeamScores()) {
        int a = 0, b = 0;
        if (TeamScores()(a, b)) team0 = a, team1 = b;
    } else if (const DailyLevelService* daily = DailyLevel()) {
        team0 = daily->GetTeamScore(0);
        team1 = daily->GetTeamScore(1);
    }
    const int leader = LeadingTeam(team0, team1);
    const int joinedLeader = newTeam == leader ? 1 : 0;
    if (newTeam == 1)
        Log("teams", NuvString("change_to_inferno"), joinedLeader, QirAnalytics::ANALYTICS_NONE);
    if (newTeam == 0)
        Log("teams", NuvString("change_to_rainbow"), joinedLeader, QirAnalytics::ANALYTICS_NONE);
}

// The value is the player's currency when the event arrives, or 0 without a profile.
void ZOV2AnalyticsEventTracker::OnAchievementCompleted(QirAchievement* achievement) {
    const GameProfile* profile = Profile();
    if (!achievement || !achievement->GetDefinition()) return;
    Log("goals/achievements/completed", achievement->GetDefinition()->id,
        profile ? profile->GetCurrency() : 0, QirAnalytics::ANALYTICS_RANK);
}

void ZOV2AnalyticsEventTracker::OnGoalCompleted(const QirMicroGoal* goal) {
    GameProfile* profile = Profile();
    QirMicroGoalsManager* goals = profile ? profile->GetMicroGoalsManager() : nullptr;
    if (!goal || !goal->GetDefinition() || !goals) return;
    const GoalDefinition& definition = *goal->GetDefinition();
    const int coins = profile->GetCurrency();
    // The daily goal is recognised by pointer, as the one held in ONLINE_SLOT. Its event name
    // joins type and target, so a type "hoops" with target 20 gives "hoops_20"; snprintf cuts the
    // name at 255 characters.
    if (goals->GetGoal(QirMicroGoalsManager::ONLINE_SLOT) == goal) {
        char event[256];
        std::snprintf(event, sizeof event, "%s_%d", definition.type.c_str(), definition.targetValue);
        Log("goals/daily_goals/completed", NuvString(event), coins, QirAnalytics::ANALYTICS_RANK);
        return;
    }
    Log("goals/personal_goals/completed", definition.id, coins, QirAnalytics::ANALYTICS_RANK);
    // The wish count belongs to the slot, not the goal, so it is logged only if the goal still
    // sits in a slot at this point.
    for (int slot = 0; slot < QirMicroGoalsManager::SLOT_COUNT; ++slot)
        if (goals->GetSlot(slot).goal == goal) {
            Log("goals/personal_goals/wishes_to_complete", definition.id, goals->GetSlot(slot).wishes,
                QirAnalytics::ANALYTICS_RANK);
            return;
        }
}

// Slots are matched by definition id here, not by pointer as in OnGoalCompleted. The skip cost
// depends on the star value of the slot, so without a matching slot nothing is logged.
void ZOV2AnalyticsEventTracker::OnGoalSkipped(const QirMicroGoal* goal) {
    GameProfile* profile = Profile();
    QirMicroGoalsManager* goals = profile ? profile->GetMicroGoalsManager() : nullptr;
    if (!goal || !goal->GetDefinition() || !goals) return;
    const NuvString& key = goal->GetDefinition()->id;
    for (int slot = 0; slot < QirMicroGoalsManager::SLOT_COUNT; ++slot) {
        const QirGoal* held = goals->GetSlot(slot).goal;
        if (!held || !held->GetDefinition() || held->GetDefinition()->id != key) continue;
        const int cost = profile->GetGoalSkipCost(goals->GetSlotStarValue(slot));
        Log("goals/personal_goals/skipped", key, cost, QirAnalytics::ANALYTICS_RANK);
        return;
    }
}

// Logs the number after the one GetRank returns, padded to at least three digits: 4 gives
// "rank_005", and no profile gives "rank_001".
void ZOV2AnalyticsEventTracker::OnRankUp() {
    const GameProfile* profile = Profile();
    char event[32];
    std::snprintf(event, sizeof event, "rank_%03d", (profile ? profile->GetRank() : 0) + 1);
    Log("goals/ranks", NuvString(event), 1, QirAnalytics::ANALYTICS_NONE);
}

// Shared by the OnDeath handlers, which differ only in the cause they pass. Outside a game there
// is no wish score to read, so nothing is logged.
void ZOV2AnalyticsEventTracker::LogDeath(const char* cause) {
    const IGameFlow* game = IGameFlow::GetActive();
    if (!game || !game->IsInGame()) return;
    Log("game_plays/game_end_gameplay", NuvString(cause), game->GetWishScore(game->GetActiveWish() - 1),
        QirAnalytics::ANALYTICS_RANK | QirAnalytics::ANALYTICS_SESSION_CURRENCY);
}

void ZOV2AnalyticsEventTracker::OnGameStarted() {
    const GameProfile* profile = Profile();
    // Without a profile world 0 is looked up, and without a definition the path ends in
    // "sky_world", so a start is logged in either case.
    const QirWorldDefinition* world = GetWorldDefinition(profile ? profile->GetWorld() : 0);
    NuvString path("game_plays/game_start/");
    path += world ? world->name : "sky_world";
    QirAnalytics::LogEvent(path, NuvString("game_start"), 1,
                           QirAnalytics::ANALYTICS_RANK | QirAnalytics::ANALYTICS_CURRENCY);
    const CustomisationManager* parts = profile ? profile->GetCustomisationManager() : nullptr;
    if (!parts) return;
    for (int slot = 0; slot < kCustomisationSlotCount; ++slot)
        if (parts->GetChosenPart(slot))
            Log("customize/unicorn/played_game_with", parts->GetChosenAsset(slot), 1,
                QirAnalytics::ANALYTICS_RANK);
}

void ZOV2AnalyticsEventTracker::OnGameEnded(int score) {
    Log("game_plays/game_end_user", NuvString("game_end_complete"), score, QirAnalytics::ANALYTICS_RANK);
}

// The range check must come before the index into kBoostProductIds. The logged value is the
// product's currency cost, so a boost the store has no product for is skipped.
void ZOV2AnalyticsEventTracker::OnBoostBought(int boost) {
    if (boost < 0 || boost >= GameProfile::BOOST_COUNT) return;
    const NuvString productId(GameProfile::kBoostProductIds[boost]);
    const QirStoreManager* store = QirStoreManager::Get();
    const QirStoreProduct* product = store ? store->GetProduct(productId) : nullptr;
    if (!product) return;
    Log("boosts/boosts_used", productId, product->m_costCurrency,
        QirAnalytics::ANALYTICS_RANK | QirAnalytics::ANALYTICS_CURRENCY);
}

// A negative m_loadStart marks the load as reported, so only the first MainMenu logs, and a later
// Start doesn't rearm it. Adding 0.5 before floor rounds to the nearest second: a start at 2.0 and
// a menu at 9.6 give 8.1, logged as 8.
void ZOV2AnalyticsEventTracker::OnCurrentWindowChanged(const NuvUINode* root) {
    if (m_loadStart < 0.0f || !root || root->GetNodeName() != "MainMenu") return;
    const int seconds = int(std::floor(NuvTimeGetSeconds() - m_loadStart + 0.5f));
    Log("game_load", NuvString("game_load_complete"), seconds, QirAnalytics::ANALYTICS_RANK);
    m_loadStart = -1.0f;
}
