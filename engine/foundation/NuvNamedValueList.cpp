/*
 * Stores named values in a growing array, with a hash index that finds positions by name and a
 * stack of freed positions. Adding looks the name up first, then overwrites, reuses a freed slot
 * or appends. Removing only unnames a slot, so the positions of other entries stay put and loops
 * over the array must skip unnamed entries. The hash index works on the array's own memory, so it
 * has to be rebuilt whenever that memory moves.
 */
#include "NuvNamedValueList.h"

#include <cstring>

#include "NuvLog.h"
#include "NuvMem.h"

// Callback through which the hash index reads an entry's name, given the array start and a
// position.
const char* NuvNamedValueList::EntryName(const void* items, int index) {
    return static_cast<const NuvNamedValue*>(items)[index].GetName();
}

NuvNamedValueList::NuvNamedValueList(int capacity, int heap)
    : m_Values(NuvMemGetContainerHeap(heap, this)),
      m_Free(NuvMemGetContainerHeap(heap, this)),
      m_Index(&NuvNamedValueList::EntryName, NuvMemGetContainerHeap(heap, this)),
      m_Capacity(capacity > 0 ? capacity : 0) {
    ResetToCapacity(m_Capacity);
}

NuvNamedValueList::NuvNamedValueList(const NuvString& text, const NuvString& separator, int capacity,
                                     int heap)
    : NuvNamedValueList(capacity, heap) {
    ParseInto(text, separator);
}

NuvNamedValueList::NuvNamedValueList(const NuvNamedValueList& other)
    : NuvRuntimeType(),
      m_Values(NuvMemGetContainerHeap(-1, &other)),
      m_Free(NuvMemGetContainerHeap(-1, &other)),
      m_Index(&NuvNamedValueList::EntryName, NuvMemGetContainerHeap(-1, &other)),
      m_Capacity(other.m_Capacity) {
    Assign(other);
}

NuvNamedValueList::~NuvNamedValueList() {}

void NuvNamedValueList::Reindex() {
    // Passes the current array address to the index, so this must run after anything that
    // reallocates m_Values.
    m_Index.Build(m_Values.data(), int(m_Values.size()), int(m_Values.capacity()) * 2);
}

// With capacity 8 this leaves room for eight entries, one unnamed slot and m_Free holding 0:
// GetSlotCount gives 1 while GetCount gives 0. With capacity 0 both are 0.
void NuvNamedValueList::ResetToCapacity(int capacity) {
    m_Values.clear();
    m_Free.clear();
    if (capacity > 0) {
        m_Values.reserve(size_t(capacity));
        m_Values.emplace_back();
        m_Free.push_back(0);
    }
    Reindex();
}

void NuvNamedValueList::Clear() {
    ResetToCapacity(m_Capacity);
}

void NuvNamedValueList::Assign(const NuvNamedValueList& source) {
    if (this == &source) return;
    m_Capacity = source.m_Capacity;
    ResetToCapacity(m_Capacity);
    // The source may have grown past its starting capacity; reserving the same room once avoids
    // repeated moves and rebuilds while copying.
    if (m_Values.capacity() < source.m_Values.capacity()) {
        m_Values.reserve(source.m_Values.capacity());
        Reindex();
    }
    for (const NuvNamedValue& entry : source.m_Values) {
        // Unnamed slots are skipped, so positions can change: names at 0 and 2 in the source land
        // at 0 and 1 here.
        if (entry.GetName()) SetValue(entry.GetName(), static_cast<const NuvVariant&>(entry));
    }
}

int NuvNamedValueList::AddNamedValue(const NuvNamedValue& value) {
    const char* name = value.GetName();
    if (!name) {
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_WARN,
               "NuvNamedValueList::AddNamedValue - value without a name ignored");
        return -1;
    }
    int index = m_Index.Find(name);
    if (index >= 0) {
        m_Values[size_t(index)] = value;
        return index;
    }
    // Remembered to detect a reallocation: if the address is unchanged, inserting the one position
    // is enough, otherwise the whole index is rebuilt.
    const NuvNamedValue* before = m_Values.data();
    if (!m_Free.empty()) {
        index = m_Free.back();
        m_Free.pop_back();
        m_Values[size_t(index)] = value;
    } else {
        // The value may be an entry of this list; copy it before the storage moves.
        NuvNamedValue copy(value);
        m_Values.push_back(copy);
        index = int(m_Values.size()) - 1;
    }
    if (m_Values.data() != before || m_Values.size() == 1)
        Reindex();
    else
        m_Index.Insert(index);
    return index;
}

