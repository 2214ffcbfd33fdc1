/*
 * Tests two widgets that follow a list box named by a source_node path: a page control, which asks
 * a populator to fill it again when the list changes, and a scroll bar, which sizes, places and
 * fades itself by the list's offset. Each test builds a window called Shop holding the list and
 * its followers. A follower finds its list during an update, so the tests tick it once before they
 * change the list. The last test deletes the list while both are bound, after which neither may
 * still refer to it.
 */
#include <gtest/gtest.h>

#include <string>

#include "NuvTimeSource.h"
#include "NuvUIInheritDimensionsParameters.h"
#include "NuvUIListBox.h"
#include "NuvUIPopulator.h"
#include "QirUIPageControl.h"
#include "QirUIPopulatorManager.h"
#include "QirUIScrollBar.h"
#include "WindowSystemTestSupport.h"

using namespace wintest;

namespace {

// Counts the populations it is asked for.
class CountingPopulator : public NuvUIPopulator {
public:
    // The count lives outside the object, so a test can read it after handing the populator to the
    // manager.
    explicit CountingPopulator(int* count) : m_count(count) {}
    // All three entry points count alike, so the tests see how often a population was asked for
    // and not which kind it was.
    void FillNode(NuvUINode*, uint32_t) override { ++*m_count; }
    void Populate(NuvUINode*, uint32_t) override { ++*m_count; }
    void Refresh(NuvUINode*, uint32_t) override { ++*m_count; }

private:
    int* m_count;
};

NuvTimeStep Step(float seconds) {
    NuvTimeStep step{};
    step.delta = NuvTime::Seconds(seconds);
    return step;
}

// Each child is as large as the list and one is shown at a time, so one child is one list length
// of scrolling.
std::string List(int children) {
    std::string xml =
        "<NuvUIListBox><name>List</name><dimensions>100,100,0</dimensions>"
        "<display_item_count>1</display_item_count><children>";
    for (int i = 0; i < children; ++i)
        xml += Node("c" + std::to_string(i), {}, "", "<dimensions>100,100,0</dimensions>");
    return xml + "</children></NuvUIListBox>";
}

// The populated_by property is written only when a name is given. Without it the control uses the
// populator registered as page_control_populator, as the first test shows.
std::string PageControl(const std::string& name, const std::string& populatedBy = "") {
    std::string xml = "<QirUIPageControl><name>" + name + "</name><source_node>Shop/List</source_node>";
    if (!populatedBy.empty())
        xml += "<properties><property><name>populated_by</name><type>string</type><val>" + populatedBy +
               "</val></property></properties>";
    return xml + "</QirUIPageControl>";
}

class FollowerTest : public WindowSystemTest {
protected:
    // Looks the list up anew on each call, so keep the returned pointer when the list is about to
    // be removed from the tree.
    NuvUIListBox* ListBox() { return NuvCast<NuvUIListBox>(Root("RootMenuWindow/Shop/List")); }
};

}  // namespace

