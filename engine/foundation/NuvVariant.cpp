/*
 * Holds one value of a changing type: small values sit in an inline byte buffer, while longer
 * text, data blocks and string objects sit behind m_Data. The type word and m_Data together decide
 * who frees the storage, so the setters release the old storage before they change the type. The
 * typed getters from GetBool to GetColour convert the variant itself to the type asked for when
 * the read succeeds, whereas GetBoolInto, GetStringInto and GetAsString leave it as it is. Text is
 * parsed and floats are printed under the "C" numeric locale, which keeps the decimal point
 * independent of the process locale.
 */
#include "NuvVariant.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <locale.h>

#include "NuvMem.h"

namespace {

// Switches the calling thread to the "C" numeric format for the lifetime of
// the guard, so that "1.5" reads and prints the same under any process locale.
class CNumericScope {
public:
    CNumericScope() {
        // Created on first use and shared by later guards. uselocale acts on the calling thread
        // alone. If newlocale fails, m_Previous stays null and both ends of the guard leave the
        // locale unchanged.
        static locale_t s_CLocale = newlocale(LC_NUMERIC_MASK, "C", (locale_t)0);
        m_Previous = s_CLocale ? uselocale(s_CLocale) : (locale_t)0;
    }
    ~CNumericScope() {
        if (m_Previous) uselocale(m_Previous);
    }
    CNumericScope(const CNumericScope&) = delete;
    CNumericScope& operator=(const CNumericScope&) = delete;

private:
    locale_t m_Previous;
};

// Float to int, truncated toward zero; out-of-range values saturate and NaN gives 0.
int SaturateToInt(double value) {
    // The tests come before the cast because converting NaN or an out-of-range double to int is
    // undefined. 2.9 gives 2 and -2.9 gives -2.
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return std::numeric_limits<int>::max();
    if (value <= -2147483648.0) return std::numeric_limits<int>::min();
    return int(value);
}

bool TextToInt(const char* text, int& out) {
    long long v = 0;
    CNumericScope c;
    // Reads a leading integer and ignores what follows, so "12abc" gives 12 and "1.5" gives 1.
    // Text without a leading number leaves out untouched.
    if (std::sscanf(text, "%lld", &v) != 1) return false;
    // Reading into a wider type makes the clamp possible: "3000000000" gives 2147483647 rather
    // than a wrapped value.
    if (v > std::numeric_limits<int>::max())
        v = std::numeric_limits<int>::max();
    else if (v < std::numeric_limits<int>::min())
        v = std::numeric_limits<int>::min();
    out = int(v);
    return true;
}

bool TextToFloat(const char* text, float& out) {
    float v = 0.0f;
    CNumericScope c;
    if (std::sscanf(text, "%f", &v) != 1) return false;
    out = v;
    return true;
}

bool TextToInt64(const char* text, int64_t& out) {
    long long v = 0;
    CNumericScope c;
    if (std::sscanf(text, "%lld", &v) != 1) return false;
    out = int64_t(v);
    return true;
}

bool TextToVector3(const char* text, NuvVector3& out) {
    NuvVector3 v;
    CNumericScope c;
    // Each comma must directly follow its number, while spaces before a number are skipped: "1, 2,
    // 3" parses and "1 ,2,3" does not. Parsing into a local keeps out unchanged when fewer than
    // three numbers are found.
    if (std::sscanf(text, "%f,%f,%f", &v.x, &v.y, &v.z) != 3) return false;
    out = v;
    return true;
}

bool TextToVector4(const char* text, NuvVector4& out) {
    NuvVector4 v;
    CNumericScope c;
    if (std::sscanf(text, "%f,%f,%f,%f", &v.x, &v.y, &v.z, &v.w) != 4) return false;
    out = v;
    return true;
}

// Reads three or four whole numbers on a 0 to 255 scale. "255,128,0" gives 1, about 0.502, 0, and
// an alpha of 1 because the fourth number is absent.
bool TextToColour(const char* text, NuvColour& out) {
    int n[4] = {0, 0, 0, 0};
    int count = 0;
    {
        CNumericScope c;
        long long v[4] = {0, 0, 0, 0};
        count = std::sscanf(text, "%lld,%lld,%lld,%lld", &v[0], &v[1], &v[2], &v[3]);
        // Keeps the low eight bits instead of clamping: 256 becomes 0 and -1 becomes 255.
        for (int i = 0; i < 4; ++i) n[i] = int(v[i] & 0xFF);
    }
    if (count != 3 && count != 4) return false;
    out.r = float(n[0]) / 255.0f;
    out.g = float(n[1]) / 255.0f;
    out.b = float(n[2]) / 255.0f;
    out.a = count == 4 ? float(n[3]) / 255.0f : 1.0f;
    return true;
}

// An identity conversion, so that GetFloat can use ReadNumber, which expects a function for the
// float case.
float KeepFloat(float value) {
    return value;
}

// The number a bool, int, float or text value holds, as T: false when the
// value has none (other types, text that does not parse); empty reads 0.
template <class T>
bool ReadNumber(int baseType, const unsigned char* inlineBytes, const char* text, T& out,
                T (*fromFloat)(float), bool (*fromText)(const char*, T&)) {
    int i;
    float f;
    switch (baseType) {
        case NuvVariant::TYPE_EMPTY:
            out = T(0);
            return true;
        case NuvVariant::TYPE_BOOL:
            out = inlineBytes[0] ? T(1) : T(0);
            return true;
        case NuvVariant::TYPE_INT:
            std::memcpy(&i, inlineBytes, sizeof(i));
            // With T as float, integers beyond 2^24 may be rounded: 16777217 reads as 16777216.
            out = T(i);
            return true;
        case NuvVariant::TYPE_FLOAT:
            std::memcpy(&f, inlineBytes, sizeof(f));
            out = fromFloat(f);
            return true;
        case NuvVariant::TYPE_TEXT:
        case NuvVariant::TYPE_STRING:
            return fromText(text, out);
        default:
            // 64-bit integers, vectors, colours and data blocks end here, and out is left
            // untouched.
            return false;
    }
}
}  // namespace

