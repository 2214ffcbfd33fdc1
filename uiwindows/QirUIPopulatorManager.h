#pragma once
// The framework's registry of populators by name. A node asks for its
// populator in its "populated_by" property; the window system creates one
// manager and registers every populator of the program in it.
//
//     manager.Register("system_popup", new QirUIPopUpButtonPopulator());
//     manager.PopulateNode(listNode, 0);     // the node's "populated_by" populator
//
// The manager owns the registered populators and deletes them, in name
// order, when it is destroyed. A populator replaced by a second registration
// under its name is not deleted: its registrar keeps it.

#include <cstdint>

#include "NuvMap.h"
#include "NuvString.h"

class NuvUINode;
class NuvUIPopulator;

class QirUIPopulatorManager {
public:
    QirUIPopulatorManager();
    virtual ~QirUIPopulatorManager();
    QirUIPopulatorManager(const QirUIPopulatorManager&) = delete;
    QirUIPopulatorManager& operator=(const QirUIPopulatorManager&) = delete;

    void Register(const NuvString& name, NuvUIPopulator* populator);
    // Null when no populator has the name.
    NuvUIPopulator* FindPopulator(const NuvString& name) const;
    // The populator the node's "populated_by" names; null when the property is
    // absent or empty or names none.
    NuvUIPopulator* GetPopulatorForNode(NuvUINode* node) const;
    // Asks the node's populator to populate it (at once when the node is not
    // attached, else at the UI manager's next update): the node, or null when
    // it has no populator.
    NuvUINode* PopulateNode(NuvUINode* node, uint32_t userData);
    void ClearNode(NuvUINode* node);

    int GetCount() const { return (int)m_populators.size(); }

private:
    NuvMap<NuvString, NuvUIPopulator*> m_populators;
};
