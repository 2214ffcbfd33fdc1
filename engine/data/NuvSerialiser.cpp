/*
 * Converts single values between memory and a stream, in a text or a binary form, through
 * NuvSerialiser objects that take the value as an untyped pointer. NuvCreateSerialiser picks the
 * class from mode and type id, and NuvCreateSerialiserByName turns a type name into an id first;
 * both return a new object that the caller owns. Text readers consume the stream to its end, so a
 * text stream holds one value, while binary readers take just their own bytes and can follow one
 * another. The pointer's real type must match the serialiser, as nothing here checks it.
 */
#include "NuvSerialiser.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>

#include "NuvColour.h"
#include "NuvMath.h"
#include "NuvStream.h"
#include "NuvVariant.h"
#include "NuvVector.h"

namespace {

// The stream's content from its position to its end, as text. Values up to
// 2 KiB stay in the fixed buffer.
class TextValue {
public:
    // Reads until the stream gives nothing more, keeping one byte back for the terminator. A text
    // of 3000 bytes fills the buffer with 2047, which are copied to m_heap, and the other 953 are
    // appended there. A text of exactly 2047 bytes also ends up in m_heap.
    explicit TextValue(NuvStream* stream) {
        size_t got;
        while ((got = stream->Read(m_fixed + m_length, sizeof(m_fixed) - 1 - m_length)) > 0) {
            m_length += got;
            if (m_length == sizeof(m_fixed) - 1) {
                m_heap.assign(m_fixed, m_length);
                char piece[2047];
                while ((got = stream->Read(piece, sizeof(piece))) > 0) m_heap.append(piece, got);
                m_length = m_heap.size();
                return;
            }
        }
        m_fixed[m_length] = 0;
    }
    // Once m_heap is in use the fixed buffer has no terminator, so it must not be handed out then.
    const char* c_str() const { return m_heap.empty() ? m_fixed : m_heap.c_str(); }
    size_t length() const { return m_length; }

private:
    char m_fixed[2048];
    size_t m_length = 0;
    std::string m_heap;
};

bool WriteText(NuvStream* stream, const char* text, size_t length) {
    return stream->Write(text, length) == length;
}

bool WriteFormat(NuvStream* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));
bool WriteFormat(NuvStream* stream, const char* format, ...) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    if (n < 0) return false;
    // vsnprintf returns the length the full text needs, not what it stored, so a longer text is
    // cut to 511 characters. The largest float takes 47 characters with %f (sign, 39 digits,
    // point, 6 decimals), so four with commas need 191 and fit.
    size_t length = (size_t)n < sizeof(buffer) ? (size_t)n : sizeof(buffer) - 1;
    return WriteText(stream, buffer, length);
}

// ---- text forms ----------------------------------------------------------

class TextBool : public NuvSerialiser {
public:
    bool Read(NuvStream* s, void* v) override {
        TextValue text(s);
        unsigned char value = 0;
        // The outcome of ToBool is not passed on: value starts at 0, so the result is false unless
        // ToBool sets it, and the read succeeds either way.
        NuvString::ToBool(NuvString(text.c_str()), value);
        *static_cast<bool*>(v) = value != 0;
        return true;
    }
    bool Write(const void* v, NuvStream* s) override {
        return WriteText(s, *static_cast<const bool*>(v) ? "1" : "0", 1);
    }
    int GetSize() override { return (int)sizeof(bool); }
};

// A char is written as the character itself so that it reads back unchanged.
// Texts of two or more digits are the older decimal-code form.
class TextChar : public NuvSerialiser {
public:
    bool Read(NuvStream* s, void* v) override {
        TextValue text(s);
        char* out = static_cast<char*>(v);
        *out = 0;
        const char* t = text.c_str();
        // "65" is taken as a code and gives 'A', while "7" is the character '7'. Other longer
        // texts fall through and give their first character; an empty text fails and leaves 0.
        if (text.length() >= 2 && std::strspn(t, "0123456789") == text.length()) {
            *out = (char)std::atoi(t);
            return true;
        }
        return std::sscanf(t, "%c", out) == 1;
    }
    bool Write(const void* v, NuvStream* s) override { return WriteText(s, static_cast<const char*>(v), 1); }
    int GetSize() override { return 1; }
};

