#pragma once
// Builds one block of self-relative records (a model container payload,
// animation data): records are appended 4-byte aligned, references are
// patched as offsets from the field to the target.
//
//     GryBlockWriter b;
//     size_t root = b.Alloc(24);
//     b.PointerArray(root, {b.Text("a"), b.Text("b")});
//     GryBlockWriter::WriteFile("out.bin", b.Get());

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "GryMurmurHash.h"

class GryBlockWriter {
public:
    size_t Alloc(size_t bytes) {
        const size_t at = (m_bytes.size() + 3) & ~size_t(3);
        m_bytes.resize(at + bytes, 0);
        return at;
    }
    void U32(size_t at, uint32_t v) { std::memcpy(&m_bytes[at], &v, 4); }
    void I32(size_t at, int32_t v) { std::memcpy(&m_bytes[at], &v, 4); }
    void F32(size_t at, float v) { std::memcpy(&m_bytes[at], &v, 4); }
    void Bytes(size_t at, const void* data, size_t n) {
        if (n) std::memcpy(&m_bytes[at], data, n);
    }
    void Ptr(size_t field, size_t target) { I32(field, int32_t(target) - int32_t(field)); }
    void Array(size_t field, size_t first, size_t count) {
        if (count) Ptr(field, first);
        I32(field + 4, int32_t(count));
        I32(field + 8, 0);
    }
    // An array of relative pointers to the given records.
    void PointerArray(size_t field, const std::vector<size_t>& targets) {
        if (targets.empty()) return Array(field, 0, 0);
        const size_t first = Alloc(4 * targets.size());
        for (size_t i = 0; i < targets.size(); ++i) Ptr(first + 4 * i, targets[i]);
        Array(field, first, targets.size());
    }
    size_t Text(const std::string& text) {
        const size_t at = Alloc(text.size() + 1);
        Bytes(at, text.c_str(), text.size() + 1);
        return at;
    }
    // A hashed name: hash, then a relative pointer to the text.
    void Name(size_t field, const std::string& text) {
        U32(field, GryMurmurHash::Of(text.c_str()));
        Ptr(field + 4, Text(text));
    }
    void OptionalText(size_t field, const std::string& text) {
        if (!text.empty()) Ptr(field, Text(text));
    }
    std::vector<uint8_t>& Get() { return m_bytes; }

    static bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return false;
        const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        return std::fclose(f) == 0 && ok;
    }

private:
    std::vector<uint8_t> m_bytes;
};
