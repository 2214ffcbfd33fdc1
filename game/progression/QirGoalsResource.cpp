/*
 * Reads goal records from an XML file into a map by id and answers lookups with pointers into that
 * map. Allocate fills it through ReadProgressionRecords, one callback for each record, and
 * FindDefinition gives null for an unknown id. The two free functions are shared: the micro-goal
 * code builds its text keys and reads its numbers with them.
 */
#include "QirGoalsResource.h"

#include <cstdlib>

#include "ProgressionDataFile.h"

// Type "dash" and scope "wish" give GOAL_dash_wish_X before the upper-case step.
NuvString MakeGoalTextKey(const NuvString& type, const NuvString& scope) {
    NuvString key;
    NuvString::Format(key, "GOAL_%s_%s_X", type.c_str(), scope.c_str());
    return NuvString::ToUpperKeepMarkup(key);
}

int ReadGoalNumber(const char* text) {
    return text ? std::atoi(text) : 0;
}

QirGoalsResource::QirGoalsResource(int heap, const char* name, const char* path)
    : NuvResourceBase(heap, name, false), m_path(path) {}

QirGoalsResource::~QirGoalsResource() = default;

bool QirGoalsResource::Allocate(int, int) {
    // The map is not emptied first, so entries from an earlier read stay unless their id comes
    // again.
    return ReadProgressionRecords(m_path, "QirGoalsResource", [this](const NuvParseTreeNode& node) {
        GoalDefinition read;
        for (int i = 0; i < node.GetAttributeCount(); ++i) {
            const NuvParseTreeAttribute& attribute = node.GetAttributeAt(i);
            read.attributes[attribute.name] = NuvString(attribute.value);
        }
        read.id = node.GetAttributeString("id");
        read.iconName = node.GetAttributeString("icon_name");
        read.type = node.GetAttributeString("type");
        read.typeModifier = node.GetAttributeString("type_modifier");
        read.targetValue = ReadGoalNumber(node.GetAttribute("target_value"));
        read.scope = node.GetAttributeString("scope");
        read.textKey = MakeGoalTextKey(read.type, read.scope);
        // Assigned in place: an entry keeps its address across a repeated id.
        m_definitions[std::string(read.id.c_str())] = read;
    });
}

void QirGoalsResource::Deallocate() {
    m_definitions.clear();
}

const GoalDefinition* QirGoalsResource::FindDefinition(const NuvString& id) const {
    auto found = m_definitions.find(std::string(id.c_str()));
    return found == m_definitions.end() ? nullptr : &found->second;
}