TEST_F(FollowerTest, PageControlRefreshesOnNewChildrenAndNonNullSelection) {
    int populations = 0, kept = 0;
    // Both populators are registered before the window is built, so the names can be found
    // whenever the controls first ask for them.
    ui->GetPopulatorManager()->Register("page_control_populator", new CountingPopulator(&populations));
    ui->GetPopulatorManager()->Register("dots", new CountingPopulator(&kept));
    AddMenuWindow("Shop", {}, List(3) + PageControl("Dots") + PageControl("Own", "dots"));
    auto* dots = NuvCast<QirUIPageControl>(Root("RootMenuWindow/Shop/Dots"));
    auto* own = NuvCast<QirUIPageControl>(Root("RootMenuWindow/Shop/Own"));
    ASSERT_NE(dots, nullptr);
    ASSERT_NE(own, nullptr);
    NuvUIListBox* list = ListBox();
    ASSERT_NE(list, nullptr);

    // Bound by the window system's per-frame tick; binding refreshes once.
    ui->Update(Step(0.02f));
    ui->LateUpdate();
    // Only the control without a populator of its own, Dots, adds to this count; Own adds to the
    // other one.
    EXPECT_EQ(populations, 1);
    EXPECT_EQ(kept, 1);  // its own populator stays
    EXPECT_EQ(dots->Bind(), list);

    list->AddChild(new NuvUINode());
    ui->LateUpdate();
    EXPECT_EQ(populations, 2);
    // Selecting a child asks for one more population, while clearing the selection further down
    // asks for none and the count stays at 3.
    list->SelectNode(list->GetChildByIndex(1), true, false);
    ui->LateUpdate();
    EXPECT_EQ(populations, 3);
    list->SelectNode(nullptr, true, false);
    ui->LateUpdate();
    EXPECT_EQ(populations, 3);

    // A path that names nothing is tried once; setting it again retries.
    dots->SetSourceNode("Shop/Nothing");
    ui->Update(Step(0.02f));
    EXPECT_EQ(dots->Bind(), nullptr);
    // Adding a child raised the count earlier, so an unchanged count here shows that the control
    // has let go of its former list.
    list->AddChild(new NuvUINode());
    ui->LateUpdate();
    EXPECT_EQ(populations, 3);  // no longer listening to the list
}

TEST_F(FollowerTest, ScrollBarSizesAndPlacesItsBar) {
    AddMenuWindow("Shop", {},
                  List(3) +
                      "<QirUIScrollBar><name>Bar</name><dimensions>10,100,0</dimensions>"
                      "<source_node>Shop/List</source_node><children>" +
                      Node("bar") + "</children></QirUIScrollBar>");
    auto* scroll = NuvCast<QirUIScrollBar>(Root("RootMenuWindow/Shop/Bar"));
    ASSERT_NE(scroll, nullptr);
    NuvUINode* bar = scroll->GetChildByIndex(0);
    // Done before the scroll bar's first update, because the bar's size is checked as an
    // inheritance amount.
    bar->SetDimensionsInheritanceParams(new NuvUIInheritDimensionsParameters());
    NuvUIListBox* list = ListBox();
    // The late update lays the list out; the maximum offset the bar is measured against is not
    // known before that.
    ui->LateUpdate();
    ASSERT_FLOAT_EQ(list->GetSlidingWindowMaxOffset(), 3.0f);

    scroll->Update(Step(0.02f));
    ASSERT_EQ(scroll->GetSource(), list);
    // One list length is visible and 3 more can be scrolled to, so the bar covers 1 / (1 + 3) =
    // 0.25 of its track.
    EXPECT_FLOAT_EQ(bar->GetDimensionsInheritanceAmount().y, 0.25f);
    EXPECT_FLOAT_EQ(bar->GetAnchor().y, 0.0f);

    list->SetSlidingOffset(1.5f);
    EXPECT_FLOAT_EQ(bar->GetDimensionsInheritanceAmount().y, 0.25f);
    // The bar can travel over the 0.75 of the track it does not cover: 1.5 / 3 * 0.75 = 0.375. At
    // the full offset it starts at 0.75 and so ends exactly at the bottom.
    EXPECT_FLOAT_EQ(bar->GetAnchor().y, 0.375f);
    list->SetSlidingOffset(3.0f);
    EXPECT_FLOAT_EQ(bar->GetAnchor().y, 0.75f);

    // A list that cannot scroll shows the whole bar at the top.
    scroll->OnSourceScrolled(0.0f);
    // Each item is detached before it is deleted, so the list never holds a pointer to a freed
    // child.
    while (list->GetNumChildren() > 0) {
        NuvUINode* item = list->GetChildByIndex(0);
        list->RemoveChild(item);
        delete item;
    }
    ui->LateUpdate();
    ASSERT_FLOAT_EQ(list->GetSlidingWindowMaxOffset(), 0.0f);
    // Called directly, since no offset change is made here to set it off. With a maximum of 0 the
    // size is 1 / (1 + 0) = 1, and the position must come out as 0 although there is no range to
    // divide by.
    scroll->OnSourceScrolled(0.0f);
    EXPECT_FLOAT_EQ(bar->GetDimensionsInheritanceAmount().y, 1.0f);
    EXPECT_FLOAT_EQ(bar->GetAnchor().y, 0.0f);
}

