// The store's part rows in the shipped game, as a player meets them: in each
// part category (Body, Horn, Trail, Mane, Wings) every row shows its part's
// picture, loaded, in the view its state shows, and holds it in every other
// view it may take (locked or not, selected or not); a row the player selects
// shows it too.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../platform/GameRunSupport.h"
#include "NuvAny.h"
#include "NuvFlowControlManager.h"
#include "NuvFlowNode.h"
#include "NuvTextureResource.h"
#include "NuvUIImage.h"
#include "NuvUINode.h"
#include "QirMenuLua.h"
#include "QirStoreManager.h"
#include "QirStoreProduct.h"
#include "StoreFlowNode.h"
#include "StoreListSupport.h"
#include "ZovMenuWindowsGame.h"

namespace {

// Node names in the store window; they also name the category in the fault texts.
const char* const kCategoryButtons[] = {"category_body", "category_horn", "category_trail", "category_mane",
                                        "category_wings"};
// Tags of the four views inside a row's item, one for each pairing of locked or not with selected
// or not.
const char* const kViews[] = {"Selected", "Unselected", "LockedSelected", "LockedUnselected"};

// The game plays itself from Tick: it waits for the menu, opens the store, reads all the rows in
// one tick and quits. Faults are gathered as text, so one bad row does not hide the next, and the
// test reports them after the run.
class PartRowsGame : public zovtest::MenuWindowsGame {
public:
    std::vector<std::string> faults;
    int rowsSeen = 0;
    int selectedSeen = 0;

    void Tick() override {
        QirApplication::Tick();
        // The managers may not be there in early ticks, and m_done keeps ticks that come after
        // Quit from reading the rows again.
        if (m_done || !m_windowSystem || !m_flowControlManager) return;
        NuvFlowNode* active = m_flowControlManager->GetActiveNode();
        const std::string name = active ? active->GetName().c_str() : "";
        // The step moves on in the same tick, so the script that opens the store runs once.
        if (m_step == 0 && InMainFlow() && MenuShows()) {
            m_menuLua->RunString("ZovMenuStore(nil, nil)");
            m_step = 1;
        } else if (m_step == 1 && name != "StoreFlowNode") {
            // Until the store's node is active, each tick gives an interstitial on the way the
            // chance to be closed.
            CloseInterstitialOnTheWay();
        } else if (m_step == 1 && name == "StoreFlowNode" && ListRows() > 0) {
            // The node's name was just checked, which is what the cast relies on. Waiting for at
            // least one row means the list exists and is filled before it is read.
            ReadCategories(static_cast<StoreFlowNode*>(active));
            m_done = true;
            Quit();
        }
    }

private:
    NuvUINode* StoreNode(const char* node) const {
        QirWindow* store = QirWindowSystem::FindWindow("RootMenuWindow/StoreMain");
        return store && store->GetRootNode() ? zovtest::FindNode(store->GetRootNode(), node) : nullptr;
    }

    int ListRows() const {
        NuvUINode* list = StoreNode("CustomizationList");
        return list ? list->GetNumChildren() : 0;
    }

    // The images tagged "ItemIcon" under the node that show, every parent up
    // to the row shown too.
    static std::vector<NuvUIImage*> ShownIcons(NuvUINode* under, NuvUINode* row) {
        // An icon counts only if it and every node up to and including the row are visible: one
        // that is itself visible inside a hidden view is left out.
        std::vector<NuvUIImage*> shown;
        NuvVector<NuvUINode*> icons;
        under->GetChildrenWithTag(NuvString("ItemIcon"), icons);
        for (NuvUINode* icon : icons) {
            bool visible = true;
            for (NuvUINode* up = icon; up && up != row->GetParent(); up = up->GetParent())
                visible = visible && up->IsVisible();
            if (auto* image = NuvCast<NuvUIImage>(icon); image && visible) shown.push_back(image);
        }
        return shown;
    }

    // The image shows the picture, loaded.
    static std::string PictureFault(NuvUIImage* image, const std::string& picture) {
        // An empty text means no fault. The name is compared before the loading state, so a wrong
        // picture is reported as wrong even when it is not loaded.
        NuvTextureResource* texture = image->GetTextureResource();
        if (!texture) return "shows no picture (" + picture + " asked)";
        if (texture->GetName() != picture)
            return std::string("shows ") + texture->GetName() + ", not " + picture;
        if (!texture->IsLoaded()) return picture + " is not loaded";
        return "";
    }

