#pragma once
// The achievement definitions in file order. An achievement's saved
// progress belongs to its position in this list, so rows are only ever
// appended to the file.
//
//   <Achievements>
//     <Achievement id="1" goal_id="ach_stars_100" game_center_id="zov2.stars100"
//                  name_string_id="ACH_STARS" is_secret="0"/>
//   </Achievements>

#include <vector>

#include "NuvFilePath.h"
#include "NuvResourceBase.h"
#include "NuvString.h"

struct AchievementDefinition {
    int id = 0;
    NuvString goalId;  // a goal definition whose type is an achievement type
    NuvString nameStringId;
    NuvString gameCenterId;  // the identifier reported to the player services
    NuvString googlePlusId;
    int currencyBlue = 0;
    int currencyRed = 0;
    bool isSecret = false;  // the number read is not 0
};

class QirAchievementsResource : public NuvResourceBase {
public:
    NUV_RUNTIME_TYPE(QirAchievementsResource, NuvResourceBase)

    QirAchievementsResource(int heap, const char* name, const char* path);
    ~QirAchievementsResource() override;

    // False when the file cannot be read.
    bool Allocate(int heap, int flag) override;
    // Empties the list.
    void Deallocate() override;

    int GetCount() const { return int(m_definitions.size()); }
    // Null when index is not below the count.
    const AchievementDefinition* GetDefinition(int index) const;

private:
    NuvFilePath m_path;
    std::vector<AchievementDefinition> m_definitions;
};
