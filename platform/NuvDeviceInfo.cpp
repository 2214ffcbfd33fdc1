#include "NuvDeviceInfo.h"

#include <sys/utsname.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
const char* FirstLocaleVariable() {
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && value[0] != '\0') return value;
    }
    return nullptr;
}

utsname Uname() {
    utsname u;
    if (uname(&u) != 0) std::memset(&u, 0, sizeof(u));
    return u;
}
}  // namespace

namespace NuvDeviceInfo {

std::string LanguageFromLocale(const std::string& locale) {
    // LANGUAGE may list several, separated by ':'; the first counts.
    std::string text = locale.substr(0, locale.find(':'));
    text = text.substr(0, text.find('.'));
    text = text.substr(0, text.find('@'));
    if (text.empty() || text == "C" || text == "POSIX") return std::string();
    for (char& c : text) {
        if (c == '_') c = '-';
    }
    return text;
}

std::string GetPreferredLanguage() {
    const char* value = FirstLocaleVariable();
    return value ? LanguageFromLocale(value) : std::string();
}

std::string GetLocaleCountry() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (!value || value[0] == '\0') continue;
        std::string language = LanguageFromLocale(value);
        size_t dash = language.find('-');
        return dash == std::string::npos ? std::string() : language.substr(dash + 1);
    }
    return std::string();
}

std::string GetSystemName() {
    return Uname().sysname;
}
std::string GetSystemVersion() {
    return Uname().release;
}
std::string GetMachineName() {
    return Uname().machine;
}

}  // namespace NuvDeviceInfo
