/*
 * Keeps resources in a fixed number of slots and finds them by name through a hash index held
 * beside the slots. Add and ReleaseSlotLocked update the slot array, the index, the lowest free
 * slot and the count together, and these four must stay in step. With m_addReference set, Allocate
 * and Deallocate pass the set's own loading on to its members as references; Add is refused in
 * between. One set can be the global one, reached through s_global, and RemoveFromGlobal and
 * DestroyGlobal also delete what they take out of it.
 */
#include "NuvResourceSet.h"

#include <cstdio>
#include <cstring>

#include "NuvLog.h"

namespace {
NuvResourceSet* s_global = nullptr;
int s_defaultSetCounter = 0;
}  // namespace

const char* const NuvResourceSetInstancer::kSpec =
    "name*,String,The name of the resource set|max_size*,Integer,The maximum number of resources that space "
    "has "
    "been allocated for|auto_delete,Boolean,Indicate that this resource set is top "
    "level|add_reference,Boolean,"
    "Indicate that this resource set should add a reference to contained resources";

NuvResourceSet::NuvResourceSet(int heap, const char* name, int maxSize, bool addReference, bool autoDelete)
    : NuvResourceBase(heap, name, autoDelete),
      m_addReference(addReference ? 1 : 0),
      m_homeBuckets(0),
      m_firstFree(-1),
      m_count(0),
      m_allocated(false) {
    if (maxSize < 0) maxSize = 0;
    if (maxSize > 32767) maxSize = 32767;  // slot indices are 16-bit
    m_slots.assign((size_t)maxSize, nullptr);
    // Homes lie in the first 2 * maxSize + 1 records and the rest take the overflow, so probing
    // needs no wrap. With maxSize 32, homes are 0 to 64 of 130 records, and 32 members that all
    // start at 64 reach record 95 at most, which leaves an empty record to end the run.
    m_index.assign((size_t)(4 * maxSize + 2), IndexRecord{0, 0, -1});
    m_homeBuckets = 2 * maxSize + 1;
    m_firstFree = maxSize > 0 ? 0 : -1;
}

NuvResourceSet::~NuvResourceSet() {
    if (this == s_global) s_global = nullptr;
    for (int slot = (int)m_slots.size() - 1; slot >= 0; --slot) {
        NuvResourceBase* member = m_slots[(size_t)slot];
        if (!member) continue;
        // The slot is emptied before its member is deleted, so code reached from that deletion no
        // longer finds the member here. Auto-delete members are only let go, not deleted.
        ReleaseSlotLocked(slot);
        // A member shared with another set may already be gone.
        if (NuvResourceIsLive(member) && !member->IsAutoDelete() && !member->IsDeleting())
            member->DeleteSelf();
    }
}

void NuvResourceSet::GetCreationParameters(NuvNamedValueList& parameters) const {
    NuvResourceBase::GetCreationParameters(parameters);
    parameters.SetValue("max_size", (int)m_slots.size());
}

bool NuvResourceSet::Allocate(int /*heap*/, int flag) {
    if (m_addReference) {
        for (size_t slot = 0; slot < m_slots.size(); ++slot)
            if (m_slots[slot]) m_slots[slot]->AddReference(flag);
    }
    // Add refuses from here on: with m_addReference set, a member that joined now would have no
    // reference from this set, yet Deallocate would take one away.
    m_allocated = true;
    return true;
}

void NuvResourceSet::Deallocate() {
    if (m_addReference) {
        for (int slot = (int)m_slots.size() - 1; slot >= 0; --slot) {
            NuvResourceBase* member = m_slots[(size_t)slot];
            if (!member) continue;
            // A member that deletes itself with this reference leaves the set
            // first, so no slot keeps pointing at it.
            if (member->IsAutoDelete() && member->GetReferenceCount() == 1) {
                m_mutex.Lock();
                // A member that leaves here is not put back by a later Allocate.
                ReleaseSlotLocked(slot);
                m_mutex.Unlock();
            }
            member->RemoveReference();
        }
    }
    m_allocated = false;
}

