#include "NuvAnalyticsSink.h"

#include <cstdio>

#include "NuvLog.h"

namespace {

struct SinkState {
    std::string file;
    bool recording = false;
    std::vector<NuvAnalyticsRecord> records;
};

SinkState& State() {
    static SinkState state;
    return state;
}

std::string Quoted(const std::string& text) {
    return "\"" + NuvAnalyticsSink::EscapeJSON(text) + "\"";
}

void Emit(NuvAnalyticsRecord record) {
    SinkState& state = State();
    if (!state.file.empty()) {
        std::string line = "{\"kind\":" + Quoted(record.kind) + ",\"name\":" + Quoted(record.name) +
                           ",\"amount\":" + std::to_string(record.amount) + ",\"params\":{";
        bool first = true;
        for (const auto& [key, value] : record.parameters) {
            if (!first) line += ",";
            first = false;
            line += Quoted(key) + ":" + Quoted(value);
        }
        line += "}}\n";
        if (FILE* file = std::fopen(state.file.c_str(), "ab")) {
            std::fwrite(line.data(), 1, line.size(), file);
            std::fclose(file);
        } else {
            NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_WARN, "Analytics: cannot append to %s", state.file.c_str());
        }
    }
    if (state.recording) state.records.push_back(std::move(record));
}

}  // namespace

std::string NuvAnalyticsRecord::Get(const std::string& key) const {
    for (const auto& [name, value] : parameters)
        if (name == key) return value;
    return "";
}

bool NuvAnalyticsRecord::Has(const std::string& key) const {
    for (const auto& entry : parameters)
        if (entry.first == key) return true;
    return false;
}

namespace NuvAnalyticsSink {

void StartSession(const char* apiKey, bool testMode) {
    Emit({"session_start", apiKey ? apiKey : "", testMode ? 1 : 0, {}});
}

void StopSession() {
    Emit({"session_stop", "", 0, {}});
}

void SendDeviceInformation(const NuvAnalyticsRecord::Parameters& parameters) {
    Emit({"device", "", 0, parameters});
}

void LogCustomEvent(const char* name, const NuvAnalyticsRecord::Parameters& parameters) {
    Emit({"event", name ? name : "", 0, parameters});
}

void LogRevenue(int amountCents, const NuvAnalyticsRecord::Parameters& parameters) {
    Emit({"revenue", "", amountCents, parameters});
}

void SetFile(const std::string& path) {
    State().file = path;
}

const std::string& GetFile() {
    return State().file;
}

void SetRecording(bool on) {
    State().recording = on;
    State().records.clear();
}

const std::vector<NuvAnalyticsRecord>& GetRecords() {
    return State().records;
}

std::string EscapeJSON(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
                    out += escaped;
                } else {
                    out += c;
                }
        }
    }
    return out;
}

}  // namespace NuvAnalyticsSink
