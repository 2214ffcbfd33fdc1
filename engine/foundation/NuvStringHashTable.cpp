/*
 * Maps texts to item indexes by open addressing, storing only hashes, indexes and home numbers;
 * the texts stay with the caller and are read through m_textOf. A text's home lies in the first
 * half of the buckets, and probing runs forward without wrapping, so the second half takes the
 * overflow. Lookups stop at the first empty bucket, so Remove must close gaps. Build sets the
 * items pointer that later calls read through, so it comes before Insert.
 */
#include "NuvStringHashTable.h"

#include <cstring>

namespace {

// Buckets beyond this would not fit the 16-bit home numbers.
constexpr size_t kMaxBuckets = size_t(NuvStringHashTable::kEmpty) * 2;

const NuvStringHashTable::Bucket kEmptyBucket = {0, 0xFFFF, NuvStringHashTable::kEmpty};

}  // namespace

NuvStringHashTable::NuvStringHashTable(TextOf textOf, int heap)
    : m_textOf(textOf), m_items(nullptr), m_buckets(heap) {}

void NuvStringHashTable::Clear() {
    m_buckets.clear();
}

void NuvStringHashTable::Build(const void* items, int count, int bucketHint) {
    m_items = items;
    // Ten items give 40 buckets without a hint; a hint of 10 gives 20. Zero buckets is valid, as
    // the first Insert grows the table to 8.
    size_t buckets = bucketHint > 0 ? size_t(bucketHint) * 2 : size_t(count > 0 ? count : 0) * 4;
    if (buckets > kMaxBuckets) buckets = kMaxBuckets;
    m_buckets.assign(buckets, kEmptyBucket);
    for (int i = 0; i < count; ++i) {
        if (m_textOf(m_items, i)) {
            Insert(i);
        }
    }
}

// Equal texts are not rejected: each gets its own bucket, and Find returns the first one in probe
// order.
bool NuvStringHashTable::Insert(int index) {
    if (index < 0 || index > kMaxItems) {
        return false;
    }
    const char* text = m_textOf(m_items, index);
    if (!text) {
        return false;
    }
    const uint32_t hash = NuvHashString(text);
    for (;;) {
        const size_t count = m_buckets.size();
        if (count >= 2) {
            const size_t home = hash % (count / 2);
            for (size_t b = home; b < count; ++b) {
                if (m_buckets[b].home == kEmpty) {
                    m_buckets[b] = Bucket{hash, uint16_t(index), uint16_t(home)};
                    return true;
                }
            }
        }
        // No free bucket before the end of the array.
        if (!Grow()) {
            return false;
        }
    }
}

bool NuvStringHashTable::Grow() {
    const size_t count = m_buckets.size();
    size_t grown = count < 8 ? 8 : count * 2;
    if (grown > kMaxBuckets) grown = kMaxBuckets;
    if (grown <= count) {
        return false;
    }
    NuvVector<Bucket> old(m_buckets);
    m_buckets.assign(grown, kEmptyBucket);
    for (const Bucket& b : old) {
        if (b.home == kEmpty) continue;
        // Homes depend on the bucket count, so each entry is placed afresh from its stored hash:
        // hash 6 has home 2 with 8 buckets, but 6 with 16.
        const size_t home = b.hash % (grown / 2);
        size_t slot = home;
        while (slot < grown && m_buckets[slot].home != kEmpty) ++slot;
        if (slot == grown) {
            // Cannot happen: at most half the grown buckets are in use.
            return false;
        }
        m_buckets[slot] = Bucket{b.hash, b.item, uint16_t(home)};
    }
    return true;
}

int NuvStringHashTable::FindBucket(const char* text) const {
    const size_t count = m_buckets.size();
    if (count < 2 || !text) {
        return -1;
    }
    const uint32_t hash = NuvHashString(text);
    for (size_t b = hash % (count / 2); b < count && m_buckets[b].home != kEmpty; ++b) {
        if (m_buckets[b].hash == hash) {
            const char* itemText = m_textOf(m_items, m_buckets[b].item);
            if (itemText && std::strcmp(itemText, text) == 0) {
                return int(b);
            }
        }
    }
    return -1;
}

int NuvStringHashTable::Find(const char* text) const {
    const int b = FindBucket(text);
    return b < 0 ? -1 : int(m_buckets[size_t(b)].item);
}

void NuvStringHashTable::Remove(const char* text) {
    const int found = FindBucket(text);
    if (found < 0) {
        return;
    }
    size_t hole = size_t(found);
    const size_t count = m_buckets.size();
    for (size_t b = hole + 1;; ++b) {
        if (b >= count || m_buckets[b].home == kEmpty) {
            m_buckets[hole] = kEmptyBucket;
            return;
        }
        // An entry may not move in front of its home, where lookups would miss it. With homes 2,
        // 2, 4 in buckets 2, 3, 4, removing bucket 2 moves bucket 3 down, leaves bucket 4 and
        // empties bucket 3.
        if (m_buckets[b].home <= hole) {
            m_buckets[hole] = m_buckets[b];
            hole = b;
        }
    }
}
