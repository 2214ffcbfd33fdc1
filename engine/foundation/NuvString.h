// The engine's byte string and its helpers.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "NuvMem.h"
#include "NuvVector.h"

#define NUV_PRINTF_FORMAT(fmt, args) __attribute__((format(printf, fmt, args)))

// Length-counted, NUL-terminated byte string over the engine allocator. Every
// constructor takes the heap holding the string object; copies always copy the
// characters (up to the first NUL byte) into the target's own buffer.
class NuvString {
public:
    using Buffer = std::basic_string<char, std::char_traits<char>, NuvMemSTLAllocator<char>>;
    static constexpr size_t npos = size_t(-1);

    NuvString();
    NuvString(const char* text);
    NuvString(const char* text, size_t length);
    // Substring of at most count bytes from pos; empty when pos is past the end.
    NuvString(const NuvString& other, size_t pos, size_t count = npos);
    // Formatting constructor: first buffer max(hint, 256) bytes.
    NuvString(int hint, const char* format, ...) NUV_PRINTF_FORMAT(3, 4);
    NuvString(const NuvString& other);
    NuvString(NuvString&& other) noexcept;
    ~NuvString();

    NuvString& operator=(const NuvString& other);
    NuvString& operator=(NuvString&& other) noexcept;
    NuvString& operator=(const char* text);

    // Access.
    const char* c_str() const { return m_text.c_str(); }
    const char* data() const { return m_text.data(); }
    char* data() { return m_text.data(); }
    size_t length() const { return m_text.length(); }
    size_t size() const { return m_text.size(); }
    bool empty() const { return m_text.empty(); }
    size_t capacity() const { return m_text.capacity(); }
    int GetHeap() const { return m_heap; }
    std::string_view view() const { return std::string_view(m_text.data(), m_text.size()); }

    char operator[](size_t i) const { return m_text[i]; }
    char& operator[](size_t i) { return m_text[i]; }
    // Bounds-checked read: 0 for a position past the end.
    char at(size_t i) const { return i < m_text.size() ? m_text[i] : '\0'; }
    char back() const { return m_text.empty() ? '\0' : m_text.back(); }

    const char* begin() const { return m_text.data(); }
    const char* end() const { return m_text.data() + m_text.size(); }

    // Editing.
    void clear() { m_text.clear(); }
    void reserve(size_t n) { m_text.reserve(n); }
    void resize(size_t n, char c = '\0') { m_text.resize(n, c); }
    void assign(const char* text, size_t length);
    NuvString& append(const char* text);
    NuvString& append(const char* text, size_t length);
    NuvString& append(const NuvString& other) { return append(other.data(), other.length()); }
    NuvString& append(size_t count, char c);
    void push_back(char c) { m_text.push_back(c); }
    void pop_back() {
        if (!m_text.empty()) m_text.pop_back();
    }
    // Removes at most count bytes from pos (nothing when pos is past the end).
    void erase(size_t pos, size_t count = npos);
    void insert(size_t pos, const char* text);
    NuvString& operator+=(const NuvString& other) { return append(other); }
    NuvString& operator+=(const char* text) { return append(text); }
    NuvString& operator+=(char c) {
        m_text.push_back(c);
        return *this;
    }

    // Searching: npos when not found.
    size_t find(const char* text, size_t pos = 0) const;
    size_t find(char c, size_t pos = 0) const;
    size_t rfind(const char* text, size_t pos = npos) const;
    size_t rfind(char c, size_t pos = npos) const;
    NuvString substr(size_t pos, size_t count = npos) const { return NuvString(*this, pos, count); }
    int compare(const char* text) const;
    int compare(const NuvString& other) const;

    // Fields and separators.
    static int CountFields(const NuvString& text, const NuvString& separator);
    static void GetField(NuvString& out, const NuvString& text, int index, const NuvString& separator = ",");
    // caseFlag 0 ignores the case of A-Z; any other value is case-sensitive.
    static int FindField(const NuvString& list, const NuvString& wanted, const NuvString& separator = ",",
                         int caseFlag = 0);
    static bool ContainsAllFields(const NuvString& list, const NuvString& listSeparator,
                                  const NuvString& wanted, const NuvString& wantedSeparator = ",");
    static bool ContainsAllFields(const NuvString& list, const NuvString& wanted);
    static void Split(NuvVector<NuvString>& out, const char* text, char separator);
    static void Join(const NuvVector<NuvString>& items, NuvString& out, const NuvString& separator);

