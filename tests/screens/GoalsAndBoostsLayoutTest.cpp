// Two screens laid out in the whole game, in English, French and German, at
// 1136 x 640 and at the narrow 640 x 720: the daily goal's card keeps its
// count-down inside the card, clear of its NEW mark (itself inside the card), at a readable size; the
// boosts screen's carousel holds one card per offered boost, shows the same
// cards before and after a boost is touched, none beyond the carousel or the
// window and none the fill took away (the mega dash's after a tied day), and
// its last card can be scrolled into view.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../platform/GameRunSupport.h"
#include "BoostsPopulator.h"
#include "BoostsScriptFunctions.h"
#include "CommunityServiceManager.h"
#include "DailyLevelService.h"
#include "GameProfile.h"
#include "NuvJSONFlexParser.h"
#include "NuvParseTree.h"
#include "NuvStreamMemory.h"
#include "NuvUIListBox.h"
#include "NuvUINode.h"
#include "NuvUITextInterface.h"
#include "NuvUITextBlock.h"
#include "NuvUITextLine.h"
#include "QirWindow.h"
#include "QirWindowSystem.h"
#include "TranslatedFormat.h"
#include "ZovMenuWindowsGame.h"
#include "ZovUITestSupport.h"

namespace {

using Rect = zovtest::ScreenRect;
using zovtest::ScreenRectOf;

// Where a centred text line's glyphs are drawn.
Rect TextRectOf(NuvUITextLine* text) {
    const Rect frame = ScreenRectOf(text);
    const float width = text->GetTextWidth() * text->GetWorldTransform().m[0];
    const float middle = 0.5f * (frame.left + frame.right);
    return {middle - 0.5f * width, frame.top, middle + 0.5f * width, frame.bottom};
}

bool Inside(const Rect& inner, const Rect& outer) {
    return inner.left >= outer.left - 1.0f && inner.right <= outer.right + 1.0f &&
           inner.top >= outer.top - 1.0f && inner.bottom <= outer.bottom + 1.0f;
}

bool Overlap(const Rect& a, const Rect& b) {
    return a.left < b.right - 1.0f && b.left < a.right - 1.0f && a.top < b.bottom - 1.0f &&
           b.top < a.bottom - 1.0f;
}

std::string Show(const Rect& r) {
    return std::to_string(int(r.left)) + "," + std::to_string(int(r.top)) + " to " +
           std::to_string(int(r.right)) + "," + std::to_string(int(r.bottom));
}

NuvUINode* Tagged(NuvUINode* root, const char* tag) {
    return root ? root->GetFirstChildWithTag(NuvString(tag)) : nullptr;
}

class GoalsAndBoostsGame : public zovtest::MenuWindowsGame {
public:
    struct Size {
        int width, height;
    };
    static constexpr Size kSizes[] = {{1136, 640}, {640, 720}};

    std::vector<std::string> faults;
    int boostCards = 0;  // cards checked over all sizes
    bool done = false;

    void Tick() override {
        QirApplication::Tick();
        if (done || !m_windowSystem || !InMainFlow() || !MenuShows() || ++m_frames < 10) return;
        const Size own{m_parameters.m_framebufferWidth, m_parameters.m_framebufferHeight};
        for (const Size& size : kSizes) {
            LayOut(size.width, size.height);
            const std::string at = std::to_string(size.width) + "x" + std::to_string(size.height) + " ";
            CheckDailyGoal(at, size);
            CheckBoosts(at, size);
        }
        // After a tied day the mega dash's card is taken away: no empty cell
        // holds its place, scrolled or not.
        if (!TieYesterday()) Fault("the daily level took no tied day");
        for (const Size& size : kSizes) {
            LayOut(size.width, size.height);
            CheckBoosts(
                std::to_string(size.width) + "x" + std::to_string(size.height) + " after a tied day: ", size,
                true);
        }
        LayOut(own.width, own.height);
        done = true;
        Quit();
    }

private:
    void Fault(const std::string& text) { faults.push_back(text); }

