#pragma once
// The populators of the menus' currency texts: the status bar (team, rank
// title, coins, premium currency and buy button; "status_bar_populator"), the
// HUD's coins of the running game ("hud_currency_populator"), the store's
// coins ("store_currency_populator") and the consumables session, which
// shows nothing ("consumables_session_populator"). CopyStatusBar copies the
// shown state of one status bar into another.
//
//     statusBar->SetProperty("populated_by", NuvAny(NuvString("status_bar_populator")));

#include "NuvUIPopulator.h"

class QirUIPopulatorManager;

// A populator whose refresh is its fill followed by the window system's
// content-changed hook.
class ScreenFillPopulator : public NuvUIPopulator {
public:
    void Populate(NuvUINode*, uint32_t) override {}
    void Refresh(NuvUINode* node, uint32_t userValue) override;
};

class StatusBarPopulator : public ScreenFillPopulator {
public:
    static constexpr const char* kName = "status_bar_populator";
    void FillNode(NuvUINode* node, uint32_t userValue) override;
};

class HUDCurrencyPopulator : public ScreenFillPopulator {
public:
    static constexpr const char* kName = "hud_currency_populator";
    void FillNode(NuvUINode* node, uint32_t userValue) override;
};

class StoreCurrencyPopulator : public ScreenFillPopulator {
public:
    static constexpr const char* kName = "store_currency_populator";
    void FillNode(NuvUINode* node, uint32_t userValue) override;
};

class ConsumablesSessionPopulator : public ScreenFillPopulator {
public:
    static constexpr const char* kName = "consumables_session_populator";
    void FillNode(NuvUINode*, uint32_t) override {}
};

void CopyStatusBar(NuvUINode* from, NuvUINode* to);

// Registers every populator of the game's menu screens.
void RegisterScreenPopulators(QirUIPopulatorManager* populators);
