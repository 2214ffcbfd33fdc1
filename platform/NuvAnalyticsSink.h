#pragma once
// The analytics package on this platform: nothing leaves the machine. Every
// session start and stop, device report, custom event and revenue record is
// appended as one JSON line to the sink's file (the game sets it to
// "analytics.jsonl" in the caches folder) and, while recording is on (tests),
// kept in memory in arrival order.
//
//     NuvAnalyticsSink::SetFile(caches + "/analytics.jsonl");
//     NuvAnalyticsSink::LogCustomEvent("ad_error", {{"st1", "ads"}, {"v", "5"}});
//     // {"kind":"event","name":"ad_error","params":{"st1":"ads","v":"5"}}

#include <string>
#include <utility>
#include <vector>

struct NuvAnalyticsRecord {
    typedef std::vector<std::pair<std::string, std::string>> Parameters;

    std::string kind;      // "session_start", "session_stop", "device", "event", "revenue"
    std::string name;      // the event's name; the API key of a session start
    long long amount = 0;  // revenue in cents; test mode (0/1) of a session start
    Parameters parameters;

    // The parameter's value, or "" when it is absent.
    std::string Get(const std::string& key) const;
    bool Has(const std::string& key) const;
};

namespace NuvAnalyticsSink {

void StartSession(const char* apiKey, bool testMode);
void StopSession();
void SendDeviceInformation(const NuvAnalyticsRecord::Parameters& parameters);
void LogCustomEvent(const char* name, const NuvAnalyticsRecord::Parameters& parameters);
void LogRevenue(int amountCents, const NuvAnalyticsRecord::Parameters& parameters);

// The file records are appended to; empty: none is written.
void SetFile(const std::string& path);
const std::string& GetFile();

// In-memory recording (off by default); turning it on or off clears it.
void SetRecording(bool on);
const std::vector<NuvAnalyticsRecord>& GetRecords();

// The text as the body of a JSON string: quote, backslash and control
// characters escaped, everything else unchanged.
std::string EscapeJSON(const std::string& text);

}  // namespace NuvAnalyticsSink
