#pragma once
// Device facts read from the environment, uname and /proc.

#include <cstdint>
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
// Memory figures in bytes and uptime in seconds; 0 when unknown.
int64_t GetResidentMemory();
int64_t GetFreeMemory();
int64_t GetUsedMemory();
int64_t GetUptimeSeconds();

// Language parsing, exposed for the tests: "pt_PT.UTF-8" -> "pt-PT",
// "C"/"POSIX" -> "".
std::string LanguageFromLocale(const std::string& locale);

}  // namespace NuvDeviceInfo
