#pragma once
// What the store and its screens report to analytics. The analytics session
// of the game implements it and installs itself with SetAnalytics; until one
// is installed nothing is reported (every caller checks for null).
//
//     if (IQirAnalytics* analytics = GetAnalytics())
//         analytics->LogEvent("customize/music/equipped", id, 1, 17);

#include "NuvString.h"

class IQirAnalytics {
public:
    virtual ~IQirAnalytics() = default;
    // event: a slash-separated path; flags: the session's parameter flags.
    virtual void LogEvent(const char* event, const NuvString& subject, int value, int flags) = 0;
    virtual void LogRevenue(const char* event, const NuvString& subject, int amountCents, int flags) = 0;
    // The App Store price of the product in cents; 0 when unknown.
    virtual int GetProductPriceCents(const NuvString& productId) = 0;
};

// The installed analytics (borrowed), or null.
IQirAnalytics* GetAnalytics();
void SetAnalytics(IQirAnalytics* analytics);
