/*
 * Shows the local player services' leaderboard and achievement views in one window of the game.
 * The constructor registers Present with the services, which call it with a view to show or with
 * null to take it down. Present fills the window's tagged nodes through Fill and then makes it the
 * notification window. The script's Done function goes back to the services through s_shownView,
 * the view object made last.
 */
#include "QirPlayerServicesView.h"

#include <algorithm>
#include <cmath>

#include "LeaderboardManager.h"
#include "NuvLog.h"
#include "NuvLuaTypeDatabase.h"
#include "NuvResourceSet.h"
#include "NuvTranslationManager.h"
#include "NuvUIListBox.h"
#include "NuvUINode.h"
#include "QirAchievementsResource.h"
#include "QirLocaliseCurrency.h"
#include "QirWindow.h"
#include "QirWindowSystem.h"
#include "StoreListSupport.h"

namespace {

QirPlayerServicesView* s_shownView = nullptr;

// Does nothing when no view object exists, so a script may call it at any time.
void ScriptDone() {
    if (s_shownView) s_shownView->Done();
}

NuvUINode* ViewTagged(NuvUINode* root, const char* tag) {
    return root ? root->GetFirstChildWithTag(NuvString(tag)) : nullptr;
}

// The heading of a board: the score type the game reports to the category.
NuvString BoardTitle(const NuvString& category) {
    static const char* const kTypeTitles[] = {"[ID_LEADERBOARDS_ONE_WISH]", "[ID_LEADERBOARDS_THREE_WISHES]",
                                              "[ID_LEADERBOARDS_FOUR_WISHES]"};
    // The category is matched by building each score type's identifier and comparing. A category
    // that matches none is shown as it is. The title table has three entries, so SCORE_TYPE_COUNT
    // must not exceed three.
    for (int type = 0; type < LeaderboardManager::SCORE_TYPE_COUNT; ++type)
        if (LeaderboardManager::BuildLeaderboardId(type, LeaderboardManager::FORM_GAME_CENTER, 0, 0, false) ==
            category)
            return NuvString(kTypeTitles[type]);
    return category;
}

// An achievement's name: the game's own for the identifier it reports, else
// the identifier.
NuvString AchievementTitle(const NuvString& identifier) {
    // Without the achievements resource the loop ends at once and the identifier is shown. A
    // definition without a name is passed over too.
    const auto* achievements = NuvCast<QirAchievementsResource>(NuvResourceSet::FindGlobal("achievements"));
    for (int i = 0; achievements && i < achievements->GetCount(); ++i) {
        const AchievementDefinition* definition = achievements->GetDefinition(i);
        if (definition && definition->gameCenterId == identifier && !definition->nameStringId.empty())
            return NuvTranslationManager::MakeKey(definition->nameStringId);
    }
    return identifier;
}

// Whole per cents, rounded down so that only a done achievement reads 100.
int WholePercent(double percent) {
    // The small addend makes up for rounding in the double: 0.29 * 100 comes out just below 29 and
    // still reads 29, while 99.6 reads 99. Values outside the range are held to it, so 120 reads
    // 100.
    return std::clamp(int(std::floor(percent + 1e-9)), 0, 100);
}

}  // namespace

QirPlayerServicesView::QirPlayerServicesView(QirWindowSystem* windows, QirLocalPlayerServices* services)
    : m_windows(windows), m_services(services ? services : &QirLocalPlayerServices::Default()) {
    s_shownView = this;
    m_services->SetViewPresenter([this](const QirLocalPlayerServices::View* view) { Present(view); });
}

QirPlayerServicesView::~QirPlayerServicesView() {
    // The presenter captured this object, so it has to be removed before the object goes.
    m_services->SetViewPresenter(nullptr);
    if (s_shownView == this) s_shownView = nullptr;
}

void QirPlayerServicesView::RegisterLuaFunctions() {
    NuvLuaRegisterFunction("PlayerServicesViewDone", "void", "void", &ScriptDone);
}

QirWindowSystem* QirPlayerServicesView::Windows() const {
    return m_windows ? m_windows : QirWindowSystem::Get();
}

void QirPlayerServicesView::Done() {
    // Leaves the window alone; it comes down in Present, when that is called with null.
    m_services->DismissView();
}

