#pragma once
// Engine core start-up: the time base, the build number, the file system with
// its "fs", "storage" and "cache" mounts, the optional log, the resource
// factory with the global resource set and the global translation manager.
// Beside it, the platform's memory and uptime figures.

#include <cstdint>

#include "NuvString.h"

class NuvCore {
public:
    // Brings the process-wide services up in order (see NuvCore.cpp). The
    // folders come from the global application parameters: the bundle folder
    // is mounted as "fs", the private documents and caches folders as
    // "storage" and "cache" when those folders exist. The log is initialised
    // only when logSwitch is 1. Always returns 1.
    static int Initialise(int heap, int logSwitch);

    // Deletes the global translation manager, shuts the log down, then shuts
    // the file system down (reader joined, mounted drivers deleted). The
    // resource factory and the global resource set belong to their owners
    // (the framework destroys the global set).
    static void Shutdown();

    // Derives the build number text and value from the global parameters'
    // build date and time; both go back to the parameters (m_buildText,
    // m_buildNumber) and are kept here too.
    static void SetBuildInfo();

    // The derivation itself. date: "Mmm d yyyy" ("Jun 16 2015"); time:
    // "hh:mm:ss". text = "%02d%02d%02d%02d" of year, month, day, hour
    // ("15061616"); value = the decimal of "%02d%02d%02d%02d%02d" of year,
    // month, day, hour, minute, in 64 bits. Years of 101 and above lose 2000;
    // an unknown month name gives 0. Null texts read as empty.
    static void ComputeBuildInfo(const char* date, const char* time, NuvString& text, int64_t& value);

    // The value set by the last SetBuildInfo (0 before).
    static int64_t GetBuildNumber();
    // The text set by the last SetBuildInfo (empty before).
    static const NuvString& GetBuildText();

    static bool IsInitialised();
};

// Platform statistics, read from procfs. Each returns -1 when its source
// cannot be read.
// Free memory in bytes (MemFree of meminfo).
int64_t NuvPlatformGetFreeMemory();
// Used memory in bytes: active + inactive + unevictable pages (the pages the
// kernel keeps on its in-use lists), in 64 bits.
int64_t NuvPlatformGetUsedMemory();
// Resident size of this process in bytes (statm).
int64_t NuvPlatformGetResidentMemory();
// Seconds since the machine started: the calendar time minus btime of stat;
// -1 when btime is missing or 0.
int64_t NuvPlatformGetUptime();

// Folder the statistics read instead of "/proc" (for tests); null or empty
// restores "/proc". It must hold "meminfo", "stat" and "self/statm".
void NuvPlatformSetProcRoot(const char* root);
