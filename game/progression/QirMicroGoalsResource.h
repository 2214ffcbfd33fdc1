#pragma once
// The micro-goal definitions in file order: which goal a daily slot may
// offer, its reward, the ranks it may be dealt at and the goals whose
// micro-goals keep it out of the slots. Records with equal ids all stay;
// lookups find the first.
//
//   <MicroGoals>
//     <MicroGoal id="1" enabled="True" goal_id="dash_10" star_value="1" currency_value="50"
//                min_rank="2" exclude_0="dash_20"/>
//   </MicroGoals>
//
// "enabled" is on only for the exact text "True"; numbers read as atoi reads
// them, and a missing or empty currency_value, exclusive_rank or min_rank
// gives 0, -1 and -1.

#include <vector>

#include "NuvFilePath.h"
#include "NuvResourceBase.h"
#include "NuvString.h"

struct MicroGoalDefinition {
    int id = 0;
    bool enabled = false;
    NuvString goalId;
    int starValue = 0;  // stars paid on collection; also the level (1..3) of the skip cost
    int currencyValue = 0;
    int exclusiveRank = -1;  // the only rank it may be dealt at; -1 any
    int minRank = -1;        // -1 no minimum
    NuvString excludes[3];   // goal ids whose micro-goals keep this one out
    NuvString requiresUnlock;
    NuvString prereqScript;
};

class QirMicroGoalsResource : public NuvResourceBase {
public:
    NUV_RUNTIME_TYPE(QirMicroGoalsResource, NuvResourceBase)

    QirMicroGoalsResource(int heap, const char* name, const char* path);
    ~QirMicroGoalsResource() override;

    // Reads the file afresh (a reload does not repeat the records); false
    // when it cannot be read.
    bool Allocate(int heap, int flag) override;
    // Keeps the list: the micro-goals manager's slots point into it.
    void Deallocate() override {}

    int GetCount() const { return int(m_definitions.size()); }
    // index below GetCount().
    const MicroGoalDefinition* GetDefinition(int index) const { return &m_definitions[size_t(index)]; }
    const MicroGoalDefinition* FindById(int id) const;
    const MicroGoalDefinition* FindByGoalId(const NuvString& goalId) const;

private:
    NuvFilePath m_path;
    std::vector<MicroGoalDefinition> m_definitions;
};