class TextInt : public NuvSerialiser {
public:
    bool Read(NuvStream* s, void* v) override {
        TextValue text(s);
        int* out = static_cast<int*>(v);
        *out = 0;
        // Leading spaces and trailing text are tolerated: " 12ab" gives 12. Text without a leading
        // number gives 0 and false.
        return std::sscanf(text.c_str(), "%d", out) == 1;
    }
    bool Write(const void* v, NuvStream* s) override {
        return WriteFormat(s, "%d", *static_cast<const int*>(v));
    }
    int GetSize() override { return 4; }
};

class TextUInt : public NuvSerialiser {
public:
    bool Read(NuvStream* s, void* v) override {
        TextValue text(s);
        unsigned* out = static_cast<unsigned*>(v);
        *out = 0;
        return std::sscanf(text.c_str(), "%u", out) == 1;
    }
    bool Write(const void* v, NuvStream* s) override {
        return WriteFormat(s, "%u", *static_cast<const unsigned*>(v));
    }
    int GetSize() override { return 4; }
};

class TextFloat : public NuvSerialiser {
public:
    bool Read(NuvStream* s, void* v) override {
        TextValue text(s);
        float* out = static_cast<float*>(v);
        *out = 0.0f;
        return std::sscanf(text.c_str(), "%f", out) == 1;
    }
    bool Write(const void* v, NuvStream* s) override {
        // %f keeps six decimals, so 0.0000001 is written as 0.000000 and reads back as 0.
        return WriteFormat(s, "%f", (double)*static_cast<const float*>(v));
    }
    int GetSize() override { return 4; }
};

class TextString : public NuvSerialiser {
public:
    bool Read(NuvStream* s, void* v) override {
        TextValue text(s);
        // The length is passed along, so zero bytes inside the text are kept. An empty text is a
        // valid empty string.
        static_cast<NuvString*>(v)->assign(text.c_str(), text.length());
        return true;
    }
    bool Write(const void* v, NuvStream* s) override {
        const NuvString* value = static_cast<const NuvString*>(v);
        return WriteText(s, value->c_str(), value->length());
    }
    int GetSize() override { return (int)sizeof(NuvString); }
};

// N floats separated by commas; reading succeeds when all N were read.
template <int N>
class TextFloats : public NuvSerialiser {
public:
    bool Read(NuvStream* s, void* v) override {
        TextValue text(s);
        float* out = static_cast<float*>(v);
        for (int i = 0; i < N; ++i) out[i] = 0.0f;
        int got = 0;
        if (N == 2)
            got = std::sscanf(text.c_str(), "%f,%f", &out[0], &out[1]);
        else if (N == 3)
            got = std::sscanf(text.c_str(), "%f,%f,%f", &out[0], &out[1], &out[2]);
        else
            got = std::sscanf(text.c_str(), "%f,%f,%f,%f", &out[0], &out[1], &out[2], &out[3]);
        // N must be 2, 3 or 4. With N = 3, "1,2" leaves 1, 2, 0 in the value and returns false. A
        // space after a comma is skipped by %f, but one before a comma stops the scan.
        return got == N;
    }
    bool Write(const void* v, NuvStream* s) override {
        const float* in = static_cast<const float*>(v);
        if (N == 2) return WriteFormat(s, "%f,%f", (double)in[0], (double)in[1]);
        if (N == 3) return WriteFormat(s, "%f,%f,%f", (double)in[0], (double)in[1], (double)in[2]);
        return WriteFormat(s, "%f,%f,%f,%f", (double)in[0], (double)in[1], (double)in[2], (double)in[3]);
    }
    int GetSize() override { return N * 4; }
};

