/*
 * Loads the achievement rows into a list in file order. Definitions are handed out as pointers
 * into that list, so they hold only until the next Allocate or Deallocate, and achievements made
 * from them have to be gone by then.
 */
#include "QirAchievementsResource.h"

#include "GoalDefinition.h"
#include "ProgressionDataFile.h"

QirAchievementsResource::QirAchievementsResource(int heap, const char* name, const char* path)
    : NuvResourceBase(heap, name, false), m_path(path) {}

QirAchievementsResource::~QirAchievementsResource() = default;

bool QirAchievementsResource::Allocate(int, int) {
    // Loading again replaces the rows instead of appending to them, and a failed read leaves the
    // list empty.
    m_definitions.clear();
    return ReadProgressionRecords(m_path, "QirAchievementsResource", [this](const NuvParseTreeNode& node) {
        AchievementDefinition d;
        d.id = ReadGoalNumber(node.GetAttribute("id"));
        d.goalId = node.GetAttributeString("goal_id");
        d.nameStringId = node.GetAttributeString("name_string_id");
        d.gameCenterId = node.GetAttributeString("game_center_id");
        d.googlePlusId = node.GetAttributeString("google_plus_id");
        d.currencyBlue = ReadGoalNumber(node.GetAttribute("currency_blue"));
        d.currencyRed = ReadGoalNumber(node.GetAttribute("currency_red"));
        d.isSecret = ReadGoalNumber(node.GetAttribute("is_secret")) != 0;
        // Each child of the root becomes a row, whatever its attributes hold, so positions match
        // the file.
        m_definitions.push_back(d);
    });
}

void QirAchievementsResource::Deallocate() {
    m_definitions.clear();
}

const AchievementDefinition* QirAchievementsResource::GetDefinition(int index) const {
    if (index < 0 || index >= int(m_definitions.size())) return nullptr;
    return &m_definitions[size_t(index)];
}
