/*
 * Runs a carousel with made-up touches, script calls and fixed 1/60 s frames, then reads back its
 * target index, sliding offset, selection and child flags. Carousels are built from XML inside
 * menu windows and found again by path. Pages are as wide as the list in the one-page tests, so an
 * offset of 1.0 is one page and 20 units of finger travel are 0.1. Offsets come from touches and
 * Update, while the UI manager's SyncUpdate runs between frames to bring the nodes into line, so
 * settling needs both calls in that order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "NuvTimeSource.h"
#include "QirUICarousel.h"
#include "WindowSystemTestSupport.h"

using namespace wintest;

namespace {

// The fixed length turns speeds into exact steps: 3 list lengths a second move the offset by 3 /
// 60 = 0.05 in one call.
NuvTimeStep Frame() {
    NuvTimeStep step{};
    step.delta = NuvTime::Seconds(1.0f / 60.0f);
    return step;
}

// The previous y is always the start y, so vertical travel shows only in the current position. The
// event is given no time, so expected speeds are worked out from the 1/60 s frame.
NuvUITouchEvent Touch(int32_t type, int startX, int previousX, int currentX, int startY = 50,
                      int currentY = 50) {
    NuvUITouchEvent touch;
    touch.m_type = type;
    touch.m_start[0] = startX;
    touch.m_start[1] = startY;
    touch.m_previous[0] = previousX;
    touch.m_previous[1] = startY;
    touch.m_current[0] = currentX;
    touch.m_current[1] = currentY;
    return touch;
}

// "Pages": a horizontal carousel 200 wide showing one 200-wide page at a time.
std::string CarouselXml(int pages, const std::string& extra, int displayCount) {
    // The extra text goes in as raw XML between the display count and the children, so it must be
    // made of complete elements.
    std::string xml =
        "<QirUICarousel><name>Pages</name><dimensions>200,100,0</dimensions>"
        "<layout_direction>LAYOUT_HORIZONTAL</layout_direction><display_item_count>" +
        std::to_string(displayCount) + "</display_item_count>" + extra + "<children>";
    for (int i = 0; i < pages; ++i)
        xml += Node("p" + std::to_string(i), {}, "", "<dimensions>200,100,0</dimensions>");
    return xml + "</children></QirUICarousel>";
}

class CarouselTest : public WindowSystemTest {
protected:
    QirUICarousel* AddCarousel(int pages, const std::string& extra, const std::string& window = "Main",
                               int displayCount = 1) {
        // The window's name is part of the lookup path, so a test that adds several carousels must
        // give each its own window. Callers check the result for null before using it.
        AddMenuWindow(window, {}, CarouselXml(pages, extra, displayCount));
        return NuvCast<QirUICarousel>(Root(("RootMenuWindow/" + window + "/Pages").c_str()));
    }
    // Ticks until the carousel stops moving (at most two seconds); the frames taken.
    int Settle(QirUICarousel* carousel) {
        // Returns 0 for a carousel already at rest and 120 if it never stops within the limit.
        int frames = 0;
        for (; frames < 120; ++frames) {
            const float before = carousel->GetSlidingOffset();
            carousel->Update(Frame());
            ui->GetUIManager()->SyncUpdate();
            // The break skips the increment, so the frame that finds nothing moving is not
            // counted. Testing the velocity as well keeps the loop going through a frame that left
            // the offset alone while there is still speed.
            if (carousel->GetSlidingOffset() == before && carousel->GetVelocity() == 0.0f) break;
        }
        return frames;
    }
    // One child that is disabled or not selectable is enough for false, so a false result does not
    // prove that all pages are off. With no children the result is true.
    static bool Active(QirUICarousel* carousel) {
        for (NuvUINode* child : carousel->GetChildren())
            if (!child->IsEnabled() || !child->IsSelectable()) return false;
        return true;
    }
};

}  // namespace

// Checks the index arithmetic alone: no frames run, so nothing here depends on sliding.
TEST_F(CarouselTest, SwipesMoveTheTargetByTheModesStep) {
    struct Case {
        const char* name;
        const char* mode;
        bool wrap;
        int pages;
        int from;
        int direction;
        int to;
    };
    // In whole-page mode the step is the display count of 3 and the direction gives only the sign:
    // direction 7 from page 0 lands on 3, not on 7 or the last page. With no children, stopping at
    // the ends gives -1 and wrapping gives 0.
    const Case cases[] = {
        {"wraps past the last", "SWIPE_SINGLE", true, 5, 4, 1, 0},
        {"wraps before the first", "SWIPE_SINGLE", true, 5, 0, -1, 4},
        {"stops at the last", "SWIPE_SINGLE", false, 5, 4, 1, 4},
        {"stops at the first", "SWIPE_SINGLE", false, 5, 0, -1, 0},
        {"a page at a time", "SWIPE_WHOLE_PAGE", false, 5, 0, 7, 3},
        {"a page wraps", "SWIPE_WHOLE_PAGE", true, 5, 4, -3, 1},
        {"velocity swipes keep the target", "SWIPE_VELOCITY", false, 5, 2, 1, 2},
        {"no children, no wrap", "SWIPE_SINGLE", false, 0, 0, 1, -1},
        {"no children, wrap", "SWIPE_SINGLE", true, 0, 0, 1, 0},
    };
    for (const Case& c : cases) {
        QirUICarousel* carousel = AddCarousel(c.pages,
                                              std::string("<swipe_behaviour_mode>") + c.mode +
                                                  "</swipe_behaviour_mode><wrap_layout>" +
                                                  (c.wrap ? "true" : "false") + "</wrap_layout>",
                                              c.name, 3);
        ASSERT_NE(carousel, nullptr) << c.name;
        // Selecting a page sets the index the step starts from. An empty carousel has nothing to
        // select, so its step starts from the state it was loaded with.
        if (NuvUINode* from = carousel->GetChildByIndex(c.from)) carousel->SelectNode(from, true, false);
        carousel->AdvanceTarget(c.direction);
        EXPECT_EQ(carousel->GetTargetIndex(), c.to) << c.name;
        EXPECT_EQ(carousel->IsMomentumEnabled(), std::string(c.mode) == "SWIPE_VELOCITY") << c.name;
    }
}

TEST_F(CarouselTest, OnlyAFlickAlongTheLayoutAxisSwipes) {
    // The two flicks differ in their main direction: the first travels 40 left and 100 down, the
    // second 100 left and 10 down.
    QirUICarousel* carousel = AddCarousel(5, "<swipe_behaviour_mode>SWIPE_SINGLE</swipe_behaviour_mode>");
    ASSERT_NE(carousel, nullptr);
    // Mostly vertical: the list box gets it (and, not dragging, the node's handling).
    EXPECT_FALSE(carousel->ProcessTouch(Touch(NuvUITouchEvent::FLICK, 100, 100, 60, 0, 100)));
    EXPECT_EQ(carousel->GetTargetIndex(), 0);
    EXPECT_TRUE(Active(carousel));
    // Leftwards along the axis: the next page, children deactivated.
    EXPECT_TRUE(carousel->ProcessTouch(Touch(NuvUITouchEvent::FLICK, 150, 150, 50, 50, 60)));
    EXPECT_EQ(carousel->GetTargetIndex(), 1);
    EXPECT_FALSE(Active(carousel));
}

TEST_F(CarouselTest, FlickSlidesToTheNextPageAndSelectsIt) {
    QirUICarousel* carousel = AddCarousel(5, "<swipe_behaviour_mode>SWIPE_SINGLE</swipe_behaviour_mode>");
    ASSERT_NE(carousel, nullptr);
    EXPECT_EQ(carousel->GetSelectedNode(), carousel->GetChildByIndex(0));
    carousel->Update(Frame());

    // The touch adapter's order: began, moved, flick, ended.
    carousel->ProcessTouch(Touch(NuvUITouchEvent::BEGAN, 150, 150, 150));
    // Touching down is enough to switch the pages off, before the finger has moved.
    EXPECT_FALSE(Active(carousel));
    carousel->ProcessTouch(Touch(NuvUITouchEvent::MOVED, 150, 150, 140));
    // The first move drops the selection, and it stays empty until the slide has come to rest on a
    // page.
    EXPECT_EQ(carousel->GetSelectedNode(), nullptr);
    carousel->ProcessTouch(Touch(NuvUITouchEvent::MOVED, 150, 140, 130));
    // From 150 to 130 is 20 units on a list 200 wide, which is 0.1.
    EXPECT_NEAR(carousel->GetSlidingOffset(), 0.1f, 1e-5f);
    carousel->ProcessTouch(Touch(NuvUITouchEvent::FLICK, 150, 130, 120));
    carousel->ProcessTouch(Touch(NuvUITouchEvent::ENDED, 150, 130, 130));
    EXPECT_EQ(carousel->GetTargetIndex(), 1);
    EXPECT_FALSE(carousel->IsSnapPending());  // the flick decided, not the release

    // The finger's speed (3 list lengths a second) carries the slide on.
    carousel->Update(Frame());
    // The last move covered 10 units, 0.05 of the list, in one frame, and 0.05 * 60 = 3 a second.
    // One more frame at that speed takes the offset from 0.1 to 0.15.
    EXPECT_NEAR(carousel->GetSlidingOffset(), 0.1f + 3.0f / 60.0f, 1e-4f);
    const int frames = Settle(carousel);
    // From 0.15 the page is 0.85 away, which is 17 frames at 0.05 each; the limit leaves one spare
    // for rounding.
    EXPECT_LE(frames, 18);
    EXPECT_EQ(carousel->GetSelectedNode(), carousel->GetChildByIndex(1));
    EXPECT_EQ(carousel->GetSettledIndex(), 1);
    EXPECT_NEAR(carousel->GetChildByIndex(1)->GetAnchor().x, 0.0f, 1e-5f);
    EXPECT_TRUE(Active(carousel));

    // At rest on the target: further frames change nothing.
    const float offset = carousel->GetSlidingOffset();
    for (int i = 0; i < 10; ++i) carousel->Update(Frame());
    // Compared exactly, since even a tiny drift per frame would mean the carousel is still working
    // on its position.
    EXPECT_EQ(carousel->GetSlidingOffset(), offset);

    // Scripts swipe too; from rest the slide runs at two list lengths a second.
    Run("UIGetNode('RootMenuWindow/Main/Pages'):SwipeNext()");
    // Nothing is selected from here on, the same state a drag leaves behind, so the selection
    // checked below has to come from the slide's arrival.
    carousel->SelectNode(nullptr, true, false);
    carousel->Update(Frame());
    EXPECT_NEAR(carousel->GetSlidingOffset(), offset + 2.0f / 60.0f, 1e-4f);
    // At 2 / 60 a frame one page takes 30 frames. One has already run, which leaves 29, give or
    // take one for rounding.
    EXPECT_NEAR(Settle(carousel), 29, 1);
    EXPECT_EQ(carousel->GetSelectedNode(), carousel->GetChildByIndex(2));
    Run("UIGetNode('RootMenuWindow/Main/Pages'):SwipePrevious()");
    carousel->SelectNode(nullptr, true, false);
    Settle(carousel);
    EXPECT_EQ(carousel->GetSelectedNode(), carousel->GetChildByIndex(1));
}

TEST_F(CarouselTest, ReleaseWithoutAFlickSettlesOnTheNearestPage) {
    QirUICarousel* carousel = AddCarousel(5, "<swipe_behaviour_mode>SWIPE_SINGLE</swipe_behaviour_mode>");
    ASSERT_NE(carousel, nullptr);
    carousel->SelectNode(carousel->GetChildByIndex(2), true, false);
    // The selection reaches the sliding offset in the sync pass, so it has to run before the
    // offset is read.
    ui->GetUIManager()->SyncUpdate();
    EXPECT_NEAR(carousel->GetSlidingOffset(), 2.0f, 1e-5f);  // always scrolled to the selection
    carousel->Update(Frame());
    carousel->ProcessTouch(Touch(NuvUITouchEvent::BEGAN, 100, 100, 100));
    carousel->ProcessTouch(Touch(NuvUITouchEvent::MOVED, 100, 100, 100));
    carousel->ProcessTouch(Touch(NuvUITouchEvent::MOVED, 100, 100, 40));  // 0.3 towards page 3
    ui->GetUIManager()->SyncUpdate();
    carousel->ProcessTouch(Touch(NuvUITouchEvent::ENDED, 100, 40, 40));
    EXPECT_TRUE(carousel->IsSnapPending());
    // The offset is about 2.3, nearer to 2 than to 3, so the target stays where it was.
    EXPECT_EQ(carousel->GetTargetIndex(), 2);
    Settle(carousel);
    EXPECT_NEAR(carousel->GetSlidingOffset(), 2.0f, 1e-5f);
    EXPECT_EQ(carousel->GetSelectedNode(), carousel->GetChildByIndex(2));
    EXPECT_TRUE(Active(carousel));
}

TEST_F(CarouselTest, VelocitySwipesGlideFirstThenSlideTheLastBit) {
    QirUICarousel* carousel = AddCarousel(12, "<swipe_behaviour_mode>SWIPE_VELOCITY</swipe_behaviour_mode>");
    // Twelve pages leave room for the glide: from page 0 it covers at most about 0.1 + 6.7 list
    // lengths, so the end of the list does not cut it short.
    ASSERT_NE(carousel, nullptr);
    carousel->Update(Frame());
    carousel->ProcessTouch(Touch(NuvUITouchEvent::BEGAN, 150, 150, 150));
    carousel->ProcessTouch(Touch(NuvUITouchEvent::MOVED, 150, 150, 150));
    carousel->ProcessTouch(Touch(NuvUITouchEvent::MOVED, 150, 150, 130));  // 0.1 in one frame: 6 per second
    carousel->ProcessTouch(Touch(NuvUITouchEvent::ENDED, 150, 130, 130));
    EXPECT_FALSE(carousel->IsSnapPending());
    // The bound is below the 6 a second of the last move, so the test does not fix the exact speed
    // kept at release.
    EXPECT_GT(carousel->GetVelocity(), 5.0f);
    // Five seconds of frames, as a long glide can outlast the two seconds that Settle allows.
    for (int i = 0; i < 300; ++i) {
        carousel->Update(Frame());
        ui->GetUIManager()->SyncUpdate();
    }
    // The glide (6 / 0.9 = 6.7 list lengths at most) ends between pages; the
    // carousel slides on to the nearest and stays there.
    NuvUINode* selected = carousel->GetSelectedNode();
    // Which page it ends on is left open; what counts is that one is selected and sits exactly in
    // place.
    ASSERT_NE(selected, nullptr);
    EXPECT_NEAR(selected->GetAnchor().x, 0.0f, 1e-5f);
    EXPECT_EQ(carousel->GetVelocity(), 0.0f);
    EXPECT_TRUE(Active(carousel));
}

// A window shown again picks its page while the carousel is still where the
// last visit left it: halfway through a slide, or in a drag whose release
// never came. The page picked comes to rest exactly in place and takes taps.
TEST_F(CarouselTest, APickedPageComesToRestInPlaceWhateverWasGoingOn) {
    struct Case {
        const char* name;
        void (*interrupt)(QirUICarousel* carousel);
    };
    const Case cases[] = {
        {"mid-slide",
         [](QirUICarousel* carousel) {
             // Five frames at 2 / 60 each move the pages by about 0.17, well short of the next
             // one.
             carousel->SwipeNext();
             for (int i = 0; i < 5; ++i) carousel->Update(Frame());
         }},
        {"mid-drag",
         [](QirUICarousel* carousel) {
             // The finger drags 70 units, 0.35 of the list, and no ENDED or FLICK follows, so the
             // carousel is left in the middle of the drag.
             carousel->ProcessTouch(Touch(NuvUITouchEvent::BEGAN, 100, 100, 100));
             carousel->ProcessTouch(Touch(NuvUITouchEvent::MOVED, 100, 100, 100));
             carousel->ProcessTouch(Touch(NuvUITouchEvent::MOVED, 100, 100, 30));
         }},
    };
    for (const Case& c : cases) {
        QirUICarousel* carousel = AddCarousel(
            3, "<swipe_behaviour_mode>SWIPE_SINGLE</swipe_behaviour_mode><wrap_layout>true</wrap_layout>",
            c.name);
        ASSERT_NE(carousel, nullptr) << c.name;
        NuvUINode* page = carousel->GetChildByIndex(1);
        carousel->SelectNode(page, false, false);
        ui->GetUIManager()->SyncUpdate();
        carousel->Update(Frame());
        c.interrupt(carousel);
        ui->GetUIManager()->SyncUpdate();
        // A precondition for the checks below: had the page not moved, they would pass without the
        // second selection doing anything. The absolute value accepts a move to either side.
        EXPECT_GT(std::fabs(page->GetAnchor().x), 0.05f) << c.name << ": the page moved away first";

        carousel->SelectNode(page, false, false);  // the window's entry picks it again
        ui->GetUIManager()->SyncUpdate();
        for (int i = 0; i < 60; ++i) {
            carousel->Update(Frame());
            ui->GetUIManager()->SyncUpdate();
        }
        EXPECT_EQ(carousel->GetSelectedNode(), page) << c.name;
        EXPECT_NEAR(page->GetAnchor().x, 0.0f, 1e-5f) << c.name;
        // Fails if the abandoned drag still has a hold on the carousel, because BEGAN switched the
        // pages off and no release came to switch them on.
        EXPECT_TRUE(Active(carousel)) << c.name;
    }
}
