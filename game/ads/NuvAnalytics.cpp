/*
 * Translates game events into parameter records and hands them to the sink. SetConfiguration fills
 * one shared configuration. StartSession reads the key and test flag from it, while LogRevenue
 * reads the revenue event name on each call, so it should be set before either runs.
 * LogEventByCategory resolves an index to a name and goes through LogEvent, which builds its
 * record in BuildEventParameters. LogRevenue builds its own smaller record and shares only the
 * path handling with the others.
 */
#include "NuvAnalytics.h"

#include <cstdio>

#include "NuvLog.h"
#include "NuvNamedValueList.h"
#include "NuvVector.h"
#include "QirApplicationParameters.h"

namespace {

// Holds borrowed pointers, not copies of the texts. The defaults keep each pointer non-null before
// SetConfiguration has run.
struct Configuration {
    const char* apiKey = "";
    bool testMode = false;
    const char* revenueEventName = "";
};

// The function-local static is built on first use, so a caller running during static
// initialisation still gets a constructed object.
Configuration& Config() {
    static Configuration configuration;
    return configuration;
}

// Indexed by the Category values, so the order here must follow the enum exactly. The last entry
// sits at index NUM_EVENTS, which GetCategoryName refuses. An enum value added without its text
// would leave a null entry at the end of the table.
const char* const kCategoryNames[NuvAnalytics::NUM_EVENTS + 1] = {"Feature Consumed",
                                                                  "Feature Unlocked",
                                                                  "Game Start",
                                                                  "Game End",
                                                                  "Goal Completed",
                                                                  "New User Flow",
                                                                  "New User Flow End",
                                                                  "Real Purchase Success",
                                                                  "Session Start",
                                                                  "Session End",
                                                                  "Store Enter",
                                                                  "Store Exit",
                                                                  "Viral",
                                                                  "Virtual Currency Gained",
                                                                  "Virtual Currency Spent",
                                                                  "UI Screen Change",
                                                                  "UI Action",
                                                                  "Num Events"};

void AddPathParameters(NuvAnalyticsRecord::Parameters& parameters, const NuvString& path) {
    NuvVector<NuvString> parts;
    NuvString::Split(parts, path.c_str(), '/');
    // Levels past the third are dropped: "a/b/c/d" gives st1 = a, st2 = b and st3 = c.
    for (int i = 0; i < int(parts.size()) && i < 3; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "st%d", i + 1);
        parameters.emplace_back(name, parts[i].c_str());
    }
}

// The data text goes to the package as plain 7-bit text.
std::string SevenBit(const std::string& text) {
    std::string out(text);
    for (char& c : out)
        if (static_cast<unsigned char>(c) > 0x7f) c = '?';
    return out;
}

}  // namespace

namespace NuvAnalytics {

void SetConfiguration(const char* apiKey, bool testMode, const char* revenueEventName) {
    // Null becomes an empty text, since the name is later compared as a std::string and the key is
    // printed with %s.
    Config().apiKey = apiKey ? apiKey : "";
    Config().testMode = testMode;
    Config().revenueEventName = revenueEventName ? revenueEventName : "";
}

void StartSession() {
    const Configuration& config = Config();
    // The key and test flag are read only here, so a later SetConfiguration has no effect on a
    // session already started.
    NuvAnalyticsSink::StartSession(config.apiKey, config.testMode);
    const char* version = QirApplicationParameters::GetShortVersion();
    NuvAnalyticsRecord::Parameters device;
    // Without a version the device record is still sent, just with no "v_maj" entry.
    if (version && *version) device.emplace_back("v_maj", version);
    NuvAnalyticsSink::SendDeviceInformation(device);
    NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_INFO,
           "NuvAnalytics::StartSession Vorlaq started key(%s) test(%d) version(%s)", config.apiKey,
           int(config.testMode), version ? version : "");
}

void StopSession() {
    NuvAnalyticsSink::StopSession();
}