    // The daily level's answer of a day whose yesterday ended in a tie.
    bool TieYesterday() {
        CommunityServiceManager* community = m_gameProfile ? m_gameProfile->GetCommunityServices() : nullptr;
        DailyLevelService* daily = community ? community->GetDailyLevelService() : nullptr;
        if (!daily) return false;
        std::string text =
            R"({"ResponseObject":{"seed":77,"id":"301","date":"2026-12-13","rainbow_score":1,)"
            R"("metal_score":2,"rainbow_total":3,"metal_total":4,"reward":500,"remaining_time":3600,)"
            R"("yesterdays_data":{"id":300,"date":"2026-12-12","rainbow_score":4,"metal_score":4,"reward":250}}})";
        NuvStreamMemory stream(text.data(), text.size(), text.size(), -1);
        NuvParseTree tree(-1);
        NuvJSONFlexParser::Parse(&stream, &tree, -1);
        return daily->HandleResponse(tree) && daily->GetYesterdaysWinner() == 2;
    }

    void CheckDailyGoal(const std::string& at, const Size& size) {
        QirWindow* window = QirWindowSystem::FindWindow("RootMenuWindow/ResultsGoals");
        NuvUINode* root = window ? window->GetRootNode() : nullptr;
        NuvUINode* card = Tagged(root, "DailyGoal");
        if (!card) return Fault(at + "no daily goal card");
        window->SetActive(true);
        // The card of a running goal, marked new, counting its longest time.
        NuvUINode* running = Tagged(card, "IncompleteNode");
        NuvUINode* mark = Tagged(running, "new_node");
        NuvUINode* timer = Tagged(card, "DailyGoalTimer");
        auto* timerText = NuvCast<NuvUITextInterface>(timer);
        if (!running || !mark || !timerText)
            return Fault(at + "daily goal card without its timer or NEW mark");
        running->SetVisible(true);
        mark->SetVisible(true);
        timerText->SetText(FormatTranslatedText(
            TranslatedText("[ID_COMMUNITY_REWARD_TIME_REMAINING_PLACEHOLDER]"), {"23:59:59"}));
        m_windowSystem->LateUpdate();
        m_windowSystem->LateUpdate();
        // A block's text is drawn across its frame's height, as wide as its
        // widest line; a line's as wide as its text.
        auto* block = NuvCast<NuvUITextBlock>(timer);
        auto* line = NuvCast<NuvUITextLine>(timer);
        if (!block && !line) return Fault(at + "the daily goal's timer is not a text");
        const Rect frame = ScreenRectOf(timer);
        const float width = timerText->GetTextWidth() * timer->GetWorldTransform().m[0];
        const float middle = 0.5f * (frame.left + frame.right);
        const Rect text = block ? Rect{middle - 0.5f * width, frame.top, middle + 0.5f * width, frame.bottom}
                                : TextRectOf(line);
        const Rect cardRect = ScreenRectOf(Tagged(card, "bg") ? Tagged(card, "bg") : card);
        auto* label = NuvCast<NuvUITextLine>(mark->GetChildByIndex(0));
        const std::string what = at + "'" + timerText->GetDisplayText().c_str() + "' at " + Show(text);
        if (!Inside(text, cardRect)) Fault(what + " leaves its card " + Show(cardRect));
        if (!Inside(text, {0, 0, float(size.width), float(size.height)})) Fault(what + " leaves the window");
        // Read at its font's size: a longer text wraps, never shrinks.
        if (timer->GetScale().x < 0.995f) Fault(what + " is shrunk to fit");
        if (label && Overlap(text, TextRectOf(label))) Fault(what + " runs over the NEW mark");
        for (NuvUINode* child : running->GetChildren())
            if (child != timer && child != mark && child->IsVisible() && Overlap(text, ScreenRectOf(child)))
                Fault(what + " runs over " + zovtest::PathOf(child));
        if (label && !Inside(TextRectOf(label), cardRect))
            Fault(at + "'" + label->GetText().c_str() + "' at " + Show(TextRectOf(label)) +
                  " leaves its card " + Show(cardRect));
        mark->SetVisible(false);
        window->SetActive(false);
        m_windowSystem->LateUpdate();
    }

    // The carousel's shown cards by name, each checked inside the window and,
    // when it rests at its start, inside the carousel (scrolled, a card may
    // straddle its edges).
    std::vector<std::string> ShownCards(NuvUIListBox* list, const Size& size, const std::string& when) {
        std::vector<std::string> names;
        const Rect listRect = ScreenRectOf(list);
        for (NuvUINode* card : list->GetChildren()) {
            if (!card->IsVisible()) continue;
            names.push_back(card->GetNodeName().c_str());
            // A card the fill took away (the mega dash after a tied day) stays away.
            if (!card->IsEnabled()) Fault(when + zovtest::PathOf(card) + " shown, though taken away");
            const Rect r = ScreenRectOf(card);
            if (list->GetSlidingOffset() == 0.0f && !Inside(r, listRect))
                Fault(when + zovtest::PathOf(card) + " at " + Show(r) + " outside the carousel " +
                      Show(listRect));
            if (!Inside(r, {0, 0, float(size.width), float(size.height)}))
                Fault(when + zovtest::PathOf(card) + " at " + Show(r) + " cut by the window");
            ++boostCards;
        }
        return names;
    }

