#pragma once
// Table of weak handles (index plus serial) through which holders refer to
// objects without owning them.
//
//     NuvHandleManager handles(12, 15);          // 4096 entries, 15 serial bits
//     NuvHandle h = handles.Register(object, -2); // any free entry
//     NuvObject* o = handles.Resolve(h.m_Handle); // null once stale
//
// A handle word is serial << index bits | index. Serials run 1 .. 2^bits - 1
// and skip 0, so a real handle is never 0; the first handle issued for an
// entry has serial 2. The table refuses (zero handle, logged) when it is full
// or when a requested entry is not free.

#include <cstdint>

#include "NuvObject.h"
#include "NuvVector.h"

class NuvHandleManager {
public:
    static const int kAnyIndex = -2;
    static const int kNoHandle = -1;

    // indexBits + serialBits + 2 must not exceed 32 (otherwise the table has
    // no entries).
    NuvHandleManager(int indexBits, int serialBits);
    virtual ~NuvHandleManager();
    NuvHandleManager(const NuvHandleManager&) = delete;
    NuvHandleManager& operator=(const NuvHandleManager&) = delete;

    // Every entry free with serial 1; objects holding handles are not touched.
    void Reset();

    // Allocates an entry for the object and stores the handle in it (a zero
    // handle leaves it without one). requestedIndex: kAnyIndex for any free
    // entry, kNoHandle for none, else that entry.
    NuvHandle Register(NuvObject* object, int requestedIndex);
    // Registers at the object's id (objects without an id get no handle).
    NuvHandle Register(NuvObject* object);
    NuvHandle Allocate(NuvObject* object, NuvTypeToken typeToken, int requestedIndex);
    // Returns the entry of a live handle word to the free list; stale or zero
    // words are ignored.
    void Free(uint32_t handleWord);
    // Frees the object's handle and clears its handle and manager link.
    void Unregister(NuvObject* object);

    NuvObject* GetObjectAt(uint32_t index) const;
    // The object of a live handle word, else null.
    NuvObject* Resolve(uint32_t handleWord) const;
    NuvObject* Resolve(const NuvHandle& handle) const { return Resolve(handle.m_Handle); }

    // Takes over the objects registered in another manager: an object whose id
    // names an entry in use here takes that entry's handle (so handles of the
    // replaced object now resolve to it); the others are registered at their
    // ids. Objects here without a replacement lose their handles.
    void AdoptObjects(NuvHandleManager& other);

    uint32_t GetCapacity() const { return m_Capacity; }
    int GetUsed() const { return m_Used; }
    int GetIndexBits() const { return m_IndexBits; }
    int GetSerialBits() const { return m_SerialBits; }
    uint32_t GetIndexMask() const { return m_IndexMask; }
    // Serial of an entry (0 past the end).
    uint32_t GetSerialAt(uint32_t index) const;

private:
    struct Entry {
        uint32_t m_Bits = 0;
        NuvObject* m_Object = nullptr;
    };

    uint32_t NextOf(const Entry& e) const { return e.m_Bits & m_IndexMask; }
    uint32_t SerialOf(const Entry& e) const { return (e.m_Bits >> m_IndexBits) & m_SerialMask; }
    bool InUse(const Entry& e) const { return (e.m_Bits & m_InUseBit) != 0; }
    void SetNext(Entry& e, uint32_t next) const {
        e.m_Bits = (e.m_Bits & ~m_IndexMask) | (next & m_IndexMask);
    }
    void SetSerial(Entry& e, uint32_t serial) const;
    void RebuildFreeList(bool keepSerials);

    NuvVector<Entry> m_Entries;
    int m_Used = 0;
    uint32_t m_FreeHead = 0;
    uint8_t m_IndexBits;
    uint8_t m_SerialBits;
    uint32_t m_Capacity = 0;
    uint32_t m_IndexMask = 0;
    uint32_t m_SerialMask = 0;
    uint32_t m_InUseBit = 0;
    uint32_t m_EndBit = 0;
};
