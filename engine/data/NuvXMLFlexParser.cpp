#include "NuvXMLFlexParser.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "NuvLog.h"
#include "NuvMem.h"
#include "NuvParseListener.h"
#include "NuvStream.h"

namespace {

enum ScanState {
    kContent,
    kTagName,
    kAttributes,
    kDoubleQuoted,
    kSingleQuoted,
    kEndTag,
    kCData,
};

// Character classes of the scanner, one bit each.
enum : uint8_t {
    kNameStart = 1,     // ':' and 'A'..'z'
    kNameChar = 2,      // name start plus '-', '.', '0'..'9'
    kSpace = 4,         // space, tab, CR, LF
    kDoubleValue = 8,   // allowed in a double-quoted value
    kSingleValue = 16,  // allowed in a single-quoted value
};

struct CharTable {
    uint8_t bits[256];
    CharTable() {
        std::memset(bits, 0, sizeof(bits));
        for (int c = 0x41; c <= 0x7A; ++c) bits[c] |= kNameStart | kNameChar | kDoubleValue | kSingleValue;
        bits[(unsigned char)':'] |= kNameStart | kNameChar;
        for (int c = '0'; c <= '9'; ++c) bits[c] |= kNameChar | kDoubleValue | kSingleValue;
        bits[(unsigned char)'-'] |= kNameChar | kDoubleValue | kSingleValue;
        bits[(unsigned char)'.'] |= kNameChar | kDoubleValue | kSingleValue;
        bits[(unsigned char)' '] |= kSpace | kDoubleValue | kSingleValue;
        bits[(unsigned char)'\t'] |= kSpace;
        bits[(unsigned char)'\r'] |= kSpace;
        bits[(unsigned char)'\n'] |= kSpace;
        bits[(unsigned char)'$'] |= kDoubleValue | kSingleValue;
        bits[(unsigned char)'\''] |= kDoubleValue;
        bits[(unsigned char)'"'] |= kSingleValue;
    }
};

const CharTable s_table;

inline bool Is(unsigned char c, uint8_t cls) {
    return (s_table.bits[c] & cls) != 0;
}

// Whole input pulled from the stream in blocks of at most 8192 bytes. The
// buffer doubles from 16 KiB as it fills; a zero byte ends the input.
class InputBuffer {
public:
    explicit InputBuffer(int heap) : m_heap(heap) {}
    ~InputBuffer() { NuvMemFree(m_data); }

    void Fill(NuvStream* stream) {
        // Size the buffer for the whole remaining input when the stream knows
        // it, so that the bytes are copied only once.
        m_capacity = 16384;
        int64_t remaining = stream->GetSize() - stream->Tell();
        if (remaining > 0 && (uint64_t)remaining + 8193 > m_capacity) m_capacity = (size_t)remaining + 8193;
        m_data = static_cast<char*>(NuvMemAlloc(m_capacity, m_heap));
        if (!m_data) Fatal();
        for (;;) {
            if (m_capacity - m_size < 8192) {
                size_t grown = m_capacity * 2;
                char* data = static_cast<char*>(NuvMemRealloc(m_data, grown, m_heap));
                if (!data) Fatal();
                m_data = data;
                m_capacity = grown;
            }
            long got = (long)stream->Read(m_data + m_size, 8192);
            if (got <= 0) break;
            m_size += (size_t)got;
        }
        const void* zero = std::memchr(m_data, 0, m_size);
        if (zero) m_size = (size_t)(static_cast<const char*>(zero) - m_data);
    }

    const char* Data() const { return m_data; }
    size_t Size() const { return m_size; }

private:
    [[noreturn]] static void Fatal() {
        std::fputs("NuvXMLFlexParser: out of memory\n", stderr);
        std::exit(2);
    }

    int m_heap;
    char* m_data = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

class Scanner {
public:
    Scanner(const char* data, size_t size, NuvParseListener* listener, const char* sourceName)
        : m_p(data),
          m_end(data + size),
          m_listener(listener),
          m_sourceName(sourceName && *sourceName ? sourceName : "(stream)"),
          m_lineCounted(data) {}

