/*
 * Hands out handle words that go stale when their entry is freed. Each entry packs the index of
 * the next free entry, its serial, an in-use bit and an end bit into one 32-bit word, so the free
 * list needs no extra storage. Allocate takes an entry off that list and raises its serial, Free
 * puts it back at the head, and Resolve compares serials. m_Used tells whether the list is empty,
 * as a head of 0 is also a valid index.
 */
#include "NuvHandleManager.h"

#include <algorithm>

#include "NuvLog.h"

NuvHandleManager::NuvHandleManager(int indexBits, int serialBits)
    : m_IndexBits(uint8_t(indexBits < 0 ? 0 : indexBits)),
      m_SerialBits(uint8_t(serialBits < 0 ? 0 : serialBits)) {
    // Two bits beyond index and serial hold the in-use and end marks: 12 and 15 need 29 bits and
    // fit, 16 and 15 need 33 and are refused. With capacity 0, Allocate then reports a full table
    // and Resolve answers null.
    if (indexBits <= 0 || serialBits <= 0 || indexBits + serialBits + 2 > 32) {
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_ERROR,
               "NuvHandleManager - unusable layout (%d index bits, %d serial bits)", indexBits, serialBits);
        m_Capacity = 0;
        return;
    }
    m_Capacity = 1u << m_IndexBits;
    m_IndexMask = m_Capacity - 1;
    m_SerialMask = (1u << m_SerialBits) - 1;
    // With 12 index and 15 serial bits, the index mask is 0xFFF, the serial mask 0x7FFF, and the
    // in-use and end marks are bits 27 and 28.
    m_InUseBit = 1u << (m_IndexBits + m_SerialBits);
    m_EndBit = m_InUseBit << 1;
    m_Entries.resize(m_Capacity);
    Reset();
}

NuvHandleManager::~NuvHandleManager() {}

void NuvHandleManager::SetSerial(Entry& e, uint32_t serial) const {
    const uint32_t field = m_SerialMask << m_IndexBits;
    e.m_Bits = (e.m_Bits & ~field) | ((serial & m_SerialMask) << m_IndexBits);
}

uint32_t NuvHandleManager::GetSerialAt(uint32_t index) const {
    return index < m_Capacity ? SerialOf(m_Entries[index]) : 0;
}

void NuvHandleManager::Reset() {
    m_Used = 0;
    m_FreeHead = 0;
    for (uint32_t i = 0; i < m_Capacity; ++i) {
        Entry& e = m_Entries[i];
        e.m_Object = nullptr;
        e.m_Bits = 0;
        SetSerial(e, 1);
        SetNext(e, i + 1 < m_Capacity ? i + 1 : 0);
        if (i + 1 == m_Capacity) e.m_Bits |= m_EndBit;
    }
}

NuvHandle NuvHandleManager::Allocate(NuvObject* object, NuvTypeToken typeToken, int requestedIndex) {
    NuvHandle handle;
    if (requestedIndex == kNoHandle) return handle;
    if (uint32_t(m_Used) >= m_Capacity) {
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_ERROR, "NuvHandleManager::Allocate - table full (%u entries)",
               m_Capacity);
        return handle;
    }

    uint32_t index;
    if (requestedIndex == kAnyIndex || uint32_t(requestedIndex) == m_FreeHead) {
        index = m_FreeHead;
        m_FreeHead = NextOf(m_Entries[index]);
    } else {
        if (requestedIndex < 0 || uint32_t(requestedIndex) >= m_Capacity ||
            InUse(m_Entries[uint32_t(requestedIndex)])) {
            NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_ERROR, "NuvHandleManager::Allocate - entry %d is not free",
                   requestedIndex);
            return handle;
        }
        index = uint32_t(requestedIndex);
        // Find the requested entry's predecessor along the free list (the
        // list holds capacity - used entries; its last link is meaningless).
        uint32_t previous = m_FreeHead;
        const uint32_t freeCount = m_Capacity - uint32_t(m_Used);
        bool found = false;
        // The head was ruled out above, so a list of 3 free entries has 2 links to follow;
        // counting them keeps the walk off the last link.
        for (uint32_t step = 1; step < freeCount; ++step) {
            uint32_t next = NextOf(m_Entries[previous]);
            if (next == index) {
                found = true;
                break;
            }
            previous = next;
        }
        if (!found) {
            NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_ERROR, "NuvHandleManager::Allocate - entry %d is not free",
                   requestedIndex);
            return handle;
        }
        SetNext(m_Entries[previous], NextOf(m_Entries[index]));
    }

    Entry& e = m_Entries[index];
    // Raising the serial makes words from the entry's previous use stale. It skips 0 on wrapping:
    // with 15 bits, 32767 + 1 masks to 0 and becomes 1, so the handle word is non-zero even at
    // index 0.
    uint32_t serial = (SerialOf(e) + 1) & m_SerialMask;
    if (serial == 0) serial = 1;
    e.m_Bits = (e.m_Bits & m_EndBit) | m_InUseBit;
    SetSerial(e, serial);
    e.m_Object = object;
    ++m_Used;

    handle.m_Handle = (serial << m_IndexBits) | index;
    handle.m_TypeToken = typeToken;
    return handle;
}

