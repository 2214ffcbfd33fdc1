/*
 * Settles the values the game starts with and gathers the name/value list that describes the
 * device. The constructor fixes the language, bundle folder, documents path and log path, so these
 * can be read as soon as the object exists. FillDeviceInfo and ResetScreenMetrics are separate
 * steps that the constructor does not run: the first copies the application name as it stands at
 * the call, the second uses the framebuffer size as it stands at the call, so both values must be
 * set beforehand. Scripts see the same session list through the binding made in RegisterClass.
 */
#include "QirApplicationParameters.h"

#include <cinttypes>
#include <cstdio>

#include "NuvCore.h"
#include "NuvDeviceInfo.h"
#include "NuvPlatformFolders.h"
#include "NuvTypeRegistry.h"
#include "NuviOSDeviceIdentifierTools.h"

// The project's version, given by the build.
#ifndef ZOV_VERSION
#define ZOV_VERSION "0.0"
#endif
#ifndef ZOV_SHORT_VERSION
// A build that gives only the long version reports it as the short one too; a build that gives
// neither reports "0.0" for both.
#define ZOV_SHORT_VERSION ZOV_VERSION
#endif

QirApplicationParameters::QirApplicationParameters() {
    // English stands when the platform names no preferred language.
    m_language = "en";
    const std::string preferred = NuvDeviceInfo::GetPreferredLanguage();
    if (!preferred.empty()) m_language = preferred.c_str();

    const std::string bundle = NuvPlatformFolders::GetBundleFolder();
    // At most 1023 bytes are kept, so a 1500-byte path loses its last 477.
    m_bundleFolder = NuvString(bundle.c_str(), bundle.size() > 1023 ? 1023 : bundle.size());

    const std::string documents = NuvPlatformFolders::GetDocumentsFolder();
    if (!documents.empty()) {
        // A folder that cannot be created ends the creation; the path is kept.
        NuvPlatformFolders::CreateFolderPath(documents, 0777);
        // A folder "/home/a/docs" gives "fs:/home/a/docs/" here and "fs:/home/a/docs/log.txt" as
        // the log path. The closing slash lets file names be appended directly.
        NuvString::Format(m_documentsPath, "fs:%s/", documents.c_str());
        m_logFilePath = m_documentsPath;
        m_logFilePath += "log.txt";
    }
}

QirApplicationParameters::~QirApplicationParameters() {
    m_sessionParameters.Clear();
}

const char* QirApplicationParameters::GetShortVersion() {
    return ZOV_SHORT_VERSION;
}

void QirApplicationParameters::FillDeviceInfo() {
    // Reused for each figure below, so every text must be handed over before the next one is
    // printed. The longest 64-bit decimal takes 20 characters plus the terminator.
    char number[32];
    NuvNamedValueList& p = m_sessionParameters;
    p.SetValue("os", NuvString(NuvDeviceInfo::GetSystemName().c_str()));
    p.SetValue("osversion", NuvString(NuvDeviceInfo::GetSystemVersion().c_str()));
    p.SetValue("device", NuvString(NuvDeviceInfo::GetMachineName().c_str()));
    // A desktop window is neither; it reports the handset idiom.
    p.SetValue("device_type", NuvString("iphone"));
    p.SetValue("locale", NuvString(NuvDeviceInfo::GetLocaleCountry().c_str()));
    p.SetValue("appname", m_applicationName);
    p.SetValue("bundleversion", NuvString(ZOV_SHORT_VERSION));
    p.SetValue("bundleversionlong", NuvString(ZOV_VERSION));
    // Memory figures in 64 bits: a 32-bit "%d" wraps above 2 GiB.
    std::snprintf(number, sizeof(number), "%" PRId64, NuvPlatformGetResidentMemory());
    p.SetValue("memused", NuvString(number));
    std::snprintf(number, sizeof(number), "%" PRId64, NuvPlatformGetFreeMemory());
    p.SetValue("memfree", NuvString(number));
    std::snprintf(number, sizeof(number), "%" PRId64, NuvPlatformGetUsedMemory());
    p.SetValue("totalmemused", NuvString(number));
    std::snprintf(number, sizeof(number), "%" PRId64, NuvPlatformGetUptime());
    p.SetValue("uptime", NuvString(number));
    p.SetValue("udid", NuvGetMacAddressHash());
    p.SetValue("app_version", NuvString(ZOV_SHORT_VERSION));
    p.SetValue("carrier", NuvString(""));
}

void QirApplicationParameters::ResetScreenMetrics() {
    // A height of 0 gives 1 instead of a division by zero. The casts keep the fraction: 1920 by
    // 1080 gives about 1.78, not 1.
    m_aspectRatio = m_framebufferHeight ? float(m_framebufferWidth) / float(m_framebufferHeight) : 1.0f;
    m_uiScaleX = m_uiScaleY = 1.0f;
    m_pixelOffsetX = m_pixelOffsetY = 0.0f;
    m_referenceFactorX = m_referenceFactorY = 1.0f;
    m_scaleFactor[0] = m_scaleFactor[1] = 1.0f;
}

void QirApplicationParameters::RegisterClass(NuvTypeRegistry* registry) {
    if (!registry) return;
    NuvLuaClassBinder::Begin<QirApplicationParameters>(registry, "NuvObject")
        .AddVariable("version", &QirApplicationParameters::m_version)
        .AddVariable("language", &QirApplicationParameters::m_language)
        .AddObjectVariable("session_parameters", &QirApplicationParameters::m_sessionParameters);
}
