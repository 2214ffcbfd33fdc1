// The credits node: reading the credits data (a bad buffer never read past
// its end), the scroll rate, the placement of lines and their gaps, the
// recycling of the 60 pooled lines both ways, the speed steps and the single
// "credits_end". Lines have no font here, so only the gaps take room.

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../framework/WindowSystemTestSupport.h"
#include "INuvUIEventHandler.h"
#include "NuvSDLKeyboardMouseController.h"
#include "NuvTimeSource.h"
#include "NuvUITextLine.h"
#include "QirUICreditsObject.h"
#include "QirUILuaLibrary.h"
#include "../platform/SDLEventsTestSupport.h"

namespace {
using namespace wintest;

// One credits entry as a test describes it; Data() turns it into bytes. A null text makes an entry
// that has gaps but no text, which is not the same as an empty string.
struct EntrySpec {
    const char* text;
    float gapBefore;
    float gapAfter;
};

// Writes the low byte first, whatever the host's byte order. Going through uint32_t keeps negative
// values well defined: -8 becomes F8 FF FF FF. The four bytes at that position must already exist
// in the buffer.
void PutInt(std::vector<uint8_t>& out, size_t at, int32_t value) {
    for (int i = 0; i < 4; ++i) out[at + size_t(i)] = uint8_t(uint32_t(value) >> (8 * i));
}

// Copies the bit pattern instead of converting the number: 1.0f is stored as 0x3F800000, not as
// the integer 1.
void PutFloat(std::vector<uint8_t>& out, size_t at, float value) {
    int32_t bits;
    std::memcpy(&bits, &value, 4);
    PutInt(out, at, bits);
}

// Credits data as the credits tool lays it out: header, table at 8, texts after.
std::vector<uint8_t> Data(const std::vector<EntrySpec>& entries) {
    // The zero fill matters: a text field that is never written keeps offset 0, which the reader
    // takes as absent. The font field at +4 and a null text rely on this.
    std::vector<uint8_t> out(8 + entries.size() * QirCreditsEntry::kSize, 0);
    PutInt(out, 0, entries.empty() ? 0 : 8);
    PutInt(out, 4, int32_t(entries.size()));
    auto text = [&out](size_t field, const char* value) {
        // Text offsets count from the field that holds them, not from the start of the data: a
        // field at byte 8 whose text starts at byte 72 holds 64. The size must be taken before the
        // text is appended.
        PutInt(out, field, int32_t(out.size() - field));
        out.insert(out.end(), value, value + std::strlen(value) + 1);
    };
    for (size_t i = 0; i < entries.size(); ++i) {
        const size_t at = 8 + i * QirCreditsEntry::kSize;
        if (entries[i].text) text(at, entries[i].text);
        text(at + 8, "1,0.5,0.25,1");
        PutFloat(out, at + 12, 1.0f);
        text(at + 16, "0.5,0,0");
        text(at + 20, "0.5,0,0");
        PutFloat(out, at + 24, entries[i].gapBefore);
        PutFloat(out, at + 28, entries[i].gapAfter);
    }
    return out;
}

// With no gap after and no text height, neighbouring lines stand exactly gapBefore pixels apart.
std::vector<EntrySpec> Uniform(int count, float gapBefore) {
    return std::vector<EntrySpec>(size_t(count), EntrySpec{"line", gapBefore, 0.0f});
}

TEST(CreditsData, ReadsEntriesAndSkipsWhatPointsOutside) {
    std::vector<QirCreditsEntry> entries;
    const std::vector<uint8_t> good = Data({{"Engine", 3.0f, 4.0f}, {nullptr, 5.0f, 0.0f}});
    ASSERT_TRUE(ParseCreditsData(good.data(), good.size(), entries));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].text, "Engine");
    EXPECT_EQ(entries[0].colour, "1,0.5,0.25,1");
    EXPECT_FLOAT_EQ(entries[0].gapBefore, 3.0f);
    EXPECT_FLOAT_EQ(entries[0].gapAfter, 4.0f);
    EXPECT_TRUE(entries[0].font.empty()) << "no font field";
    // An entry without text is kept, not skipped, because its gaps still take room in the scroll.
    EXPECT_FALSE(entries[1].hasText);

    // A bad header or table offset makes the parse fail; a bad entry costs only that entry and the
    // parse still succeeds. So readable is the expected return value and kept the number of
    // entries that survive.
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
        bool readable;
        size_t kept;
    };
    std::vector<Case> cases;
    cases.push_back({"shorter than the header", {8, 0, 0, 0}, false, 0});
    cases.push_back({"table offset 0", Data({}), true, 0});
    std::vector<uint8_t> data = good;
    PutInt(data, 0, int32_t(data.size()) + 1);
    cases.push_back({"table past the end", data, false, 0});
    data = good;
    PutInt(data, 0, -8);
    cases.push_back({"negative table offset", data, false, 0});
    data = good;
    PutInt(data, 4, -1);
    cases.push_back({"negative count", data, false, 0});
    data = good;
    // The buffer goes on after the table with text bytes, and none of those may come out as
    // further entries.
    PutInt(data, 4, 1000000);
    cases.push_back({"count beyond the buffer", data, true, 2});
    data = good;
    // The first entry's record is still whole, but its texts lay behind the full table and are cut
    // off too, so neither entry survives.
    data.resize(8 + QirCreditsEntry::kSize + 20);
    cases.push_back({"table cut in the second entry, texts gone", data, true, 0});
    data = good;
    PutInt(data, 8 + 0, 1 << 30);
    cases.push_back({"text offset past the end", data, true, 1});
    data = good;
    // The field is at byte 24, so -100 points to byte -76, before the buffer.
    PutInt(data, 8 + 16, -100);
    cases.push_back({"anchor offset before the start", data, true, 1});
    data = good;
    // The text appended last belongs to the second entry, so the first one stays.
    data.back() = 'x';  // the last text loses its NUL
    cases.push_back({"last text without its NUL", data, true, 1});
    for (const Case& c : cases) {
        // The cases share one vector, so without this a refused parse could show the entries of
        // the case before it.
        entries.clear();
        EXPECT_EQ(ParseCreditsData(c.data.data(), c.data.size(), entries), c.readable) << c.what;
        EXPECT_EQ(entries.size(), c.kept) << c.what;
    }
}

