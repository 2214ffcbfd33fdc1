/*
 * Starts the engine's shared services in a fixed order and shuts them down, turns the compile date
 * and time into a build text and number, and reads memory and uptime figures from files under a
 * proc folder. The application parameters should exist before Initialise, which takes paths,
 * names, build date and log settings from them and otherwise uses fallbacks. Build data is set
 * before the start-up log lines because they print it. The statistics functions read their files
 * anew on each call and return -1 when a figure cannot be obtained.
 */
#include "NuvCore.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>

#include "NuvApplicationParameters.h"
#include "NuvFileSystem.h"
#include "NuvLinuxFileSystemDriver.h"
#include "NuvLog.h"
#include "NuvRelativeFileSystemDriver.h"
#include "NuvResourceFactory.h"
#include "NuvResourceSet.h"
#include "NuvTime.h"
#include "NuvTranslationManager.h"

namespace {
const char* const kCoreVersion = "1.0";
const char* const kCoreIdent = "Nuv engine core, Linux build";

// Makes a repeated Initialise do nothing; Shutdown clears it, so a later Initialise runs the whole
// start-up again.
bool s_initialised = false;
int64_t s_buildNumber = 0;

NuvString& BuildText() {
    // Constructed on first use, so it does not depend on the order in which static objects of
    // different source files are set up.
    static NuvString text;
    return text;
}

std::string& ProcRoot() {
    static std::string root = "/proc";
    return root;
}

// Mounts a folder of the "fs" driver under name when the folder exists.
void MountFolder(const char* name, NuvFileSystemDriver* fs, const NuvString& folder) {
    if (folder.empty() || !fs->DirectoryExists(folder.c_str())) {
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_WARN, "NuvCore - no folder for \"%s\", not mounted", name);
        return;
    }
    auto* driver = new NuvRelativeFileSystemDriver(fs, folder.c_str());
    // A failed mount leaves the driver with this function, which deletes it; after a successful
    // one it must stay alive for the file system.
    if (!NuvFileSystem::Mount(name, driver)) delete driver;
}

// Value in kB of one "Name:   value kB" line of meminfo, in bytes; -1 when
// the file or the line is missing.
int64_t MemInfoBytes(const char* key) {
    const std::string path = ProcRoot() + "/meminfo";
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return -1;
    const size_t keyLength = std::strlen(key);
    char line[256];
    int64_t result = -1;
    while (std::fgets(line, sizeof(line), f)) {
        // The colon check demands the whole key: "Active" must not match the line "Active(anon):".
        if (std::strncmp(line, key, keyLength) != 0 || line[keyLength] != ':') continue;
        char* end = nullptr;
        const long long kb = std::strtoll(line + keyLength + 1, &end, 10);
        // An end pointer that has not moved means no digits were found, which keeps -1 apart from
        // a real 0. A value of 2048 kB gives 2097152.
        if (end != line + keyLength + 1 && kb >= 0) result = int64_t(kb) * 1024;
        break;
    }
    std::fclose(f);
    return result;
}
}  // namespace

// ---------------------------------------------------------------------------
// Start-up and shutdown

int NuvCore::Initialise(int heap, int logSwitch) {
    if (s_initialised) return 1;
    NuvApplicationParameters* params = NuvApplicationParameters::GetGlobal();

    NuvTimeInit();
    SetBuildInfo();

    auto* fs = new NuvLinuxFileSystemDriver(params ? params->GetBundlePath().c_str() : nullptr);
    NuvFileSystem::StartAsyncRead();
    if (!NuvFileSystem::Mount("fs", fs)) {
        delete fs;
        // Null here makes the code below skip the two folders, whose drivers work on top of this
        // one.
        fs = nullptr;
    }
    if (fs && params) {
        MountFolder("storage", fs, params->GetPrivateDocumentsPath());
        MountFolder("cache", fs, params->GetCachesPath());
    }

    // Any switch value other than 1, or missing parameters, leaves NuvLogInit uncalled.
    if (logSwitch == 1 && params) NuvLogInit(params->m_logFilePath, uint32_t(params->m_logFlags));

    NuvLog(LOGCHANNEL_ALWAYS, LOGTYPE_ALWAYS, "Name : %s ( %s )",
           params ? params->m_applicationName.c_str() : "", params ? params->m_shortCode.c_str() : "");
    NuvLog(LOGCHANNEL_ALWAYS, LOGTYPE_ALWAYS, "Build: %s ( %s )", BuildText().c_str(), "ios");

    // The platform's core hook has nothing to do here.

    NuvResourceFactory::Create(heap);
    NuvResourceSet::CreateGlobal(heap, params ? params->m_globalResourceSetSize : 1024);

    // An existing manager is reused. The pointer is not kept here, because Shutdown deletes
    // whatever GetGlobal returns.
    if (!NuvTranslationManager::GetGlobal()) new NuvTranslationManager();

    NuvLog(LOGCHANNEL_ALWAYS, LOGTYPE_ALWAYS, "NuvCore v%s Initialised. ( %s )", kCoreVersion, kCoreIdent);
    s_initialised = true;
    return 1;
}