class TextColour : public NuvSerialiser {
public:
    bool Read(NuvStream* s, void* v) override {
        TextValue text(s);
        NuvColour* out = static_cast<NuvColour*>(v);
        // Alpha is optional: three numbers give an opaque colour, and fewer than three fail with a
        // default-constructed colour.
        int c[4] = {0, 0, 0, 255};
        int got = std::sscanf(text.c_str(), "%d,%d,%d,%d", &c[0], &c[1], &c[2], &c[3]);
        if (got < 3) {
            *out = NuvColour();
            return false;
        }
        // Only the low 8 bits count, so 256 becomes 0 and 300 becomes 44. The text "255,51,0"
        // gives 1.0, 0.2, 0.0 and alpha 1.0.
        out->r = (float)(c[0] & 0xFF) / 255.0f;
        out->g = (float)(c[1] & 0xFF) / 255.0f;
        out->b = (float)(c[2] & 0xFF) / 255.0f;
        out->a = got == 4 ? (float)(c[3] & 0xFF) / 255.0f : 1.0f;
        return true;
    }
    bool Write(const void* v, NuvStream* s) override {
        const NuvColour* in = static_cast<const NuvColour*>(v);
        // The cast drops the fraction: 0.5 * 255 is 127.5 and is written as 127, which reads back
        // as about 0.498.
        return WriteFormat(s, "%d,%d,%d,%d", (int)(in->r * 255.0f), (int)(in->g * 255.0f),
                           (int)(in->b * 255.0f), (int)(in->a * 255.0f));
    }
    int GetSize() override { return (int)sizeof(NuvColour); }
};

class TextVariant : public NuvSerialiser {
public:
    bool Read(NuvStream* s, void* v) override {
        TextValue text(s);
        // The text carries no type, so a variant that held a number before writing comes back set
        // from a string.
        static_cast<NuvVariant*>(v)->SetString(text.c_str());
        return true;
    }
    bool Write(const void* v, NuvStream* s) override {
        NuvString text = static_cast<const NuvVariant*>(v)->GetAsString();
        return WriteText(s, text.c_str(), text.length());
    }
    int GetSize() override { return (int)sizeof(NuvVariant); }
};

// Space-separated numbers; there is no text writer for lists.
template <class T>
class TextList : public NuvSerialiser {
public:
    bool Read(NuvStream* s, void* v) override {
        TextValue text(s);
        NuvVector<T>* out = static_cast<NuvVector<T>*>(v);
        out->clear();
        const char* p = text.c_str();
        bool ok = true;
        for (;;) {
            while (*p == ' ') ++p;
            if (!*p) break;
            const char* end = p;
            while (*end && *end != ' ') ++end;
            // Each item is copied out so that sscanf stops at its end. Only spaces separate items;
            // a comma does not start a new one.
            std::string item(p, (size_t)(end - p));
            T value = T();
            if (std::sscanf(item.c_str(), std::is_same<T, float>::value ? "%f" : "%d", &value) != 1)
                ok = false;
            // A bad item is still added, as zero, to keep later items at their positions: "1 x 3"
            // gives 1, 0, 3 and returns false. An empty text gives an empty list and true.
            out->push_back(value);
            p = end;
        }
        return ok;
    }
    bool Write(const void*, NuvStream*) override { return false; }
    int GetSize() override { return 0; }
};

// ---- binary forms --------------------------------------------------------

template <int Bytes>
class BinaryPlain : public NuvSerialiser {
public:
    // Copies the value's memory as it lies, with no byte swapping, so the stream has the byte
    // order of the machine that wrote it. Bytes must equal the size of the value in memory, or
    // neighbouring data is touched.
    bool Read(NuvStream* s, void* v) override { return s->Read(v, Bytes) == (size_t)Bytes; }
    bool Write(const void* v, NuvStream* s) override { return s->Write(v, Bytes) == (size_t)Bytes; }
    int GetSize() override { return Bytes; }
};

