/*
 * Runs the count-down during which a wish can be retried, then closes the offer. Start arms
 * m_remaining and the retry buttons; Update keeps the score current, advances the count and shows
 * its steps; Finish commits the scores and brings up the leaderboard and share buttons. A negative
 * m_remaining means that no count is running. The window's nodes are looked up once, in the
 * constructor, so the window has to exist by then.
 */
#include "ResultsWishScreen.h"

#include "CountdownDigits.h"
#include "GameProfile.h"
#include "LeaderboardManager.h"
#include "MainFlowNode.h"
#include "NuvTranslationManager.h"
#include "NuvUIAnimationManager.h"
#include "NuvUINode.h"
#include "NuvUITextInterface.h"
#include "NuvAny.h"
#include "QirLocaliseCurrency.h"
#include "QirTwitter.h"
#include "QirWindow.h"
#include "QirWindowSystem.h"
#include "TranslatedFormat.h"
#include "UnlockManager.h"

namespace {
// Rows are tagged from 0, so the fourth wish is "Wish_3".
NuvUINode* WishRow(NuvUINode* list, int i) {
    return Tagged(list, NuvString(16, "Wish_%d", i).c_str());
}

// The cast gives null for a null node and for one that isn't a text, and both are skipped.
void SetText(NuvUINode* node, const NuvString& text) {
    if (auto* textNode = dynamic_cast<NuvUITextInterface*>(node)) textNode->SetText(text);
}

void Show(NuvUINode* node, bool visible) {
    if (node) node->SetVisible(visible);
}

// A missing node, property or bool value counts as not animatable.
bool IsAnimatable(NuvUINode* node) {
    const NuvAny* value = node ? node->GetProperty("animatable") : nullptr;
    const bool* animatable = value ? value->Get<bool>() : nullptr;
    return animatable && *animatable;
}
}  // namespace

ResultsWishScreen::ResultsWishScreen(MainFlowNode* node, QirWindowSystem* windows)
    : m_node(node), m_windows(windows) {
    QirWindow* window = QirWindowSystem::FindWindow(kWindowPath);
    m_root = window ? window->GetRootNode() : nullptr;
    m_wishList = Tagged(m_root, "WishListbox");
    m_countText = Tagged(m_root, "WishCountdown");
    m_leaderboardsButton = Tagged(m_root, "LeaderboardsButton");
}

QirWindowSystem* ResultsWishScreen::Windows() const {
    return m_windows ? m_windows : QirWindowSystem::Get();
}

void ResultsWishScreen::SetRetryTouchable(bool touchable) {
    NuvUIAnimationManager* animations = Windows() ? Windows()->GetAnimationManager() : nullptr;
    for (int i = 0; i < 4; ++i) {
        NuvUINode* button = Tagged(Tagged(WishRow(m_wishList, i), "RetryNode"), "RetryButton");
        if (!button) continue;
        button->SetTouchable(touchable);
        // Out of its moment it fades as the game's other spent offers do
        // (the continue's yes, the third wish's retry); back at full colour
        // for the next count.
        if (!touchable) {
            RestartAnimation(Windows(), button, "countdown_bump_disable");
        } else {
            // A fade still playing would go on changing the alpha, so it is stopped before the
            // alpha is restored.
            if (animations) animations->StopAllAnimations(button);
            button->SetAlpha(1.0f);
        }
    }
}

void ResultsWishScreen::Start() {
    m_remaining = m_duration;
    SetRetryTouchable(true);
    const int active = m_node ? m_node->GetActiveWish() : 0;
    GameProfile* profile = m_node ? m_node->GetProfile() : nullptr;
    UnlockManager* unlocks = profile ? profile->GetUnlockManager() : nullptr;
    const bool fourth = unlocks && unlocks->IsUnlocked(NuvString("fourthwish"));
    // Cleared on every Start because Finish takes a non-null value to mean that the fourth wish
    // was on offer.
    m_fourthCountText = nullptr;
    // The share buttons belong to the game they were offered for: before its
    // third wish a game has none, and its Twitter reward is still to earn.
    if (active < 3) {
        NuvUINode* twitter = Tagged(m_root, "TwitterButton");
        Show(twitter, false);
        Show(Tagged(twitter, "value"), true);
        Show(Tagged(m_root, "FacebookButton"), false);
    }
    if (active != 3) return;
    if (fourth) {
        m_fourthCountText = Tagged(WishRow(m_wishList, 3), "CountdownText");
        return;
    }
    // After the third wish, with the fourth still locked, there is nothing to count down to, so
    // the closing state is entered at once.
    Finish();
}