    void CheckRow(NuvUINode* row, const std::string& where, bool selected) {
        NuvUINode* item = row->GetFirstChildWithTag(NuvString("MainContent"));
        const NuvString id = item ? GetTextProperty(item, "product_id") : NuvString();
        const QirStoreProduct* product = QirStoreManager::Get()->GetProduct(id);
        // Without a product and its picture name there is nothing to compare, so the row is
        // reported and not counted as seen.
        if (!product || product->m_imageResourceName.empty()) {
            faults.push_back(where + ": no product picture for '" + id.c_str() + "'");
            return;
        }
        const std::string picture = product->m_imageResourceName.c_str();
        const std::string at = where + " " + id.c_str();
        const std::vector<NuvUIImage*> shown = ShownIcons(item, row);
        // Exactly one picture may show: none means an empty row, two mean that views overlap.
        // Those that do show are still checked.
        if (shown.size() != 1) faults.push_back(at + ": " + std::to_string(shown.size()) + " pictures show");
        for (NuvUIImage* image : shown)
            if (const std::string fault = PictureFault(image, picture); !fault.empty())
                faults.push_back(at + ": " + fault);
        // Hidden views are checked as well, because a change of state would bring them up with
        // whatever picture they hold.
        for (const char* view : kViews) {
            NuvUINode* node = item->GetFirstChildWithTag(NuvString(view));
            NuvUINode* icon = node ? node->GetFirstChildWithTag(NuvString("ItemIcon")) : nullptr;
            auto* image = NuvCast<NuvUIImage>(icon);
            const std::string fault = image ? PictureFault(image, picture) : "holds no picture";
            if (!fault.empty()) faults.push_back(at + " " + view + ": " + fault);
        }
        // Selected rows have their own count, so checking the first row a second time does not
        // raise rowsSeen.
        ++(selected ? selectedSeen : rowsSeen);
    }

    void ReadCategories(StoreFlowNode* store) {
        NuvUINode* list = StoreNode("CustomizationList");
        for (const char* category : kCategoryButtons) {
            store->OnClickCategoryButton(StoreNode(category));
            // All the clicks happen within one tick, so the window system's late update is run by
            // hand after each before the rows are read.
            m_windowSystem->LateUpdate();
            if (list->GetNumChildren() == 0) faults.push_back(std::string(category) + ": no rows");
            for (NuvUINode* row : list->GetChildren()) CheckRow(row, category, false);
            // The first row selected (a part every player owns: no download).
            NuvUINode* first = list->GetNumChildren() > 0 ? list->GetChildByIndex(0) : nullptr;
            NuvUINode* button = first ? zovtest::FindNode(first, "Button") : nullptr;
            // A category without a row or button is passed over here, and the test notices it
            // because fewer than five selected rows were seen.
            if (!button) continue;
            store->OnClickCustomisationButton(button);
            m_windowSystem->LateUpdate();
            // The same row pointer is read after the click, so selecting a part must not rebuild
            // the list.
            CheckRow(first, std::string(category) + " (selected)", true);
        }
    }

    // 0 while waiting for the main menu, 1 once the store was asked for.
    int m_step = 0;
    bool m_done = false;
};

TEST(StorePartRowsApp, EveryPartRowShowsItsPartsPictureInEachState) {
    std::vector<std::string> faults;
    int rows = 0, selected = 0;
    // The callback copies the results out of the game object into the test's own variables, which
    // the checks below use.
    const int status = zovtest::RunGameInProcess<PartRowsGame>("partrows", 4000, [&](PartRowsGame& game) {
        faults = game.faults;
        rows = game.rowsSeen;
        selected = game.selectedSeen;
    });
    EXPECT_EQ(0, status);
    // The counts guard against an empty pass: a run that never reached the store would have no
    // faults, but no rows either.
    EXPECT_GE(rows, 14) << "the part rows of the five categories";
    EXPECT_EQ(selected, 5) << "a row selected in each category";
    for (const std::string& fault : faults) ADD_FAILURE() << fault;
}

}  // namespace
