// Text-keyed index over an item array kept by its owner.
#pragma once

#include <cstdint>

#include "NuvString.h"
#include "NuvVector.h"

// Buckets are {hash, item index, home}; the home range is the first half of
// the buckets and probing runs forwards without wrapping. The owner supplies
// the text of an item through a function over its item array.
class NuvStringHashTable {
public:
    // Text of item `index` in `items`, or null when the item has none.
    using TextOf = const char* (*)(const void* items, int index);

    struct Bucket {
        uint32_t hash;
        uint16_t item;
        uint16_t home;  // kEmpty = empty
    };

    explicit NuvStringHashTable(TextOf textOf, int heap = -1);

    // Empties the buckets (hint x 2 buckets when the hint is positive, else
    // count x 4) and inserts every item whose text is set, in index order.
    void Build(const void* items, int count, int bucketHint);
    // Points the table at the owner's array after it moved (no re-hashing).
    void SetItems(const void* items) { m_items = items; }
    // Inserts the item under the hash of its text. When no free bucket is
    // left before the end of the array, the bucket array is doubled first.
    // False when the item has no text or the table cannot hold it.
    bool Insert(int index);
    // Index of the item whose text equals text (case-sensitive), or -1.
    int Find(const char* text) const;
    // Deletes the bucket of the item with that text; nothing when absent.
    void Remove(const char* text);
    // Drops all buckets.
    void Clear();

    int GetBucketCount() const { return int(m_buckets.size()); }
    const Bucket& GetBucket(int i) const { return m_buckets[size_t(i)]; }

    // Largest number of items a table can index (16-bit item and home fields).
    static constexpr int kMaxItems = 32767;
    static constexpr uint16_t kEmpty = 0xFFFF;

private:
    int FindBucket(const char* text) const;
    bool Grow();

    TextOf m_textOf;
    const void* m_items;
    NuvVector<Bucket> m_buckets;
};
