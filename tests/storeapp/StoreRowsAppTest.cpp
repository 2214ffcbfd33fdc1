// The store's rows as a new player taps them in the shipped game: a part's
// row swells while it is selected and goes back when another is; in the
// music store, Cloud Gallop, Rainbow Road and Cloud Gallop again: the open
// track shows its details and its button, its icon grown, and every row's
// animation comes to an end.
#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "NuvAny.h"
#include "NuvUIAnimationManager.h"
#include "NuvUINode.h"
#include "QirWindowSystem.h"
#include "StoreListSupport.h"
#include "StoreAppSteps.h"
#include "WholeAppHarness.h"
#include "ZovTestSupport.h"
#include "ZovUITestSupport.h"

namespace storerows {

using storeapp::MusicRow;
using wholeapp::Step;
using wholeapp::WholeApp;

constexpr const char* kCloudGallop = "music_sky_01";
constexpr const char* kRainbowRoad = "music_sky_02";

NuvUINode* ListOf(const char* name) {
    return WholeApp::FindNode(WholeApp::Current(), name);
}

// The part list's row at the index (its item's parent), or null.
NuvUINode* PartRow(int index) {
    NuvUINode* list = ListOf("CustomizationList");
    return list && index < int(list->GetNumChildren()) ? list->GetChildByIndex(index) : nullptr;
}

bool Animating(NuvUINode* node) {
    NuvUIAnimationManager* animations = QirWindowSystem::Get()->GetAnimationManager();
    return node && animations->IsAnimationPlaying(node, "");
}

// Shown: the node and every parent up to the row.
bool Shown(NuvUINode* node, const NuvUINode* row) {
    for (; node && node != row; node = node->GetParent())
        if (!node->IsVisible() || node->GetAlpha() <= 0.0f) return false;
    return node == row;
}

std::string Scale(const NuvUINode* node) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", node ? node->GetScale().x : -1.0f);
    return text;
}

// What a player sees of a track's row: its details and the button shown
// among them, and its icon's size.
std::string Track(const char* id) {
    NuvUINode* row = MusicRow(id);
    if (!row) return std::string(id) + " missing";
    NuvUINode* details = row->GetFirstChildWithTag("Selected");
    std::string button = "none";
    if (NuvUINode* buttons = details ? details->GetFirstChildWithTag("Buttons") : nullptr)
        for (NuvUINode* child : buttons->GetChildren())
            if (Shown(child, row)) button = child->GetNodeName().c_str();
    return std::string(id) + (Shown(details, row) ? " open" : " closed") + ", button " + button + ", icon " +
           Scale(row->GetChildByContext(NuvString("Icon")));
}

// The row's animation has come to an end.
std::function<bool()> Settled(std::function<NuvUINode*()> row) {
    return [row] { return row() && !Animating(row()); };
}

// The first part's item taps on its button, as the list shows it.
NuvUINode* PartRowOne() {
    return PartRow(1);
}
NuvUINode* PartRowTwo() {
    return PartRow(2);
}

void TapPart(WholeApp& app, int index) {
    NuvUINode* row = PartRow(index);
    NuvUINode* button = row ? zovtest::FindNode(row, "Button") : nullptr;
    if (!button) return app.Note("no part row " + std::to_string(index));
    const NuvVector3 at = WholeApp::ScreenPoint(button);
    app.TapAt(at.x, at.y);
}

}  // namespace storerows

using namespace storerows;

TEST(StoreRowsApp, SelectedRowsSwellAndTracksOpenedInTurnShowTheirButtons) {
    zovtest::TempDir home("storerows_home");
    WholeApp app;
    int waited = 0;
    auto parts = [] { return "part rows " + Scale(PartRow(1)) + " " + Scale(PartRow(2)); };
    std::vector<Step> steps = storeapp::ToTheStore(app);
    const std::vector<Step> partRows = {
        {"second part", storeapp::StoreAtRest(app, waited, "btn_music"), [&app] { TapPart(app, 1); }, 2,
         1800},
        {"second part open", Settled(&PartRowOne), nullptr, 2, 600, parts},
        {"third part", nullptr, [&app] { TapPart(app, 2); }, 2},
        {"third part open", [] { return Settled(&PartRowOne)() && Settled(&PartRowTwo)(); }, nullptr, 2, 600,
         parts},
    };
    steps.insert(steps.end(), partRows.begin(), partRows.end());
    const std::vector<Step> music = storeapp::IntoTheMusicStore(app, waited);
    steps.insert(steps.end(), music.begin(), music.end());
    const std::vector<Step> tracks = {
        {"Cloud Gallop", nullptr, [&app] { storeapp::TapTrack(app, kCloudGallop); }, 2},
        {"Rainbow Road", Settled([] { return MusicRow(kCloudGallop); }),
         [&app] { storeapp::TapTrack(app, kRainbowRoad); }, 2, 600},
        {"Cloud Gallop again", Settled([] { return MusicRow(kRainbowRoad); }),
         [&app] { storeapp::TapTrack(app, kCloudGallop); }, 2, 600},
        {"tracks",
         [] {
             return Settled([] { return MusicRow(kCloudGallop); })() && !Animating(MusicRow(kRainbowRoad));
         },
         nullptr, 2, 600, [] { return Track(kCloudGallop) + "; " + Track(kRainbowRoad); }},
    };
    steps.insert(steps.end(), tracks.begin(), tracks.end());
    const std::string summary = app.Run(zovtest::BundleDir(), home.path(), steps, {"--skip_tutorial"});
    std::cout << summary;
    EXPECT_NE(summary.find("second part open: part rows 1.04 1.00"), std::string::npos) << summary;
    EXPECT_NE(summary.find("third part open: part rows 1.00 1.04"), std::string::npos) << summary;
    EXPECT_NE(
        summary.find("tracks: music_sky_01 open, button buy, icon 1.15; music_sky_02 closed, button none, "
                     "icon 1.00"),
        std::string::npos)
        << summary;
    EXPECT_EQ(summary.find("timed out"), std::string::npos) << summary;
}