void NuvResourceSet::Add(NuvResourceBase* resource) {
    if (!resource) return;
    NuvMutexLock lock(m_mutex);
    if (m_allocated) return;
    if (m_firstFree == -1) {
        // Dropping a member quietly leaves a window or script missing far
        // from its cause: say which set ran out of slots.
        NuvLog(LOGCHANNEL_FILE, LOGTYPE_ERROR, "Resource set %s is full (max_size %d): %s is not added",
               GetName(), (int)m_slots.size(), resource->GetName());
        return;
    }
    // A resource holds at most one slot: a second one would be released, and
    // deleted by the global set, twice.
    uint32_t hash = NuvHashString(resource->GetName());
    // Only this name's run needs checking, because IndexInsert put an earlier entry under the same
    // name there. Two different resources with equal names are both accepted.
    for (size_t r = hash % (uint32_t)m_homeBuckets; r < m_index.size() && m_index[r].home != -1; ++r) {
        if (m_slots[m_index[r].slot] == resource) return;
    }
    int slot = m_firstFree;
    m_slots[(size_t)slot] = resource;
    IndexInsert(hash, slot);
    m_firstFree = -1;
    // The slot just filled was the lowest free one, so nothing below it is free and the search can
    // start above it.
    for (size_t next = (size_t)slot + 1; next < m_slots.size(); ++next) {
        if (!m_slots[next]) {
            m_firstFree = (int)next;
            break;
        }
    }
    ++m_count;
}

bool NuvResourceSet::Remove(const char* name) {
    int slot = FindSlot(name);
    if (slot < 0) return false;
    RemoveSlot(slot);
    return true;
}

bool NuvResourceSet::RemoveResource(NuvResourceBase* resource) {
    if (!resource) return false;
    int found = -1;
    // Follow the name's probe run first, then fall back to a scan.
    if (NuvResourceIsLive(resource)) {
        uint32_t hash = NuvHashString(resource->GetName());
        if (m_homeBuckets > 0) {
            for (size_t r = hash % (uint32_t)m_homeBuckets; r < m_index.size() && m_index[r].home != -1;
                 ++r) {
                if (m_slots[m_index[r].slot] == resource) {
                    found = m_index[r].slot;
                    break;
                }
            }
        }
    }
    // The scan compares addresses only, so it also finds a member that is no longer live or whose
    // name now hashes to another run.
    if (found < 0) {
        for (size_t slot = 0; slot < m_slots.size(); ++slot) {
            if (m_slots[slot] == resource) {
                found = (int)slot;
                break;
            }
        }
    }
    if (found < 0) return false;
    RemoveSlot(found);
    return true;
}

void NuvResourceSet::RemoveSlot(int slot) {
    NuvResourceBase* member = m_slots[(size_t)slot];
    if (m_addReference && member) {
        // Leave the set before the reference goes, in case it deletes itself.
        m_mutex.Lock();
        ReleaseSlotLocked(slot);
        m_mutex.Unlock();
        member->RemoveReference();
        return;
    }
    NuvMutexLock lock(m_mutex);
    ReleaseSlotLocked(slot);
}

void NuvResourceSet::ReleaseSlotLocked(int slot) {
    if (!m_slots[(size_t)slot]) return;
    IndexRemoveSlot(slot);
    m_slots[(size_t)slot] = nullptr;
    // Keeps m_firstFree the lowest free slot: in a full set, releasing 2 sets it to 2, releasing 0
    // then lowers it to 0, and releasing 3 leaves it there.
    if (m_firstFree == -1 || slot < m_firstFree) m_firstFree = slot;
    --m_count;
}

NuvResourceBase* NuvResourceSet::Find(const char* name) const {
    int slot = FindSlot(name);
    return slot >= 0 ? m_slots[(size_t)slot] : nullptr;
}

NuvResourceBase* NuvResourceSet::GetResourceByIndex(int n) const {
    if (n < 0) return nullptr;
    // n counts members, not slots: with slots A, empty, B, an n of 1 returns B. An n past the last
    // member gives null.
    for (NuvResourceBase* member : m_slots) {
        if (member && n-- == 0) return member;
    }
    return nullptr;
}

int NuvResourceSet::FindSlot(const char* name) const {
    if (!name || m_homeBuckets == 0) return -1;
    uint32_t hash = NuvHashString(name);
    for (size_t r = hash % (uint32_t)m_homeBuckets; r < m_index.size() && m_index[r].home != -1; ++r) {
        const IndexRecord& record = m_index[r];
        // Comparing the stored hash first spares a strcmp on records that merely share the run.
        // Among members with equal names, the first in the run wins.
        if (record.hash != hash) continue;
        NuvResourceBase* member = m_slots[record.slot];
        if (member && std::strcmp(member->GetName(), name) == 0) return record.slot;
    }
    return -1;
}

