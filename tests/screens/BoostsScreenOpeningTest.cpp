// The shipped boosts screen as it opens, in the whole game: it names the
// first boost equipped, else the vacuum, but never a boost the player cannot
// take yet (a new player's vacuum is a rank away): then the first one held.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../platform/GameRunSupport.h"
#include "BoostsScriptFunctions.h"
#include "GameProfile.h"
#include "NuvUINode.h"
#include "NuvUITextInterface.h"
#include "QirStoreManager.h"
#include "QirStoreProduct.h"
#include "QirWindow.h"
#include "QirWindowSystem.h"
#include "UnlockManager.h"
#include "ZovMenuWindowsGame.h"

namespace {

struct Case {
    const char* name;
    bool vacuumHeld;
    int equipped;  // boost in slot 1, or -1
    int shown;     // the boost named
};
const Case kCases[] = {
    {"a new player", false, -1, GameProfile::BOOST_AUTO_DASH_STAR},
    {"the vacuum held", true, -1, GameProfile::BOOST_VACUUM},
    {"a boost equipped", true, GameProfile::BOOST_EXTRA_JUMP, GameProfile::BOOST_EXTRA_JUMP},
};

class OpeningGame : public zovtest::MenuWindowsGame {
public:
    // Per case: the name shown and the one expected.
    std::vector<std::pair<std::string, std::string>> names;

    void Tick() override {
        QirApplication::Tick();
        if (m_done || !m_windowSystem || !InMainFlow() || !MenuShows() || ++m_frames < 10) return;
        UnlockManager* unlocks = m_gameProfile->GetUnlockManager();
        for (const Case& c : kCases) {
            unlocks->SetUnlocked(NuvString("boost_vacuum"), c.vacuumHeld);
            m_gameProfile->SetBoostSlot(1, c.equipped);
            m_windowSystem->SetCurrentWindowByName("RootMenuWindow/GameBoosts", 0);
            GABoostSetDefaultDescription();
            QirWindow* window = m_windowSystem->GetCurrentWindow();
            NuvUINode* root = window ? window->GetRootNode() : nullptr;
            auto* text = NuvCast<NuvUITextInterface>(
                root ? root->GetFirstChildWithTag(NuvString("SelectedBoostName")) : nullptr);
            const QirStoreProduct* product =
                m_storeManager->GetProduct(NuvString(GameProfile::kBoostProductIds[c.shown]));
            names.push_back({text ? text->GetText().c_str() : "(no name node)",
                             product ? product->m_nameString.c_str() : "(no product)"});
        }
        m_gameProfile->SetBoostSlot(1, -1);
        m_windowSystem->SetCurrentWindowByName("RootMenuWindow/MainMenu", 0);
        m_done = true;
        Quit();
    }

private:
    int m_frames = 0;
    bool m_done = false;
};

TEST(BoostsScreenOpening, NamesABoostThePlayerCanTake) {
    std::vector<std::pair<std::string, std::string>> names;
    const int status = zovtest::RunGameInProcess<OpeningGame>("boosts_opening", 4000,
                                                              [&](OpeningGame& game) { names = game.names; });
    ASSERT_EQ(status, 0);
    ASSERT_EQ(names.size(), std::size(kCases));
    for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(names[i].first, names[i].second) << kCases[i].name;
}

}  // namespace
