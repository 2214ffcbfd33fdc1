/*
 * Reads micro-goal records from an XML file into a vector and finds them by index, id or goal id.
 * The vector changes only in Allocate; the pointers handed out lead into it, so they hold until
 * the next Allocate. Optional numbers go through ReadOptionalNumber, which tells a missing value
 * from a written 0.
 */
#include "QirMicroGoalsResource.h"

#include "GoalDefinition.h"
#include "ProgressionDataFile.h"

namespace {
// An attribute that is missing or empty gives the fallback; other text reads
// as atoi reads it.
int ReadOptionalNumber(const NuvParseTreeNode& node, const char* name, int fallback) {
    const char* text = node.GetAttribute(name);
    // The fallback matters for ranks, where 0 is a real value: a missing exclusive_rank read as 0
    // would tie the record to rank 0, while -1 leaves it open.
    if (!text || !*text) return fallback;
    return ReadGoalNumber(text);
}
}  // namespace

QirMicroGoalsResource::QirMicroGoalsResource(int heap, const char* name, const char* path)
    : NuvResourceBase(heap, name, false), m_path(path) {}

QirMicroGoalsResource::~QirMicroGoalsResource() = default;

bool QirMicroGoalsResource::Allocate(int, int) {
    // Emptied before reading, so a failed read leaves no records from an earlier load.
    m_definitions.clear();
    return ReadProgressionRecords(m_path, "QirMicroGoalsResource", [this](const NuvParseTreeNode& node) {
        MicroGoalDefinition d;
        d.id = ReadGoalNumber(node.GetAttribute("id"));
        d.enabled = node.GetAttributeString("enabled") == "True";
        d.goalId = node.GetAttributeString("goal_id");
        d.starValue = ReadGoalNumber(node.GetAttribute("star_value"));
        d.currencyValue = ReadOptionalNumber(node, "currency_value", 0);
        d.exclusiveRank = ReadOptionalNumber(node, "exclusive_rank", -1);
        d.minRank = ReadOptionalNumber(node, "min_rank", -1);
        static const char* const kExcludes[3] = {"exclude_0", "exclude_1", "exclude_2"};
        for (int i = 0; i < 3; ++i) d.excludes[i] = node.GetAttributeString(kExcludes[i]);
        d.requiresUnlock = node.GetAttributeString("requires_unlock");
        d.prereqScript = node.GetAttributeString("prereq_script");
        m_definitions.push_back(d);
    });
}

const MicroGoalDefinition* QirMicroGoalsResource::FindById(int id) const {
    for (const MicroGoalDefinition& d : m_definitions)
        if (d.id == id) return &d;
    return nullptr;
}

const MicroGoalDefinition* QirMicroGoalsResource::FindByGoalId(const NuvString& goalId) const {
    for (const MicroGoalDefinition& d : m_definitions)
        if (d.goalId == goalId) return &d;
    return nullptr;
}
