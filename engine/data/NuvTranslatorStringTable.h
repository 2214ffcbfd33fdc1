#pragma once
#include <cstdint>

#include "NuvStringHashTable.h"
#include "NuvTranslator.h"

// Answers keys from a compiled string-table image held whole in memory.
//
// Image layout (all integers 32-bit little-endian; every offset relative to
// the position of the field holding it; 0 means "none"):
//   0            header offset (from the start of the image)
//   header + 0   unused
//   header + 4   entries offset
//   header + 8   entry count n
//   entry i (entries + 8 i): key offset, text offset
//   key and text strings, each ended by a 0 byte.
class NuvTranslatorStringTable : public NuvTranslator {
public:
    NuvTranslatorStringTable();
    ~NuvTranslatorStringTable() override;

    NuvTranslatorStringTable(const NuvTranslatorStringTable&) = delete;
    NuvTranslatorStringTable& operator=(const NuvTranslatorStringTable&) = delete;

    // Reads the whole file and indexes its keys. False (and logged) when the
    // file cannot be read or the image is not a well-formed string table; the
    // translator is then left empty.
    bool Load(int heap, const char* path);
    bool Load(int heap, const NuvString& path);

    // Finds the entry with exactly this key. An entry without text is found
    // and leaves the output as it was.
    bool Translate(const NuvString& key, NuvString& output) override;

    int32_t GetEntryCount() const { return m_count; }

private:
    bool Adopt(unsigned char* image, size_t size, const char* path);
    void Clear();
    const char* KeyText(int32_t entry) const;
    const char* Text(int32_t entry) const;
    static const char* KeyOf(const void* items, int index);

    unsigned char* m_image = nullptr;  // owned, freed with NuvMemFree
    size_t m_size = 0;
    const unsigned char* m_header = nullptr;
    const unsigned char* m_entries = nullptr;
    int32_t m_count = 0;
    NuvStringHashTable m_index;
};