// ---------------------------------------------------------------------------
// Construction

void NuvVariant::InitHeap(int heap) {
    m_Heap = uint16_t(NuvMemGetContainerHeap(heap, this));
    m_Data = m_Inline;
    m_Type = TYPE_EMPTY;
    std::memset(m_Inline, 0, sizeof(m_Inline));
}

NuvVariant::NuvVariant() {
    InitHeap(-1);
}

NuvVariant::NuvVariant(InHeap heap) {
    InitHeap(heap.heap);
}

NuvVariant::NuvVariant(bool value, int heap) {
    InitHeap(heap);
    SetBool(value);
}

NuvVariant::NuvVariant(int value, int heap) {
    InitHeap(heap);
    SetInt(value);
}

NuvVariant::NuvVariant(short value, int heap) {
    InitHeap(heap);
    // Widened to int, so the stored type is TYPE_INT.
    SetInt(value);
}

NuvVariant::NuvVariant(signed char value, int heap) {
    InitHeap(heap);
    SetInt(value);
}

NuvVariant::NuvVariant(float value, int heap) {
    InitHeap(heap);
    SetFloat(value);
}

NuvVariant::NuvVariant(int64_t value, int heap) {
    InitHeap(heap);
    SetInt64(value);
}

NuvVariant::NuvVariant(const NuvVector3& value, int heap) {
    InitHeap(heap);
    SetVector3(value);
}

NuvVariant::NuvVariant(const NuvVector4& value, int heap) {
    InitHeap(heap);
    SetVector4(value);
}

NuvVariant::NuvVariant(const char* text, int heap) {
    InitHeap(heap);
    SetString(text);
}

NuvVariant::NuvVariant(const NuvString& text, int heap) {
    InitHeap(heap);
    SetNuvString(text);
}

NuvVariant::NuvVariant(const NuvVariant& other) {
    // The copy allocates from the same heap as its source. Later assignments through CopyFrom keep
    // the target's own heap.
    InitHeap(other.m_Heap);
    CopyFrom(other);
}

NuvVariant::~NuvVariant() {
    FreeBlock();
}

// ---------------------------------------------------------------------------
// Storage

bool NuvVariant::OwnsBlock() const {
    // Ownership takes three things: storage outside the inline buffer, no TYPE_NOT_OWNED flag, and
    // one of the three kinds that use a block.
    if (m_Data == m_Inline || (m_Type & TYPE_NOT_OWNED)) return false;
    uint16_t base = GetBaseType();
    return base == TYPE_TEXT || base == TYPE_DATA || base == TYPE_STRING;
}