class BinaryString : public NuvSerialiser {
public:
    bool Read(NuvStream* s, void* v) override {
        uint16_t length = 0;
        if (s->Read(&length, 2) != 2) return false;
        // Reading into a temporary leaves the target string unchanged when the stream ends early.
        // The stored form is a 2-byte length and the bytes without a terminator, so "abc" takes 5
        // bytes.
        std::string bytes(length, '\0');
        if (length && s->Read(bytes.data(), length) != length) return false;
        static_cast<NuvString*>(v)->assign(bytes.data(), length);
        return true;
    }
    bool Write(const void* v, NuvStream* s) override {
        const NuvString* value = static_cast<const NuvString*>(v);
        if (value->length() > 0xFFFF) return false;  // the length field has 16 bits
        uint16_t length = (uint16_t)value->length();
        return s->Write(&length, 2) == 2 && s->Write(value->data(), length) == length;
    }
    int GetSize() override { return (int)sizeof(NuvString); }
};

// The value is a char* naming a caller-owned buffer of at least max + 1 bytes.
class BinaryCString : public NuvSerialiser {
public:
    explicit BinaryCString(int maxLength) : m_maxLength(maxLength) {}
    bool Read(NuvStream* s, void* v) override {
        char* buffer = *static_cast<char**>(v);
        uint16_t length = 0;
        if (!buffer || s->Read(&length, 2) != 2) return false;
        std::string bytes(length, '\0');
        if (length && s->Read(bytes.data(), length) != length) return false;
        // The whole stored string has been read by now, even the part that is dropped, so the
        // stream stands at the next value. With a limit of 255, a string of 300 bytes keeps 255
        // and the terminator goes into buffer[255].
        size_t keep = length < (size_t)m_maxLength ? length : (size_t)m_maxLength;
        std::memcpy(buffer, bytes.data(), keep);
        buffer[keep] = 0;
        return true;
    }
    bool Write(const void* v, NuvStream* s) override {
        const char* text = *static_cast<char* const*>(v);
        uint16_t length = 0;
        if (!text) {
            // A null text still puts a zero length into the stream, which reads back as an empty
            // string, although the call reports false.
            s->Write(&length, 2);
            return false;
        }
        size_t n = std::strlen(text);
        if (n > 0xFFFF) return false;
        length = (uint16_t)n;
        return s->Write(&length, 2) == 2 && s->Write(text, length) == length;
    }
    int GetSize() override { return (int)sizeof(char*); }

private:
    int m_maxLength;
};

template <class T>
class BinaryList : public NuvSerialiser {
public:
    bool Read(NuvStream* s, void* v) override {
        NuvVector<T>* out = static_cast<NuvVector<T>*>(v);
        uint32_t count = 0;
        if (s->Read(&count, 4) != 4) return false;
        // The product is taken in 64 bits, because 1073741824 * 4 would wrap to 0 in 32 bits and
        // pass. Checking before the resize keeps a damaged count from causing a huge allocation.
        // Elements must be 4 bytes wide.
        if ((int64_t)count * 4 > s->GetSize() - s->Tell()) return false;  // a count the stream cannot hold
        out->resize(count);
        return count == 0 || s->Read(out->data(), (size_t)count * 4) == (size_t)count * 4;
    }
    bool Write(const void* v, NuvStream* s) override {
        const NuvVector<T>* in = static_cast<const NuvVector<T>*>(v);
        uint32_t count = (uint32_t)in->size();
        if (s->Write(&count, 4) != 4) return false;
        return count == 0 || s->Write(in->data(), (size_t)count * 4) == (size_t)count * 4;
    }
    int GetSize() override { return 0; }
};

// These tables are kept by hand beside the switches in NuvCreateSerialiser. A type added to one
// has to be added to the other, or NuvHasBuiltinSerialiser and the factory will disagree.
const uint32_t kTextIds[] = {2, 3, 5, 10, 13, 15, 16, 17, 19, 20, 21, 23, 101, 102};
const uint32_t kBinaryIds[] = {2, 3, 5, 9, 10, 13, 15, 16, 17, 18, 19, 20, 23, 101, 102};

// Excludes the terminator, so the caller's buffer needs 256 bytes.
const int kCStringLimit = 255;

}  // namespace

bool NuvSerialiserTextCString::Read(NuvStream* stream, void* value) {
    // The stream is consumed before the buffer is checked, so a null buffer fails with the stream
    // already at its end.
    TextValue text(stream);
    char* buffer = *static_cast<char**>(value);
    if (!buffer) return false;
    size_t keep = text.length() < (size_t)m_maxLength ? text.length() : (size_t)m_maxLength;
    std::memcpy(buffer, text.c_str(), keep);
    buffer[keep] = 0;
    return true;
}

