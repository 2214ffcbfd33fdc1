#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../ui/TextTestSupport.h"
#include "NuvTimeSource.h"
#include "QirUIScrollingTextLine.h"
#include "WindowSystemTestSupport.h"

using namespace wintest;

namespace {

constexpr float kFrame = 0.05f;

class ScrollingTextTest : public WindowSystemTest {
protected:
    // A line 50 wide in a window of its own, with the test font; ten "a" are 100 wide.
    QirUIScrollingTextLine* AddLine(const std::string& attributes, const char* text = "aaaaaaaaaa") {
        const std::string name = "Win" + std::to_string(m_windows++);
        AddMenuWindow(name, {},
                      "<QirUIScrollingTextLine><name>line</name><dimensions>50,10,0</dimensions>" +
                          attributes + "</QirUIScrollingTextLine>");
        auto* line = NuvCast<QirUIScrollingTextLine>(Root(("RootMenuWindow/" + name + "/line").c_str()));
        if (!line) return nullptr;
        line->SetFont(font.get());
        line->SetText(text);
        ui->LateUpdate();
        return line;
    }
    // One frame: the line's tick, then the sync pass that lays the text out.
    void Frame(QirUIScrollingTextLine* line) {
        NuvTimeStep step{};
        step.delta = NuvTime::Seconds(kFrame);
        line->Update(step);
        ui->LateUpdate();
    }
    std::vector<float> Offsets(QirUIScrollingTextLine* line, int frames) {
        std::vector<float> out;
        for (int i = 0; i < frames; ++i) {
            Frame(line);
            out.push_back(line->GetOffset());
        }
        return out;
    }

    texttest::FormatterScope formatter;
    texttest::TestFont font;
    int m_windows = 0;
};

void ExpectOffsets(const std::vector<float>& actual, const std::vector<float>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 0.01f) << "frame " << i + 1;
}

}  // namespace

TEST_F(ScrollingTextTest, BounceSwingsBetweenTheEndsWithAPauseAtEachTurn) {
    QirUIScrollingTextLine* line = AddLine("<scroll_always>true</scroll_always>");
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->GetTruncateText());
    EXPECT_TRUE(line->GetUseEllipsis());
    // 0.1 s pause, then 5 units a frame to just past the right end (50), a
    // 0.1 s pause there, then back.
    ExpectOffsets(Offsets(line, 18),
                  {0, 0, -5, -10, -15, -20, -25, -30, -35, -40, -45, -50, -55, -55, -55, -50, -45, -40});
    EXPECT_FALSE(line->GetTruncateText());
    EXPECT_FALSE(line->GetUseEllipsis());
    EXPECT_NEAR(line->GetTextOffset().x, -40.0f, 0.01f);
    EXPECT_EQ(line->GetDirection(), 1);

    // A text that fits stays where it is.
    QirUIScrollingTextLine* fits = AddLine("<scroll_always>true</scroll_always>", "aaaa");
    ASSERT_NE(fits, nullptr);
    ExpectOffsets(Offsets(fits, 6), {0, 0, 0, 0, 0, 0});

    // A centred text starts where it rests, centred (25 past each side), and
    // swings to its right end first.
    QirUIScrollingTextLine* centred = AddLine(
        "<scroll_always>true</scroll_always>"
        "<horizontal_justification>NUV_TEXT_HORI_JUSTIFY_CENTER</horizontal_justification>");
    ASSERT_NE(centred, nullptr);
    ExpectOffsets(Offsets(centred, 12), {0, 0, -5, -10, -15, -20, -25, -30, -30, -30, -25, -20});
    EXPECT_NEAR(centred->GetLayout().origin.x, -45.0f, 0.01f);
}

TEST_F(ScrollingTextTest, TickerTapeRunsShortTextsUnlessToldNotTo) {
    QirUIScrollingTextLine* runs =
        AddLine("<scroll_always>true</scroll_always><scroll_style>TICKER_TAPE</scroll_style>", "aaa");
    ASSERT_NE(runs, nullptr);
    const std::vector<float> offsets = Offsets(runs, 12);
    EXPECT_NEAR(offsets[2], -5.0f, 0.01f);
    // Once it has left on the left (past -30) it comes in again from the right edge.
    EXPECT_NEAR(offsets[8], -35.0f, 0.01f);
    EXPECT_NEAR(offsets[9], 45.0f, 0.01f);

    QirUIScrollingTextLine* still = AddLine(
        "<scroll_always>true</scroll_always><scroll_style>TICKER_TAPE</scroll_style>"
        "<never_scroll_if_shorter>true</never_scroll_if_shorter>",
        "aaa");
    ASSERT_NE(still, nullptr);
    ExpectOffsets(Offsets(still, 5), {0, 0, 0, 0, 0});
}

TEST_F(ScrollingTextTest, ScrollsOnlyOnTheFocusChainAndTruncatesAgainOnFocusLoss) {
    QirUIScrollingTextLine* line = AddLine("");
    ASSERT_NE(line, nullptr);
    ExpectOffsets(Offsets(line, 4), {0, 0, 0, 0});
    EXPECT_FALSE(line->IsStarted());

    ui->GetUIManager()->SetFocusNode(line, true);
    ASSERT_TRUE(line->IsInFocusPath());
    ExpectOffsets(Offsets(line, 4), {0, 0, -5, -10});
    EXPECT_FALSE(line->GetTruncateText());

    line->OnFocusChanged(false, true);
    EXPECT_TRUE(line->GetTruncateText());
    EXPECT_TRUE(line->GetUseEllipsis());
    EXPECT_FALSE(line->IsStarted());
    EXPECT_FLOAT_EQ(line->GetOffset(), 0.0f);

    // Setting the same text keeps the scroll; a new text resets it.
    Frame(line);
    Frame(line);
    Frame(line);
    const float moved = line->GetOffset();
    ASSERT_LT(moved, 0.0f);
    line->SetText("aaaaaaaaaa");
    EXPECT_FLOAT_EQ(line->GetOffset(), moved);
    line->SetText("aaaaaaaaaaa");
    EXPECT_FLOAT_EQ(line->GetOffset(), 0.0f);
    EXPECT_FALSE(line->IsStarted());
}

TEST_F(ScrollingTextTest, LeftResetRepeatsTheTextAndWrapsByOnePeriod) {
    QirUIScrollingTextLine* line =
        AddLine("<scroll_always>true</scroll_always><scroll_style>LEFT_RESET</scroll_style>", "aaa");
    ASSERT_NE(line, nullptr);
    Frame(line);
    // 30 wide source on a 50 wide line: two further copies after blanks.
    EXPECT_STREQ(line->GetText().c_str(), "aaa   aaa   aaa");
    // One period: "aaa   " plus a space's advance.
    const float period = -line->GetOffset();
    EXPECT_GT(period, 30.0f);
    for (int i = 0; i < 200; ++i) {
        Frame(line);
        ASSERT_GE(line->GetOffset(), -2.0f * period - 5.01f) << i;
    }
}