    void Run() {
        while (m_p < m_end) {
            switch (m_state) {
                case kContent:
                    Content();
                    break;
                case kTagName:
                    TagName();
                    break;
                case kAttributes:
                    Attributes();
                    break;
                case kDoubleQuoted:
                    Value('"', kDoubleValue);
                    break;
                case kSingleQuoted:
                    Value('\'', kSingleValue);
                    break;
                case kEndTag:
                    EndTag();
                    break;
                case kCData:
                    CData();
                    break;
            }
        }
        // End of input: pending text and open elements get no events.
    }

private:
    size_t Left() const { return (size_t)(m_end - m_p); }

    bool StartsWith(const char* p, const char* literal) const {
        size_t n = std::strlen(literal);
        return (size_t)(m_end - p) >= n && std::memcmp(p, literal, n) == 0;
    }

    // Length of a complete comment at m_p ("<!--" ... "-->"), or 0.
    size_t MatchComment() const {
        if (!StartsWith(m_p, "<!--")) return 0;
        const char* q = m_p + 4;
        while (q < m_end) {
            if (*q != '-') {
                ++q;
                continue;
            }
            if (q + 1 >= m_end) return 0;
            if (q[1] != '-') {
                q += 2;
                continue;
            }
            if (q + 2 < m_end && q[2] == '>') return (size_t)(q + 3 - m_p);
            return 0;
        }
        return 0;
    }

    // Length of "<?" up to the last '>' before the next '<', or 0.
    size_t MatchProcessing() const {
        if (Left() < 2 || m_p[1] != '?') return 0;
        const char* lastClose = nullptr;
        for (const char* q = m_p + 2; q < m_end && *q != '<'; ++q)
            if (*q == '>') lastClose = q;
        return lastClose ? (size_t)(lastClose + 1 - m_p) : 0;
    }

    void DeliverText() {
        if (!m_text.empty()) {
            m_listener->OnText(m_text);
            m_text.clear();
        }
    }

    // Line of a position, counted on from the last one asked for.
    int LineAt(const char* p) {
        for (; m_lineCounted < p; ++m_lineCounted)
            if (*m_lineCounted == '\n') ++m_line;
        return m_line;
    }

    // A '<' inside a tag: the tag lacks its '>' and the scanner reads on
    // into the next tag. The rules keep doing so; this says where it began.
    void WarnUnclosedTag() {
        if (m_warnedTag == m_tagStart) return;
        m_warnedTag = m_tagStart;
        NuvLog(LOGCHANNEL_FILE, LOGTYPE_WARN,
               "NuvXMLFlexParser: tag at %s line %d has no '>' before the next '<'; "
               "the element after it is read into it.",
               m_sourceName, LineAt(m_tagStart));
    }

    void Content() {
        if (*m_p != '<') {
            const char* lt = static_cast<const char*>(std::memchr(m_p, '<', Left()));
            const char* stop = lt ? lt : m_end;
            m_text.append(m_p, (size_t)(stop - m_p));
            m_p = stop;
            return;
        }
        if (size_t n = MatchComment()) {
            m_p += n;
            return;
        }
        if (size_t n = MatchProcessing()) {
            m_p += n;
            return;
        }
        if (StartsWith(m_p, "<![CDATA[")) {
            m_p += 9;
            m_state = kCData;
            return;
        }
        const char* q = m_p + 1;
        while (q < m_end && Is((unsigned char)*q, kSpace)) ++q;
        m_tagStart = m_p;
        if (q < m_end && *q == '/') {
            DeliverText();
            m_p = q + 1;
            m_state = kEndTag;
            return;
        }
        DeliverText();
        ++m_p;
        m_state = kTagName;
    }

