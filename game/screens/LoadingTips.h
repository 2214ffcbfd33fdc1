#pragma once
// The loading tips of the loading screens (29: ten with their own picture,
// then nineteen generic ones) with their populator "loading_tip_populator"
// (the teams' table, which the tips' screens use too, is TeamTable.h).
//
//     int tip = GetRandomLoadingTip();
//     NuvString text = GetLoadingTipStringId(tip);   // "[ID_LOADING_TIP_...]"

#include <cstdint>

#include "NuvString.h"
#include "NuvUIPopulator.h"
#include "TeamTable.h"

int GetLoadingTipCount();
int GetRandomLoadingTip();
// A number outside 0..28 counts as the generic tip 28.
NuvString GetLoadingTipImageNode(int tip);
NuvString GetLoadingTipStringId(int tip);

class LoadingTipPopulator : public NuvUIPopulator {
public:
    void Populate(NuvUINode*, uint32_t) override {}
    void FillNode(NuvUINode* node, uint32_t userValue) override;
    void Refresh(NuvUINode* node, uint32_t userValue) override;
    // Shows the tip on the panel: its text, and only its picture.
    static void ShowTip(NuvUINode* panel, int tip);
};
