/*
 * Answers resource conditions from the device's resolution class, quality class and language. The
 * two classes are fixed at construction, whereas the language is asked for at each match, so it
 * can change while the game runs. Register enters the object under its condition keys and
 * subscribes it to the event hub, through which it later declares the profile's language key. The
 * destructor undoes both and drops the language source.
 */
#include "QirConsoleSettings.h"

#include <strings.h>

#include <cstring>

#include "NuvApplicationParameters.h"
#include "NuvDeviceInfo.h"
#include "QirApplication.h"
#include "QirEventsManager.h"
#include "QirProfileStore.h"

namespace {
struct Resolution {
    const char* name;
    int width;
    int height;
};
// Rows are indexed by the RESOLUTION_ values and must rise in height, since ResolutionForHeight
// takes the first one that is tall enough.
const Resolution kResolutions[] = {{"480x320", 480, 320}, {"1024x768", 1024, 768}, {"2048x1536", 2048, 1536}};

const char* const kLowQualityMachines[] = {"iPhone1,1", "iPhone1,2", "iPhone2,1", "iPhone3,1", "iPhone3,3",
                                           "iPod1,1",   "iPod2,1",   "iPod3,1",   "iPod4,1",   "iPad1,1"};
}  // namespace

QirConsoleSettings::LanguageSource QirConsoleSettings::s_languageSource = nullptr;

QirConsoleSettings::QirConsoleSettings() {
    const NuvApplicationParameters* parameters = NuvApplicationParameters::GetGlobal();
    // Without parameters the height 480 is used, which exceeds 320 and so gives the 1024x768
    // class.
    m_resolution = ResolutionForHeight(parameters ? parameters->m_framebufferHeight : 480);
    m_quality = QualityForMachine(NuvDeviceInfo::GetMachineName().c_str());
}

QirConsoleSettings::QirConsoleSettings(int framebufferHeight, const char* machineName)
    : m_resolution(ResolutionForHeight(framebufferHeight)), m_quality(QualityForMachine(machineName)) {}

QirConsoleSettings::~QirConsoleSettings() {
    // The hub may be gone already (an application ends it after the settings).
    const QirApplication* application = QirApplication::Get();
    // The stored hub pointer is only compared until the application confirms that it is still the
    // current hub.
    if (m_subscribedHub && application && application->m_eventsManager == m_subscribedHub)
        m_subscribedHub->ProfileDeclareKeys.RemoveMethod(this, &QirConsoleSettings::OnProfileDeclareKeys);
    ClearUserSettings();
    s_languageSource = nullptr;
}

int QirConsoleSettings::ResolutionForHeight(int framebufferHeight) {
    // A height of 640 passes over 320 and stops at 768, giving index 1. A height above 1536 fits
    // no row and gets the middle class.
    for (int i = 0; i < 3; ++i) {
        if (kResolutions[i].height >= framebufferHeight) return i;
    }
    return RESOLUTION_1024x768;
}

int QirConsoleSettings::QualityForMachine(const char* machineName) {
    // Names must match the list exactly; a null or unlisted name counts as high quality.
    if (machineName) {
        for (const char* low : kLowQualityMachines) {
            if (std::strcmp(machineName, low) == 0) return QUALITY_LOW;
        }
    }
    return QUALITY_HIGH;
}

void QirConsoleSettings::SetLanguageSource(LanguageSource source) {
    s_languageSource = source;
}

NuvString QirConsoleSettings::GetLanguagePrefix() {
    if (s_languageSource) return NuvString(s_languageSource());
    const QirApplication* application = QirApplication::Get();
    return NuvString(application ? application->GetDeviceLanguageCode() : "uk");
}

void QirConsoleSettings::OnProfileDeclareKeys() {
    const QirApplication* application = QirApplication::Get();
    QirProfileStore* store = application ? application->m_profileStore : nullptr;
    // The check keeps a second firing of the event from registering the key again.
    if (store && !store->HasKey("language")) store->RegisterString("language", NuvString(""), 4, nullptr);
}

void QirConsoleSettings::GetResolution(float& width, float& height) const {
    width = float(kResolutions[m_resolution].width);
    height = float(kResolutions[m_resolution].height);
}

bool QirConsoleSettings::Matches(const NuvString& key, const NuvString& value) {
    const char* k = key.c_str();
    const char* v = value.c_str();
    if (std::strcmp(k, "resolution") == 0) {
        for (int i = 0; i < 3; ++i) {
            // The first row with this name decides the answer; a name outside the table never
            // matches.
            if (std::strcmp(v, kResolutions[i].name) == 0) return m_resolution == i;
        }
        return false;
    }
    if (std::strcmp(k, "language") == 0) {
        NuvString prefix = GetLanguagePrefix();
        // Only the first two letters count, in any case, so "EN-us" matches "en". The length tests
        // are needed because two empty or equal one-letter texts would otherwise compare as equal.
        return std::strlen(v) >= 2 && prefix.size() >= 2 && strncasecmp(v, prefix.c_str(), 2) == 0;
    }
    if (std::strcmp(k, "capabilities") == 0) {
        if (std::strcmp(v, "low") == 0) return m_quality == QUALITY_LOW;
        if (std::strcmp(v, "high") == 0) return m_quality == QUALITY_HIGH;
        return false;
    }
    // The keys "controller_button" and "platform" end here too, so conditions on them are false.
    return false;
}

void QirConsoleSettings::Register() {
    for (const char* name : {"language", "resolution", "controller_button", "platform", "capabilities"})
        RegisterUserSetting(NuvString(name), this);
    const QirApplication* application = QirApplication::Get();
    // Subscribes at most once. If the hub does not exist yet, a later call can still subscribe.
    if (!m_subscribedHub && application && application->m_eventsManager) {
        m_subscribedHub = application->m_eventsManager;
        m_subscribedHub->ProfileDeclareKeys.AddMethod(this, &QirConsoleSettings::OnProfileDeclareKeys);
    }
}
