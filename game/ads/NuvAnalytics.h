#pragma once
// The engine side of analytics: the package's configuration and session, and
// the translation of an event (a name, a path of up to three levels and a list
// of named values) into the package's custom event or revenue record.
//
//     NuvAnalytics::SetConfiguration(key, false, "RevenueEvent");
//     NuvAnalytics::StartSession();
//     NuvNamedValueList values;  values.SetValue("v", 5);  values.SetValue("provider", "tarvel");
//     NuvAnalytics::LogEvent("ad_error", values, NuvString("ads"));
//     // parameters: st1 = ads, v = 5, l = 1, data = {"provider":"tarvel"}
//
// Main thread only.

#include "NuvAnalyticsSink.h"
#include "NuvString.h"

class NuvNamedValueList;

namespace NuvAnalytics {

enum Category {
    FEATURE_CONSUMED = 0,
    FEATURE_UNLOCKED,
    GAME_START,
    GAME_END,
    GOAL_COMPLETED,
    NEW_USER_FLOW,
    NEW_USER_FLOW_END,
    REAL_PURCHASE_SUCCESS,
    SESSION_START,
    SESSION_END,
    STORE_ENTER,
    STORE_EXIT,
    VIRAL,
    VIRTUAL_CURRENCY_GAINED,
    VIRTUAL_CURRENCY_SPENT,
    UI_SCREEN_CHANGE,
    UI_ACTION,
    NUM_EVENTS
};

// The texts are held by pointer: they must live for the process.
void SetConfiguration(const char* apiKey, bool testMode, const char* revenueEventName);
void StartSession();
void StopSession();
void LogEvent(const char* eventName, const NuvNamedValueList& values, const NuvString& path);
// index 0..16; any other index logs nothing.
void LogEventByCategory(int index, const NuvNamedValueList& values, const NuvString& path);
const char* GetCategoryName(int index);
void LogRevenue(const char* eventName, const char* valueName, int amount, const NuvString& path);

// The package parameters of an event: "st1".."st3" from the path, "data",
// "v" and "l" (exposed for tests).
NuvAnalyticsRecord::Parameters BuildEventParameters(const NuvNamedValueList& values, const NuvString& path);

}  // namespace NuvAnalytics
