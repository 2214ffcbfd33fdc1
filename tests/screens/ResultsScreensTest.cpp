// The wish results' rows and the updater behind the end-of-game windows.
#include <gtest/gtest.h>

#include "../framework/WindowSystemTestSupport.h"
#include "NuvAny.h"
#include "NuvUINode.h"
#include "NuvUIPopulator.h"
#include "NuvUITextInterface.h"
#include "QirEventsManager.h"
#include "QirLocaliseCurrency.h"
#include "QirUIPopulatorManager.h"
#include "ResultsUpdater.h"
#include "ResultsWishScreen.h"
#include "WishScorePopulator.h"

namespace {
using namespace wintest;

// The name is what the tests' paths look a node up by, and the tag goes beside it as a separate
// element. Both are pasted in unescaped, so neither may hold characters that XML reserves.
std::string Text(const char* name, const char* tag) {
    return std::string("<NuvUITextLine><name>") + name + "</name><tag>" + tag + "</tag></NuvUITextLine>";
}

std::string Tagged(const char* name, const char* tag, const std::string& children = "") {
    return Node(name, {}, children, std::string("<tag>") + tag + "</tag>");
}

// Builds a small results window with four wish rows of the same shape, so a test can fill them
// through WishScorePopulator::Fill and read back what each row shows.
class WishRowsTest : public WindowSystemTest {
protected:
    void SetUp() override {
        WindowSystemTest::SetUp();
        std::string rows;
        for (int i = 0; i < 4; ++i) {
            const std::string n = std::to_string(i);
            rows +=
                Tagged(("wish_" + n).c_str(), ("Wish_" + n).c_str(),
                       Tagged("active", "ActiveNode") + Tagged("inactive", "InactiveNode") +
                           Tagged("score", "ScoreNode", Text("text", "WishScoreText")) +
                           Tagged("retry", "RetryNode") + Tagged("enabled", "EnabledNode") +
                           Text("countdown_label", "CountdownLabel") + Text("countdown", "CountdownText"));
        }
        window = AddMenuWindow("ResultsWish", {}, Tagged("wish_list", "WishListbox", rows));
        // A failed assertion here ends SetUp, and gtest then skips the test body, so no test runs
        // with list unset.
        ASSERT_TRUE(window);
        list = window->GetRootNode()->GetChildByContext(NuvString("wish_list"));
    }
    NuvUINode* At(int row, const char* part = nullptr) {
        // Row 0 with the part "score/text" gives the path wish_0/score/text; without a part the
        // row node itself is returned.
        const std::string path = "wish_" + std::to_string(row) + (part ? std::string("/") + part : "");
        return list->GetChildByContext(NuvString(path.c_str()));
    }
    // One letter per row: "A" the ended wish with its score, "s" a played
    // wish's score shown, "i" inactive, "-" a hidden row.
    std::string Rows() {
        std::string out;
        for (int i = 0; i < 4; ++i) {
            if (!At(i)->IsVisible()) {
                out += "-";
                continue;
            }
            const bool active = At(i, "active")->IsVisible();
            // In a visible row exactly one of the two nodes may show: both or neither fails here,
            // with the row's index in the message.
            EXPECT_NE(active, At(i, "inactive")->IsVisible()) << i;
            // The active node is looked at first, so the score node decides the letter only
            // between "s" and "i".
            out += active ? "A" : At(i, "score")->IsVisible() ? "s" : "i";
        }
        return out;
    }
    static bool Animatable(NuvUINode* node) {
        const NuvAny* value = node->GetProperty("animatable");
        // A node without the property, or with one that does not hold a bool, counts as not
        // animatable instead of being dereferenced.
        return value && value->Get<bool>() && *value->Get<bool>();
    }

