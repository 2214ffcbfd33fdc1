#pragma once
// The device's display resolution class and quality class, answered to
// resource conditions ("resolution", "capabilities", "language").

#include "QirUserSetting.h"

class QirEventsManager;

class QirConsoleSettings : public QirUserSetting {
public:
    enum { RESOLUTION_480x320 = 0, RESOLUTION_1024x768 = 1, RESOLUTION_2048x1536 = 2 };
    enum { QUALITY_LOW = 0, QUALITY_HIGH = 1 };

    // From the application parameters' framebuffer height and the machine name.
    QirConsoleSettings();
    QirConsoleSettings(int framebufferHeight, const char* machineName);
    // Empties the whole user-setting registry.
    ~QirConsoleSettings() override;

    bool Matches(const NuvString& key, const NuvString& value) override;
    // Registers under "language", "resolution", "controller_button",
    // "platform" and "capabilities", in this order.
    virtual void Register();

    // Width and height of the current resolution class.
    void GetResolution(float& width, float& height) const;
    int GetResolutionIndex() const { return m_resolution; }
    int GetQuality() const { return m_quality; }

    // Resolution class for a framebuffer height; quality for a machine name.
    static int ResolutionForHeight(int framebufferHeight);
    static int QualityForMachine(const char* machineName);
    // The language prefix the "language" condition compares with: the menu
    // script host's current language, asked through the source the
    // application gives (until these settings are destroyed); without one,
    // the device's language.
    static NuvString GetLanguagePrefix();
    using LanguageSource = const char* (*)();
    static void SetLanguageSource(LanguageSource source);
    // Declares the profile's "language" key (empty until the player chooses).
    void OnProfileDeclareKeys();

    int m_resolution = RESOLUTION_1024x768;
    int m_quality = QUALITY_HIGH;

private:
    static LanguageSource s_languageSource;
    QirEventsManager* m_subscribedHub = nullptr;
};
