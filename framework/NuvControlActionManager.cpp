/*
 * Ties named actions to controller inputs through a table with one entry for each action on each
 * controller slot. AddMapping only stores a record; ApplyMapping resolves its names against the
 * controllers present and fills the entries, which GetActionValue reads. Attach and detach events
 * from the controller manager later update the entries by input name. Records are kept as plain
 * pointers, so they must stay alive while they are listed or bound.
 */
#include "NuvControlActionManager.h"

#include <cstring>

#include "NuvControllerManager.h"

namespace {
// Null equals nothing, not even another null, so an action without a name never matches a group
// without one.
bool SameText(const char* a, const char* b) {
    return a && b && std::strcmp(a, b) == 0;
}

bool IsEmptyText(const char* text) {
    return !text || text[0] == '\0';
}

// The binding's input on the controller and its input index, as the mapping
// rules bind them.
void ResolveBinding(NuvController* controller, const NuvControlMappingBinding& binding,
                    NuvControllerInterface*& input, int& inputIndex) {
    const char* inputName = binding.inputName.GetText();
    const char* valueName = binding.inputValueName.GetText();
    // Three outcomes: a named input that exists is used, a named one that is missing leaves the
    // binding unresolved, and no name at all selects the controller itself.
    NuvControllerInterface* found = controller->FindInput(inputName);
    if (found) {
        input = found;
        inputIndex = found->GetInputIndex(valueName);
    } else if (!IsEmptyText(inputName)) {
        // Index -1 with a null input marks the entry as unresolved; GetActionValue then falls back
        // to the default button.
        input = nullptr;
        inputIndex = -1;
    } else {
        input = NuvCast<NuvControllerInterface>(static_cast<NuvControllerInterface*>(controller));
        inputIndex = controller->GetInputIndex(valueName);
    }
}
}  // namespace

NuvControlActionManager::NuvControlActionManager(const NuvControlActionSetDescription& description)
    : m_actionCount(description.actionCount > 0 ? description.actionCount : 0),
      m_registerGlyphs(description.registerGlyphs),
      m_enableCount(description.active ? 1 : 0) {
    NuvControllerManager* manager = NuvControllerManager::Get();
    // The slot count is read once and kept, because it sizes the table and is the row length in
    // Entry. Without a manager there is one slot.
    m_controllerSlots = manager ? manager->GetControllerSlotCount() : 1;
    m_actionNames.reserve((size_t)m_actionCount);
    for (int i = 0; i < m_actionCount; ++i)
        m_actionNames.push_back(description.actionNames ? description.actionNames[i] : nullptr);
    m_bindings.assign((size_t)m_actionCount * (size_t)m_controllerSlots, NuvControlActionBinding());
    m_mappings.reserve((size_t)(description.mappingReserve > 0 ? description.mappingReserve : 0));
    if (manager) {
        manager->AddObserver(this);
        m_controllerManager = manager;
    }
    if (m_registerGlyphs) NuvControllerManager::RegisterActionManager(this);
}

NuvControlActionManager::~NuvControlActionManager() {
    if (m_registerGlyphs) NuvControllerManager::UnregisterActionManager(this);
    // The stored pointer is only compared, not followed, unless it is still the current manager.
    // One that has since been replaced or destroyed is left untouched.
    if (m_controllerManager && m_controllerManager == NuvControllerManager::Get())
        m_controllerManager->RemoveObserver(this);
}

NuvControlActionBinding* NuvControlActionManager::Entry(int controllerIndex, int action) {
    if (action < 0 || action >= m_actionCount || controllerIndex < 0 || controllerIndex >= m_controllerSlots)
        return nullptr;
    // Entries of one action lie side by side, one for each slot: with 4 slots, action 1 on
    // controller 2 is at 1 * 4 + 2 = 6.
    return &m_bindings[(size_t)action * (size_t)m_controllerSlots + (size_t)controllerIndex];
}

const NuvControlActionBinding* NuvControlActionManager::GetBinding(int controllerIndex, int action) const {
    // The cast only shares the range check; Entry itself modifies nothing.
    return const_cast<NuvControlActionManager*>(this)->Entry(controllerIndex, action);
}

const NuvControlMappingRecord* NuvControlActionManager::FindMapping(const char* name, int* index) const {
    if (!name) return nullptr;
    for (size_t i = 0; i < m_mappings.size(); ++i) {
        if (SameText(m_mappings[i]->GetName(), name)) {
            if (index) *index = (int)i;
            return m_mappings[i];
        }
    }
    return nullptr;
}

bool NuvControlActionManager::AddMapping(const NuvControlMappingRecord* record) {
    // Refusing a name already listed keeps lookups by name unambiguous.
    if (!record || FindMapping(record->GetName())) return false;
    m_mappings.push_back(record);
    return true;
}

