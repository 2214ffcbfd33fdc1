#pragma once
// Named actions resolved to controller buttons. An action set is fed mapping
// records (from input action set files); applying a record binds each of its
// actions to an input of every controller whose class the record names.

#include <cstdint>

#include "NuvController.h"
#include "NuvVector.h"

class NuvControllerManager;

// A 32-bit field holding the distance from its own address to its target;
// 0 means absent.
struct NuvSelfRelativeOffset {
    int32_t offset = 0;

    template <class T>
    const T* Get() const {
        return offset ? reinterpret_cast<const T*>(reinterpret_cast<const char*>(this) + offset) : nullptr;
    }
    const char* GetText() const { return Get<char>(); }
};

// Layout of a mapping record in memory (input action set files).
struct NuvControlMappingBinding {
    NuvSelfRelativeOffset controllerClassName;
    NuvSelfRelativeOffset inputName;
    NuvSelfRelativeOffset inputValueName;
};

struct NuvControlMappingGroup {
    NuvSelfRelativeOffset actionName;
    NuvSelfRelativeOffset bindings;  // NuvControlMappingBinding[bindingCount]
    uint32_t bindingCount = 0;

    const NuvControlMappingBinding* GetBinding(uint32_t index) const {
        const NuvControlMappingBinding* all = bindings.Get<NuvControlMappingBinding>();
        return all && index < bindingCount ? all + index : nullptr;
    }
};

struct NuvControlMappingRecord {
    NuvSelfRelativeOffset name;
    NuvSelfRelativeOffset groups;  // NuvControlMappingGroup[groupCount]
    uint32_t groupCount = 0;

    const char* GetName() const { return name.GetText(); }
    const NuvControlMappingGroup* GetGroup(uint32_t index) const {
        const NuvControlMappingGroup* all = groups.Get<NuvControlMappingGroup>();
        return all && index < groupCount ? all + index : nullptr;
    }
};

static_assert(sizeof(NuvControlMappingBinding) == 12 && sizeof(NuvControlMappingGroup) == 12 &&
                  sizeof(NuvControlMappingRecord) == 12,
              "mapping records are laid out as stored");

// Constructor argument of an action set.
struct NuvControlActionSetDescription {
    int reserved = 0;
    int actionCount = 0;
    const char* const* actionNames = nullptr;
    int mappingReserve = 4;
    bool registerGlyphs = true;
    bool active = true;
};

// Binding of one action on one controller slot.
struct NuvControlActionBinding {
    NuvControllerInterface* input = nullptr;
    const char* inputName = nullptr;  // points into the mapping record
    int inputIndex = -1;
    const NuvControlMappingRecord* mapping = nullptr;
};

class NuvControlActionManager : public NuvObserver<NUV_CONTROLLER_EVENT> {
public:
    // Builds the action table (every entry unbound for every controller slot
    // of the controller manager), subscribes to the controller manager's
    // events and, when asked, joins the glyph registry.
    explicit NuvControlActionManager(const NuvControlActionSetDescription& description);
    ~NuvControlActionManager() override;
    NuvControlActionManager(const NuvControlActionManager&) = delete;
    NuvControlActionManager& operator=(const NuvControlActionManager&) = delete;

    // False when a record of that name is present; the record is not copied.
    bool AddMapping(const NuvControlMappingRecord* record);
    // Binds the record's groups on the given controller slot, or on all for
    // -1. False when no record has that name.
    bool ApplyMapping(const char* name, int controllerIndex = -1);
    // Unbinds everything bound through the record and forgets it. False when absent.
    bool RemoveMapping(const char* name);
    // Unbinds the entries of the slot (every slot for -1) bound through the record.
    void ClearMapping(const char* name, int controllerIndex);

    // Action index, or -1.
    int FindAction(const char* name) const;
    // The bound button when the set is active and the action is bound on that
    // controller slot; otherwise the default record {0, 0, 300, 0}.
    const NuvControllerButton& GetActionValue(int controllerIndex, int action) const;
    // The entry's input index (-1 when unbound or out of range).
    int GetActionMapping(int controllerIndex, int action) const;

    // Attach (2) and detach (3) events rebind or unbind the inputs of that name.
    virtual void OnControllerEvent(NuvObservable<NUV_CONTROLLER_EVENT>* sender,
                                   const NUV_CONTROLLER_EVENT& event);
    void OnNotify(NuvObservable<NUV_CONTROLLER_EVENT>* sender, const NUV_CONTROLLER_EVENT& event) override {
        OnControllerEvent(sender, event);
    }

    // The set is active while its enable count is above 0; a set described
    // active starts at 1, an inactive one at 0. Enable(1) adds one, any other
    // flag takes one away.
    void Enable(int flag);
    bool IsActive() const { return m_enableCount > 0; }

    int GetActionCount() const { return m_actionCount; }
    const char* GetActionName(int action) const;
    int GetControllerSlots() const { return m_controllerSlots; }
    const NuvControlActionBinding* GetBinding(int controllerIndex, int action) const;
    int GetMappingCount() const { return (int)m_mappings.size(); }
    const NuvControllerButton& GetDefaultButton() const { return m_defaultButton; }

private:
    NuvControlActionBinding* Entry(int controllerIndex, int action);
    const NuvControlMappingRecord* FindMapping(const char* name, int* index = nullptr) const;

    int m_actionCount = 0;
    NuvVector<const char*> m_actionNames;
    int m_controllerSlots = 1;
    NuvVector<NuvControlActionBinding> m_bindings;  // action-major, one per slot
    NuvVector<const NuvControlMappingRecord*> m_mappings;
    NuvControllerButton m_defaultButton{0, 0, 300, 0.0f};
    bool m_registerGlyphs = false;
    int m_enableCount = 0;
    NuvControllerManager* m_controllerManager = nullptr;  // subscribed to
};
