#pragma once
// The boosts screen's populators: the grid of boost items
// ("boosts_populator", one item per offered boost, cloned from the
// "game_boosts_item_template" resource) and the three equipped-boost slots
// with the total cost ("active_boosts_populator").
//
//     grid->SetProperty("populated_by", NuvAny(NuvString("boosts_populator")));
//     populators->PopulateNode(grid, 0);

#include "NuvUIPopulator.h"
#include "NuvVector.h"
#include "StatusBarPopulator.h"

class QirStoreProduct;

class BoostsPopulator : public NuvUIPopulator {
public:
    static constexpr const char* kName = "boosts_populator";
    static constexpr const char* kItemTemplate = "game_boosts_item_template";

    void FillNode(NuvUINode* node, uint32_t userValue) override;  // fills the items
    void Populate(NuvUINode* node, uint32_t userValue) override;  // builds the items
    void Refresh(NuvUINode* node, uint32_t userValue) override;

    // The boosts offered, in grid order: those unlocked by no rank first, then
    // by the rank row that unlocks them, ties by category order. The rainbow
    // saviour is never offered, nor a product that names no boost.
    struct Entry {
        QirStoreProduct* product;
        int boost;
        int rank;  // the rank row whose unlocks name the boost, -1 none
    };
    static NuvVector<Entry> OfferedBoosts();

private:
    NuvVector<Entry> m_entries;
};

class ActiveBoostsPopulator : public ScreenFillPopulator {
public:
    static constexpr const char* kName = "active_boosts_populator";

    void FillNode(NuvUINode* node, uint32_t userValue) override;
};
