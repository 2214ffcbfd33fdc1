#pragma once

#include <cstdint>
#include <vector>

#include "NuvMutex.h"
#include "NuvResourceBase.h"

// A resource holding up to max_size other resources by name. With
// add_reference set, loading the set loads its members in slot order and
// unloading it unloads them in reverse.
class NuvResourceSet : public NuvResourceBase {
public:
    NUV_RUNTIME_TYPE(NuvResourceSet, NuvResourceBase)

    NuvResourceSet(int heap, const char* name, int maxSize, bool addReference, bool autoDelete);
    virtual ~NuvResourceSet();

    void GetCreationParameters(NuvNamedValueList& parameters) const override;
    void Deallocate() override;
    bool Allocate(int heap, int flag) override;

    // Puts the resource into the lowest free slot; ignored while the set is
    // loaded or full. Takes no reference.
    void Add(NuvResourceBase* resource);
    // Removes the member of that name (dropping the set's reference to it when
    // add_reference is set); the resource itself is not deleted.
    bool Remove(const char* name);
    // Removes exactly this member (by identity); false when it is not held.
    bool RemoveResource(NuvResourceBase* resource);
    NuvResourceBase* Find(const char* name) const;
    NuvResourceBase* GetResourceByIndex(int n) const;
    int GetCount() const { return m_count; }
    int GetMaxSize() const { return (int)m_slots.size(); }
    bool IsAllocated() const { return m_allocated; }
    bool GetAddReference() const { return m_addReference != 0; }

    // The process-wide set that registers every live resource by name.
    static NuvResourceSet* CreateGlobal(int heap, int size);
    static NuvResourceSet* GetGlobal();
    static void AddToGlobal(NuvResourceBase* resource);
    // Removes this resource (by identity) from the global set and, when it
    // was there and its deletion has not begun, deletes it.
    static bool RemoveFromGlobal(NuvResourceBase* resource);
    static NuvResourceBase* FindGlobal(const char* name);
    static void DestroyGlobal();

private:
    struct IndexRecord {
        uint32_t hash;
        uint16_t slot;
        int16_t home;  // -1 when the record is empty
    };

    int FindSlot(const char* name) const;
    void IndexInsert(uint32_t hash, int slot);
    void IndexRemoveSlot(int slot);
    void RemoveSlot(int slot);
    // Removes the slot from the set, no reference handling; under the mutex.
    void ReleaseSlotLocked(int slot);

    uint8_t m_addReference;
    std::vector<NuvResourceBase*> m_slots;
    std::vector<IndexRecord> m_index;
    int m_homeBuckets;
    int m_firstFree;
    int m_count;
    bool m_allocated;
    mutable NuvMutex m_mutex;
};

// Creates resource sets from "name", "max_size" (32), "add_reference" (true)
// and "auto_delete" (true).
class NuvResourceSetInstancer : public NuvResourceInstancerBase {
public:
    explicit NuvResourceSetInstancer(int heap) : NuvResourceInstancerBase(heap) {}

    const char* GetTypeName() const override;
    NuvResourceBase* Instance(int heap, int flag, const char* parameters) override;
    // A set named "ResourceSet<n>", n counting up across all callers.
    NuvResourceBase* InstanceDefault(int heap) override;

    static const char* const kSpec;

protected:
    const char* GetBuiltInParameterSpec() const override { return kSpec; }
};