TEST_F(FollowerTest, ScrollBarFadesInWhileTheListMovesOrIsHeldAndOutAfterRest) {
    AddMenuWindow(
        "Shop", {},
        List(4) + "<QirUIScrollBar><name>Bar</name><source_node>Shop/List</source_node></QirUIScrollBar>");
    auto* scroll = NuvCast<QirUIScrollBar>(Root("RootMenuWindow/Shop/Bar"));
    ASSERT_NE(scroll, nullptr);
    NuvUIListBox* list = ListBox();
    ui->LateUpdate();
    // A new scroll bar starts fading out (and has no bar child: it only fades).
    scroll->Update(Step(0.1f));
    // A step of 0.1 s changes the alpha by 0.5, so a full fade takes 0.2 s.
    EXPECT_FLOAT_EQ(scroll->GetAlpha(), 0.5f);
    scroll->Update(Step(0.1f));
    EXPECT_FLOAT_EQ(scroll->GetAlpha(), 0.0f);

    list->SetSlidingOffset(1.0f);
    scroll->Update(Step(0.1f));
    EXPECT_FLOAT_EQ(scroll->GetAlpha(), 0.5f);
    // At rest: still fading in until half a second has passed, then out.
    float alpha[6];
    // The update just above saw the movement, so these six steps are 0.1 to 0.6 s of rest. The
    // fifth, alpha[4], reaches half a second and already drops the alpha to 0.5.
    for (float& a : alpha) {
        scroll->Update(Step(0.1f));
        a = scroll->GetAlpha();
    }
    EXPECT_FLOAT_EQ(alpha[0], 1.0f);
    EXPECT_FLOAT_EQ(alpha[3], 1.0f);
    EXPECT_NEAR(alpha[4], 0.5f, 1e-5f);
    EXPECT_NEAR(alpha[5], 0.0f, 1e-5f);

    // Held without moving: stays visible.
    NuvUITouchEvent held;
    held.m_type = NuvUITouchEvent::BEGAN;
    list->ProcessTouch(held);
    ASSERT_TRUE(list->IsDragging());
    // One second without movement is twice the rest that hides the bar, so only the held touch can
    // be keeping it visible.
    for (int i = 0; i < 10; ++i) scroll->Update(Step(0.1f));
    EXPECT_FLOAT_EQ(scroll->GetAlpha(), 1.0f);
    EXPECT_FALSE(scroll->IsFadingOut());
}

TEST_F(FollowerTest, DeletedSourcesAreNotTouched) {
    AddMenuWindow(
        "Shop", {},
        List(2) + PageControl("Dots") +
            "<QirUIScrollBar><name>Bar</name><source_node>Shop/List</source_node></QirUIScrollBar>");
    auto* dots = NuvCast<QirUIPageControl>(Root("RootMenuWindow/Shop/Dots"));
    auto* scroll = NuvCast<QirUIScrollBar>(Root("RootMenuWindow/Shop/Bar"));
    // Both followers must be bound before the list goes, or the checks below would hold without
    // any of them having let go.
    dots->Update(Step(0.02f));
    scroll->Update(Step(0.02f));
    NuvUIListBox* list = ListBox();
    ASSERT_EQ(scroll->GetSource(), list);
    // Deleting does not go through the parent here, so the list is taken out of the tree first and
    // the path then leads nowhere.
    list->GetParent()->RemoveChild(list);
    delete list;
    ui->LateUpdate();
    EXPECT_EQ(dots->Bind(), nullptr);
    EXPECT_EQ(scroll->GetSource(), nullptr);
    // An update without a source has to work too, as the widget stays in the window after its list
    // is gone.
    scroll->Update(Step(0.02f));
    dots->SetSourceNode("Shop/List");  // unsubscribing from nothing
}
