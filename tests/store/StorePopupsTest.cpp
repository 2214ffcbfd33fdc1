// The store's popups in the window system: a part's download popup closes
// when the payload it waited for is installed.
#include "../framework/PopupTestSupport.h"
#include "QirStorePlatform.h"
#include "StoreFlowNode.h"

namespace {

class StorePopupsTest : public popuptest::PopupTest {
protected:
    void SetUp() override {
        // The base fixture sets up first, and the template is then added as a memory resource so
        // that it is there before a test loads its definitions.
        popuptest::PopupTest::SetUp();
        AddMemoryResource("popup_template", wintest::Node("template"));
    }
    void TearDown() override {
        // The spinner is hidden here as well, so a test that stops at a failed assertion while it
        // is up does not leave it showing for the next one.
        ShowActivityIndicator(false, 0.0f);
        popuptest::PopupTest::TearDown();
    }
};

}  // namespace

TEST_F(StorePopupsTest, AnInstalledPayloadClosesTheDownloadPopupAndTheSpinner) {
    popuptest::PopupSpec downloading;
    downloading.name = "popup_downloading_content";
    downloading.priority = 1;
    LoadDefinitions({downloading});
    ASSERT_NE(ui->LaunchPopUp("popup_downloading_content"), nullptr);
    Frame();
    ASSERT_NE(Popup("popup_downloading_content"), nullptr);
    ShowActivityIndicator(true, 0.55f);

    // The node gets no profile and no store manager, so the installed report has to work without
    // either.
    StoreFlowNode node("StoreFlowNode");
    node.OnPayloadInstalled();
    // Closing may take more than one frame: the popup has to be gone after three.
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(Popup("popup_downloading_content"), nullptr);
    EXPECT_FALSE(IsActivityIndicatorShown());
}