// Releases the block in the way it was made: string objects with delete, text and data with
// NuvMemFree. m_Type is left as it was, so a caller has to set a type that suits the inline buffer
// or install a new block.
void NuvVariant::FreeBlock() {
    if (OwnsBlock()) {
        if (GetBaseType() == TYPE_STRING)
            delete static_cast<NuvString*>(m_Data);
        else
            NuvMemFree(m_Data);
    }
    m_Data = m_Inline;
}

void NuvVariant::BecomeInline(uint16_t type) {
    // The free must precede the type change, because OwnsBlock reads the old type to decide
    // whether and how to release.
    FreeBlock();
    m_Type = type;
}

// While text sits in an owned block the inline buffer is free, and its first four bytes hold the
// block's size, terminator included. Inline or referenced text gives 0.
int NuvVariant::GetTextCapacity() const {
    if (GetBaseType() != TYPE_TEXT || !OwnsBlock()) return 0;
    int32_t capacity;
    std::memcpy(&capacity, m_Inline, sizeof(capacity));
    return capacity;
}

// Stores text inline when it fits with its terminator, otherwise in a block. The source must not
// lie in this variant's storage, since that may be freed before the copy; SetString and
// SetNuvString take a temporary copy in that case.
void NuvVariant::SetTextBytes(const char* text, size_t length) {
    const size_t needed = length + 1;
    size_t available = kInlineSize;
    if (GetBaseType() == TYPE_TEXT && OwnsBlock()) {
        if (needed > size_t(kInlineSize)) {
            // An owned block is reused when it is large enough. For text too long for the inline
            // buffer and needing 101 bytes, a block of 120 is kept with its recorded capacity, and
            // one of 90 is replaced.
            available = size_t(GetTextCapacity());
        } else {
            // Text that has become short moves back to the inline buffer and the block is
            // released.
            FreeBlock();
        }
    } else {
        FreeBlock();  // other owned kinds; a shared pointer is simply dropped
    }
    m_Type = TYPE_TEXT;
    if (available < needed) {
        FreeBlock();
        void* block = NuvMemAlloc(needed, m_Heap);
        if (!block) NuvMemOutOfMemory(needed);
        int32_t capacity = int32_t(needed);
        // Written after FreeBlock, because the inline bytes may still describe the old block until
        // then.
        std::memcpy(m_Inline, &capacity, sizeof(capacity));
        m_Data = block;
    }
    std::memcpy(m_Data, text, length);
    static_cast<char*>(m_Data)[length] = '\0';
}

// Makes an independent copy of what the source owns, but a reference stays a reference. The
// self-check matters because most paths free the target's storage first.
void NuvVariant::CopyFrom(const NuvVariant& other) {
    if (this == &other) return;
    const uint16_t base = other.GetBaseType();
    // Both variants now point to the same outside object and neither frees it, so that object must
    // outlive both.
    if (other.m_Type & TYPE_NOT_OWNED) {
        FreeBlock();
        m_Data = other.m_Data;
        m_Type = other.m_Type;
        return;
    }
    if (other.m_Data == other.m_Inline) {
        FreeBlock();
        // Copies the whole buffer whatever the type, which covers short text as well as numbers
        // and vectors.
        std::memcpy(m_Inline, other.m_Inline, kInlineSize);
        m_Type = other.m_Type;
        return;
    }
    if (base == TYPE_TEXT) {
        // This is the source block's capacity, not its text length, so the copy is as large as the
        // source block even if the text in it has become shorter.
        const size_t needed = size_t(other.GetTextCapacity());
        size_t available = 0;
        if (GetBaseType() == TYPE_TEXT && OwnsBlock())
            available = size_t(GetTextCapacity());
        else
            FreeBlock();
        if (available < needed) {
            FreeBlock();
            void* block = NuvMemAlloc(needed, m_Heap);
            if (!block) NuvMemOutOfMemory(needed);
            int32_t capacity = int32_t(needed);
            std::memcpy(m_Inline, &capacity, sizeof(capacity));
            m_Data = block;
        }
        std::memcpy(m_Data, other.m_Data, needed);
        m_Type = TYPE_TEXT;
        return;
    }
    if (base == TYPE_DATA) {
        // A data block starts with a 32-bit byte count followed by the bytes: a count of 10 means
        // 14 bytes to allocate and copy. A negative count is treated as no bytes.
        int32_t length = 0;
        std::memcpy(&length, other.m_Data, sizeof(length));
        if (length < 0) length = 0;
        void* block = NuvMemAlloc(sizeof(int32_t) + size_t(length), m_Heap);
        if (!block) NuvMemOutOfMemory(sizeof(int32_t) + size_t(length));
        std::memcpy(block, other.m_Data, sizeof(int32_t) + size_t(length));
        // The old storage is released once the new block is filled.
        FreeBlock();
        m_Data = block;
        m_Type = TYPE_DATA;
        return;
    }
    if (base == TYPE_STRING) {
        NuvString* copy = new NuvString(*static_cast<const NuvString*>(other.m_Data));
        FreeBlock();
        m_Data = copy;
        m_Type = TYPE_STRING;
        return;
    }
    // Reached for an outside pointer of no known kind; the target becomes empty.
    FreeBlock();
    m_Type = TYPE_EMPTY;
}

