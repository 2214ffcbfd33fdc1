#pragma once
// Device facts read from the environment and uname (memory and uptime
// figures come with the engine core).

#include <string>

namespace NuvDeviceInfo {

// Preferred language ("en", "pt-PT"), from LANGUAGE, LC_ALL, LC_MESSAGES,
// LANG in this order; empty when none gives one.
std::string GetPreferredLanguage();
// Country code of the current locale ("GB"), or empty.
std::string GetLocaleCountry();
std::string GetSystemName();     // uname sysname
std::string GetSystemVersion();  // uname release
std::string GetMachineName();    // uname machine

// Language parsing, exposed for the tests. A locale maps onto the names of
// the device-language list: the bare language code ("fr_FR.UTF-8" -> "fr",
// "pt_BR" -> "pt"), except Portugal's Portuguese ("pt_PT" -> "pt-PT") and the
// two Chinese scripts ("zh_CN" -> "zh-Hans", "zh_TW" -> "zh-Hant");
// "C"/"POSIX" -> "".
std::string LanguageFromLocale(const std::string& locale);

}  // namespace NuvDeviceInfo