void NuvCore::Shutdown() {
    delete NuvTranslationManager::GetGlobal();
    NuvLogShutdown();
    NuvFileSystem::Shutdown();
    s_initialised = false;
}

bool NuvCore::IsInitialised() {
    return s_initialised;
}

// ---------------------------------------------------------------------------
// Build number

void NuvCore::ComputeBuildInfo(const char* date, const char* time, NuvString& text, int64_t& value) {
    static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // "Mar  5 2024" and "14:07:30" give the text "24030514" and the value 2403051407. Parts that
    // cannot be read stay 0, so null inputs give "00000000" and 0.
    char monthName[16] = {0};
    int day = 0, year = 0, hour = 0, minute = 0, second = 0;
    // The width 15 leaves room for the terminator in monthName, and %d skips the extra space
    // before a one-digit day.
    std::sscanf(date ? date : "", "%15s %d %d", monthName, &day, &year);
    std::sscanf(time ? time : "", "%d:%d:%d", &hour, &minute, &second);
    // 2024 becomes 24, while a year already given as 24 is left alone.
    if (year >= 101) year -= 2000;
    // Stays 0 when the name matches no month; the comparison is case-sensitive.
    int month = 0;
    for (int i = 0; i < 12; ++i) {
        if (std::strcmp(monthName, kMonths[i]) == 0) {
            month = i + 1;
            break;
        }
    }

    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%02d%02d%02d%02d", year, month, day, hour);
    text = buffer;
    // Read in 64 bits: from 2022 on the ten digits no longer fit 32.
    std::snprintf(buffer, sizeof(buffer), "%02d%02d%02d%02d%02d", year, month, day, hour, minute);
    // Base 10 is given outright because a year such as 09 puts a leading zero in front, which base
    // 0 would read as octal.
    value = int64_t(std::strtoll(buffer, nullptr, 10));
}

void NuvCore::SetBuildInfo() {
    NuvApplicationParameters* params = NuvApplicationParameters::GetGlobal();
    NuvString text;
    int64_t value = 0;
    ComputeBuildInfo(params ? params->m_buildDate.c_str() : nullptr,
                     params ? params->m_buildTime.c_str() : nullptr, text, value);
    // A copy is kept here as well, so the getters work without application parameters.
    BuildText() = text;
    s_buildNumber = value;
    if (params) {
        params->m_buildText = text;
        params->m_buildNumber = value;
    }
}

int64_t NuvCore::GetBuildNumber() {
    // 0 until SetBuildInfo has run; the build text is empty until then.
    return s_buildNumber;
}

const NuvString& NuvCore::GetBuildText() {
    return BuildText();
}

// ---------------------------------------------------------------------------
// Platform statistics

void NuvPlatformSetProcRoot(const char* root) {
    // Null or an empty string restores the default folder.
    ProcRoot() = (root && root[0]) ? root : "/proc";
}

int64_t NuvPlatformGetFreeMemory() {
    return MemInfoBytes("MemFree");
}

int64_t NuvPlatformGetUsedMemory() {
    // Each figure opens meminfo again, so the parts of the sum may come from slightly different
    // moments.
    const int64_t active = MemInfoBytes("Active");
    const int64_t inactive = MemInfoBytes("Inactive");
    if (active < 0 || inactive < 0) return -1;
    // Older kernels lack the unevictable list; it then counts as empty.
    const int64_t unevictable = MemInfoBytes("Unevictable");
    return active + inactive + (unevictable < 0 ? 0 : unevictable);
}

int64_t NuvPlatformGetResidentMemory() {
    const std::string path = ProcRoot() + "/self/statm";
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return -1;
    long long size = 0, resident = 0;
    // The fields are counts of pages. The first is read just to reach the second: 300 resident
    // pages of 4096 bytes give 1228800.
    const int read = std::fscanf(f, "%lld %lld", &size, &resident);
    std::fclose(f);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (read != 2 || resident < 0 || pageSize <= 0) return -1;
    return int64_t(resident) * int64_t(pageSize);
}

int64_t NuvPlatformGetUptime() {
    const std::string path = ProcRoot() + "/stat";
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return -1;
    char line[512];
    long long bootTime = 0;
    // A line longer than the buffer, as the interrupt counters can be, arrives in pieces; those
    // hold numbers and do not match "btime ".
    while (std::fgets(line, sizeof(line), f)) {
        if (std::strncmp(line, "btime ", 6) == 0) {
            bootTime = std::strtoll(line + 6, nullptr, 10);
            break;
        }
    }
    std::fclose(f);
    // Covers both a missing line and a value without digits, since each leaves 0.
    if (bootTime <= 0) return -1;
    // The result is in seconds: a clock of 1700003600 and a boot time of 1700000000 give 3600.
    return int64_t(std::time(nullptr)) - int64_t(bootTime);
}
