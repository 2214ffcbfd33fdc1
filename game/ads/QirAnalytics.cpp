/*
 * Builds analytics records and passes them to NuvAnalytics, adding details of the player and the
 * running game as the caller's flags ask. Scripts, the store and native code all end in the same
 * LogEvent. Initialise comes first: it sets the configuration, the price table and the output
 * file. Start then ties the event trackers to the application's hub, and Shutdown drops them and
 * flushes the file. The store reaches both analytics and advertising through one static link
 * object registered here.
 */
#include "QirAnalytics.h"

#include <cmath>
#include <memory>

#include "GameProfile.h"
#include "IGameFlow.h"
#include "LeaderboardManager.h"
#include "MusicTrackIds.h"
#include "NuvAnalytics.h"
#include "NuvAnalyticsSink.h"
#include "NuvLuaMethodPtr.h"
#include "NuvLuaTypeDatabase.h"
#include "NuvNamedValueList.h"
#include "NuvPlatformFolders.h"
#include "NuvTime.h"
#include "NuvVector.h"
#include "QirAdvertisingManager.h"
#include "QirApplication.h"
#include "QirEventsManager.h"
#include "QirStoreManager.h"
#include "QirStoreProduct.h"
#include "StoreAds.h"
#include "ZOV2AnalyticsEventTracker.h"
#include "ZOV2AnalyticsIAPTriggers.h"

namespace {

constexpr const char* kApiKey = "194a3a2cbe673ff23437bca258723213";
constexpr const char* kRevenueEvent = "RevenueEvent";

float g_sessionStart = 0.0f;

// A static inside a function is built on first use, so the table is ready whichever file's
// start-up code asks first.
std::map<std::string, int>& PriceTable() {
    static std::map<std::string, int> table;
    return table;
}

// Prices are in US cents, so 499 means 4.99 dollars. They serve as the fallback in
// GetProductPriceCents. The table is cleared first, so a repeated Initialise rebuilds it.
void FillPriceTable() {
    std::map<std::string, int>& table = PriceTable();
    table.clear();
    const std::pair<const char*, int> rows[] = {
        {"coin_pack_1", 99},
        {"coin_pack_2", 499},
        {"coin_pack_3", 999},
        {"coin_pack_4", 1999},
        {"coin_pack_5", 2999},
        {"coin_doubler", 499},
        {"premium_coin_pack_1", 299},
        {"premium_coin_pack_2", 599},
        {"premium_coin_pack_3", 1000},
        {"premium_coin_pack_4", 1700},
        // The two tracks that come free (the default and the ice world's),
        // then the seven sold ones.
        {kMusicTrackIds[2], 0},
        {kMusicTrackIds[1], 0},
        {kMusicTrackIds[0], 99},
        {kMusicTrackIds[3], 99},
        {kMusicTrackIds[4], 99},
        {kMusicTrackIds[5], 99},
        {kMusicTrackIds[6], 99},
        {kMusicTrackIds[7], 99},
        {kMusicTrackIds[8], 99},
        {"feature_fourth_wish", 699},
        {"music_quorvel_coin_pack_1", 99},
        {"music_quorvel_coin_pack_2", 399},
        {"music_quorvel_coin_pack_3", 699},
        {"music_quorvel_coin_pack_4", 1499},
        {"music_quorvel_coin_doubler", 399},
        {"music_dransik_coin_pack_1", 99},
        {"music_dransik_coin_pack_2", 399},
        {"music_dransik_coin_pack_3", 699},
        {"music_dransik_coin_pack_4", 1499},
        {"music_dransik_coin_doubler", 399},
        {"music_bundle", 399},
        {"music_bundle_promo", 299},
        {"coin_pack_1_promo", 99},
        {"coin_pack_2_promo", 399},
        {"coin_pack_3_promo", 699},
        {"coin_pack_4_promo", 1499},
        {"coin_doubler_promo", 399},
        {"premium_coin_pack_1_promo", 499},
        {"premium_coin_pack_2_promo", 1999},
        {"premium_coin_pack_3_promo", 4999},
        {"feature_fourth_wish_promo", 599},
        {"coin_doubler_bonus_wish", 599},
        {"feature_lava_world", 199},
        {"feature_lava_world_promo", 99},
    };
    // emplace does not overwrite: if an id were listed twice, the earlier row would count.
    for (const auto& [id, cents] : rows) table.emplace(id, cents);
}

GameProfile* Profile() {
    QirApplication* application = QirApplication::Get();
    return application ? application->m_gameProfile : nullptr;
}

QirEventsManager* Hub() {
    QirApplication* application = QirApplication::Get();
    return application ? application->m_eventsManager : nullptr;
}

// The event trackers: made by Initialise, listening from Start to Shutdown.
std::unique_ptr<ZOV2AnalyticsEventTracker> g_tracker;
std::unique_ptr<ZOV2AnalyticsIAPTriggers> g_iapTriggers;

// Scripts pass flags as one comma-separated string. "ANALYTICS_RANK,ANALYTICS_CURRENCY" becomes
// the two bits combined; an unknown name adds no bit and the event is still logged.
void ScriptLogEvent(const NuvString& path, const NuvString& event, int value, const NuvString& flagNames) {
    unsigned flags = 0;
    NuvVector<NuvString> names;
    NuvString::Split(names, flagNames.c_str(), ',');
    for (const NuvString& name : names) flags |= QirAnalytics::FlagsFromName(name.c_str());
    QirAnalytics::LogEvent(path, event, value, flags);
}

void ScriptLogEventWithRank(const NuvString& path, const NuvString& event, int value) {
    QirAnalytics::LogEvent(path, event, value, QirAnalytics::ANALYTICS_RANK);
}

void ScriptLogEventWithWish(const NuvString& path, const NuvString& event, int value) {
    QirAnalytics::LogEvent(path, event, value, QirAnalytics::ANALYTICS_WISH_NUMBER);
}

// The store's analytics and advertising: this namespace's and the live
// advertising manager's.
class StoreAdsLink : public StoreAds {
public:
    // The QirAnalytics qualifier is needed: a bare LogEvent here would name this method and call
    // itself without end.
    void LogEvent(const NuvString& path, const NuvString& eventName, int value, unsigned flags) override {
        QirAnalytics::LogEvent(path, eventName, value, flags);
    }
    void LogRevenue(const NuvString& path, const NuvString& eventName, int amountCents,
                    unsigned flags) override {
        QirAnalytics::LogRevenue(path, eventName, amountCents, flags);
    }
    int GetProductPriceCents(const NuvString& productId, const QirStoreManager* store) override {
        return QirAnalytics::GetProductPriceCents(productId, store);
    }
    // This link is static and can outlive an advertising manager, so the manager is looked up on
    // each call. Without one the answer is false and no video is offered.
    bool CanShowRewardVideo() override {
        QirAdvertisingManager* ads = QirAdvertisingManager::Get();
        return ads && ads->CanShowRewardVideo();
    }
    bool IsRewardVideoAvailable() override {
        QirAdvertisingManager* ads = QirAdvertisingManager::Get();
        return ads && ads->IsRewardVideoAvailable();
    }
    bool ShowRewardVideo() override {
        QirAdvertisingManager* ads = QirAdvertisingManager::Get();
        return ads && ads->ShowRewardVideo();
    }
    void OpenSponsorPage() override {
        if (QirAdvertisingManager* ads = QirAdvertisingManager::Get()) ads->OpenSponsorPage();
    }
};

}  // namespace

