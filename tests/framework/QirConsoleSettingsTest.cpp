/*
 * Checks settings that answer key and value conditions: resolution comes from the framebuffer
 * height, quality from the machine name and language from a two-character prefix. Most tests build
 * settings directly and ask them for a value or a match. The language source and the registry of
 * user settings are shared between instances, and destroying settings is expected to reset both,
 * so the tests that touch them control when that happens.
 */
#include <gtest/gtest.h>

#include "QirConsoleSettings.h"

namespace {

TEST(ConsoleSettings, ResolutionFromFramebufferHeight) {
    struct Case {
        int height;
        int resolution;
        float w, h;
    };
    // The rows sit on both sides of the limits: 320 gives index 0 and 321 gives 1, while 1536
    // gives 2 and 1537 drops back to 1. A taller framebuffer therefore does not always mean a
    // larger resolution.
    const Case cases[] = {
        {320, 0, 480, 320},    {640, 1, 1024, 768},   {768, 1, 1024, 768},  {321, 1, 1024, 768},
        {1080, 2, 2048, 1536}, {1536, 2, 2048, 1536}, {1537, 1, 1024, 768}, {2160, 1, 1024, 768},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        QirConsoleSettings settings(c.height, "x86_64");
        EXPECT_EQ(settings.GetResolutionIndex(), c.resolution);
        float w = 0, h = 0;
        settings.GetResolution(w, h);
        // Exact comparison is fine here because these whole numbers have exact float
        // representations.
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
    }
}

TEST(ConsoleSettings, QualityFromMachineName) {
    for (const char* low : {"iPhone1,1", "iPhone3,3", "iPod4,1", "iPad1,1"})
        EXPECT_EQ(QirConsoleSettings(640, low).GetQuality(), QirConsoleSettings::QUALITY_LOW) << low;
    // "iPad1,2" is high although "iPad1,1" is low, so the part before the comma does not decide
    // the quality. Empty and null names also give high.
    for (const char* high : {"x86_64", "aarch64", "iPhone4,1", "iPad1,2", ""})
        EXPECT_EQ(QirConsoleSettings(640, high).GetQuality(), QirConsoleSettings::QUALITY_HIGH) << high;
    EXPECT_EQ(QirConsoleSettings(640, nullptr).GetQuality(), QirConsoleSettings::QUALITY_HIGH);
}

TEST(ConsoleSettings, MatchesTable) {
    QirConsoleSettings high1024(640, "x86_64");
    QirConsoleSettings low480(320, "iPhone1,1");
    QirConsoleSettings high2048(1536, "x86_64");
    struct Case {
        // A pointer lets many rows share the three settings objects above.
        QirConsoleSettings* s;
        const char* key;
        const char* value;
        bool expected;
    };
    // A known key is not enough for a match. For height 640 the resolution is 1024x768, so
    // "480x320" fails, and so does "1136x640", which belongs to none of the three resolutions.
    const Case cases[] = {
        {&high1024, "resolution", "1024x768", true},  {&high1024, "resolution", "480x320", false},
        {&low480, "resolution", "480x320", true},     {&high2048, "resolution", "2048x1536", true},
        {&high2048, "resolution", "1024x768", false}, {&high1024, "resolution", "1136x640", false},
        {&high1024, "capabilities", "high", true},    {&high1024, "capabilities", "low", false},
        {&low480, "capabilities", "low", true},       {&low480, "capabilities", "high", false},
        {&low480, "capabilities", "medium", false},   {&high1024, "capabilities", "medium", false},
        {&high1024, "controller_button", "a", false}, {&high1024, "platform", "ios", false},
        {&high1024, "other", "1024x768", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.s->Matches(c.key, c.value), c.expected) << c.key << "=" << c.value;
}

TEST(ConsoleSettings, LanguageComparesTwoCharactersIgnoringCase) {
    // Without an application the prefix is the default code.
    ASSERT_EQ(QirConsoleSettings::GetLanguagePrefix(), NuvString("uk"));
    QirConsoleSettings settings(640, "x86_64");
    // The first two characters "UK" equal "uk" without regard to case, and "-en" is ignored. The
    // value "u" below fails because it is too short.
    EXPECT_TRUE(settings.Matches("language", "UK-en"));
    EXPECT_TRUE(settings.Matches("language", "uk"));
    EXPECT_FALSE(settings.Matches("language", "u"));
    EXPECT_FALSE(settings.Matches("language", "fr"));
}

// The "language" condition follows the menu script host's language once the
// application gives it as the source, whatever the device says, and the
// device's again once the settings that were given it are gone.
const char* g_hostLanguage = "";
// Reading a global lets each row change the language without giving the source again.
const char* HostLanguage() {
    return g_hostLanguage;
}

TEST(ConsoleSettings, LanguageIsTheScriptHostsWhileASourceIsGiven) {
    struct Case {
        const char* host;
        const char* value;
        bool expected;
    };
    // An empty host language matches nothing, not even an empty value, and does not fall back to
    // "uk".
    const Case cases[] = {
        {"fr", "fr", true},  {"fr", "FR-ca", true}, {"fr", "uk", false}, {"de", "de", true},
        {"de", "fr", false}, {"", "uk", false},     {"", "", false},
    };
    {
        // The inner block destroys the settings before the last check, which also keeps the shared
        // source from reaching later tests.
        QirConsoleSettings settings(640, "x86_64");
        QirConsoleSettings::SetLanguageSource(&HostLanguage);
        for (const Case& c : cases) {
            g_hostLanguage = c.host;
            EXPECT_EQ(settings.Matches("language", c.value), c.expected) << c.host << " / " << c.value;
            EXPECT_EQ(QirConsoleSettings::GetLanguagePrefix(), NuvString(c.host));
        }
    }
    // The last row left the host language empty, so getting "uk" here shows that the source is no
    // longer asked.
    EXPECT_EQ(QirConsoleSettings::GetLanguagePrefix(), NuvString("uk"));
}

TEST(ConsoleSettings, RegistersFiveKeysAndEmptiesRegistryWhenDestroyed) {
    // The registry is shared, so entries left by other code would upset the count of five.
    QirUserSetting::ClearUserSettings();
    auto* settings = new QirConsoleSettings(640, "x86_64");
    settings->Register();
    EXPECT_EQ(QirUserSetting::GetUserSettingCount(), 5);
    for (const char* key : {"language", "resolution", "controller_button", "platform", "capabilities"})
        EXPECT_EQ(QirUserSetting::FindUserSetting(key), settings) << key;
    EXPECT_EQ(QirUserSetting::FindUserSetting("quality"), nullptr);

    // A later registration under a name replaces the earlier one.
    QirConsoleSettings other(320, "x86_64");
    QirUserSetting::RegisterUserSetting("resolution", &other);
    EXPECT_EQ(QirUserSetting::FindUserSetting("resolution"), &other);
    // This value tells the two objects apart: the replacement was built with height 320, while the
    // first would match "1024x768".
    EXPECT_TRUE(QirUserSetting::FindUserSetting("resolution")->Matches("resolution", "480x320"));

    // The count must reach 0 even though "resolution" now belongs to the other object, so
    // destruction clears the whole registry and not just its own entries.
    delete settings;
    EXPECT_EQ(QirUserSetting::GetUserSettingCount(), 0);
}

}  // namespace