    QirWindow* window = nullptr;
    NuvUINode* list = nullptr;
};

TEST_F(WishRowsTest, RowsFollowTheEndedWishAndTheFourthWishOffer) {
    const struct {
        int active;
        bool fourth;
        const char* rows;
    } cases[] = {
        {1, false, "Aii-"}, {2, true, "sAi-"}, {3, false, "ssA-"}, {3, true, "ssAi"}, {4, true, "sssA"}};
    // The same rows are filled again for each case, so Fill must also undo what the case before
    // left. From {3, true} to {4, true}, for example, the third row changes from "A" to "s" and
    // the count-downs have to hide again.
    for (const auto& c : cases) {
        WishScorePopulator::Wishes wishes;
        wishes.active = c.active;
        wishes.fourthOffered = c.fourth;
        wishes.scores[0] = 1500;
        wishes.scores[1] = 20;
        wishes.scores[2] = 300;
        wishes.scores[3] = 4;
        WishScorePopulator::Fill(list, wishes);
        EXPECT_EQ(Rows(), c.rows) << c.active << " " << c.fourth;
        // Played wishes show their score; retry rows stay hidden, armed for
        // the ended wish; the enabled rows arm only after the third wish.
        auto* first = dynamic_cast<NuvUITextInterface*>(At(0, "score/text"));
        // The first row is the ended wish or a played one in each case, so its score is filled
        // every time. Comparing with QirLocaliseCurrency keeps the test independent of how the
        // number is written.
        EXPECT_EQ(first->GetText(), QirLocaliseCurrency(1500));
        for (int i = 0; i < 4; ++i) {
            EXPECT_FALSE(At(i, "retry")->IsVisible());
            EXPECT_FALSE(At(i, "enabled")->IsVisible());
            // The active wish counts from 1 and the rows from 0, so active 2 arms the retry node
            // of row 1 and no other.
            EXPECT_EQ(Animatable(At(i, "retry")), c.active == i + 1) << i;
            EXPECT_EQ(Animatable(At(i, "enabled")), c.active == 3) << i;
            // The fourth wish's count-down shows only on the third wish's results.
            EXPECT_EQ(At(i, "countdown_label")->IsVisible(), c.active == 3) << i << " " << c.active;
            // Row 3 is hidden in the case {3, false}, yet its count-down is still expected to be
            // visible: IsVisible tells of the node's own flag and not of its parents'.
            EXPECT_EQ(At(i, "countdown")->IsVisible(), c.active == 3) << i << " " << c.active;
        }
    }
}

// Records the nodes it is asked to refresh and does nothing for the other calls, so a test can
// tell a refresh from a first fill.
class CountingPopulator : public NuvUIPopulator {
public:
    void FillNode(NuvUINode*, uint32_t) override {}
    void Populate(NuvUINode*, uint32_t) override {}
    void Refresh(NuvUINode* node, uint32_t) override { refreshed.push_back(node); }
    bool IsAttached(NuvUINode*) override { return false; }
    std::vector<NuvUINode*> refreshed;
};

class ResultsUpdaterTest : public WindowSystemTest {
protected:
    void SetUp() override {
        WindowSystemTest::SetUp();
        // The updater is handed the hub and the window system, so both must exist before it is
        // built.
        hub = new QirEventsManager(nullptr);
        updater = new ResultsUpdater(nullptr, ui->GetUIManager(), "RootMenuWindow/GameWindow", hub, ui);
    }
    void TearDown() override {
        // Taken down in the reverse order: the updater goes while its hub and the window system
        // are still there. After a test that deleted the updater itself this is a delete of null,
        // which does nothing.
        delete updater;
        delete hub;
        WindowSystemTest::TearDown();
    }
    // A window whose "TwitterButton" holds the reward label ("value") and the
    // rank-up reward ("ItemReward").
    QirWindow* ShareWindow(const char* root, const char* name) {
        return AddWindow(root, name,
                         Node(name, {},
                              Tagged("twitter", "TwitterButton",
                                     Tagged("value", "value") + Tagged("reward", "ItemReward"))));
    }
    NuvUINode* Label(QirWindow* window, const char* path) {
        return window->GetRootNode()->GetChildByContext(NuvString(path));
    }

