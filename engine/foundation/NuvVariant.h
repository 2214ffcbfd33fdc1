#pragma once
// Typed value of a small fixed set of types with conversion to and from text.
//
// Values of up to 16 bytes, texts of up to 15 characters included, live in the
// variant itself; longer texts get an owned block of exactly length + 1 bytes,
// reused while a new text fits. The converting getters (GetBool, GetInt, ...)
// change the stored type to the requested one when the conversion succeeds
// ("12abc" read as an int gives 12 and leaves int 12); a failed conversion
// returns 0 (or the zero vector) and leaves the variant alone. Number texts
// are read and written in the "C" numeric format whatever the process locale.

#include <cstdint>

#include "NuvColour.h"
#include "NuvMath.h"
#include "NuvString.h"

class NuvVariant {
public:
    enum Type : uint16_t {
        TYPE_EMPTY = 1,
        TYPE_BOOL = 2,
        TYPE_INT = 4,
        TYPE_FLOAT = 8,
        TYPE_VECTOR3 = 16,
        TYPE_VECTOR4 = 32,
        TYPE_COLOUR = 64,
        TYPE_DATA = 128,        // data pointer -> {int32 length, bytes}
        TYPE_STRING = 256,      // data pointer -> NuvString
        TYPE_TEXT = 512,        // NUL-terminated bytes, inline or owned block
        TYPE_NOT_OWNED = 1024,  // flag: data pointer is not owned (shared on copy)
        TYPE_INT64 = 2048,
    };
    static const int kInlineSize = 16;

    // Empty variant in the heap holding it; the tagged form names a heap.
    struct InHeap {
        int heap;
    };
    NuvVariant();
    explicit NuvVariant(InHeap heap);
    NuvVariant(bool value, int heap = -1);
    NuvVariant(int value, int heap = -1);
    NuvVariant(short value, int heap = -1);
    NuvVariant(signed char value, int heap = -1);
    NuvVariant(float value, int heap = -1);
    NuvVariant(int64_t value, int heap = -1);
    NuvVariant(const NuvVector3& value, int heap = -1);
    NuvVariant(const NuvVector4& value, int heap = -1);
    NuvVariant(const char* text, int heap = -1);
    NuvVariant(const NuvString& text, int heap = -1);
    // Takes the source's heap; a value with the not-owned flag is shared.
    NuvVariant(const NuvVariant& other);
    virtual ~NuvVariant();

    // Copies type and value; keeps this variant's heap.
    NuvVariant& operator=(const NuvVariant& other) {
        CopyFrom(other);
        return *this;
    }
    void CopyFrom(const NuvVariant& other);

    void SetBool(bool value);
    void SetInt(int value);
    void SetFloat(float value);
    void SetInt64(int64_t value);
    void SetVector3(const NuvVector3& value);
    void SetVector4(const NuvVector4& value);
    void SetColour(const NuvColour& value);
    void SetString(const char* text);  // null stores the empty text
    void SetNuvString(const NuvString& text);
    void Clear();  // back to empty

    // Converting getters.
    bool GetBool();
    int GetInt();
    float GetFloat();
    int64_t GetInt64();
    NuvVector3 GetVector3();
    NuvVector4 GetVector4();
    NuvColour GetColour();

    // Reads that never change the variant.
    NuvString GetAsString() const;
    // Text form into out; an empty value is the empty text and leaves out
    // unchanged (true); false (out unchanged) for data and unknown types.
    bool GetStringInto(NuvString& out) const;
    // Bool conversion into out; false (out unchanged) when there is none.
    bool GetBoolInto(unsigned char& out) const;
    // Text of a text or string-object value, else null.
    const char* GetText() const;
    // For data blocks only: bytes and length; otherwise the outs stay alone.
    void GetData(const void*& bytes, int& length) const;

    uint16_t GetType() const { return m_Type; }
    // Type without the not-owned flag.
    uint16_t GetBaseType() const { return uint16_t(m_Type & ~TYPE_NOT_OWNED); }
    bool IsEmpty() const { return GetBaseType() == TYPE_EMPTY; }
    int GetHeap() const { return m_Heap; }
    // True while the value lives in the inline buffer.
    bool IsInline() const { return m_Data == m_Inline; }
    // Capacity of the owned text block (0 while inline).
    int GetTextCapacity() const;

    // Values the variant does not own (never freed, shared on copy). The
    // caller keeps them alive: a {int32 length, bytes} block or a NuvString.
    void SetDataReference(const void* block);
    void SetStringReference(const NuvString* text);

private:
    void InitHeap(int heap);
    void FreeBlock();
    bool OwnsBlock() const;
    void SetTextBytes(const char* text, size_t length);
    void BecomeInline(uint16_t type);

    alignas(8) unsigned char m_Inline[kInlineSize];
    void* m_Data;
    uint16_t m_Heap;
    uint16_t m_Type;
};