namespace QirAnalytics {

// The link is static because StoreAds is given its address; it stays valid until the program ends,
// and repeated calls pass the same object.
void RegisterStoreAds() {
    static StoreAdsLink s_link;
    StoreAds::Set(&s_link);
}

void Initialise() {
    RegisterStoreAds();
    NuvAnalytics::SetConfiguration(kApiKey, false, kRevenueEvent);
    FillPriceTable();
    const std::string library = NuvPlatformFolders::GetLibraryFolder();
    // The cache folder is created before the sink gets its path, since a file cannot be opened in
    // a folder that does not exist. Without a library folder no file is set here.
    if (!library.empty()) {
        const std::string caches = library + "/Caches";
        NuvPlatformFolders::CreateFolderPath(caches, 0755);
        NuvAnalyticsSink::SetFile(caches + "/analytics.jsonl");
    }
    // The purchase triggers take the hub when constructed, so Start makes them; here only those of
    // an earlier run are dropped.
    g_iapTriggers.reset();
    g_tracker = std::make_unique<ZOV2AnalyticsEventTracker>();
}

// Makes the tracker itself when Initialise did not run or Shutdown has dropped it, so Start also
// works after a Shutdown. The hub is null when there is no application.
void Start() {
    if (!g_tracker) g_tracker = std::make_unique<ZOV2AnalyticsEventTracker>();
    g_tracker->Start(Hub());
    g_iapTriggers = std::make_unique<ZOV2AnalyticsIAPTriggers>(Hub());
}

void Shutdown() {
    // The listeners go before the flush, so they cannot add records after it.
    g_iapTriggers.reset();
    g_tracker.reset();
    // Every record of the session is in the file before the game ends.
    NuvAnalyticsSink::Flush();
}

void StartSession() {
    NuvAnalytics::StartSession();
    g_sessionStart = NuvTimeGetSeconds();
}

void LogQuit() {
    // Rounds the session to whole seconds: 12.4 gives 12 and 12.5 gives 13.
    const int length = int(std::floor(NuvTimeGetSeconds() - g_sessionStart + 0.5f));
    // Logged before the session is stopped, so the record belongs to the session it measures.
    LogEvent(NuvString("user_action"), NuvString("user_quit_app"), length, ANALYTICS_RANK);
    NuvAnalytics::StopSession();
}

// The value goes out as "v" in each record. A flag whose source is absent, with no profile or no
// active game, leaves its field out instead of sending a zero.
void LogEvent(const NuvString& path, const NuvString& eventName, int value, unsigned flags) {
    NuvNamedValueList values;
    values.SetValue("v", value);
    GameProfile* profile = Profile();
    const IGameFlow* game = IGameFlow::GetActive();
    // Ranks are counted from 0 in the profile and from 1 in the records, so rank 0 is logged as 1.
    // The wish number below uses the same field "l", which makes the two flags alternatives.
    if ((flags & ANALYTICS_RANK) && profile) values.SetValue("l", profile->GetRank() + 1);
    if ((flags & ANALYTICS_WISH_NUMBER) && game) values.SetValue("l", game->GetActiveWish());
    if ((flags & ANALYTICS_CURRENCY) && profile) values.SetValue("current_num_coins", profile->GetCurrency());
    if ((flags & ANALYTICS_SESSION_CURRENCY) && game)
        values.SetValue("coins_earned_that_wish", game->GetWishCoins());
    if ((flags & ANALYTICS_HIGHEST_SCORE) && profile) {
        // The best of the three local boards, as the menus' high score shows it.
        int highest = 0;
        // Boards with 1200, 3400 and 900 log 3400. Without a leaderboard manager the field is
        // still sent, as 0.
        if (const LeaderboardManager* boards = profile->GetLeaderboardManager())
            for (int type = 0; type < LeaderboardManager::SCORE_TYPE_COUNT; ++type)
                highest = std::max(highest, boards->GetBestScore(type));
        values.SetValue("players_highest_score", highest);
    }
    if ((flags & ANALYTICS_PREMIUM_CURRENCY) && profile)
        values.SetValue("current_num_gems", profile->GetPremiumCurrency());
    NuvAnalytics::LogEvent(eventName.c_str(), values, path);
}

// Writes two records for one sale: the caller's event with its flags, and the common revenue event
// with the same amount. Zero or less writes neither, which covers free tracks and products of
// unknown price.
void LogRevenue(const NuvString& path, const NuvString& eventName, int amountCents, unsigned flags) {
    if (amountCents <= 0) return;
    LogEvent(path, eventName, amountCents, flags);
    NuvAnalytics::LogRevenue(kRevenueEvent, "v", amountCents, path);
}

// A null store means the global one. The result is US cents, or 0 for a product that neither the
// store nor the table can price.
int GetProductPriceCents(const NuvString& productId, const QirStoreManager* store) {
    if (!store) store = QirStoreManager::Get();
    const QirStoreProduct* product = store ? store->GetProduct(productId) : nullptr;
    // Only a dollar price is taken from the store; other currencies use the table instead of being
    // converted. Adding a half before rounding down matters because 4.99 has no exact float value
    // and plain truncation could lose a cent.
    if (product && product->m_currencyCode == "USD" && product->m_currencyValue != 0.0f)
        return int(std::floor(product->m_currencyValue * 100.0f + 0.5f));
    // find leaves the table unchanged, where the index operator would add a row of 0 for an
    // unknown id.
    const auto row = PriceTable().find(productId.c_str());
    return row == PriceTable().end() ? 0 : row->second;
}

unsigned FlagsFromName(const char* name) {
    static const std::pair<const char*, unsigned> kNames[] = {
        {"ANALYTICS_NONE", ANALYTICS_NONE},
        {"ANALYTICS_RANK", ANALYTICS_RANK},
        {"ANALYTICS_WISH_NUMBER", ANALYTICS_WISH_NUMBER},
        {"ANALYTICS_CURRENCY", ANALYTICS_CURRENCY},
        {"ANALYTICS_SESSION_CURRENCY", ANALYTICS_SESSION_CURRENCY},
        {"ANALYTICS_HIGHEST_SCORE", ANALYTICS_HIGHEST_SCORE}};
    // Tested first because comparing a std::string with a null pointer is undefined.
    if (!name) return 0;
    for (const auto& [text, bit] : kNames)
        if (std::string(text) == name) return bit;
    return 0;
}

// The type strings list the parameters of the C++ functions in order, so a changed signature needs
// its string changed too.
void RegisterLuaFunctions() {
    NuvLuaRegisterFunction("ANALogEvent", "void", "string&,string&,int,string&", &ScriptLogEvent);
    NuvLuaRegisterFunction("ANALogEventWithRank", "void", "string&,string&,int", &ScriptLogEventWithRank);
    NuvLuaRegisterFunction("ANALogEventWithWish", "void", "string&,string&,int", &ScriptLogEventWithWish);
}

// Returns the live table and not a copy. It is empty before Initialise, and a repeated Initialise
// invalidates iterators into it.
const std::map<std::string, int>& GetPriceTable() {
    return PriceTable();
}

}  // namespace QirAnalytics