    QirEventsManager* hub = nullptr;
    ResultsUpdater* updater = nullptr;
};

TEST_F(ResultsUpdaterTest, TheTwitterRewardLabelGoesFromTheWindowOnTop) {
    QirWindow* results = ShareWindow("RootMenuWindow", "ResultsWish");
    // The results are made current and a late update is run before the event fires, because the
    // window on top at that moment decides which label goes.
    ui->SetCurrentWindow(results, 0);
    ui->LateUpdate();
    hub->TwitterScoreShared.Fire();
    EXPECT_FALSE(Label(results, "twitter/value")->IsVisible());
    EXPECT_TRUE(Label(results, "twitter/reward")->IsVisible());

    // The rank-up popup over the results takes the event: its reward goes.
    QirWindow* rankUp = ShareWindow("RootForegroundMenuWindow", "PopupRankUp");
    // The results stay the current window underneath; the foreground window takes precedence over
    // it.
    ui->SetForegroundWindow(rankUp, 0);
    ui->LateUpdate();
    hub->TwitterScoreShared.Fire();
    EXPECT_FALSE(Label(rankUp, "twitter/reward")->IsVisible());
    EXPECT_TRUE(Label(rankUp, "twitter/value")->IsVisible());

    // Any other window keeps its labels; a deleted updater hears nothing.
    QirWindow* other = ShareWindow("RootMenuWindow", "MainMenu");
    // The popup has to leave the foreground first, or it would still be the window on top and take
    // the event.
    ui->SetForegroundWindow(nullptr, 0);
    ui->SetCurrentWindow(other, 0);
    ui->LateUpdate();
    hub->TwitterScoreShared.Fire();
    EXPECT_TRUE(Label(other, "twitter/value")->IsVisible());
    delete updater;
    // Cleared so that TearDown does not delete the updater a second time.
    updater = nullptr;
    // Both events are fired with the hub still alive; a listener left behind by the deleted
    // updater would be called here on freed memory.
    hub->TwitterScoreShared.Fire();
    hub->CurrencyBarRefresh.Fire();
}

TEST_F(ResultsUpdaterTest, ANewGamesResultsDropTheLastGamesShareButtons) {
    QirWindow* results = AddWindow("RootMenuWindow", "ResultsWish",
                                   Node("ResultsWish", {},
                                        Tagged("twitter", "TwitterButton", Tagged("value", "value")) +
                                            Tagged("facebook", "FacebookButton")));
    ResultsWishScreen screen(nullptr, ui);
    // As the last game left them: both offered, the tweet's reward paid.
    Label(results, "twitter")->SetVisible(true);
    // Hidden by hand, as the shared-score event would leave it, so the later check proves that
    // Start shows it again.
    Label(results, "twitter/value")->SetVisible(false);
    Label(results, "facebook")->SetVisible(true);
    screen.Start();  // the first wish of the next game
    EXPECT_FALSE(Label(results, "twitter")->IsVisible());
    EXPECT_FALSE(Label(results, "facebook")->IsVisible());
    EXPECT_TRUE(Label(results, "twitter/value")->IsVisible());  // its reward is to earn again
    EXPECT_TRUE(screen.IsRunning());
}

TEST_F(ResultsUpdaterTest, TheCurrencyBarIsFilledAgainOnRequest) {
    auto* counting = new CountingPopulator();
    // The name must match the node's populated_by value below, which is how the bar's container is
    // tied to this populator.
    ui->GetPopulatorManager()->Register("currency_populator", counting);
    QirWindow* window = AddMenuWindow(
        "ResultsWish", {},
        Node("CurrencyBar", {}, Node("currency_container", {{"populated_by", "currency_populator"}})));
    ui->SetCurrentWindow(window, 0);
    ui->LateUpdate();
    hub->CurrencyBarRefresh.Fire();
    // Exactly one: neither building the window nor making it current may count as a refresh. It is
    // an assertion because the next check reads element 0.
    ASSERT_EQ(counting->refreshed.size(), 1u);
    EXPECT_EQ(counting->refreshed[0],
              window->GetRootNode()->GetChildByContext(NuvString("CurrencyBar/currency_container")));
}
}  // namespace
