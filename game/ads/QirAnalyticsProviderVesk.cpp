/*
 * Records the start-up settings of both measurement packages in plain members, where the getters
 * read them back; a second Configure call overwrites what the first one set.
 */
#include "QirAnalyticsProviderVesk.h"

void QirAnalyticsProviderVesk::Configure(const NuvString& customerId, const NuvString& publisherSecret,
                                         const NuvString& trackingServer, const NuvString& reportSuite,
                                         const NuvString& appName) {
    m_customerId = customerId;
    m_publisherSecret = publisherSecret;
    m_trackingServer = trackingServer;
    m_reportSuite = reportSuite;
    m_marketing.reportSuiteIds = reportSuite;
    m_marketing.trackingServer = trackingServer;
    m_marketing.offlineTracking = true;
    // The context name is fixed and does not follow appName, which goes only to the audience
    // package.
    m_marketing.contextData = {{"appName", "ZOV2"}};
    m_audience.applicationContext = true;
    m_audience.customerId = customerId;
    m_audience.publisherSecret = publisherSecret;
    m_audience.appName = appName;
}
