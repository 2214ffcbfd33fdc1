// Checks of the texts players send: identities (GUIDs, tokens, board names)
// and the names other players see.
#pragma once

#include <cstdint>
#include <random>
#include <string>

// Non-empty, at most maxBytes, printable ASCII without spaces.
inline bool ZovIsIdentityText(const std::string& text, size_t maxBytes) {
    if (text.empty() || text.size() > maxBytes) return false;
    for (unsigned char c : text)
        if (c <= 0x20 || c >= 0x7F) return false;
    return true;
}

// The text without control characters, with leading and trailing spaces
// removed (UTF-8 passes unchanged).
inline std::string ZovCleanDisplayText(const std::string& text) {
    std::string clean;
    for (unsigned char c : text)
        if (c >= 0x20 && c != 0x7F) clean += char(c);
    const size_t first = clean.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    const size_t last = clean.find_last_not_of(' ');
    return clean.substr(first, last - first + 1);
}

// A random identity of 32 lowercase hexadecimal characters (sessions,
// message guids).
inline std::string ZovRandomHex() {
    std::random_device device;
    static const char kHex[] = "0123456789abcdef";
    std::string id;
    for (int i = 0; i < 4; ++i) {
        const uint32_t word = device();
        for (int shift = 0; shift < 32; shift += 4) id += kHex[(word >> shift) & 0xF];
    }
    return id;
}
