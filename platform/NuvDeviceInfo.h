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

// Language parsing, exposed for the tests: "pt_PT.UTF-8" -> "pt-PT",
// "C"/"POSIX" -> "".
std::string LanguageFromLocale(const std::string& locale);

}  // namespace NuvDeviceInfo