    // A name at m_p (caller checked the first character); advances past it.
    void ReadName(NuvString& out) {
        const char* start = m_p++;
        while (m_p < m_end && Is((unsigned char)*m_p, kNameChar)) ++m_p;
        out.assign(start, (size_t)(m_p - start));
    }

    void TagName() {
        if (Is((unsigned char)*m_p, kNameStart)) {
            ReadName(m_name);
            m_state = kAttributes;
            return;
        }
        if (*m_p == '<') WarnUnclosedTag();
        ++m_p;
    }

    void Attributes() {
        unsigned char c = (unsigned char)*m_p;
        if (Is(c, kNameStart)) {
            NuvString name;
            ReadName(name);
            m_attributes.emplace_back(name, NuvString());
            return;
        }
        if (c == '=') {
            const char* q = m_p + 1;
            while (q < m_end && Is((unsigned char)*q, kSpace)) ++q;
            if (q < m_end && (*q == '"' || *q == '\'')) {
                m_state = *q == '"' ? kDoubleQuoted : kSingleQuoted;
                m_p = q + 1;
                return;
            }
            ++m_p;
            return;
        }
        if (c == '>') {
            ++m_p;
            m_listener->OnStartElement(m_name, m_attributes);
            m_attributes.clear();
            m_state = kContent;
            return;
        }
        if (c == '/') {
            const char* q = m_p + 1;
            while (q < m_end && Is((unsigned char)*q, kSpace)) ++q;
            if (q < m_end && *q == '>') {
                m_p = q + 1;
                m_listener->OnStartElement(m_name, m_attributes);
                m_listener->OnEndElement(m_name);
                m_attributes.clear();
                m_state = kContent;
                return;
            }
        }
        if (c == '<') WarnUnclosedTag();
        ++m_p;
    }

    void Value(char quote, uint8_t allowed) {
        if (*m_p == quote) {
            ++m_p;
            m_state = kAttributes;
            return;
        }
        if (!Is((unsigned char)*m_p, allowed)) {
            ++m_p;
            return;
        }
        const char* start = m_p;
        while (m_p < m_end && Is((unsigned char)*m_p, allowed)) ++m_p;
        // Each run replaces the value; only the last run survives.
        if (!m_attributes.empty()) m_attributes.back().second.assign(start, (size_t)(m_p - start));
    }

    void EndTag() {
        unsigned char c = (unsigned char)*m_p;
        if (Is(c, kNameStart)) {
            ReadName(m_name);
            return;
        }
        ++m_p;
        if (c == '>') {
            m_listener->OnEndElement(m_name);
            m_state = kContent;
        } else if (c == '<') {
            WarnUnclosedTag();
        }
    }

    void CData() {
        const char* start = m_p;
        while (m_p < m_end && *m_p != ']' && *m_p != '\n') ++m_p;
        m_text.append(start, (size_t)(m_p - start));
        if (m_p >= m_end) return;
        if (*m_p == '\n') {
            ++m_p;
            return;
        }
        if (StartsWith(m_p, "]]>")) {
            m_p += 3;
            m_state = kContent;
            return;
        }
        m_text.push_back(']');
        ++m_p;
    }

    const char* m_p;
    const char* m_end;
    NuvParseListener* m_listener;
    const char* m_sourceName;
    ScanState m_state = kContent;
    NuvString m_text;
    const char* m_tagStart = nullptr;
    const char* m_warnedTag = nullptr;
    const char* m_lineCounted;
    int m_line = 1;
    NuvString m_name;
    NuvParseAttributeList m_attributes;
};

}  // namespace

void NuvXMLFlexParser::Parse(NuvStream* stream, NuvParseListener* listener, int heap) {
    Parse(stream, listener, heap, nullptr);
}

void NuvXMLFlexParser::Parse(NuvStream* stream, NuvParseListener* listener, int heap,
                             const char* sourceName) {
    if (!stream || !listener) return;
    InputBuffer input(heap);
    input.Fill(stream);
    Scanner scanner(input.Data(), input.Size(), listener, sourceName);
    scanner.Run();
}