// ---------------------------------------------------------------------------
// Setters

void NuvVariant::Clear() {
    BecomeInline(TYPE_EMPTY);
}

void NuvVariant::SetBool(bool value) {
    BecomeInline(TYPE_BOOL);
    m_Inline[0] = value ? 1 : 0;
}

void NuvVariant::SetInt(int value) {
    BecomeInline(TYPE_INT);
    // The buffer is raw bytes, so values go in and out through memcpy, which needs no alignment
    // and breaks no aliasing rule. The setters and getters below do the same.
    std::memcpy(m_Inline, &value, sizeof(value));
}

void NuvVariant::SetFloat(float value) {
    BecomeInline(TYPE_FLOAT);
    std::memcpy(m_Inline, &value, sizeof(value));
}

void NuvVariant::SetInt64(int64_t value) {
    BecomeInline(TYPE_INT64);
    std::memcpy(m_Inline, &value, sizeof(value));
}

void NuvVariant::SetVector3(const NuvVector3& value) {
    BecomeInline(TYPE_VECTOR3);
    // The components go through an array so that the stored layout is three packed floats,
    // whatever the layout of NuvVector3.
    float f[3] = {value.x, value.y, value.z};
    std::memcpy(m_Inline, f, sizeof(f));
}

void NuvVariant::SetVector4(const NuvVector4& value) {
    BecomeInline(TYPE_VECTOR4);
    float f[4] = {value.x, value.y, value.z, value.w};
    std::memcpy(m_Inline, f, sizeof(f));
}

void NuvVariant::SetColour(const NuvColour& value) {
    BecomeInline(TYPE_COLOUR);
    float f[4] = {value.r, value.g, value.b, value.a};
    std::memcpy(m_Inline, f, sizeof(f));
}

void NuvVariant::SetString(const char* text) {
    if (!text) text = "";
    const size_t length = std::strlen(text);
    // The text may live in this variant's own storage (or a string it refers
    // to); take a copy before the storage changes.
    const char* mine = GetText();
    // The range includes the terminator, so a pointer to the end of the text counts as inside.
    // With "abcdef" stored, passing GetText() + 2 stores "cdef".
    if (mine && text >= mine && text <= mine + std::strlen(mine)) {
        NuvString copy(text, length);
        SetTextBytes(copy.c_str(), length);
        return;
    }
    SetTextBytes(text, length);
}

void NuvVariant::SetNuvString(const NuvString& text) {
    // The argument is the very string this variant holds, and releasing the storage could delete
    // it, so it is copied first. On both paths the result is stored as TYPE_TEXT, not as a string
    // object.
    if (GetBaseType() == TYPE_STRING && m_Data == &text) {
        NuvString copy(text);
        SetTextBytes(copy.c_str(), copy.length());
        return;
    }
    SetString(text.c_str());
}

// Keeps the pointer without copying, so the block must outlive this variant and the variants
// copied from it. It must have the layout GetData reads: a 32-bit byte count, then the bytes.
void NuvVariant::SetDataReference(const void* block) {
    FreeBlock();
    m_Data = const_cast<void*>(block);
    m_Type = uint16_t(TYPE_DATA | TYPE_NOT_OWNED);
}

