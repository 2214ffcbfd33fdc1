#pragma once
// A renderer name: its text and the text's MurmurHash3 (seed 0xBADFACE).
// Names are the same name when their hashes are equal; the text is only for
// logs and for building derived names.
//
//     GryHashedString borrowed("diffuse", 0);   // points at the literal
//     GryHashedString owned(buffer, 1);         // keeps its own copy
//     GryHashedString copy;
//     GryHashedString::Assign(copy, owned);     // copy owns a second copy
//
// In memory the name and the owned buffer are ordinary pointers. Names stored
// in a model container are GryHashedStringRecord views over the file bytes.

#include <cstdint>

class GryHashedString {
public:
    GryHashedString() = default;
    // Hash of the text; with own = 1 the text is copied into an owned buffer.
    GryHashedString(const char* text, int own);
    ~GryHashedString();
    GryHashedString(const GryHashedString& other) { Assign(*this, other); }
    GryHashedString& operator=(const GryHashedString& other) {
        Assign(*this, other);
        return *this;
    }

    // dst takes src's hash; an owning src gives dst its own copy of the text,
    // a borrowing src makes dst borrow the same text (freeing what dst owned).
    static void Assign(GryHashedString& dst, const GryHashedString& src);
    // Replaces the text by an owned copy of text; the hash stays. Null: nothing.
    static void CopyText(GryHashedString& value, const char* text);
    // Frees the owned text; name and owned buffer become null, the hash stays.
    static void Release(GryHashedString& value);

    uint32_t GetHash() const { return m_hash; }
    // The text, or "" when there is none.
    const char* GetText() const { return m_name ? m_name : ""; }
    bool HasText() const { return m_name != nullptr; }
    bool OwnsText() const { return m_owned != nullptr; }

    bool operator==(const GryHashedString& o) const { return m_hash == o.m_hash; }
    bool operator!=(const GryHashedString& o) const { return m_hash != o.m_hash; }

    // Sets the hash without text (names rebuilt from a stored hash).
    void SetHashOnly(uint32_t hash);

private:
    uint32_t m_hash = 0;
    const char* m_name = nullptr;
    char* m_owned = nullptr;
};

// The 12-byte name layout of model containers: the hash and a self-relative
// offset to the zero-terminated text (from the offset field), 0 for none.
struct GryHashedStringRecord {
    uint32_t hash;
    int32_t name;
    int32_t owned;

    const char* GetText() const { return name ? reinterpret_cast<const char*>(&name) + name : nullptr; }
};
static_assert(sizeof(GryHashedStringRecord) == 12);