class CreditsTest : public WindowSystemTest {
protected:
    void SetUp() override {
        // Set before the base fixture starts and cleared after it has shut down, so the credits
        // class is there for the whole life of the UI and does not leak into other tests.
        SetCreditsClassRegistrar(&QirUICreditsObject::Register);
        WindowSystemTest::SetUp();
        // These numbers set the expected positions in the tests: lines start at y 100, leave above
        // y 0 or below y 600, and the display time of 60 seconds decides the scroll rate.
        const std::string credits =
            "<QirUICreditsObject><name>credits</name><dimensions>800,600,0</dimensions>"
            "<starting_position>0,100,0</starting_position><text_top>0,0,0</text_top>"
            "<text_bottom>0,600,0</text_bottom><display_time>60</display_time></QirUICreditsObject>";
        QirWindow* window = AddWindow(
            "RootMenuWindow", "Credits",
            Node("Credits", {{"onsystemevent", "CreditsEvent"}, {"onaction", "CreditsAction"}}, credits));
        ASSERT_TRUE(window);
        node = NuvCast<QirUICreditsObject>(window->GetRootNode()->GetChildByContext(NuvString("credits")));
        ASSERT_TRUE(node);
        ui->SetCurrentWindow(window, 0);
        ui->LateUpdate();
        // The handlers trace what reaches the window, so a test can tell an event the credits node
        // consumed from one that went on up.
        Run("function CreditsEvent(node, values) Trace(values.system_event) return true end");
        Run("function CreditsAction(node, values) Trace(values.action_event) return true end");
    }
    void TearDown() override {
        WindowSystemTest::TearDown();
        SetCreditsClassRegistrar(nullptr);
    }
    void Load(const std::vector<EntrySpec>& entries) {
        const std::vector<uint8_t> data = Data(entries);
        node->SetData(data.data(), data.size());
        // The reset lays the lines out from the start position and puts the speed factor back to
        // 1, so each Load() begins from the same state.
        node->ResetCreditsDisplay();
    }
    // One frame: the move, then the recycling.
    void Frame(float seconds) {
        // Drives the node directly and not through ui->Update(), so no input is handled and the
        // lines move by exactly the given time. The indices and active lines are only up to date
        // after PrepareForRender().
        NuvTimeStep step{};
        step.delta = NuvTime::Seconds(seconds);
        node->Update(step);
        node->PrepareForRender();
    }
    void Press(int32_t type, int times) {
        NuvUIActionList actions;
        NuvUIAction action;
        action.m_type = type;
        actions.m_actions.push_back(action);
        // Each action is one speed step of 0.5, and the node must report it as handled even when
        // the speed is already at its limit.
        for (int i = 0; i < times; ++i) EXPECT_TRUE(node->ProcessActions(actions));
    }
    std::vector<float> Tops() {
        std::vector<float> tops;
        for (NuvUITextLine* line : node->GetActiveLines()) tops.push_back(QirUICreditsObject::LineTop(line));
        return tops;
    }

