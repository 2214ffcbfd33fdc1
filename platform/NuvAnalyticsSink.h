#pragma once
// The analytics package on this platform: nothing leaves the machine. Every
// session start and stop, device report, custom event and revenue record is
// appended as one JSON line to the sink's file (the game sets it to
// "analytics.jsonl" in the caches folder) and, while recording is on (tests),
// kept in memory in arrival order.
//
// The lines are written in batches by a writer thread, never by the caller.
// Flush (and SetFile, and the end of the process) waits until every record
// emitted so far is in the file. The file is kept under a size limit: a batch
// that would take it over moves it aside to "<file>.1" (replacing the older
// one) and starts it afresh, so at most twice the limit stays on disk.
//
//     NuvAnalyticsSink::SetFile(caches + "/analytics.jsonl");
//     NuvAnalyticsSink::LogCustomEvent("ad_error", {{"st1", "ads"}, {"v", "5"}});
//     // {"kind":"event","name":"ad_error","params":{"st1":"ads","v":"5"}}

#include <cstddef>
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

// The file records are appended to; empty: none is written. The records
// emitted before reach the previous file first.
void SetFile(const std::string& path);
const std::string& GetFile();
// Waits until every record emitted so far is in the file (shut-down, and
// readers of the file).
void Flush();
// The most bytes the file grows to before it is moved aside; 0 restores the
// default (kDefaultFileLimit).
constexpr size_t kDefaultFileLimit = 1 << 20;
void SetFileLimit(size_t bytes);

// In-memory recording (off by default); turning it on or off clears it.
void SetRecording(bool on);
const std::vector<NuvAnalyticsRecord>& GetRecords();

// The text as the body of a JSON string: quote, backslash and control
// characters escaped, everything else unchanged.
std::string EscapeJSON(const std::string& text);

}  // namespace NuvAnalyticsSink