bool NuvControlActionManager::ApplyMapping(const char* name, int controllerIndex) {
    const NuvControlMappingRecord* record = FindMapping(name);
    if (!record) return false;
    NuvControllerManager* manager = NuvControllerManager::Get();
    for (uint32_t g = 0; g < record->groupCount; ++g) {
        const NuvControlMappingGroup* group = record->GetGroup(g);
        if (!group) break;
        const char* actionName = group->actionName.GetText();
        for (int action = 0; action < m_actionCount; ++action) {
            // The search goes on after a match, so actions sharing a name are all bound.
            if (!SameText(m_actionNames[(size_t)action], actionName)) continue;
            for (int slot = 0; slot < m_controllerSlots; ++slot) {
                // Controller index -1 stands for all slots.
                if (controllerIndex != -1 && slot != controllerIndex) continue;
                NuvController* controller = manager ? manager->GetController(slot) : nullptr;
                if (!controller) continue;
                for (uint32_t b = 0; b < group->bindingCount; ++b) {
                    const NuvControlMappingBinding* binding = group->GetBinding(b);
                    if (!binding ||
                        !SameText(binding->controllerClassName.GetText(), controller->GetClassName()))
                        continue;
                    NuvControlActionBinding* entry = Entry(slot, action);
                    ResolveBinding(controller, *binding, entry->input, entry->inputIndex);
                    // The input name is stored even when the input was not found, so that
                    // OnControllerEvent can complete the entry once that input is attached. The
                    // record is stored for ClearMapping and for looking up the value name again.
                    entry->inputName = binding->inputName.GetText();
                    entry->mapping = record;
                }
            }
        }
    }
    // True means that the mapping is known, not that anything was bound: slots without a
    // controller are skipped.
    return true;
}

void NuvControlActionManager::ClearMapping(const char* name, int controllerIndex) {
    const NuvControlMappingRecord* record = FindMapping(name);
    if (!record) return;
    for (int action = 0; action < m_actionCount; ++action) {
        for (int slot = 0; slot < m_controllerSlots; ++slot) {
            if (controllerIndex != -1 && slot != controllerIndex) continue;
            NuvControlActionBinding* entry = Entry(slot, action);
            // Only entries last written by this record are reset; one since taken over by another
            // mapping keeps its binding.
            if (entry->mapping == record) *entry = NuvControlActionBinding();
        }
    }
}

bool NuvControlActionManager::RemoveMapping(const char* name) {
    int index = -1;
    if (!FindMapping(name, &index)) return false;
    // Clearing has to come before the erase: ClearMapping looks the record up by name in the list,
    // and would find nothing afterwards, leaving entries that point to a removed record.
    ClearMapping(name, -1);
    m_mappings.erase(m_mappings.begin() + index);
    return true;
}

int NuvControlActionManager::FindAction(const char* name) const {
    for (int action = 0; action < m_actionCount; ++action) {
        if (SameText(m_actionNames[(size_t)action], name)) return action;
    }
    return -1;
}

const char* NuvControlActionManager::GetActionName(int action) const {
    return action >= 0 && action < m_actionCount ? m_actionNames[(size_t)action] : nullptr;
}

const NuvControllerButton& NuvControlActionManager::GetActionValue(int controllerIndex, int action) const {
    // Bindings survive while inactive; only the values read are replaced by the default button.
    if (!IsActive()) return m_defaultButton;
    const NuvControlActionBinding* entry = GetBinding(controllerIndex, action);
    if (!entry || !entry->input || entry->inputIndex < 0) return m_defaultButton;
    return entry->input->GetButton(entry->inputIndex);
}

int NuvControlActionManager::GetActionMapping(int controllerIndex, int action) const {
    const NuvControlActionBinding* entry = GetBinding(controllerIndex, action);
    // Unlike GetActionValue this ignores the active state. The result is -1 for an unresolved
    // entry as well as for an index out of range.
    return entry ? entry->inputIndex : -1;
}

void NuvControlActionManager::Enable(int flag) {
    // This is a counter, not a switch, so calls must be paired. Starting from 1, two calls with 0
    // give -1, and two calls with 1 are needed to return to 1.
    m_enableCount += flag == 1 ? 1 : -1;
}

void NuvControlActionManager::OnControllerEvent(NuvObservable<NUV_CONTROLLER_EVENT>*,
                                                const NUV_CONTROLLER_EVENT& event) {
    if (event.kind != NUV_CONTROLLER_EVENT_INPUT_ATTACHED &&
        event.kind != NUV_CONTROLLER_EVENT_INPUT_DETACHED)
        return;
    NuvControllerManager* manager = NuvControllerManager::Get();
    NuvController* controller = manager ? manager->GetController(event.controllerIndex) : nullptr;
    if (!controller) return;
    for (int action = 0; action < m_actionCount; ++action) {
        NuvControlActionBinding* entry = Entry(event.controllerIndex, action);
        // The entry is null when the event's controller index lies outside the table.
        if (!entry || !SameText(entry->inputName, event.name)) continue;
        if (event.kind == NUV_CONTROLLER_EVENT_INPUT_DETACHED) {
            // The input pointer is dropped, but the input name and mapping stay, so a later attach
            // event can restore the binding.
            entry->input = nullptr;
            entry->inputIndex = -1;
            continue;
        }
        entry->input = controller->FindInput(entry->inputName);
        // Reset first, so that an old index is not used with the new input when no value name is
        // found below.
        entry->inputIndex = -1;
        if (!entry->input || !entry->mapping) continue;
        // The value name comes from the first group of the action and its
        // first binding for this controller's class.
        const char* actionName = m_actionNames[(size_t)action];
        for (uint32_t g = 0; g < entry->mapping->groupCount; ++g) {
            const NuvControlMappingGroup* group = entry->mapping->GetGroup(g);
            if (!group || !SameText(group->actionName.GetText(), actionName)) continue;
            for (uint32_t b = 0; b < group->bindingCount; ++b) {
                const NuvControlMappingBinding* binding = group->GetBinding(b);
                if (binding && SameText(binding->controllerClassName.GetText(), controller->GetClassName())) {
                    entry->inputIndex = entry->input->GetInputIndex(binding->inputValueName.GetText());
                    break;
                }
            }
            // Leaves after the first group for this action, even if it had no binding for the
            // controller's class.
            break;
        }
    }
}
