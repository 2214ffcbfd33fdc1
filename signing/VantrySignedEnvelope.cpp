/*
 * Writes and reads the signed request text by comparing fixed literals, without a JSON parser.
 * Head produces everything before the message; Open walks the same literals in the same order, so
 * a change to one must be matched in the other. IsOneJSONObject stands apart and keeps no result
 * but its verdict.
 */
#include "VantrySignedEnvelope.h"

#include <cctype>

namespace {

// Reads "<text>" at the front of rest (no escapes) and the given text after it.
bool TakeQuoted(std::string_view& rest, std::string& out, std::string_view after) {
    if (rest.empty() || rest.front() != '"') return false;
    const size_t close = rest.find('"', 1);
    if (close == std::string_view::npos) return false;
    // The opening quote is at index 0, so for "ab" close is 3 and the text is 2 characters long.
    const std::string_view text = rest.substr(1, close - 1);
    if (text.find('\\') != std::string_view::npos) return false;
    rest.remove_prefix(close + 1);
    if (rest.substr(0, after.size()) != after) return false;
    rest.remove_prefix(after.size());
    out.assign(text);
    return true;
}

}  // namespace

NuvString VantrySignedEnvelope::Quote(const NuvString& text) {
    if (text.empty()) return "\"\"";
    if (text[0] == '"' || text[0] == '[' || text[0] == '{') return text;
    return NuvString("\"") + text + "\"";
}

NuvString VantrySignedEnvelope::Head(const NuvString& applicationKey, const NuvString& hash) {
    return NuvString("{\"key\":") + Quote(applicationKey) + ",\"hash\":" + Quote(hash) + ",\"msg\":";
}

bool VantrySignedEnvelope::Open(std::string_view body, std::string& key, std::string& hash,
                                std::string_view& message) {
    constexpr std::string_view kStart = "{\"key\":";
    if (body.substr(0, kStart.size()) != kStart) return false;
    std::string_view rest = body.substr(kStart.size());
    if (!TakeQuoted(rest, key, ",\"hash\":") || !TakeQuoted(rest, hash, ",\"msg\":")) return false;
    // The shortest remainder is {}}, an empty message object plus the envelope's own closing
    // brace.
    if (rest.size() < 3 || rest.back() != '}' || rest.front() != '{') return false;
    // Drops only the envelope's brace. The view points into body, so body must outlive message.
    message = rest.substr(0, rest.size() - 1);
    return true;
}

bool VantrySignedEnvelope::IsOneJSONObject(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i == text.size() || text[i] != '{') return false;
    int depth = 0;
    bool inString = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // Skips the escaped character, so \" does not end the string.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (--depth < 0) return false;
            // The first object is complete here; for {}{} the scan stops at index 2 and the final
            // comparison fails.
            if (depth == 0) {
                ++i;
                break;
            }
        }
    }
    if (depth != 0 || inString) return false;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    return i == text.size();
}
