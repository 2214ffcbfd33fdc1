/*
 * Builds goals by looking the definition's type name up in a map of instancers it owns; a goal
 * gets the profile set at that moment, not a later one.
 */
#include "QirGoalFactory.h"

#include "GoalDefinition.h"
#include "QirGoal.h"

QirGoalFactory::~QirGoalFactory() {
    for (auto& entry : m_instancers) delete entry.second;
}

void QirGoalFactory::Register(const char* typeName, GoalInstancer* instancer) {
    // A new name yields a null slot, which delete accepts.
    GoalInstancer*& slot = m_instancers[typeName];
    delete slot;
    slot = instancer;
}

QirGoal* QirGoalFactory::CreateGoal(const GoalDefinition* definition, QirEventsManager* hub,
                                    int ownerId) const {
    if (!definition) return nullptr;
    auto found = m_instancers.find(std::string(definition->type.c_str()));
    if (found == m_instancers.end()) return nullptr;
    QirGoal* goal = found->second->Create(definition, hub, ownerId);
    goal->SetProfile(m_profile);
    return goal;
}
