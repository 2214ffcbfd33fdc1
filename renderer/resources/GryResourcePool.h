#pragma once
// One type's resources by hashed name: a hash table from name hash to record
// index (GryHashTable: capacity twice the requested size, growth x4) and a
// dense record array whose order changes on removal (the last record moves
// into the gap). Names are compared by hash only. At most 65,536 records
// (indices 0 to 65,535).

#include <cstdint>
#include <memory>

#include "GryHashTable.h"
#include "GryHashedString.h"
#include "NuvLog.h"
#include "NuvVector.h"

template <class T>
class GryResourcePool {
public:
    struct Record {
        T* resource = nullptr;
        std::shared_ptr<T> reference;
        uint8_t variant = 0;
        GryHashedString name;
    };
    static constexpr uint32_t kMaxRecords = 65536;

    explicit GryResourcePool(uint32_t size) : m_table(size) { m_records.reserve(1000); }

    // Slot of the name, or -1.
    int Lookup(const GryHashedString& name) const { return m_table.Lookup(name.GetHash(), name.GetHash()); }
    Record* Find(const GryHashedString& name) {
        const int slot = Lookup(name);
        return slot < 0 ? nullptr : &m_records[m_table.GetSlot(slot).value];
    }

    // Appends the record and indexes its name; -1 (logged) when the pool is full.
    int Insert(const GryHashedString& name, const Record& record) {
        if (m_records.size() >= kMaxRecords) {
            NuvLog(LOGCHANNEL_GFX, LOGTYPE_ERROR, "Resource pool full: %s not registered", name.GetText());
            return -1;
        }
        m_records.push_back(record);
        GryHashedString::Assign(m_records.back().name, name);
        const uint16_t index = uint16_t(m_records.size() - 1);
        m_table.Insert(name.GetHash(), name.GetHash(), index);
        return index;
    }

    bool Remove(const GryHashedString& name) {
        const int slot = Lookup(name);
        if (slot < 0) return false;
        const uint16_t index = m_table.GetSlot(slot).value;
        m_table.Remove(slot);
        const uint16_t last = uint16_t(m_records.size() - 1);
        if (index != last) {
            const int lastSlot = Lookup(m_records[last].name);
            if (lastSlot >= 0) m_table.GetSlot(lastSlot).value = index;
            Record& gap = m_records[index];
            Record& moving = m_records[last];
            gap.resource = moving.resource;
            gap.reference = std::move(moving.reference);
            gap.variant = moving.variant;
            GryHashedString::Assign(gap.name, moving.name);
        }
        m_records.pop_back();
        return true;
    }

    // name's text followed by "_" and the next value of the pool's counter.
    GryHashedString MakeUniqueName(const GryHashedString& name) {
        ++m_unique;
        char text[512];
        std::snprintf(text, sizeof text, "%s_%d", name.GetText(), int(m_unique));
        return GryHashedString(text, 1);
    }

    const NuvVector<Record>& GetRecords() const { return m_records; }
    uint32_t GetCount() const { return m_table.GetCount(); }
    uint32_t GetCapacity() const { return m_table.GetCapacity(); }

private:
    GryHashTable<uint32_t, uint16_t> m_table;
    NuvVector<Record> m_records;
    uint32_t m_unique = 0;
};
