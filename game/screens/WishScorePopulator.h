#pragma once
// Fills the four wish rows of the wish results ("wish_score_populator"):
// rows "Wish_0".."Wish_3" below the populated node show the ended wish as
// active and the others inactive, the scores of the wishes played so far,
// the retry rows armed for the ended wish, and the fourth row only after the
// third wish when a fourth wish can be had.
//
//     populators->Register(WishScorePopulator::kName, new WishScorePopulator());
//     -- Lua: UIRefreshPopulatedNode(UIGetNode("RootMenuWindow/ResultsWish/wish_list"))

#include "NuvUIPopulator.h"

class MainFlowNode;
class QirUIPopulatorManager;

class WishScorePopulator : public NuvUIPopulator {
public:
    static constexpr const char* kName = "wish_score_populator";
    using FlowSource = MainFlowNode* (*)();

    // flow: where the ended wish and the scores come from; null takes the
    // active game flow node.
    explicit WishScorePopulator(FlowSource flow = nullptr) : m_flow(flow) {}
    // The window system's registrar of the results populators.
    static void RegisterPopulators(QirUIPopulatorManager* populators);

    // What the rows show: the ended wish (1..4, 0 before the first ends),
    // whether a fourth wish can be had, and the wishes' scores.
    struct Wishes {
        int active = 0;
        bool fourthOffered = false;
        int scores[4] = {};
    };
    static void Fill(NuvUINode* node, const Wishes& wishes);

    void FillNode(NuvUINode* node, uint32_t userValue) override;
    void Populate(NuvUINode*, uint32_t) override {}
    void Refresh(NuvUINode* node, uint32_t userValue) override;
    bool IsAttached(NuvUINode*) override { return false; }

private:
    FlowSource m_flow;
};