void ResultsWishScreen::Update(float dt) {
    // Runs ahead of the early returns, so the score stays current while the count is paused or
    // over.
    WriteScore();
    if (m_remaining < 0.0f) return;
    QirWindowSystem* windows = Windows();
    // A foreground or notification window pauses the count; m_remaining keeps its value until that
    // window goes.
    if (windows && (windows->GetForegroundWindow() || windows->GetNotificationWindow())) return;
    int after = 0;
    if (AdvanceCountdown(m_remaining, dt, m_duration, m_steps, after)) ShowCount(after);
    // Finish sets m_remaining to -1, so the test at the top of Update keeps it from running again
    // before the next Start.
    if (m_remaining < 0.0f) Finish();
}

void ResultsWishScreen::WriteScore() {
    if (!m_node) return;
    // Wishes count from 1 and scores from 0: active wish 3 reads score 2. Before the first wish
    // the index is -1 and the score shown is 0.
    const int wish = m_node->GetActiveWish() - 1;
    const NuvString text = QirLocaliseCurrency(wish >= 0 ? m_node->GetWishScore(wish) : 0);
    // The window's texts change only with the score, not every frame.
    if (m_written && text == m_scoreText) return;
    m_scoreText = text;
    if (!m_root) return;
    // Stays false until a first write has reached the nodes, so that write happens even if the
    // text equals the initial m_scoreText.
    m_written = true;
    NuvVector<NuvUINode*> nodes;
    m_root->GetChildrenWithTag(NuvString("score"), nodes);
    // This lookup may add a null, which SetText ignores.
    nodes.push_back(m_root->GetChildByContext(NuvString("score")));
    for (NuvUINode* node : nodes) SetText(node, m_scoreText);
}

void ResultsWishScreen::ShowCount(int n) {
    for (int i = 0; i < 4; ++i) {
        NuvUINode* enabled = Tagged(WishRow(m_wishList, i), "EnabledNode");
        if (NuvUINode* graphics = ChildAt(enabled, "graphics")) BumpWishButton(graphics, n);
    }
    ShowCountdownDigit(Windows(), m_countText, n);
    // Null unless the third wish is done and the fourth is unlocked.
    ShowCountdownDigit(Windows(), m_fourthCountText, n);
}

// A step above 0, say 3, plays the retry bump and makes the row usable again; step 0 plays the
// disabling clip and ends touches. A row that isn't animatable plays nothing and loses touches
// too. The parent exists because ShowCount finds the graphics under "EnabledNode".
void ResultsWishScreen::BumpWishButton(NuvUINode* graphics, int n) {
    NuvUINode* enabled = graphics->GetParent();
    bool live = false;
    if (IsAnimatable(enabled)) {
        RestartAnimation(Windows(), graphics, n != 0 ? "countdown_bump_retry" : "countdown_bump_disable");
        live = n != 0;
    }
    // The row's "Button" is what a press lands on (the graphics only draw
    // the offer): it takes touches while the count-down runs.
    NuvUINode* button = ChildAt(enabled, "Button");
    if (button) button->SetTouchable(live);
    if (!live) return;
    Show(button, true);
    // A count-down that ended (a retry's, or an earlier game's) left the
    // fourth wish's disabled.
    if (button) button->SetEnabled(true);
    enabled->SetVisible(true);
    enabled->SetEnabled(true);
    graphics->SetVisible(true);
    graphics->SetEnabled(true);
    // A different node from the touch target above: this one is tagged inside the graphics.
    if (NuvUINode* inner = Tagged(graphics, "Button")) inner->SetEnabled(true);
}

void ResultsWishScreen::Finish() {
    m_remaining = -1.0f;
    // A wish's retry is offered while its scores are uncommitted.
    SetRetryTouchable(false);
    GameProfile* profile = m_node ? m_node->GetProfile() : nullptr;
    // Each score type is committed separately. Without a profile or leaderboard manager the
    // buttons below are still brought up.
    if (LeaderboardManager* boards = profile ? profile->GetLeaderboardManager() : nullptr)
        for (int type = 0; type < LeaderboardManager::SCORE_TYPE_COUNT; ++type) boards->CommitScores(type);
    if (m_leaderboardsButton) {
        m_leaderboardsButton->SetVisible(true);
        m_leaderboardsButton->SetEnabled(true);
        m_leaderboardsButton->SetAlpha(1.0f);
    }
    // The counterpart of Start, which hides the share buttons while fewer than three wishes are
    // done. Twitter also needs an available account, while Facebook shows regardless.
    if (m_node && m_node->GetActiveWish() > 2) {
        if (NuvUINode* twitter = Tagged(m_root, "TwitterButton")) {
            twitter->SetVisible(QirTwitter::IsAccountAvailable());
            NuvString format;
            NuvTranslationManager::Translate(format, nullptr, "[ID_COMMON_COIN_REWARD]");
            SetText(Tagged(twitter, "value"),
                    FormatTranslatedText(format, {QirLocaliseCurrency(kTwitterReward)}));
        }
        Show(Tagged(m_root, "FacebookButton"), true);
    }
    // The fourth wish's button is disabled only if its own count has just run out.
    if (m_fourthCountText)
        if (NuvUINode* button = Tagged(m_wishList, "4thWishButton")) button->SetEnabled(false);
}
