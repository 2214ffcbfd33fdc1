/*
 * Keeps one version string for the whole process: Read replaces it, with an empty text if the
 * parameter is absent, and Get returns a reference to that string.
 */
#include "VantryAppVersion.h"

#include "NuvLog.h"
#include "NuvMutex.h"

namespace {
NuvMutex g_lock;
NuvString& Version() {
    static NuvString version;
    return version;
}
}  // namespace

void VantryAppVersion::Read(const NuvNamedValueList& parameters) {
    NuvString text;
    if (const NuvNamedValue* value = parameters.GetNamedValue("app_version")) text = value->GetAsString();
    NuvMutexLock guard(g_lock);
    Version() = text;
    NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_INFO, "App version: %s", text.c_str());
}

const NuvString& VantryAppVersion::Get() {
    return Version();
}
