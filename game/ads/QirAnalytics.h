#pragma once
// The game's analytics entry: one integer value per event plus the common
// parameters its flags ask for, revenue in US cents from the product price
// table, the session around foreground and background, and the same logging
// for the menu scripts ("ANALogEvent", "ANALogEventWithRank",
// "ANALogEventWithWish").
//
//     QirAnalytics::Initialise();        // configuration, price table, sink file
//     QirAnalytics::StartSession();
//     QirAnalytics::LogEvent("ads", "ad_error", 5, QirAnalytics::ANALYTICS_CURRENCY);
//     // event "ad_error": st1 = ads, v = 5, l = 1, data = {"current_num_coins":"120"}
//
// Main thread only.

#include <map>
#include <string>

#include "NuvString.h"

class QirStoreManager;

namespace QirAnalytics {

enum Flags : unsigned {
    ANALYTICS_NONE = 0,
    ANALYTICS_RANK = 1,
    ANALYTICS_WISH_NUMBER = 2,
    ANALYTICS_CURRENCY = 4,
    ANALYTICS_SESSION_CURRENCY = 8,
    ANALYTICS_HIGHEST_SCORE = 16,
    ANALYTICS_PREMIUM_CURRENCY = 32,
};

// Configures the package, fills the price table, makes the event tracker (its
// load timer starts), points the sink at "analytics.jsonl" in the caches
// folder (when there is a home folder) and registers the store's side
// (RegisterStoreAds).
void Initialise();
// Lets the store log through this namespace and reach the advertising
// manager (StoreAds).
void RegisterStoreAds();
// Logs the load start and lets the event tracker and the purchase triggers
// listen to the hub.
void Start();
void Shutdown();
void StartSession();
// "user_action" / "user_quit_app" with the session's length in seconds, then
// the session stops.
void LogQuit();
void LogEvent(const NuvString& path, const NuvString& eventName, int value, unsigned flags);
// Nothing when amountCents <= 0.
void LogRevenue(const NuvString& path, const NuvString& eventName, int amountCents, unsigned flags);
// The store's USD price when it has one, else the price table's; 0 for
// neither. The store: the given one, else the application's.
int GetProductPriceCents(const NuvString& productId, const QirStoreManager* store = nullptr);
// The bit of exactly that flag name; 0 for none.
unsigned FlagsFromName(const char* name);
void RegisterLuaFunctions();

// The price table as filled by Initialise (44 rows).
const std::map<std::string, int>& GetPriceTable();

}  // namespace QirAnalytics