NuvHandle NuvHandleManager::Register(NuvObject* object, int requestedIndex) {
    if (!object) return NuvHandle();
    NuvHandle handle = Allocate(object, object->GetTypeToken(), requestedIndex);
    if (handle.m_Handle != 0)
        object->SetHandle(this, handle.m_Handle, handle.m_TypeToken);
    else
        object->SetHandle(nullptr, 0, nullptr);
    return handle;
}

NuvHandle NuvHandleManager::Register(NuvObject* object) {
    if (!object) return NuvHandle();
    return Register(object, int(object->GetId()));
}

void NuvHandleManager::Free(uint32_t handleWord) {
    const uint32_t index = handleWord & m_IndexMask;
    if (handleWord == 0 || index >= m_Capacity) return;
    Entry& e = m_Entries[index];
    if (!InUse(e) || SerialOf(e) != ((handleWord >> m_IndexBits) & m_SerialMask))
        return;  // stale word: the entry was freed or handed out again
    // The serial stays: the cleared in-use bit makes the word stale now, and the next Allocate
    // raises the serial. As the new head, this entry is the next one kAnyIndex takes.
    e.m_Bits &= ~m_InUseBit;
    SetNext(e, m_FreeHead);
    e.m_Object = nullptr;
    m_FreeHead = index;
    --m_Used;
}

void NuvHandleManager::Unregister(NuvObject* object) {
    if (!object) return;
    if (object->GetHandleManager() == this) Free(object->GetHandle().m_Handle);
    object->SetHandle(nullptr, 0, nullptr);
}

NuvObject* NuvHandleManager::GetObjectAt(uint32_t index) const {
    if (index >= m_Capacity || !InUse(m_Entries[index])) return nullptr;
    return m_Entries[index].m_Object;
}

NuvObject* NuvHandleManager::Resolve(uint32_t handleWord) const {
    // Masking keeps the index below a power-of-two capacity, but a table without entries has mask
    // 0 and would still read entry 0.
    if (handleWord == 0 || m_Capacity == 0) return nullptr;
    const Entry& e = m_Entries[handleWord & m_IndexMask];
    if (!InUse(e) || SerialOf(e) != ((handleWord >> m_IndexBits) & m_SerialMask)) return nullptr;
    return e.m_Object;
}

void NuvHandleManager::RebuildFreeList(bool keepSerials) {
    // The capacity is no valid index, so it stands for "no free entry met yet"; the first one
    // becomes the head and later ones are linked in ascending order.
    uint32_t previous = m_Capacity;
    m_FreeHead = 0;
    int used = 0;
    for (uint32_t i = 0; i < m_Capacity; ++i) {
        Entry& e = m_Entries[i];
        if (InUse(e)) {
            ++used;
            continue;
        }
        const uint32_t serial = keepSerials ? SerialOf(e) : 1u;
        e.m_Bits = 0;
        SetSerial(e, serial);
        e.m_Object = nullptr;
        if (previous == m_Capacity)
            m_FreeHead = i;
        else
            SetNext(m_Entries[previous], i);
        previous = i;
    }
    if (previous != m_Capacity) m_Entries[previous].m_Bits |= m_EndBit;
    m_Used = used;
}

void NuvHandleManager::AdoptObjects(NuvHandleManager& other) {
    if (&other == this) return;
    NuvVector<uint32_t> kept;
    NuvVector<NuvObject*> toAdd;

    for (uint32_t i = 0; i < other.m_Capacity; ++i) {
        const Entry& oe = other.m_Entries[i];
        if (!other.InUse(oe) || !oe.m_Object) continue;
        NuvObject* replacement = oe.m_Object;
        const uint32_t id = replacement->GetId();
        NuvObject* old = GetObjectAt(id);
        if (old) {
            // The old object's handle is carried over so that words already given out resolve to
            // the replacement. If that object holds a handle of another table or entry, the word
            // is rebuilt from the entry's serial: 12 index bits, id 5 and serial 3 give 3 * 4096 +
            // 5 = 12293.
            NuvHandle handle = old->GetHandle();
            if (old->GetHandleManager() != this || (handle.m_Handle & m_IndexMask) != id)
                handle = NuvHandle{(SerialOf(m_Entries[id]) << m_IndexBits) | id, old->GetTypeToken()};
            m_Entries[id].m_Object = replacement;
            if (old != replacement) old->SetHandle(nullptr, 0, nullptr);
            replacement->SetHandle(this, handle.m_Handle, handle.m_TypeToken);
            kept.push_back(id);
        } else {
            // Registering at once would let the loop below free the new entry again, since its
            // index is not in kept.
            toAdd.push_back(replacement);
        }
    }

    std::sort(kept.begin(), kept.end());
    // Every entry that was not taken over is freed; its object loses its handle.
    // Serials carry on (rather than restart) so that a handle of an object that
    // had no replacement stays stale when its entry is handed out again.
    for (uint32_t i = 0; i < m_Capacity; ++i) {
        Entry& e = m_Entries[i];
        if (!InUse(e) || std::binary_search(kept.begin(), kept.end(), i)) continue;
        if (e.m_Object && e.m_Object->GetHandleManager() == this) e.m_Object->SetHandle(nullptr, 0, nullptr);
        e.m_Object = nullptr;
        e.m_Bits &= ~m_InUseBit;
    }
    // The loop above cleared in-use bits without touching the links or m_Used, so both are rebuilt
    // before Register relies on them.
    RebuildFreeList(true);

    for (NuvObject* object : toAdd) Register(object, int(object->GetId()));
}