    QirUICreditsObject* node = nullptr;
};

TEST_F(CreditsTest, RegisteredAttributesAndTheScriptMethod) {
    Load({{"a", 10.0f, 0.0f}});
    Run("local c = UIGetNode('RootMenuWindow/Credits/credits') c:ResetCreditsDisplay()");
    EXPECT_EQ(node->GetActiveLines().size(), 1u);
    // All pooled lines stay children of the node, in use or not; only the active list shrinks to
    // the entries shown.
    EXPECT_EQ(node->GetChildren().size(), size_t(QirUICreditsObject::kPoolSize));
}

TEST_F(CreditsTest, ScrollRateAndGapsOfEmptyEntries) {
    // 1020 pixels of gaps over 60 seconds: (1020 + 480) / 60.
    Load({{"Engine", 100.0f, 20.0f}, {nullptr, 400.0f, 100.0f}, {"Tools", 300.0f, 100.0f}});
    EXPECT_FLOAT_EQ(node->GetScrollRate(), 25.0f);
    // The empty entry sits between its gaps like any other line.
    EXPECT_EQ(Tops(), (std::vector<float>{200.0f, 620.0f, 1020.0f}));
    Frame(2.0f);
    EXPECT_EQ(Tops(), (std::vector<float>{150.0f, 570.0f, 970.0f}));
}

TEST_F(CreditsTest, SpeedStepsAndScrollingBack) {
    Load(Uniform(3, 50.0f));
    // Ten steps down from 1 give 1 - 10 * 0.5 = -4.
    Press(ACTION_TYPE_DOWN, 10);
    EXPECT_FLOAT_EQ(node->GetSpeedFactor(), -4.0f);
    const float before = Tops()[0];
    Frame(0.1f);
    EXPECT_GT(Tops()[0], before) << "negative speed scrolls the list back down";
    Press(ACTION_TYPE_DOWN, 1);
    EXPECT_FLOAT_EQ(node->GetSpeedFactor(), -4.5f);
    // Three more steps would reach -6, and thirty up from -5 would reach 10; the factor stops at
    // -5 and 5.
    Press(ACTION_TYPE_DOWN, 3);
    EXPECT_FLOAT_EQ(node->GetSpeedFactor(), -5.0f);
    Press(ACTION_TYPE_UP, 30);
    EXPECT_FLOAT_EQ(node->GetSpeedFactor(), 5.0f);
    node->ResetCreditsDisplay();
    EXPECT_FLOAT_EQ(node->GetSpeedFactor(), 1.0f);
    // Other actions go to the node's own handling.
    NuvUIActionList other;
    other.m_actions.push_back(NuvUIAction{ACTION_TYPE_BACK, 0, 0});
    node->ProcessActions(other);
    EXPECT_FLOAT_EQ(node->GetSpeedFactor(), 1.0f);
}

