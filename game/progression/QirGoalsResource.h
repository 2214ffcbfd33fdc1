#pragma once
// The goal definitions, by id, from an XML file whose root's child elements
// are the definitions (any element name; only attributes count). A later
// element with an id that an earlier one used replaces it entirely.
//
//   QirGoalsResource* goals = NuvCast<QirGoalsResource>(NuvResourceSet::FindGlobal("goals"));
//   const GoalDefinition* definition = goals->FindDefinition("dash_10");
//
// Definitions keep their address while the resource stays loaded; whoever
// keeps goals over them holds a reference on the resource.

#include <map>
#include <string>

#include "GoalDefinition.h"
#include "NuvFilePath.h"
#include "NuvResourceBase.h"

class QirGoalsResource : public NuvResourceBase {
public:
    NUV_RUNTIME_TYPE(QirGoalsResource, NuvResourceBase)

    QirGoalsResource(int heap, const char* name, const char* path);
    ~QirGoalsResource() override;

    // False when the file cannot be read.
    bool Allocate(int heap, int flag) override;
    // Empties the map.
    void Deallocate() override;

    const GoalDefinition* FindDefinition(const NuvString& id) const;
    int GetCount() const { return int(m_definitions.size()); }

private:
    NuvFilePath m_path;
    std::map<std::string, GoalDefinition> m_definitions;
};