// Gathers the path levels first, then turns the list into one JSON object, taking the integers
// named "v" and "l" out as parameters of their own. Numbers and booleans are written as quoted
// strings: a true "ok" and a float "rate" of 1.5 give {"ok":"true","rate":"1.5000"}. An empty list
// gives "{}".
NuvAnalyticsRecord::Parameters BuildEventParameters(const NuvNamedValueList& values, const NuvString& path) {
    NuvAnalyticsRecord::Parameters parameters;
    AddPathParameters(parameters, path);
    // Both stay 1 unless the list holds an integer of that name; if it holds several, the last one
    // wins.
    int v = 1;
    int l = 1;
    std::string data = "{";
    bool written = false;
    NuvNamedValueList list(values);
    for (int i = 0; i < list.GetCount(); ++i) {
        NuvNamedValue& value = list.GetByIndex(i);
        const char* name = value.GetName() ? value.GetName() : "";
        std::string text;
        bool rawText = false;
        char buffer[64];
        switch (value.GetBaseType()) {
            case NuvVariant::TYPE_BOOL:
                text = value.GetBool() ? "true" : "false";
                break;
            case NuvVariant::TYPE_INT:
                // Only the int type is taken out this way; a float, 64-bit or text value named "l"
                // or "v" stays in the data object. The continue also skips the comma handling
                // below, so no stray comma is left behind.
                if (std::string(name) == "l") {
                    l = value.GetInt();
                    continue;
                }
                if (std::string(name) == "v") {
                    v = value.GetInt();
                    continue;
                }
                text = std::to_string(value.GetInt());
                break;
            case NuvVariant::TYPE_FLOAT:
                std::snprintf(buffer, sizeof buffer, "%.4f", value.GetFloat());
                text = buffer;
                break;
            case NuvVariant::TYPE_STRING:
            case NuvVariant::TYPE_TEXT:
                text = value.GetText() ? value.GetText() : "";
                rawText = true;
                break;
            case NuvVariant::TYPE_INT64:
                // The cast makes the argument match %lld on platforms where the 64-bit type is
                // long.
                std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(value.GetInt64()));
                text = buffer;
                break;
            // Any other type keeps its name in the object, with an empty string as its value.
            default:
                break;
        }
        // The flag, not the index, decides on the comma, because skipped values may come first.
        if (written) data += ",";
        written = true;
        data += "\"" + NuvAnalyticsSink::EscapeJSON(name) + "\":";
        // A text that holds a JSON array goes in as written; every other
        // text is escaped so that it cannot break out of its string.
        if (rawText && text.size() >= 2 && text[0] == '[')
            data += text;
        else
            data += "\"" + (rawText ? NuvAnalyticsSink::EscapeJSON(text) : text) + "\"";
    }
    data += "}";
    // Applied to the finished object, so names are reduced to 7 bits as well as values.
    parameters.emplace_back("data", SevenBit(data));
    parameters.emplace_back("v", std::to_string(v));
    parameters.emplace_back("l", std::to_string(l));
    return parameters;
}

void LogEvent(const char* eventName, const NuvNamedValueList& values, const NuvString& path) {
    NuvAnalyticsSink::LogCustomEvent(eventName, BuildEventParameters(values, path));
}

const char* GetCategoryName(int index) {
    // The range check comes before the table access; LogEventByCategory relies on the null to drop
    // an unknown index.
    return index >= 0 && index < NUM_EVENTS ? kCategoryNames[index] : nullptr;
}

void LogEventByCategory(int index, const NuvNamedValueList& values, const NuvString& path) {
    if (const char* name = GetCategoryName(index)) LogEvent(name, values, path);
}

void LogRevenue(const char* eventName, const char* valueName, int amount, const NuvString& path) {
    NuvAnalyticsRecord::Parameters parameters;
    AddPathParameters(parameters, path);
    const std::string event = eventName ? eventName : "";
    // For the configured revenue event the amount goes to the sink as its own argument, and
    // valueName is not used.
    if (event == Config().revenueEventName) {
        if (!path.empty()) parameters.emplace_back("tu", "direct");
        NuvAnalyticsSink::LogRevenue(amount, parameters);
        return;
    }
    const std::string value = valueName ? valueName : "";
    // These two names become parameters directly, as in BuildEventParameters, but no default is
    // added for the one not given. Any other name yields a data object with an unquoted number,
    // such as {"coins":50}.
    if (value == "l" || value == "v")
        parameters.emplace_back(value, std::to_string(amount));
    else
        parameters.emplace_back(
            "data", "{\"" + NuvAnalyticsSink::EscapeJSON(value) + "\":" + std::to_string(amount) + "}");
    NuvAnalyticsSink::LogCustomEvent(event.c_str(), parameters);
}

}  // namespace NuvAnalytics