bool NuvSerialiserTextCString::Write(const void* value, NuvStream* stream) {
    const char* text = *static_cast<char* const*>(value);
    // Nothing is written for a null text, unlike in BinaryCString, which writes a zero length.
    if (!text) return false;
    return WriteText(stream, text, std::strlen(text));
}

// Makes a new object on each call, or returns null when the mode has no form for the type. The two
// sets differ: text has the variant but neither ushort nor vector4, and binary has those two but
// no variant.
NuvSerialiser* NuvCreateSerialiser(int mode, uint32_t typeId) {
    if (mode == NUV_SERIALISER_TEXT) {
        switch (typeId) {
            case NUV_TYPEID_BOOL:
                return new TextBool();
            case NUV_TYPEID_CHAR:
                return new TextChar();
            case NUV_TYPEID_INT:
                return new TextInt();
            case NUV_TYPEID_UINT:
                return new TextUInt();
            case NUV_TYPEID_FLOAT:
                return new TextFloat();
            case NUV_TYPEID_STRING:
                return new TextString();
            case NUV_TYPEID_VECTOR2:
                return new TextFloats<2>();
            case NUV_TYPEID_VECTOR3:
                return new TextFloats<3>();
            case NUV_TYPEID_QUATERNION:
                return new TextFloats<4>();
            case NUV_TYPEID_COLOUR:
                return new TextColour();
            case NUV_TYPEID_VARIANT:
                return new TextVariant();
            case NUV_TYPEID_CSTRING:
                return new NuvSerialiserTextCString(kCStringLimit);
            case NUV_TYPEID_INTVECTOR:
                return new TextList<int>();
            case NUV_TYPEID_FLOATVECTOR:
                return new TextList<float>();
            default:
                return nullptr;
        }
    }
    if (mode == NUV_SERIALISER_BINARY) {
        switch (typeId) {
            case NUV_TYPEID_BOOL:
            case NUV_TYPEID_CHAR:
                return new BinaryPlain<1>();
            case NUV_TYPEID_USHORT:
                return new BinaryPlain<2>();
            case NUV_TYPEID_INT:
            case NUV_TYPEID_UINT:
            case NUV_TYPEID_FLOAT:
                return new BinaryPlain<4>();
            case NUV_TYPEID_STRING:
                return new BinaryString();
            case NUV_TYPEID_VECTOR2:
                return new BinaryPlain<8>();
            case NUV_TYPEID_VECTOR3:
                return new BinaryPlain<12>();
            case NUV_TYPEID_VECTOR4:
            case NUV_TYPEID_QUATERNION:
            case NUV_TYPEID_COLOUR:
                return new BinaryPlain<16>();
            case NUV_TYPEID_CSTRING:
                return new BinaryCString(kCStringLimit);
            case NUV_TYPEID_INTVECTOR:
                return new BinaryList<int>();
            case NUV_TYPEID_FLOATVECTOR:
                return new BinaryList<float>();
            default:
                return nullptr;
        }
    }
    return nullptr;
}

// Points ids at a static table, which the caller must not free, and returns its length. An unknown
// mode gives null and 0, so a loop over the result simply does not run.
int NuvGetBuiltinSerialiserTypeIds(int mode, const uint32_t** ids) {
    if (mode == NUV_SERIALISER_TEXT) {
        *ids = kTextIds;
        return (int)(sizeof(kTextIds) / sizeof(kTextIds[0]));
    }
    if (mode == NUV_SERIALISER_BINARY) {
        *ids = kBinaryIds;
        return (int)(sizeof(kBinaryIds) / sizeof(kBinaryIds[0]));
    }
    *ids = nullptr;
    return 0;
}

bool NuvHasBuiltinSerialiser(int mode, uint32_t typeId) {
    const uint32_t* ids = nullptr;
    int count = NuvGetBuiltinSerialiserTypeIds(mode, &ids);
    for (int i = 0; i < count; ++i)
        if (ids[i] == typeId) return true;
    return false;
}

