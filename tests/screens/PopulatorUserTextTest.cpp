// A text handed to a populator as its user value ("UIRefreshPopulatedNodeWithUserdata")
// comes back as the same text; the same text keeps its value and no text is 0.
#include <gtest/gtest.h>

#include <string>

#include "QirUILuaLibrary.h"

TEST(PopulatorUserText, TextsTravelAsNumbers) {
    const uint32_t first = PopulatorUserTextValue("music_sky_01");
    const uint32_t second = PopulatorUserTextValue("album");
    EXPECT_NE(first, 0u);
    EXPECT_NE(first, second);
    EXPECT_EQ(PopulatorUserTextValue("music_sky_01"), first);
    EXPECT_EQ(std::string(PopulatorUserText(first)), "music_sky_01");
    EXPECT_EQ(std::string(PopulatorUserText(second)), "album");
    EXPECT_EQ(PopulatorUserTextValue(nullptr), 0u);
    EXPECT_EQ(PopulatorUserText(0), nullptr);
    EXPECT_EQ(PopulatorUserText(second + 1000), nullptr);
}