void QirPlayerServicesView::Present(const QirLocalPlayerServices::View* view) {
    QirWindowSystem* windows = Windows();
    QirWindow* window = QirWindowSystem::FindWindow(kWindow);
    if (!view) {
        m_shown = false;
        // Clears the notification only if it is this window, so another window shown in the
        // meantime stays up.
        if (windows && window && windows->GetNotificationWindow() == window)
            windows->SetNotificationWindow(nullptr, 1);
        return;
    }
    if (!windows || !window || !window->GetRootNode()) {
        NuvLog(LOGCHANNEL_UI, LOGTYPE_WARN, "QirPlayerServicesView: no window %s", kWindow);
        return;
    }
    // Filled before it is shown, so the window doesn't appear with the rows of an earlier view. If
    // it is already up, filling it again is all that happens.
    Fill(window->GetRootNode(), *view);
    m_shown = true;
    if (windows->GetNotificationWindow() != window) windows->SetNotificationWindow(window, 1);
}

void QirPlayerServicesView::Fill(NuvUINode* root, const QirLocalPlayerServices::View& view) {
    const bool board = view.kind == "leaderboard";
    NuvString subtitle;
    if (board) {
        subtitle = BoardTitle(view.category);
    } else {
        // Counts with the same rounding as the rows, so the subtitle agrees with them: 100, 99.6
        // and 40 per cent give "1 / 3".
        const int done = int(std::count_if(view.achievements.begin(), view.achievements.end(),
                                           [](const QirLocalPlayerServices::Achievement& a) {
                                               return WholePercent(a.percentComplete) >= 100;
                                           }));
        NuvString::Format(subtitle, "%d / %d", done, int(view.achievements.size()));
    }
    SetNodeText(ViewTagged(root, "ViewTitle"),
                NuvString(board ? "[ID_PLAYER_SERVICES_LEADERBOARD]" : "[ID_PLAYER_SERVICES_ACHIEVEMENTS]"));
    SetNodeText(ViewTagged(root, "ViewSubtitle"), subtitle);
    const int count = int(board ? view.scores.size() : view.achievements.size());
    if (NuvUINode* empty = ViewTagged(root, "ViewEmpty")) empty->SetVisible(count == 0);
    NuvUINode* list = ViewTagged(root, "ViewList");
    if (!list) return;
    // Rows of the previous view would otherwise stay above the new ones.
    list->RemoveAllChildren();
    CloneTemplateRows(NuvString(kRowTemplate), count, [&](NuvUINode* row, int i) {
        NuvUINode* bar = ViewTagged(row, "RowBar");
        if (board) {
            const QirLocalPlayerServices::Score& score = view.scores[size_t(i)];
            SetTaggedText(row, "RowPlace", NuvString::FromInt(score.rank));
            // There may be fewer aliases than scores; the remaining rows show the player id.
            SetTaggedText(row, "RowName",
                          i < int(view.aliases.size()) ? view.aliases[size_t(i)] : score.playerId);
            // The 64-bit score is capped before the cast to int, so 3000000000 is shown as
            // 2147483647.
            SetTaggedText(row, "RowValue",
                          QirLocaliseCurrency(int(std::min<int64_t>(score.value, 2147483647))));
            if (bar) bar->SetVisible(false);
        } else {
            const QirLocalPlayerServices::Achievement& achievement = view.achievements[size_t(i)];
            const int percent = WholePercent(achievement.percentComplete);
            // Achievements have no rank, so the place text is emptied.
            SetTaggedText(row, "RowPlace", NuvString());
            SetTaggedText(row, "RowName", AchievementTitle(achievement.identifier));
            NuvString value;
            NuvString::Format(value, "%d%%", percent);
            SetTaggedText(row, "RowValue", value);
            if (bar) {
                bar->SetVisible(true);
                // The fill spans the part of the track that is done.
                if (NuvUINode* fill = ViewTagged(bar, "RowBarFill")) {
                    // Starts from the track's size and not the fill's own, so the result doesn't
                    // depend on an earlier width: a track 200 wide at 35 per cent gets a fill of
                    // 70. At 0 the fill is hidden.
                    NuvVector3 size = bar->GetDimensions();
                    size.x *= float(percent) / 100.0f;
                    fill->SetDimensions(size);
                    fill->SetVisible(percent > 0);
                }
            }
        }
        list->AddChild(row);
    });
    // Each view opens at its first row.
    if (auto* box = NuvCast<NuvUIListBox>(list)) box->SetSlidingOffset(0.0f);
    if (QirWindowSystem* windows = Windows()) {
        // Has to follow the adding of rows, so that the new ones take the list's layer and their
        // texts are sized with their final content.
        windows->SetRenderLayerRecursive(list, list->GetRenderLayer());
        windows->AutosizeTextNodeRecursive(root);
    }
}