void NuvResourceSet::IndexInsert(uint32_t hash, int slot) {
    int home = (int)(hash % (uint32_t)m_homeBuckets);
    size_t r = (size_t)home;
    while (m_index[r].home != -1) ++r;
    m_index[r] = IndexRecord{hash, (uint16_t)slot, (int16_t)home};
}

void NuvResourceSet::IndexRemoveSlot(int slot) {
    size_t hole = m_index.size();
    for (size_t r = 0; r < m_index.size(); ++r) {
        if (m_index[r].home != -1 && m_index[r].slot == slot) {
            hole = r;
            break;
        }
    }
    if (hole == m_index.size()) return;
    m_index[hole].home = -1;
    // Move later records of the run back so that no lookup stops early.
    for (size_t r = hole + 1; r < m_index.size() && m_index[r].home != -1; ++r) {
        // A record may move back only as far as its home, or a lookup starting at that home would
        // miss it. With homes 5, 5, 6 in records 5, 6, 7, emptying record 5 moves 6 to 5, then 7
        // to 6, and leaves 7 empty.
        if ((size_t)m_index[r].home <= hole) {
            m_index[hole] = m_index[r];
            m_index[r].home = -1;
            hole = r;
        }
    }
}

// An existing global set is returned as it is and size is ignored. The set takes no references, so
// being registered does not keep a resource loaded.
NuvResourceSet* NuvResourceSet::CreateGlobal(int heap, int size) {
    if (s_global) return s_global;
    NuvResourceSet* set = new NuvResourceSet(heap, "global", size, false, true);
    s_global = set;
    return set;
}

NuvResourceSet* NuvResourceSet::GetGlobal() {
    return s_global;
}

void NuvResourceSet::AddToGlobal(NuvResourceBase* resource) {
    if (s_global && resource != s_global) s_global->Add(resource);
}

bool NuvResourceSet::RemoveFromGlobal(NuvResourceBase* resource) {
    if (!s_global || !resource || resource == s_global) return false;
    if (!s_global->RemoveResource(resource)) return false;
    if (!resource->IsDeleting()) {
        // Marked before the delete, so that code reached from the destructor sees that deletion
        // has begun and does not start a second one.
        resource->SetDeleting();
        delete resource;
    }
    return true;
}

NuvResourceBase* NuvResourceSet::FindGlobal(const char* name) {
    return s_global ? s_global->Find(name) : nullptr;
}

void NuvResourceSet::DestroyGlobal() {
    NuvResourceSet* set = s_global;
    if (!set) return;
    // Deleting one resource may delete others (a set deletes its members), so
    // the slots are read again after every deletion.
    for (size_t slot = 0; slot < set->m_slots.size(); ++slot) {
        NuvResourceBase* member = set->m_slots[slot];
        if (!member) continue;
        {
            // The lock covers only the release. The delete below runs without it, so a destructor
            // that comes back to this set does not meet a mutex held here.
            NuvMutexLock lock(set->m_mutex);
            set->ReleaseSlotLocked((int)slot);
        }
        if (!member->IsDeleting()) {
            member->SetDeleting();
            delete member;
        }
    }
    s_global = nullptr;
    set->SetDeleting();
    delete set;
}

NuvResourceBase* NuvResourceSetInstancer::InstanceDefault(int heap) {
    // The default set: a fresh name from the process-wide counter.
    char defaultText[64];
    // Only the name is given, so Instance fills in the rest: the first call makes ResourceSet0
    // with 32 slots and both flags true.
    std::snprintf(defaultText, sizeof(defaultText), "name=ResourceSet%d", s_defaultSetCounter++);
    return Instance(heap, 0, defaultText);
}

NuvResourceBase* NuvResourceSetInstancer::Instance(int heap, int /*flag*/, const char* parameters) {
    NuvNamedValueList list(10, m_heap);
    ParseParameters(parameters, list);
    if (!HasParameter(list, "name")) return nullptr;
    NuvString name = GetStringParameter(list, "name", "");
    int maxSize = GetIntParameter(list, "max_size", 32);
    bool addReference = GetBoolParameter(list, "add_reference", true);
    bool autoDelete = GetBoolParameter(list, "auto_delete", true);
    return new NuvResourceSet(heap, name.c_str(), maxSize, addReference, autoDelete);
}

const char* NuvResourceSetInstancer::GetTypeName() const {
    return "NuvResourceSet";
}
