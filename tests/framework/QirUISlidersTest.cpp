/*
 * Loads sliders from XML, sets their values and reads the result from their children. The
 * continuous slider draws its value by the width of its second child, the discrete one by showing
 * one node of each on/off pair. Both find these children by position, so the order in the XML is
 * part of what is tested. Every slider gets a window of its own, which lets one test load several.
 */
#include <gtest/gtest.h>

#include <string>

#include "NuvUIImage.h"
#include "QirUIContinuousSlider.h"
#include "QirUIDiscreteSlider.h"
#include "WindowSystemTestSupport.h"

using namespace wintest;

namespace {

class SliderTest : public WindowSystemTest {
protected:
    // The XML must name its slider "s", since the lookup path ends in that name. The result is
    // null if the node is not of the type asked for, so callers check it first.
    template <class T>
    T* AddSlider(const std::string& xml) {
        // The counter gives each window a new name, so the path cannot lead to a slider added
        // earlier in the same test.
        const std::string name = "Settings" + std::to_string(m_windows++);
        AddMenuWindow(name, {}, xml);
        return NuvCast<T>(Root(("RootMenuWindow/" + name + "/s").c_str()));
    }
    int m_windows = 0;
};

// The size matters to the checks: a width of 10 marks an image that no slider has resized, and the
// height of 20 must survive when the width changes.
std::string Image(const std::string& name) {
    return "<NuvUIImage><name>" + name + "</name><dimensions>10,20,0</dimensions></NuvUIImage>";
}

}  // namespace

TEST_F(SliderTest, ContinuousFillFollowsTheValueFraction) {
    for (bool scissor : {false, true}) {
        SCOPED_TRACE(scissor);
        auto* slider = AddSlider<QirUIContinuousSlider>(
            std::string("<QirUIContinuousSlider><name>s</name><dimensions>200,20,0</dimensions>"
                        "<slider_max_value>10</slider_max_value><use_scissoring>") +
            (scissor ? "true" : "false") + "</use_scissoring><children>" + Image("track") + Image("fill") +
            "</children></QirUIContinuousSlider>");
        ASSERT_NE(slider, nullptr);
        slider->SetSliderValue(2.5f, true);
        auto* fill = NuvCast<NuvUIImage>(slider->GetChildByIndex(1));
        // 2.5 of 10 is a quarter, and a quarter of the slider's 200 is 50.
        EXPECT_FLOAT_EQ(fill->GetDimensions().x, 50.0f);
        EXPECT_FLOAT_EQ(fill->GetDimensions().y, 20.0f);
        const NuvVector3 repetitions = fill->GetTextureRepetitions();
        if (scissor) {
            // With scissoring the texture repeats 0.25 times over the quarter-wide fill, so the
            // picture is cut off at its usual scale. Without it the repetition does not follow the
            // value and the picture is squeezed into the narrower fill.
            EXPECT_FLOAT_EQ(repetitions.x, 0.25f);
            EXPECT_FLOAT_EQ(repetitions.y, 1.0f);
        } else {
            EXPECT_NE(repetitions.x, 0.25f);
        }
        // A copy draws its value the same way.
        QirUIContinuousSlider copy;
        copy.CopyFrom(*slider);
        EXPECT_EQ(copy.GetUseScissoring(), scissor);
    }
    // Without an image as the second child the value is simply not drawn.
    auto* bare = AddSlider<QirUIContinuousSlider>(
        "<QirUIContinuousSlider><name>s</name><dimensions>200,20,0</dimensions><children>" + Image("track") +
        "<NuvUINode><name>x</name></NuvUINode></children></QirUIContinuousSlider>");
    ASSERT_NE(bare, nullptr);
    bare->SetSliderValue(0.5f, true);
    // The track keeps the width it was loaded with: a second child that is no image does not make
    // the slider fall back on the first.
    EXPECT_FLOAT_EQ(bare->GetChildByIndex(0)->GetDimensions().x, 10.0f);
}

TEST_F(SliderTest, DiscretePipsShowFilledAndEmptySteps) {
    std::string pips;
    // Step i owns children 2 * i (filled) and 2 * i + 1 (empty), the order the slider relies on.
    for (int i = 0; i < 5; ++i) pips += Node("on" + std::to_string(i)) + Node("off" + std::to_string(i));
    struct Case {
        bool onlyCurrent;
        float value;
        const char* filled;  // one character per step
    };
    // A value of 3 fills steps one to three, or the third alone when only the current step is
    // drawn. At 0 there is no current step, so both modes show none.
    const Case cases[] = {
        {false, 3.0f, "11100"}, {true, 3.0f, "00100"},  {false, 0.0f, "00000"},
        {true, 0.0f, "00000"},  {false, 5.0f, "11111"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.onlyCurrent) + " " + std::to_string(c.value));
        auto* slider = AddSlider<QirUIDiscreteSlider>(
            std::string("<QirUIDiscreteSlider><name>s</name><slider_max_value>5</slider_max_value>"
                        "<slider_interval>1</slider_interval><only_draw_current>") +
            (c.onlyCurrent ? "true" : "false") + "</only_draw_current><children>" + pips +
            "</children></QirUIDiscreteSlider>");
        ASSERT_NE(slider, nullptr);
        // The maximum of 5 divided by the interval of 1.
        EXPECT_EQ(slider->GetStepCount(), 5);
        slider->SetSliderValue(c.value, true);
        std::string shown;
        for (int i = 0; i < 5; ++i) {
            const bool on = slider->GetChildByIndex(2 * i)->IsVisible();
            // Exactly one node of each pair may be visible; both or neither would be wrong.
            EXPECT_NE(on, slider->GetChildByIndex(2 * i + 1)->IsVisible()) << i;
            shown += on ? '1' : '0';
        }
        EXPECT_EQ(shown, c.filled);
    }
}

TEST_F(SliderTest, DiscreteStepCountIsFixedAfterLoadAndMissingPipsAreSkipped) {
    // Three steps but only the first step's pair and one more child.
    auto* slider = AddSlider<QirUIDiscreteSlider>(
        "<QirUIDiscreteSlider><name>s</name><slider_max_value>3</slider_max_value>"
        "<slider_interval>1</slider_interval><children>" +
        Node("on0") + Node("off0") + Node("on1") + "</children></QirUIDiscreteSlider>");
    ASSERT_NE(slider, nullptr);
    ASSERT_EQ(slider->GetStepCount(), 3);
    slider->SetSliderValue(3.0f, true);
    // Child 2 is the filled node of the second step. Its empty partner and the whole third pair
    // are absent, and the nodes that do exist must still be set.
    EXPECT_TRUE(slider->GetChildByIndex(2)->IsVisible());
    slider->SetMaximum(10.0f);
    slider->SetSliderValue(8.0f, true);
    // Neither the new maximum of 10 nor a value beyond the third step changes the count worked out
    // at load.
    EXPECT_EQ(slider->GetStepCount(), 3);

    // Without an interval there are no steps (and nothing divides by zero).
    auto* flat = AddSlider<QirUIDiscreteSlider>(
        "<QirUIDiscreteSlider><name>s</name><slider_max_value>3</slider_max_value><children>" + Node("on0") +
        "</children></QirUIDiscreteSlider>");
    ASSERT_NE(flat, nullptr);
    EXPECT_EQ(flat->GetStepCount(), 0);
    // Setting a value with no steps must pass without touching the lone child's missing partner.
    flat->SetSliderValue(2.0f, true);
}