    // tiedDay: yesterday ended in a tie, the mega dash's card alone is taken away.
    void CheckBoosts(const std::string& at, const Size& size, bool tiedDay = false) {
        m_windowSystem->SetCurrentWindowByName("RootMenuWindow/GameBoosts", 0);
        for (int i = 0; i < 3; ++i) m_windowSystem->LateUpdate();
        QirWindow* window = m_windowSystem->GetCurrentWindow();
        auto* list =
            NuvCast<NuvUIListBox>(Tagged(window ? window->GetRootNode() : nullptr, "BoostsCarousel"));
        if (!list) return Fault(at + "no boosts carousel");
        const int offered = int(BoostsPopulator::OfferedBoosts().size());
        if (list->GetNumChildren() != offered)
            Fault(at + std::to_string(list->GetNumChildren()) + " cards for " + std::to_string(offered) +
                  " boosts");
        if (tiedDay) {
            int taken = 0;
            for (NuvUINode* card : list->GetChildren()) taken += card->IsEnabled() ? 0 : 1;
            if (taken != 1)
                Fault(at + std::to_string(taken) + " cards taken away, not the mega dash's alone");
        }
        const std::vector<std::string> before = ShownCards(list, size, at + "first fill: ");
        if (before.empty()) Fault(at + "no boost card shown");
        // A touch on the first card (with no coins: the buy-coins offer).
        if (NuvUINode* button = Tagged(list->GetChildByIndex(0), "BoostItemButton"))
            GABoostsOnClickBoost(button);
        for (int i = 0; i < 3; ++i) m_windowSystem->LateUpdate();
        if (list->GetNumChildren() != offered)
            Fault(at + "after a touch: " + std::to_string(list->GetNumChildren()) + " cards");
        const std::vector<std::string> after = ShownCards(list, size, at + "after a touch: ");
        if (after != before)
            Fault(at + std::to_string(before.size()) + " cards shown before a touch, " +
                  std::to_string(after.size()) + " after");
        // The last card offered scrolls into view.
        list->SetSlidingOffset(list->GetSlidingWindowMaxOffset());
        for (int i = 0; i < 3; ++i) m_windowSystem->LateUpdate();
        ShownCards(list, size, at + "scrolled to the end: ");
        NuvUINode* last = nullptr;
        for (NuvUINode* card : list->GetChildren())
            if (card->IsEnabled()) last = card;
        if (!last || !last->IsVisible()) Fault(at + "the last boost card cannot be scrolled into view");
        list->SetSlidingOffset(0.0f);
        m_windowSystem->SetForegroundWindow(nullptr, 0);
        m_windowSystem->SetCurrentWindowByName("RootMenuWindow/MainMenu", 0);
        for (int i = 0; i < 3; ++i) m_windowSystem->LateUpdate();
    }

    int m_frames = 0;
};

class GoalsAndBoostsLayoutTest : public ::testing::TestWithParam<const char*> {};

TEST_P(GoalsAndBoostsLayoutTest, DailyGoalTimerAndBoostCardsFitAtBothSizes) {
    const char* const saved = std::getenv("LANGUAGE");
    const std::string previous = saved ? saved : "";
    setenv("LANGUAGE", GetParam(), 1);
    std::vector<std::string> faults;
    int cards = 0;
    bool done = false;
    const int status =
        zovtest::RunGameInProcess<GoalsAndBoostsGame>("layout", 4000, [&](GoalsAndBoostsGame& game) {
            faults = game.faults;
            cards = game.boostCards;
            done = game.done;
        });
    if (saved)
        setenv("LANGUAGE", previous.c_str(), 1);
    else
        unsetenv("LANGUAGE");
    EXPECT_EQ(0, status);
    ASSERT_TRUE(done) << "the main menu never showed";
    EXPECT_GT(cards, 20) << "boost cards checked";
    for (const std::string& fault : faults) ADD_FAILURE() << fault;
}

INSTANTIATE_TEST_SUITE_P(Languages, GoalsAndBoostsLayoutTest, ::testing::Values("en", "fr", "de"));

}  // namespace
