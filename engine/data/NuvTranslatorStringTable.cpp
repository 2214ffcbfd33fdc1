/*
 * Looks up texts in a string-table image without unpacking it: strings are returned straight from
 * the loaded bytes. Load empties the table, reads the file and passes the buffer to Adopt, which
 * checks the offsets before it stores a single member. KeyText and Text rely on those checks and
 * do none of their own. The hash index reads keys through KeyOf and the table itself, so it must
 * be cleared or rebuilt together with the image.
 */
#include "NuvTranslatorStringTable.h"

#include <cstring>

#include "NuvFileBuffer.h"
#include "NuvLog.h"
#include "NuvMem.h"

namespace {

// Assembled byte by byte, so the field needs no alignment and the result does not depend on the
// machine's byte order.
int32_t Read32(const unsigned char* at) {
    const uint32_t v = static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) |
                       (static_cast<uint32_t>(at[2]) << 16) | (static_cast<uint32_t>(at[3]) << 24);
    return static_cast<int32_t>(v);
}

// Where a self-relative offset field points, as a position in the image.
int64_t Target(const unsigned char* image, int64_t field) {
    // The offset is signed and may point backwards: a field at 40 holding -12 leads to 28.
    return field + Read32(image + field);
}

}  // namespace

NuvTranslatorStringTable::NuvTranslatorStringTable() : m_index(&NuvTranslatorStringTable::KeyOf) {}

NuvTranslatorStringTable::~NuvTranslatorStringTable() {
    Clear();
}

void NuvTranslatorStringTable::Clear() {
    m_index.Clear();
    if (m_image) NuvMemFree(m_image);
    m_image = nullptr;
    m_size = 0;
    m_header = nullptr;
    m_entries = nullptr;
    m_count = 0;
}

// The items pointer is the table object and not an entry array, as passed to Build in Adopt.
const char* NuvTranslatorStringTable::KeyOf(const void* items, int index) {
    return static_cast<const NuvTranslatorStringTable*>(items)->KeyText(index);
}

const char* NuvTranslatorStringTable::KeyText(int32_t entry) const {
    // An entry is two 4-byte fields, so entry 3 has its key field at 24 and its text field at 28.
    const unsigned char* field = m_entries + 8 * static_cast<size_t>(entry);
    const int32_t offset = Read32(field);
    return offset == 0 ? nullptr : reinterpret_cast<const char*>(field + offset);
}

const char* NuvTranslatorStringTable::Text(int32_t entry) const {
    const unsigned char* field = m_entries + 8 * static_cast<size_t>(entry) + 4;
    const int32_t offset = Read32(field);
    return offset == 0 ? nullptr : reinterpret_cast<const char*>(field + offset);
}

bool NuvTranslatorStringTable::Load(int heap, const NuvString& path) {
    return Load(heap, path.c_str());
}

bool NuvTranslatorStringTable::Load(int heap, const char* path) {
    (void)heap;
    Clear();
    NuvFileBuffer file;
    if (!file.Load(path)) {
        NuvLog(LOGCHANNEL_FILE, LOGTYPE_ERROR, "NuvTranslatorStringTable: cannot read '%s'",
               path ? path : "(null)");
        return false;
    }
    const size_t size = file.GetSize();
    // Ownership of the bytes moves to Adopt, which keeps them on success and frees them on
    // failure. The size is read before Release gives the buffer up.
    return Adopt(static_cast<unsigned char*>(file.Release()), size, path);
}

bool NuvTranslatorStringTable::Adopt(unsigned char* image, size_t size, const char* path) {
    auto refuse = [&](const char* why) {
        NuvLog(LOGCHANNEL_FILE, LOGTYPE_ERROR,
               "NuvTranslatorStringTable: '%s' is not a valid string table: %s", path ? path : "(null)", why);
        if (image) NuvMemFree(image);
        return false;
    };
    // Positions are 64-bit, so sums of 32-bit offsets and counts cannot wrap past the range
    // checks.
    const int64_t n = static_cast<int64_t>(size);
    if (!image || n < 4) return refuse("too short for a header offset");
    const int64_t header = Read32(image);
    if (header == 0) return refuse("no header");
    if (header < 0 || header + 12 > n) return refuse("header lies outside the image");
    const int64_t count = Read32(image + header + 8);
    if (count < 0 || count > NuvStringHashTable::kMaxItems) return refuse("entry count out of range");
    int64_t entries = 0;
    if (count > 0) {
        if (Read32(image + header + 4) == 0) return refuse("entries offset is 0");
        entries = Target(image, header + 4);
        if (entries < 0 || entries + 8 * count > n) return refuse("entries lie outside the image");
    }
    // A string starting at or before the last NUL byte of the image ends inside it.
    int64_t lastNul = -1;
    for (int64_t i = n - 1; i >= 0; --i) {
        if (image[i] == 0) {
            lastNul = i;
            break;
        }
    }
    for (int64_t i = 0; i < count; ++i) {
        for (int64_t field = entries + 8 * i; field < entries + 8 * i + 8; field += 4) {
            if (Read32(image + field) == 0) continue;
            const int64_t at = Target(image, field);
            // Checking the start is enough together with the last 0 byte: if that is at 60, a
            // string starting at 60 ends in time and one starting at 61 does not.
            if (at < 0 || at >= n) return refuse("a key or text lies outside the image");
            if (at > lastNul) return refuse("a key or text is not ended by a 0 byte");
        }
    }
    m_image = image;
    m_size = size;
    m_header = image + header;
    m_entries = image + entries;
    m_count = static_cast<int32_t>(count);
    // Comes after the members are set, because building the index reads keys through this object.
    m_index.Build(this, m_count, 0);
    return true;
}

bool NuvTranslatorStringTable::Translate(const NuvString& key, NuvString& output) {
    if (!m_image || m_count == 0) return false;
    const int entry = m_index.Find(key.c_str());
    if (entry < 0) return false;
    const char* text = Text(entry);
    if (text) output = text;
    return true;
}