    // Trimming (white space as the C library's isspace).
    static NuvString TrimLeft(const NuvString& s);
    static NuvString TrimRight(const NuvString& s);
    static NuvString Trim(const NuvString& s);
    static void TrimLeftInPlace(NuvString& s);
    static void TrimRightInPlace(NuvString& s);
    static void TrimInPlace(NuvString& s);

    static void EscapeQuotes(NuvString& out, const NuvString& text);
    // Every occurrence of search replaced; an empty search gives the copy.
    static void Replace(NuvString& out, const NuvString& text, const NuvString& search,
                        const NuvString& replacement);

    // Numbers to text ("%d", "%ld", "%lld", "%f").
    static NuvString FromInt(int value);
    static NuvString FromLong(long value);
    static NuvString FromInt64(int64_t value);
    static NuvString FromFloat(float value);

    // flag 1 compares case-sensitively; any other value ignores the case of A-Z.
    static bool StartsWith(const NuvString& s, const NuvString& prefix, int flag = 1);
    static bool EndsWith(const NuvString& s, const NuvString& suffix, int flag = 1);

    // Case (only A-Z / a-z change).
    static NuvString ToLower(const NuvString& s);
    static NuvString ToUpper(const NuvString& s);
    // Upper case that leaves [keys], ~stretches~ and the byte after a backslash alone.
    static NuvString ToUpperKeepMarkup(const NuvString& s);

    // Number and boolean parsing.
    static bool IsInt(const NuvString& s);
    static bool IsFloat(const NuvString& s);
    static bool ToInt(const NuvString& s, int& out);
    static bool ToInt64(const NuvString& s, int64_t& out);
    static bool ToFloat(const NuvString& s, float& out);
    // "true"/"yes"/"on"/"1" -> 1, "false"/"no"/"off"/"0" -> 0 (case of A-Z
    // ignored); any other text returns false and leaves out unchanged.
    static bool ToBool(const NuvString& s, unsigned char& out);
    static bool ToBool(const NuvString& s, bool& out);
    static bool IsTrue(const NuvString& s);

    // Replaces s with the percent-encoding of the bytes; returns its length.
    static int UrlEncode(NuvString& s, const void* bytes, int count);

    // printf-style formatting into s; the result is the new length.
    static int Format(NuvString& s, const char* format, ...) NUV_PRINTF_FORMAT(2, 3);
    static int FormatSized(NuvString& s, int hint, const char* format, ...) NUV_PRINTF_FORMAT(3, 4);
    static int VFormat(NuvString& s, int hint, const char* format, va_list args);
    // One attempt with a buffer of size bytes: the length when the text fit
    // (s replaced), else the size needed (s unchanged).
    static int VFormatInto(NuvString& s, int size, const char* format, va_list args);

    // Removes a trailing '*' and sets flag, else clears flag.
    static void StripRequiredMark(NuvString& s, bool& flag);

private:
    void InitHeap();

    int m_heap;
    Buffer m_text;
};

bool operator==(const NuvString& a, const NuvString& b);
bool operator==(const NuvString& a, const char* b);
bool operator<(const NuvString& a, const NuvString& b);
NuvString operator+(const NuvString& a, const NuvString& b);
NuvString operator+(const NuvString& a, const char* b);
NuvString operator+(const char* a, const NuvString& b);

// A new NUL-terminated copy in the engine allocator (free with NuvMemFree);
// null for a null text. The heap is ignored.
char* NuvStringDuplicate(const char* text, int heap = -1);
// Copies at most size - 1 bytes, stopping at a NUL or after sourceLength bytes
// (-1 = no limit), and always terminates. size must be at least 1.
void NuvStrNCopy(char* destination, int size, const char* source, int sourceLength = -1);
// The engine's 32-bit name hash; 0 for the empty text.
uint32_t NuvHashString(const char* text);
// The text made safe inside XML and HTML elements and attribute values:
// & < > " ' become their entities, every other byte (a NUL too) is kept.
std::string NuvEscapeMarkup(std::string_view text);

template <>
struct std::hash<NuvString> {
    size_t operator()(const NuvString& s) const noexcept { return std::hash<std::string_view>()(s.view()); }
};
