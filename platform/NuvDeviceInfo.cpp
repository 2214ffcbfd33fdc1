#include "NuvDeviceInfo.h"

#include <sys/utsname.h>

#include <cctype>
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

// "ll_CC.codeset@modifier" (LANGUAGE may list several, separated by ':'; the
// first counts) into the lower-case language and the upper-case region; false
// for "C", "POSIX" and texts without a language.
bool SplitLocale(const std::string& locale, std::string& language, std::string& region) {
    std::string text = locale.substr(0, locale.find(':'));
    text = text.substr(0, text.find('.'));
    text = text.substr(0, text.find('@'));
    const size_t separator = text.find_first_of("_-");
    language = text.substr(0, separator);
    region = separator == std::string::npos ? std::string() : text.substr(separator + 1);
    if (language.empty() || language == "C" || language == "POSIX") return false;
    for (char& c : language) c = char(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : region) c = char(std::toupper(static_cast<unsigned char>(c)));
    return true;
}

utsname Uname() {
    utsname u;
    if (uname(&u) != 0) std::memset(&u, 0, sizeof(u));
    return u;
}
}  // namespace

namespace NuvDeviceInfo {

std::string LanguageFromLocale(const std::string& locale) {
    std::string language, region;
    if (!SplitLocale(locale, language, region)) return std::string();
    // Preferred languages are named as the device-language list names them:
    // a bare code, except the variants that list keeps apart.
    if (language == "pt" && region == "PT") return "pt-PT";
    if (language == "zh") {
        if (region == "TW" || region == "HK" || region == "MO") return "zh-Hant";
        return "zh-Hans";
    }
    return language;
}

std::string GetPreferredLanguage() {
    const char* value = FirstLocaleVariable();
    return value ? LanguageFromLocale(value) : std::string();
}

std::string GetLocaleCountry() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (!value || value[0] == '\0') continue;
        std::string language, region;
        return SplitLocale(value, language, region) ? region : std::string();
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
