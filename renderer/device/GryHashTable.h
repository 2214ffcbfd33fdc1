#pragma once
// Open-addressing hash table of the renderer's pools and handle manager.
//
// A table built for n keys has 2n slots; keys start probing at their home
// slot, hash modulo n, and move upward linearly, so the upper half is overflow
// room. It grows to four times its capacity once it holds more than two
// thirds of it, and also whenever a probe would run past the last slot.
// Removal shifts later slots of the run back instead of leaving tombstones.
// Keys whose hash is 0 are kept like any other.
//
//     GryHashTable<uint32_t, uint16_t> table(100);       // 200 slots
//     table.Insert(hash, key, value);
//     int slot = table.Lookup(hash, key);               // -1 when absent
//     table.Remove(slot);

#include <cstdint>
#include <functional>
#include <vector>

template <class Key, class Value, class Equal = std::equal_to<Key>>
class GryHashTable {
public:
    struct Slot {
        uint32_t hash = 0;
        int32_t home = -1;  // -1: empty
        Key key{};
        Value value{};
    };

    explicit GryHashTable(uint32_t size = 0) { Reset(size * 2); }

    uint32_t GetCount() const { return m_count; }
    uint32_t GetCapacity() const { return uint32_t(m_slots.size()); }
    const Slot& GetSlot(int index) const { return m_slots[index]; }
    Slot& GetSlot(int index) { return m_slots[index]; }

    // Slot holding key, or -1.
    int Lookup(uint32_t hash, const Key& key) const {
        const uint32_t capacity = GetCapacity();
        if (capacity < 2) return -1;
        for (uint32_t i = hash % (capacity / 2); i < capacity && m_slots[i].home != -1; ++i)
            if (m_slots[i].hash == hash && Equal()(m_slots[i].key, key)) return int(i);
        return -1;
    }

    // Stores the key in the first empty slot from its home; returns the slot.
    int Insert(uint32_t hash, const Key& key, const Value& value) {
        int slot = Place(hash, key, value);
        while (slot < 0) {
            Rehash(GetCapacity() < 2 ? 4 : GetCapacity() * 4);
            slot = Place(hash, key, value);
        }
        ++m_count;
        if (m_count > (2 * GetCapacity()) / 3) {
            Rehash(GetCapacity() * 4);
            slot = Lookup(hash, key);
        }
        return slot;
    }

    // Empties the slot and shifts the rest of its run back.
    void Remove(int slot) {
        uint32_t s = uint32_t(slot);
        const uint32_t capacity = GetCapacity();
        for (uint32_t j = s + 1;; ++j) {
            if (j >= capacity || m_slots[j].home == -1) {
                m_slots[s] = Slot();
                --m_count;
                return;
            }
            if (uint32_t(m_slots[j].home) > s) continue;
            m_slots[s] = m_slots[j];
            s = j;
        }
    }

private:
    void Reset(uint32_t capacity) {
        m_slots.assign(capacity, Slot());
        m_count = 0;
    }

    int Place(uint32_t hash, const Key& key, const Value& value) {
        const uint32_t capacity = GetCapacity();
        if (capacity < 2) return -1;
        const uint32_t home = hash % (capacity / 2);
        for (uint32_t i = home; i < capacity; ++i) {
            if (m_slots[i].home != -1) continue;
            m_slots[i].hash = hash;
            m_slots[i].home = int32_t(home);
            m_slots[i].key = key;
            m_slots[i].value = value;
            return int(i);
        }
        return -1;
    }

    void Rehash(uint32_t capacity) {
        std::vector<Slot> old;
        old.swap(m_slots);
        const uint32_t count = m_count;
        Reset(capacity);
        for (const Slot& s : old) {
            if (s.home == -1) continue;
            while (Place(s.hash, s.key, s.value) < 0) {
                // A run reached the end of the new table: grow once more.
                std::vector<Slot> placed;
                const uint32_t grown = GetCapacity() * 4;
                placed.swap(m_slots);
                Reset(grown);
                for (const Slot& p : placed)
                    if (p.home != -1) Place(p.hash, p.key, p.value);
            }
        }
        m_count = count;
    }

    std::vector<Slot> m_slots;
    uint32_t m_count = 0;
};
