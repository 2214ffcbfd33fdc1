#include "NuvString.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kFirstFormatBuffer = 256;

char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}
char AsciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

bool IsSpace(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) {
            return false;
        }
    }
    return true;
}

std::string_view TrimView(std::string_view v) {
    size_t b = 0;
    size_t e = v.size();
    while (b < e && IsSpace(v[b])) ++b;
    while (e > b && IsSpace(v[e - 1])) --e;
    return v.substr(b, e - b);
}

// Length of a C text up to its first NUL, bounded by the buffer size.
size_t TextLength(const char* data, size_t size) {
    const void* nul = std::memchr(data, '\0', size);
    return nul ? size_t(static_cast<const char*>(nul) - data) : size;
}

// Walks the fields of text split at separator (none when it is empty),
// calling visit(index, begin, end) for each until visit answers true. The
// next field starts one character past the start of a separator, and a
// separator at the very end of the text opens no further field.
template <class Visit>
void WalkFields(std::string_view text, const NuvString& separator, Visit visit) {
    const size_t len = text.size();
    const bool split = !separator.empty();
    size_t pos = 0;
    for (int field = 0;; ++field) {
        const size_t hit = split ? text.find(separator.c_str(), pos) : std::string_view::npos;
        const size_t end = (hit == std::string_view::npos) ? len : hit;
        if (visit(field, pos, end) || hit == std::string_view::npos) {
            return;
        }
        pos = hit + 1;
        if (pos >= len) {
            return;
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction and assignment
// ---------------------------------------------------------------------------

NuvString::NuvString()
    : m_heap(NuvMemGetHeapOfPointerOrCurrent(this)), m_text(NuvMemSTLAllocator<char>(m_heap)) {}

NuvString::NuvString(const char* text)
    : m_heap(NuvMemGetHeapOfPointerOrCurrent(this)), m_text(NuvMemSTLAllocator<char>(m_heap)) {
    if (text) {
        m_text.assign(text);
    }
}

NuvString::NuvString(const char* text, size_t length)
    : m_heap(NuvMemGetHeapOfPointerOrCurrent(this)), m_text(NuvMemSTLAllocator<char>(m_heap)) {
    if (text) {
        m_text.assign(text, length);
    }
}

NuvString::NuvString(const NuvString& other, size_t pos, size_t count)
    : m_heap(NuvMemGetHeapOfPointerOrCurrent(this)), m_text(NuvMemSTLAllocator<char>(m_heap)) {
    if (pos < other.length()) {
        m_text.assign(other.m_text, pos, count);
    }
}

NuvString::NuvString(int hint, const char* format, ...)
    : m_heap(NuvMemGetHeapOfPointerOrCurrent(this)), m_text(NuvMemSTLAllocator<char>(m_heap)) {
    va_list args;
    va_start(args, format);
    VFormat(*this, hint, format, args);
    va_end(args);
}

NuvString::NuvString(const NuvString& other)
    : m_heap(NuvMemGetHeapOfPointerOrCurrent(this)), m_text(NuvMemSTLAllocator<char>(m_heap)) {
    m_text.assign(other.m_text.data(), TextLength(other.m_text.data(), other.m_text.size()));
}

NuvString::NuvString(NuvString&& other) noexcept
    : m_heap(NuvMemGetHeapOfPointerOrCurrent(this)), m_text(NuvMemSTLAllocator<char>(m_heap)) {
    m_text.swap(other.m_text);
    m_text.resize(TextLength(m_text.data(), m_text.size()));
}

NuvString::~NuvString() = default;

NuvString& NuvString::operator=(const NuvString& other) {
    if (this != &other) {
        m_text.assign(other.m_text.data(), TextLength(other.m_text.data(), other.m_text.size()));
    }
    return *this;
}

NuvString& NuvString::operator=(NuvString&& other) noexcept {
    if (this != &other) {
        m_text.swap(other.m_text);
        m_text.resize(TextLength(m_text.data(), m_text.size()));
        other.m_text.clear();
    }
    return *this;
}

NuvString& NuvString::operator=(const char* text) {
    if (!text) {
        m_text.clear();
    } else if (text >= m_text.data() && text <= m_text.data() + m_text.size()) {
        // Assigning a tail of our own text.
        NuvString copy(text);
        m_text.swap(copy.m_text);
    } else {
        m_text.assign(text);
    }
    return *this;
}

void NuvString::assign(const char* text, size_t length) {
    if (!text) {
        m_text.clear();
    } else {
        // Reuses the buffer; the library copes with a text inside it.
        m_text.assign(text, length);
    }
}

NuvString& NuvString::append(const char* text) {
    if (text) {
        m_text.append(text);
    }
    return *this;
}

NuvString& NuvString::append(const char* text, size_t length) {
    if (text) {
        m_text.append(text, length);
    }
    return *this;
}

NuvString& NuvString::append(size_t count, char c) {
    m_text.append(count, c);
    return *this;
}

void NuvString::erase(size_t pos, size_t count) {
    if (pos < m_text.size()) {
        m_text.erase(pos, count);
    }
}

void NuvString::insert(size_t pos, const char* text) {
    if (!text) {
        return;
    }
    if (pos > m_text.size()) {
        pos = m_text.size();
    }
    NuvString copy(text);
    m_text.insert(pos, copy.m_text);
}

size_t NuvString::find(const char* text, size_t pos) const {
    return text ? m_text.find(text, pos) : npos;
}
size_t NuvString::find(char c, size_t pos) const {
    return m_text.find(c, pos);
}
size_t NuvString::rfind(const char* text, size_t pos) const {
    return text ? m_text.rfind(text, pos) : npos;
}
size_t NuvString::rfind(char c, size_t pos) const {
    return m_text.rfind(c, pos);
}

int NuvString::compare(const char* text) const {
    return view().compare(text ? std::string_view(text) : std::string_view());
}
int NuvString::compare(const NuvString& other) const {
    return view().compare(other.view());
}

bool operator==(const NuvString& a, const NuvString& b) {
    return a.view() == b.view();
}
bool operator==(const NuvString& a, const char* b) {
    return a.view() == (b ? std::string_view(b) : std::string_view());
}
bool operator<(const NuvString& a, const NuvString& b) {
    return a.view() < b.view();
}

NuvString operator+(const NuvString& a, const NuvString& b) {
    NuvString r;
    r.reserve(a.length() + b.length());
    r.append(a);
    r.append(b);
    return r;
}

NuvString operator+(const NuvString& a, const char* b) {
    NuvString r(a);
    r.append(b);
    return r;
}

NuvString operator+(const char* a, const NuvString& b) {
    NuvString r(a);
    r.append(b);
    return r;
}

// ---------------------------------------------------------------------------
// Fields and separators
// ---------------------------------------------------------------------------

int NuvString::CountFields(const NuvString& text, const NuvString& separator) {
    if (text.empty()) {
        return 0;
    }
    if (separator.empty()) {
        return 1;
    }
    int count = 1;
    size_t pos = 0;
    for (;;) {
        const size_t hit = text.m_text.find(separator.c_str(), pos);
        if (hit == npos) {
            break;
        }
        ++count;
        pos = hit + 1;
    }
    return count;
}

void NuvString::GetField(NuvString& out, const NuvString& text, int index, const NuvString& separator) {
    NuvString result;
    if (index >= 0) {
        const size_t sepLen = separator.length();
        WalkFields(text.view(), separator, [&](int field, size_t begin, size_t end) {
            if (field != index) {
                return false;
            }
            result = NuvString(text, begin, end - begin);
            if (index > 0 && sepLen > 1) {
                result.erase(0, sepLen - 1);
            }
            return true;
        });
    }
    out = result;
}

int NuvString::FindField(const NuvString& list, const NuvString& wanted, const NuvString& separator,
                         int caseFlag) {
    if (wanted.empty()) {
        return -1;
    }
    const std::string_view text = list.view();
    const std::string_view want = wanted.view();
    int found = -1;
    WalkFields(text, separator, [&](int field, size_t begin, size_t end) {
        const std::string_view f = TrimView(text.substr(begin, end - begin));
        if (f == want || (caseFlag == 0 && EqualsIgnoreCase(f, want))) {
            found = field;
            return true;
        }
        return false;
    });
    return found;
}

bool NuvString::ContainsAllFields(const NuvString& list, const NuvString& listSeparator,
                                  const NuvString& wanted, const NuvString& wantedSeparator) {
    const int count = CountFields(wanted, wantedSeparator);
    NuvString field;
    for (int i = 0; i < count; ++i) {
        GetField(field, wanted, i, wantedSeparator);
        TrimInPlace(field);
        if (FindField(list, field, listSeparator, 0) < 0) {
            return false;
        }
    }
    return true;
}

bool NuvString::ContainsAllFields(const NuvString& list, const NuvString& wanted) {
    return ContainsAllFields(list, ",", wanted, ",");
}

void NuvString::Split(NuvVector<NuvString>& out, const char* text, char separator) {
    out.clear();
    if (!text) {
        return;
    }
    NuvString field;
    bool afterSeparator = false;
    char quote = 0;
    for (size_t i = 0; text[i] != '\0'; ++i) {
        const char c = text[i];
        if ((c == '"' || c == '\'') && afterSeparator) {
            quote = c;
            afterSeparator = false;
        } else if (quote != 0 && c == quote && !(i > 0 && text[i - 1] == '\\')) {
            quote = 0;
            if (text[i + 1] == '\0' && field.empty()) {
                out.push_back(NuvString());
            }
        } else if (c == separator && quote == 0) {
            TrimInPlace(field);
            out.push_back(field);
            field.clear();
            afterSeparator = true;
        } else {
            field.push_back(c);
            afterSeparator = false;
        }
    }
    if (!field.empty()) {
        TrimInPlace(field);
        out.push_back(field);
    }
}

void NuvString::Join(const NuvVector<NuvString>& items, NuvString& out, const NuvString& separator) {
    NuvString result;
    if (!items.empty()) {
        size_t total = 1;
        for (const NuvString& s : items) {
            total += s.length() + separator.length();
        }
        result.reserve(total);
        if (items.size() == 1) {
            result.append(items[0]);
        } else {
            for (size_t i = 0; i < items.size(); ++i) {
                result.append(items[i]);
                if (i + 1 < items.size()) {
                    result.append(separator);
                }
            }
        }
    }
    out = result;
}

// ---------------------------------------------------------------------------
// Trimming, quoting, replacing
// ---------------------------------------------------------------------------

NuvString NuvString::TrimLeft(const NuvString& s) {
    size_t b = 0;
    while (b < s.length() && IsSpace(s[b])) ++b;
    return NuvString(s, b);
}

NuvString NuvString::TrimRight(const NuvString& s) {
    size_t e = s.length();
    while (e > 0 && IsSpace(s[e - 1])) --e;
    return NuvString(s, 0, e);
}

NuvString NuvString::Trim(const NuvString& s) {
    const std::string_view v = TrimView(s.view());
    return NuvString(v.data(), v.size());
}

void NuvString::TrimLeftInPlace(NuvString& s) {
    size_t b = 0;
    while (b < s.length() && IsSpace(s[b])) ++b;
    s.erase(0, b);
}

void NuvString::TrimRightInPlace(NuvString& s) {
    size_t e = s.length();
    while (e > 0 && IsSpace(s[e - 1])) --e;
    s.resize(e);
}

void NuvString::TrimInPlace(NuvString& s) {
    TrimRightInPlace(s);
    TrimLeftInPlace(s);
}

void NuvString::EscapeQuotes(NuvString& out, const NuvString& text) {
    NuvString result;
    result.reserve(text.length() + 8);
    for (char c : text) {
        if (c == '"') {
            result.push_back('\\');
        }
        result.push_back(c);
    }
    out = result;
}

void NuvString::Replace(NuvString& out, const NuvString& text, const NuvString& search,
                        const NuvString& replacement) {
    if (search.empty()) {
        out = text;
        return;
    }
    NuvString result;
    const std::string_view v = text.view();
    const std::string_view s = search.view();
    size_t pos = 0;
    for (;;) {
        const size_t hit = v.find(s, pos);
        if (hit == std::string_view::npos) {
            result.append(v.data() + pos, v.size() - pos);
            break;
        }
        result.append(v.data() + pos, hit - pos);
        result.append(replacement);
        pos = hit + s.size();
    }
    out = result;
}

// ---------------------------------------------------------------------------
// Numbers and case
// ---------------------------------------------------------------------------

NuvString NuvString::FromInt(int value) {
    return NuvString(0, "%d", value);
}
NuvString NuvString::FromLong(long value) {
    return NuvString(0, "%ld", value);
}
NuvString NuvString::FromInt64(int64_t value) {
    return NuvString(0, "%lld", static_cast<long long>(value));
}
NuvString NuvString::FromFloat(float value) {
    return NuvString(0, "%f", double(value));
}

bool NuvString::StartsWith(const NuvString& s, const NuvString& prefix, int flag) {
    if (s.length() < prefix.length()) {
        return false;
    }
    const std::string_view head = s.view().substr(0, prefix.length());
    return flag == 1 ? head == prefix.view() : EqualsIgnoreCase(head, prefix.view());
}

bool NuvString::EndsWith(const NuvString& s, const NuvString& suffix, int flag) {
    if (s.length() < suffix.length()) {
        return false;
    }
    const std::string_view tail = s.view().substr(s.length() - suffix.length());
    return flag == 1 ? tail == suffix.view() : EqualsIgnoreCase(tail, suffix.view());
}

NuvString NuvString::ToLower(const NuvString& s) {
    NuvString r(s);
    for (size_t i = 0; i < r.length(); ++i) r[i] = AsciiLower(r[i]);
    return r;
}

NuvString NuvString::ToUpper(const NuvString& s) {
    NuvString r(s);
    for (size_t i = 0; i < r.length(); ++i) r[i] = AsciiUpper(r[i]);
    return r;
}

NuvString NuvString::ToUpperKeepMarkup(const NuvString& s) {
    NuvString r;
    r.reserve(s.length());
    bool inside = false;
    bool tilde = false;
    bool escaped = false;
    for (char c : s) {
        if (c == '[') {
            inside = true;
            r.push_back(c);
        } else {
            if (c == '~') {
                tilde = !tilde;
            } else if (c == ']') {
                inside = false;
            }
            r.push_back((escaped || tilde || inside) ? c : AsciiUpper(c));
        }
        escaped = (c == '\\');
    }
    return r;
}

bool NuvString::IsInt(const NuvString& s) {
    for (size_t i = 0; i < s.length(); ++i) {
        const char c = s[i];
        if (c >= '0' && c <= '9') continue;
        if (i == 0 && c == '-') continue;
        return false;
    }
    return true;
}

bool NuvString::IsFloat(const NuvString& s) {
    bool dot = false;
    for (size_t i = 0; i < s.length(); ++i) {
        const char c = s[i];
        if (c >= '0' && c <= '9') continue;
        if (i == 0 && c == '-') continue;
        if (c == '.' && !dot) {
            dot = true;
            continue;
        }
        return false;
    }
    return true;
}

bool NuvString::ToInt(const NuvString& s, int& out) {
    out = std::atoi(s.c_str());
    return IsInt(s);
}

bool NuvString::ToInt64(const NuvString& s, int64_t& out) {
    out = std::atoll(s.c_str());
    return IsInt(s);
}

bool NuvString::ToFloat(const NuvString& s, float& out) {
    out = float(std::atof(s.c_str()));
    return IsFloat(s);
}

namespace {
const char* const kTrueWords[] = {"true", "yes", "on", "1"};
const char* const kFalseWords[] = {"false", "no", "off", "0"};

bool MatchesAny(std::string_view v, const char* const (&words)[4]) {
    for (const char* w : words) {
        if (EqualsIgnoreCase(v, w)) return true;
    }
    return false;
}
}  // namespace

bool NuvString::ToBool(const NuvString& s, unsigned char& out) {
    if (MatchesAny(s.view(), kTrueWords)) {
        out = 1;
        return true;
    }
    if (MatchesAny(s.view(), kFalseWords)) {
        out = 0;
        return true;
    }
    return false;
}

bool NuvString::ToBool(const NuvString& s, bool& out) {
    unsigned char b = out ? 1 : 0;
    const bool ok = ToBool(s, b);
    if (ok) out = b != 0;
    return ok;
}

bool NuvString::IsTrue(const NuvString& s) {
    return MatchesAny(s.view(), kTrueWords);
}

int NuvString::UrlEncode(NuvString& s, const void* bytes, int count) {
    static const char kHex[] = "0123456789ABCDEF";
    NuvString result;
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    if (p && count > 0) {
        result.reserve(size_t(count) * 3);
        for (int i = 0; i < count; ++i) {
            const unsigned char c = p[i];
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
                result.push_back(char(c));
            } else {
                result.push_back('%');
                result.push_back(kHex[c >> 4]);
                result.push_back(kHex[c & 15]);
            }
        }
    }
    s = result;
    return int(s.length());
}

// ---------------------------------------------------------------------------
// Formatting
// ---------------------------------------------------------------------------

int NuvString::VFormatInto(NuvString& s, int size, const char* format, va_list args) {
    if (size < 1) size = 1;
    char* buffer = static_cast<char*>(NuvMemAlloc(size_t(size), s.m_heap));
    if (!buffer) {
        return 0;
    }
    const int n = std::vsnprintf(buffer, size_t(size), format, args);
    int result;
    if (n < 0) {
        result = n + 1;
    } else if (n < size) {
        s.assign(buffer, size_t(n));
        result = n;
    } else {
        result = n + 1;
    }
    NuvMemFree(buffer);
    return result;
}

int NuvString::VFormat(NuvString& s, int hint, const char* format, va_list args) {
    int size = hint > kFirstFormatBuffer ? hint : kFirstFormatBuffer;
    for (;;) {
        va_list copy;
        va_copy(copy, args);
        const int r = VFormatInto(s, size, format, copy);
        va_end(copy);
        if (r > size) {
            size = r;
            continue;
        }
        return r;
    }
}

int NuvString::Format(NuvString& s, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int r = VFormat(s, kFirstFormatBuffer, format, args);
    va_end(args);
    return r;
}

int NuvString::FormatSized(NuvString& s, int hint, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int r = VFormat(s, hint, format, args);
    va_end(args);
    return r;
}

void NuvString::StripRequiredMark(NuvString& s, bool& flag) {
    if (!s.empty() && s.back() == '*') {
        s.pop_back();
        flag = true;
    } else {
        flag = false;
    }
}

// ---------------------------------------------------------------------------
// C-text helpers
// ---------------------------------------------------------------------------

char* NuvStringDuplicate(const char* text, int heap) {
    if (!text) {
        return nullptr;
    }
    const size_t len = std::strlen(text);
    char* copy = static_cast<char*>(NuvMemAlloc(len + 1, heap));
    if (copy) {
        std::memcpy(copy, text, len + 1);
    }
    return copy;
}

void NuvStrNCopy(char* destination, int size, const char* source, int sourceLength) {
    if (!destination || size < 1) {
        return;
    }
    int n = 0;
    if (source) {
        while (n < size - 1 && (sourceLength < 0 || n < sourceLength) && source[n] != '\0') {
            destination[n] = source[n];
            ++n;
        }
    }
    destination[n] = '\0';
}

uint32_t NuvHashString(const char* text) {
    uint32_t h = 0;
    if (!text) {
        return 0;
    }
    for (const char* p = text; *p; ++p) {
        h = (h << 4) + uint32_t(int32_t(static_cast<signed char>(*p)));
        const uint32_t g = h & 0xF0000000u;
        if (g != 0) {
            h ^= g >> 24;
        }
    }
    return h;
}

std::string NuvEscapeMarkup(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                out += c;
        }
    }
    return out;
}