// Nothing is copied: later changes to the string show through this variant, and the string must
// outlive it. With a null pointer GetText() returns null.
void NuvVariant::SetStringReference(const NuvString* text) {
    FreeBlock();
    m_Data = const_cast<NuvString*>(text);
    m_Type = uint16_t(TYPE_STRING | TYPE_NOT_OWNED);
}

// ---------------------------------------------------------------------------
// Reads

const char* NuvVariant::GetText() const {
    switch (GetBaseType()) {
        case TYPE_TEXT:
            return static_cast<const char*>(m_Data);
        case TYPE_STRING:
            return m_Data ? static_cast<const NuvString*>(m_Data)->c_str() : nullptr;
        default:
            return nullptr;
    }
}

// For another type or a null block both outputs keep their old values, so callers should set them
// beforehand. The returned pointer leads into the block itself and is valid as long as that block
// is.
void NuvVariant::GetData(const void*& bytes, int& length) const {
    if (GetBaseType() != TYPE_DATA || !m_Data) return;
    int32_t n = 0;
    std::memcpy(&n, m_Data, sizeof(n));
    length = n;
    bytes = static_cast<const unsigned char*>(m_Data) + sizeof(int32_t);
}

bool NuvVariant::GetBoolInto(unsigned char& out) const {
    float f;
    int i;
    switch (GetBaseType()) {
        case TYPE_EMPTY:
            out = 0;
            return true;
        case TYPE_BOOL:
            out = m_Inline[0] ? 1 : 0;
            return true;
        case TYPE_INT:
            std::memcpy(&i, m_Inline, sizeof(i));
            out = i != 0;
            return true;
        case TYPE_FLOAT:
            std::memcpy(&f, m_Inline, sizeof(f));
            // Negative zero reads as false and NaN as true.
            out = f != 0.0f;
            return true;
        case TYPE_TEXT:
        case TYPE_STRING:
            out = NuvString::IsTrue(NuvString(GetText())) ? 1 : 0;
            return true;
        default:
            return false;
    }
}

bool NuvVariant::GetBool() {
    unsigned char b = 0;
    if (!GetBoolInto(b)) return false;
    // A successful read turns the variant into a bool and drops the earlier value. The typed
    // getters below follow the same pattern; a failed conversion leaves the variant unchanged.
    if (m_Type != TYPE_BOOL) SetBool(b != 0);
    return b != 0;
}

// With the text "2.75", this returns 2 and leaves the int 2 behind, so a GetFloat() afterwards
// returns 2.0 and not 2.75.
int NuvVariant::GetInt() {
    int result = 0;
    if (!ReadNumber<int>(
            GetBaseType(), m_Inline, GetText(), result, [](float f) { return SaturateToInt(f); }, TextToInt))
        return 0;
    if (m_Type != TYPE_INT) SetInt(result);
    return result;
}

float NuvVariant::GetFloat() {
    float result = 0.0f;
    if (!ReadNumber<float>(GetBaseType(), m_Inline, GetText(), result, KeepFloat, TextToFloat)) return 0.0f;
    if (m_Type != TYPE_FLOAT) SetFloat(result);
    return result;
}

// Converts from empty and from text. Other types, int included, give 0 and stay as they are.
int64_t NuvVariant::GetInt64() {
    int64_t result = 0;
    switch (GetBaseType()) {
        case TYPE_EMPTY:
            break;
        case TYPE_INT64:
            std::memcpy(&result, m_Inline, sizeof(result));
            break;
        case TYPE_TEXT:
        case TYPE_STRING:
            if (!TextToInt64(GetText(), result)) return 0;
            break;
        default:
            return 0;
    }
    if (m_Type != TYPE_INT64) SetInt64(result);
    return result;
}

NuvVector3 NuvVariant::GetVector3() {
    NuvVector3 result;
    float f[3];
    switch (GetBaseType()) {
        case TYPE_EMPTY:
            break;
        case TYPE_VECTOR3:
            std::memcpy(f, m_Inline, sizeof(f));
            result.x = f[0];
            result.y = f[1];
            result.z = f[2];
            break;
        case TYPE_TEXT:
        case TYPE_STRING:
            // Returns a fresh vector without touching the variant, so unparsable text is still
            // there for another getter.
            if (!TextToVector3(GetText(), result)) return NuvVector3();
            break;
        default:
            return NuvVector3();
    }
    if (m_Type != TYPE_VECTOR3) SetVector3(result);
    return result;
}