// The returned pointer goes stale once a later add makes the array reallocate.
NuvNamedValue* NuvNamedValueList::GetNamedValue(const char* name) {
    int index = FindIndex(name);
    return index >= 0 ? &m_Values[size_t(index)] : nullptr;
}

const NuvNamedValue* NuvNamedValueList::GetNamedValue(const char* name) const {
    int index = FindIndex(name);
    return index >= 0 ? &m_Values[size_t(index)] : nullptr;
}

int NuvNamedValueList::FindIndex(const char* name) const {
    if (!name) return -1;
    return m_Index.Find(name);
}

bool NuvNamedValueList::Remove(const char* name) {
    int index = FindIndex(name);
    if (index < 0) return false;
    // Must come before the name is cleared, because the index reads names from the entries. The
    // caller's name may also be the entry's own pooled text, which SetName(nullptr) releases.
    m_Index.Remove(name);
    m_Values[size_t(index)].SetName(nullptr);
    // Freed positions are taken from the back: after removing 1 and then 3, the next new name gets
    // 3.
    m_Free.push_back(index);
    return true;
}

int NuvNamedValueList::GetCount() const {
    // Relies on each unnamed slot being in m_Free exactly once: four slots with one freed give 3.
    return int(m_Values.size()) - int(m_Free.size());
}

// Counts named entries only, by a linear scan: with names at 0 and 2, n = 1 returns the entry at
// 2. A negative n gets the shared fallback as well.
NuvNamedValue& NuvNamedValueList::GetByIndex(int n) {
    if (n >= 0) {
        int seen = 0;
        for (NuvNamedValue& entry : m_Values) {
            if (!entry.GetName()) continue;
            if (seen == n) return entry;
            ++seen;
        }
    }
    static NuvNamedValue s_None;
    // Set on each call because callers receive a writable reference to this shared object.
    s_None.SetString("");
    return s_None;
}

NuvNamedValue* NuvNamedValueList::GetAt(int index) {
    if (index < 0 || size_t(index) >= m_Values.size()) return nullptr;
    return &m_Values[size_t(index)];
}

void NuvNamedValueList::ToString(NuvString& out, const NuvString& separator) const {
    out.clear();
    bool first = true;
    for (const NuvNamedValue& entry : m_Values) {
        if (!entry.GetName()) continue;
        if (!first) out.append(separator);
        first = false;
        out.append(entry.GetName());
        out.append("=");
        // Only text values are written; a number or a flag leaves "name=".
        if (const char* text = entry.GetText()) out.append(text);
    }
}

void NuvNamedValueList::ParseInto(const NuvString& text, const NuvString& separator) {
    if (separator.empty()) {
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_ERROR, "NuvNamedValueList::ParseInto - empty separator");
        return;
    }
    NuvVector<NuvString> fields;
    NuvString::Split(fields, text.c_str(), separator[0]);
    // One item serves all fields, since Parse replaces both its name and its value. A repeated
    // name keeps the last value: a=1|a=2 leaves a single entry with 2.
    NuvNamedValue item;
    for (const NuvString& field : fields) {
        NuvNamedValue::Parse(item, field.c_str());
        AddNamedValue(item);
    }
}

// Uses out as the scratch item for each field and returns as soon as it matches, so for a=1|a=2
// the first value, 1, wins, unlike in ParseInto. An empty separator treats the whole text as one
// item.
void NuvNamedValueList::FindNamedItem(NuvNamedValue& out, const NuvString& text, const char* name,
                                      const NuvString& separator) {
    if (name) {
        if (separator.empty()) {
            NuvNamedValue::Parse(out, text.c_str());
            if (out.GetName() && std::strcmp(out.GetName(), name) == 0) return;
        } else {
            const int count = NuvString::CountFields(text, separator);
            NuvString field;
            for (int i = 0; i < count; ++i) {
                NuvString::GetField(field, text, i, separator);
                NuvNamedValue::Parse(out, field.c_str());
                if (out.GetName() && std::strcmp(out.GetName(), name) == 0) return;
            }
        }
    }
    out.SetName(static_cast<const char*>(nullptr));
    out.Clear();
}