// Matches the whole name, case included, and returns null for a name outside the table, such as
// "uint", even though NuvCreateSerialiser can serve that type by id.
NuvSerialiser* NuvCreateSerialiserByName(int mode, const char* typeName) {
    if (!typeName) return nullptr;
    struct Entry {
        const char* name;
        uint32_t id;
    };
    static const Entry kNames[] = {
        {"bool", NUV_TYPEID_BOOL},
        {"int", NUV_TYPEID_INT},
        {"char", NUV_TYPEID_CHAR},
        {"float", NUV_TYPEID_FLOAT},
        {"string", NUV_TYPEID_STRING},
        {"NuvVector2", NUV_TYPEID_VECTOR2},
        {"NuvVector3", NUV_TYPEID_VECTOR3},
        {"NuvVector4", NUV_TYPEID_VECTOR4},
        {"NuvQuaternion", NUV_TYPEID_QUATERNION},
        {"NuvColour", NUV_TYPEID_COLOUR},
        {"NuvVariant", NUV_TYPEID_VARIANT},
        {"char*", NUV_TYPEID_CSTRING},
    };
    for (const Entry& e : kNames) {
        if (std::strcmp(e.name, typeName) != 0) continue;
        // Handled here because the text switch in NuvCreateSerialiser has no case for this type;
        // asking for it by id gives null.
        if (mode == NUV_SERIALISER_TEXT && e.id == NUV_TYPEID_VECTOR4) return new TextFloats<4>();
        if (mode == NUV_SERIALISER_BINARY && e.id == NUV_TYPEID_VARIANT) return nullptr;
        return NuvCreateSerialiser(mode, e.id);
    }
    return nullptr;
}

// These names are not all accepted by NuvCreateSerialiserByName: this gives "vector3" where that
// table has "NuvVector3". Ids without a case, such as the colour and variant ones, give null, so
// check before printing. The strings are static.
const char* NuvGetEngineTypeName(uint32_t typeId) {
    switch (typeId) {
        case NUV_TYPEID_BOOL:
            return "bool";
        case NUV_TYPEID_CHAR:
            return "char";
        case NUV_TYPEID_SHORT:
            return "short";
        case NUV_TYPEID_INT:
            return "int";
        case NUV_TYPEID_INT64:
            return "int64";
        case NUV_TYPEID_UCHAR:
            return "uchar";
        case NUV_TYPEID_USHORT:
            return "ushort";
        case NUV_TYPEID_UINT:
            return "uint";
        case NUV_TYPEID_FLOAT:
            return "float";
        case NUV_TYPEID_DOUBLE:
            return "double";
        case NUV_TYPEID_STRING:
            return "string";
        case NUV_TYPEID_VECTOR3:
            return "vector3";
        case NUV_TYPEID_VECTOR4:
            return "vector4";
        case NUV_TYPEID_QUATERNION:
            return "quaternion";
        case NUV_TYPEID_INTVECTOR:
            return "intvector";
        case NUV_TYPEID_FLOATVECTOR:
            return "floatvector";
        case NUV_TYPEID_STRINGVECTOR:
            return "stringvector";
        default:
            return nullptr;
    }
}

// Swaps in place, byte by byte, so the value needs no particular alignment. A second call restores
// it.
void NuvSwapBytes16(void* value) {
    uint8_t* b = static_cast<uint8_t*>(value);
    std::swap(b[0], b[1]);
}

// Bytes 11 22 33 44 become 44 33 22 11.
void NuvSwapBytes32(void* value) {
    uint8_t* b = static_cast<uint8_t*>(value);
    std::swap(b[0], b[3]);
    std::swap(b[1], b[2]);
}

void NuvSwapBytes64(void* value) {
    uint8_t* b = static_cast<uint8_t*>(value);
    // Four steps cover all eight bytes, as each swaps a pair from the two ends; running to 8 would
    // swap every pair back.
    for (int i = 0; i < 4; ++i) std::swap(b[i], b[7 - i]);
}