NuvVector4 NuvVariant::GetVector4() {
    NuvVector4 result;
    float f[4];
    switch (GetBaseType()) {
        case TYPE_EMPTY:
            // An empty variant reads with w = 1 and is then stored as that vector; text that does
            // not parse returns a default vector instead.
            result.w = 1.0f;
            break;
        case TYPE_VECTOR4:
            std::memcpy(f, m_Inline, sizeof(f));
            result.Set(f[0], f[1], f[2], f[3]);
            break;
        case TYPE_TEXT:
        case TYPE_STRING:
            if (!TextToVector4(GetText(), result)) return NuvVector4();
            break;
        default:
            return NuvVector4();
    }
    if (m_Type != TYPE_VECTOR4) SetVector4(result);
    return result;
}

NuvColour NuvVariant::GetColour() {
    NuvColour result;
    float f[4];
    switch (GetBaseType()) {
        case TYPE_EMPTY:
            break;
        case TYPE_COLOUR:
            std::memcpy(f, m_Inline, sizeof(f));
            result = NuvColour{f[0], f[1], f[2], f[3]};
            break;
        case TYPE_TEXT:
        case TYPE_STRING:
            // Text components are on the 0 to 255 scale, while a stored colour holds floats.
            if (!TextToColour(GetText(), result)) return NuvColour();
            break;
        default:
            return NuvColour();
    }
    if (m_Type != TYPE_COLOUR) SetColour(result);
    return result;
}

bool NuvVariant::GetStringInto(NuvString& out) const {
    // Large enough for the longest output: a float prints in at most 47 characters with %f, so
    // four with three commas take 191.
    char buffer[1024];
    float f[4];
    int i;
    int64_t l;
    buffer[0] = '\0';
    switch (GetBaseType()) {
        case TYPE_EMPTY:
            return true;  // the empty text: the target keeps what it holds
        case TYPE_BOOL:
            out = m_Inline[0] ? "1" : "0";
            return true;
        case TYPE_INT:
            std::memcpy(&i, m_Inline, sizeof(i));
            std::snprintf(buffer, sizeof(buffer), "%d", i);
            break;
        case TYPE_FLOAT: {
            std::memcpy(f, m_Inline, sizeof(float));
            CNumericScope c;
            // %f writes six decimals, so smaller parts are lost: 0.0000001 becomes "0.000000".
            std::snprintf(buffer, sizeof(buffer), "%f", double(f[0]));
            break;
        }
        case TYPE_VECTOR3: {
            std::memcpy(f, m_Inline, 3 * sizeof(float));
            CNumericScope c;
            std::snprintf(buffer, sizeof(buffer), "%f,%f,%f", double(f[0]), double(f[1]), double(f[2]));
            break;
        }
        case TYPE_VECTOR4: {
            std::memcpy(f, m_Inline, 4 * sizeof(float));
            CNumericScope c;
            std::snprintf(buffer, sizeof(buffer), "%f,%f,%f,%f", double(f[0]), double(f[1]), double(f[2]),
                          double(f[3]));
            break;
        }
        case TYPE_COLOUR:
            std::memcpy(f, m_Inline, 4 * sizeof(float));
            // Scales to 255 and truncates, so 0.5 gives 127. Values above 1 are not limited to
            // 255: 2.0 gives 510.
            std::snprintf(buffer, sizeof(buffer), "%d,%d,%d,%d", SaturateToInt(double(f[0]) * 255.0),
                          SaturateToInt(double(f[1]) * 255.0), SaturateToInt(double(f[2]) * 255.0),
                          SaturateToInt(double(f[3]) * 255.0));
            break;
        case TYPE_TEXT:
        case TYPE_STRING: {
            // The text is null when the variant refers to a null string, and that reads as "".
            const char* text = GetText();
            out = text ? text : "";
            return true;
        }
        case TYPE_INT64:
            std::memcpy(&l, m_Inline, sizeof(l));
            std::snprintf(buffer, sizeof(buffer), "%lld", (long long)l);
            break;
        default:
            return false;  // data blocks and anything else
    }
    out = buffer;
    return true;
}

NuvString NuvVariant::GetAsString() const {
    NuvString out;
    // The result flag is not needed: an empty variant and a data block both leave the
    // default-constructed string.
    GetStringInto(out);
    return out;
}
