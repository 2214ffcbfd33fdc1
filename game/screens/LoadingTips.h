#pragma once
// The loading tips of the loading screens (29: ten with their own picture,
// then nineteen generic ones) with their populator "loading_tip_populator",
// and the table of the daily community level's teams.
//
//     int tip = GetRandomLoadingTip();
//     NuvString text = GetLoadingTipStringId(tip);   // "[ID_LOADING_TIP_...]"

#include <cstdint>

#include "NuvString.h"
#include "NuvUIPopulator.h"

struct TeamDefinition {
    int id;
    const char* shortName;
    const char* displayKey;
    const char* nodeName;
};

// Rows for 0 rainbow, 1 metal, 2 none; any other id gives the "none" row.
const TeamDefinition& GetTeamDefinition(int team);
// The display key of a team: "rainbow", "metal" or "none".
NuvString GetTeamName(int team);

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
