#pragma once
// The two measurement packages (marketing and audience measurement) set up at
// start-up. Neither package exists on this platform: each is a recorder that
// keeps what it was told, so the set-up can be checked.
//
//     QirAnalyticsProviderVesk vesk;
//     vesk.Configure("4719302", secret, "metrics.zovrun.invalid", "zovrun2-prod", "ZOV2 IOS");
//     vesk.GetMarketing().contextData  // {"appName": "ZOV2"}

#include <map>
#include <string>

#include "NuvString.h"

class QirAnalyticsProviderVesk {
public:
    struct MarketingPackage {
        NuvString reportSuiteIds;
        NuvString trackingServer;
        bool offlineTracking = false;
        std::map<std::string, std::string> contextData;
    };
    struct AudiencePackage {
        bool applicationContext = false;
        NuvString customerId;
        NuvString publisherSecret;
        NuvString appName;
    };

    void Configure(const NuvString& customerId, const NuvString& publisherSecret,
                   const NuvString& trackingServer, const NuvString& reportSuite, const NuvString& appName);
    // The application resigned active / became active: nothing to do.
    void OnWillResignActive() {}
    void OnDidBecomeActive() {}

    const NuvString& GetCustomerId() const { return m_customerId; }
    const NuvString& GetPublisherSecret() const { return m_publisherSecret; }
    const NuvString& GetTrackingServer() const { return m_trackingServer; }
    const NuvString& GetReportSuite() const { return m_reportSuite; }
    const MarketingPackage& GetMarketing() const { return m_marketing; }
    const AudiencePackage& GetAudience() const { return m_audience; }

private:
    NuvString m_customerId;
    NuvString m_publisherSecret;
    NuvString m_trackingServer;
    NuvString m_reportSuite;
    MarketingPackage m_marketing;
    AudiencePackage m_audience;
};
