#include "NuvDeviceInfo.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
const char* FirstLocaleVariable()
{
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
    {
        const char* value = std::getenv(name);
        if (value && value[0] != '\0')
            return value;
    }
    return nullptr;
}

// "kB" figure of one /proc/meminfo line, in bytes; -1 when absent.
int64_t MemInfo(const char* key)
{
    FILE* f = std::fopen("/proc/meminfo", "r");
    if (!f)
        return -1;
    char line[256];
    int64_t result = -1;
    const size_t n = std::strlen(key);
    while (std::fgets(line, sizeof(line), f))
    {
        if (std::strncmp(line, key, n) == 0 && line[n] == ':')
        {
            long long kb = 0;
            if (std::sscanf(line + n + 1, "%lld", &kb) == 1)
                result = int64_t(kb) * 1024;
            break;
        }
    }
    std::fclose(f);
    return result;
}

utsname Uname()
{
    utsname u;
    if (uname(&u) != 0)
        std::memset(&u, 0, sizeof(u));
    return u;
}
}

namespace NuvDeviceInfo {

std::string LanguageFromLocale(const std::string& locale)
{
    // LANGUAGE may list several, separated by ':'; the first counts.
    std::string text = locale.substr(0, locale.find(':'));
    text = text.substr(0, text.find('.'));
    text = text.substr(0, text.find('@'));
    if (text.empty() || text == "C" || text == "POSIX")
        return std::string();
    for (char& c : text)
    {
        if (c == '_')
            c = '-';
    }
    return text;
}

std::string GetPreferredLanguage()
{
    const char* value = FirstLocaleVariable();
    return value ? LanguageFromLocale(value) : std::string();
}

std::string GetLocaleCountry()
{
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
    {
        const char* value = std::getenv(name);
        if (!value || value[0] == '\0')
            continue;
        std::string language = LanguageFromLocale(value);
        size_t dash = language.find('-');
        return dash == std::string::npos ? std::string() : language.substr(dash + 1);
    }
    return std::string();
}

std::string GetSystemName() { return Uname().sysname; }
std::string GetSystemVersion() { return Uname().release; }
std::string GetMachineName() { return Uname().machine; }

int64_t GetResidentMemory()
{
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f)
        return 0;
    long long size = 0, resident = 0;
    const int read = std::fscanf(f, "%lld %lld", &size, &resident);
    std::fclose(f);
    if (read != 2)
        return 0;
    return int64_t(resident) * int64_t(sysconf(_SC_PAGESIZE));
}

int64_t GetFreeMemory()
{
    int64_t available = MemInfo("MemAvailable");
    if (available < 0)
        available = MemInfo("MemFree");
    return available < 0 ? 0 : available;
}

int64_t GetUsedMemory()
{
    const int64_t total = MemInfo("MemTotal");
    if (total < 0)
        return 0;
    const int64_t used = total - GetFreeMemory();
    return used < 0 ? 0 : used;
}

int64_t GetUptimeSeconds()
{
    FILE* f = std::fopen("/proc/uptime", "r");
    if (!f)
        return 0;
    double seconds = 0.0;
    const int read = std::fscanf(f, "%lf", &seconds);
    std::fclose(f);
    return read == 1 ? int64_t(seconds) : 0;
}

}  // namespace NuvDeviceInfo