TEST_F(CreditsTest, ArrowKeysAndTheWheelChangeTheSpeedBothWaysAndEscapeReachesTheWindow) {
    Load(Uniform(3, 50.0f));
    NuvSDLKeyboardMouseController keys;
    auto key = [&keys](SDL_Keycode sym) { keys.HandleEvent(sdltest::Key(SDL_KEYDOWN, sym)); };
    // The step has zero time, so ui->Update() delivers the queued keys without scrolling, and the
    // movement measured comes from Frame() alone.
    NuvTimeStep frame{};
    for (int i = 0; i < 4; ++i) key(SDLK_DOWN);
    ui->Update(frame);
    EXPECT_FLOAT_EQ(node->GetSpeedFactor(), -1.0f);
    const float before = Tops()[0];
    Frame(0.5f);
    EXPECT_GT(Tops()[0], before) << "Down arrows scroll the credits back";
    SDL_Event wheel;
    SDL_zero(wheel);
    wheel.type = SDL_MOUSEWHEEL;
    // Three wheel notches and one Up key make four steps: -1 + 4 * 0.5 = 1.
    wheel.wheel.y = 3;
    keys.HandleEvent(wheel);
    key(SDLK_UP);
    ui->Update(frame);
    EXPECT_FLOAT_EQ(node->GetSpeedFactor(), 1.0f);
    const float after = Tops()[0];
    Frame(0.5f);
    EXPECT_LT(Tops()[0], after) << "and Up (or the wheel) forward again";
    EXPECT_TRUE(TakeTraces().empty()) << "the speed steps stop at the credits node";
    // Escape is no speed step: it goes on up to the window's own handler.
    key(SDLK_ESCAPE);
    ui->Update(frame);
    EXPECT_EQ(TakeTraces(), Traced{"ACTION_TYPE_BACK"});
}

TEST_F(CreditsTest, SixtyPooledLinesRecycleForwardAndBack) {
    // 100 entries 10 pixels apart from y 110: the pool holds the first 60.
    Load(Uniform(100, 10.0f));
    ASSERT_EQ(node->GetActiveLines().size(), 60u);
    // The two indices lie just outside the active range: the lines in use are entries
    // GetFirstIndex() + 1 to GetNextIndex() - 1, here 0 to 59.
    EXPECT_EQ(node->GetNextIndex(), 60);
    // The first line leaves the top: it comes back as entry 60 at the bottom.
    const float rate = node->GetScrollRate();
    // Moving 115 pixels takes entry 0 from 110 to -5, above the top, while entry 1 stops at 5 and
    // stays. So exactly one line is recycled, and entry 60 lands at 595.
    Frame(115.0f / rate);
    EXPECT_EQ(node->GetFirstIndex(), 0);
    EXPECT_EQ(node->GetNextIndex(), 61);
    ASSERT_EQ(node->GetActiveLines().size(), 60u);
    EXPECT_NEAR(Tops().back() - Tops()[Tops().size() - 2], 10.0f, 1e-3f);
    // Backwards: while 61 entries are spanned nothing comes back; once the
    // last line is below 600 + 10 it goes and entry 0 comes back on top.
    Press(ACTION_TYPE_DOWN, 4);  // speed -1
    // One pixel back puts entry 60 at 596, still inside the limit of 610.
    Frame(1.0f / rate);
    EXPECT_EQ(node->GetFirstIndex(), 0);
    EXPECT_EQ(node->GetNextIndex(), 61);
    // Fifteen more put it at 611, so its line is freed and reused for entry 0, ten pixels above
    // entry 1: 11 against 21.
    Frame(15.0f / rate);
    EXPECT_EQ(node->GetNextIndex(), 60);
    EXPECT_EQ(node->GetFirstIndex(), -1);
    ASSERT_EQ(node->GetActiveLines().size(), 60u);
    EXPECT_NEAR(Tops()[1] - Tops()[0], 10.0f, 1e-3f);
}

TEST_F(CreditsTest, CreditsEndIsSentOncePerReset) {
    Load(Uniform(2, 10.0f));
    // Gaps of 20 give (20 + 480) / 60, about 8.3 pixels a second, so the last line, at y 120, is
    // gone after some 15 frames. The remaining frames check that the event isn't repeated.
    for (int i = 0; i < 40; ++i) Frame(1.0f);  // 2 lines at about 8 px/s: gone by now
    EXPECT_TRUE(node->IsFinished());
    EXPECT_EQ(TakeTraces(), Traced{"credits_end"});
    Frame(1.0f);
    EXPECT_TRUE(TakeTraces().empty());
    // No entries: the next frame ends at once, again only once.
    Load({});
    // No time passes in these frames, so the end comes from having no lines left, not from
    // movement. Load() has reset the node, which is why the event can be sent again.
    Frame(0.0f);
    Frame(0.0f);
    EXPECT_EQ(TakeTraces(), Traced{"credits_end"});
}

}  // namespace
