#include "NuvXMLFlexParser.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "NuvInputBuffer.h"
#include "NuvLog.h"
#include "NuvParseListener.h"
#include "NuvParseListenerSink.h"
#include "NuvParseTree.h"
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

// The whole input: a zero byte ends it, and one always follows it, so that
// a zero ends every run of a character class and the scanner's runs need no
// bounds test.
void ReadInput(NuvStream* stream, NuvInputBuffer& input) {
    input.Fill(stream, true);
    input.Truncate(input.GetFirstZero());
    input.Data()[input.Size()] = '\0';
}

// Runs the rules over the whole input and hands each event to a Sink:
//     Start(name, attribute views, count), End(name), Text(text)
// with names and attribute texts as views into the input (valid for the call).
template <class Sink>
class Scanner {
public:
    Scanner(const char* data, size_t size, Sink& sink, const char* sourceName)
        : m_p(data),
          m_end(data + size),
          m_sink(sink),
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
        if (m_joined) {
            m_sink.Text(m_text.view());
            m_text.clear();
            m_joined = false;
        } else if (!m_pending.empty()) {
            m_sink.Text(m_pending);
        }
        m_pending = std::string_view();
    }

    void AppendText(const char* text, size_t length) {
        if (length == 0) return;
        if (m_joined) {
            m_text.append(text, length);
        } else if (m_pending.empty()) {
            m_pending = std::string_view(text, length);
        } else if (m_pending.data() + m_pending.size() == text) {
            m_pending = std::string_view(m_pending.data(), m_pending.size() + length);
        } else {
            m_text.assign(m_pending.data(), m_pending.size());
            m_text.append(text, length);
            m_joined = true;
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
            AppendText(m_p, (size_t)(stop - m_p));
            m_p = stop;
            return;
        }
        // Comments and CDATA start "<!", declarations "<?" (the byte after
        // the input is a zero, so m_p[1] is always there to read).
        if (m_p[1] == '!') {
            if (size_t n = MatchComment()) {
                m_p += n;
                return;
            }
            if (StartsWith(m_p, "<![CDATA[")) {
                m_p += 9;
                m_state = kCData;
                return;
            }
        } else if (m_p[1] == '?') {
            if (size_t n = MatchProcessing()) {
                m_p += n;
                return;
            }
        }
        const char* q = m_p + 1;
        while (q < m_end && Is((unsigned char)*q, kSpace)) ++q;
        m_tagStart = m_p;
        // A tag is read on at once, in the states the loop would run next.
        if (q < m_end && *q == '/') {
            DeliverText();
            m_p = q + 1;
            m_state = kEndTag;
            EndTag();
            return;
        }
        DeliverText();
        ++m_p;
        m_state = kTagName;
        if (m_p < m_end) TagName();
    }

    // A name at m_p (caller checked the first character); advances past it.
    std::string_view ReadName() {
        const char* start = m_p++;
        while (Is((unsigned char)*m_p, kNameChar)) ++m_p;
        return std::string_view(start, (size_t)(m_p - start));
    }

    void DeliverStart() {
        m_sink.Start(m_name, m_attributes.data(), m_attributes.size());
        m_attributes.clear();
        m_state = kContent;
    }

    void TagName() {
        if (Is((unsigned char)*m_p, kNameStart)) {
            m_name = ReadName();
            m_state = kAttributes;
            if (m_p < m_end) Attributes();
            return;
        }
        if (*m_p == '<') WarnUnclosedTag();
        ++m_p;
    }

    void Attributes() {
        unsigned char c = (unsigned char)*m_p;
        if (Is(c, kNameStart)) {
            // The usual form, name="value" of plain characters and the spaces
            // after it, is taken at once, one attribute after another: the
            // states give the same result byte by byte. Anything else goes
            // through them.
            if (!PlainAttributes()) return;
            c = (unsigned char)*m_p;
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
            DeliverStart();
            return;
        }
        if (c == '/') {
            const char* q = m_p + 1;
            while (q < m_end && Is((unsigned char)*q, kSpace)) ++q;
            if (q < m_end && *q == '>') {
                m_p = q + 1;
                DeliverStart();
                m_sink.End(m_name);
                return;
            }
        }
        if (c == '<') WarnUnclosedTag();
        ++m_p;
    }

    // Reads attributes of the usual form from m_p (at a name) while they
    // come; false when one is not of it (its name is then read, and the
    // states go on from after it).
    bool PlainAttributes() {
        do {
            std::string_view name = ReadName();
            m_attributes.push_back(NuvXMLAttributeView{name, std::string_view()});
            if (m_p[0] != '=' || (m_p[1] != '"' && m_p[1] != '\'')) return false;
            const char quote = m_p[1];
            const uint8_t allowed = quote == '"' ? kDoubleValue : kSingleValue;
            const char* start = m_p + 2;
            const char* q = start;
            while (Is((unsigned char)*q, allowed)) ++q;
            if (*q != quote) return false;
            if (q > start) m_attributes.back().value = std::string_view(start, (size_t)(q - start));
            m_p = q + 1;
            while (Is((unsigned char)*m_p, kSpace)) ++m_p;
        } while (Is((unsigned char)*m_p, kNameStart));
        return m_p < m_end;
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
        while (Is((unsigned char)*m_p, allowed)) ++m_p;
        // Each run replaces the value; only the last run survives.
        if (!m_attributes.empty()) m_attributes.back().value = std::string_view(start, (size_t)(m_p - start));
    }

    void EndTag() {
        while (m_p < m_end) {
            unsigned char c = (unsigned char)*m_p;
            if (Is(c, kNameStart)) {
                m_name = ReadName();
                continue;
            }
            ++m_p;
            if (c == '>') {
                m_sink.End(m_name);
                m_state = kContent;
                return;
            }
            if (c == '<') WarnUnclosedTag();
        }
    }

    void CData() {
        const char* start = m_p;
        while (m_p < m_end && *m_p != ']' && *m_p != '\n') ++m_p;
        AppendText(start, (size_t)(m_p - start));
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
        AppendText(m_p, 1);
        ++m_p;
    }

    const char* m_p;
    const char* m_end;
    Sink& m_sink;
    const char* m_sourceName;
    ScanState m_state = kContent;
    // The pending text: a view of the input while it is one run, joined into
    // m_text once a comment, a declaration or CDATA breaks it.
    std::string_view m_pending;
    bool m_joined = false;
    NuvString m_text;
    const char* m_tagStart = nullptr;
    const char* m_warnedTag = nullptr;
    const char* m_lineCounted;
    int m_line = 1;
    // The name most recently read (an end tag without a name repeats it).
    std::string_view m_name;
    std::vector<NuvXMLAttributeView> m_attributes;
};

// Hands the events on to a listener as engine strings. The attribute lists
// are kept by count and refilled, so strings are not made anew for each tag.
class ListenerSink : public NuvParseListenerSink {
public:
    using NuvParseListenerSink::NuvParseListenerSink;

    void Start(std::string_view name, const NuvXMLAttributeView* attributes, size_t count) {
        if (m_lists.size() <= count) m_lists.resize(count + 1);
        NuvParseAttributeList& list = m_lists[count];
        if (list.size() != count) list.resize(count);
        for (size_t i = 0; i < count; ++i) {
            list[i].first.assign(attributes[i].name.data(), attributes[i].name.size());
            list[i].second.assign(attributes[i].value.data(), attributes[i].value.size());
        }
        NuvParseListenerSink::Start(name, list);
    }

private:
    std::vector<NuvParseAttributeList> m_lists;
};

}  // namespace

// Builds a parse tree straight from the scanner, without engine strings.
class NuvXMLTreeSink {
public:
    explicit NuvXMLTreeSink(NuvParseTree* tree) : m_tree(tree) {}
    void Start(std::string_view name, const NuvXMLAttributeView* attributes, size_t count) {
        m_tree->BeginElement(name, attributes, count);
    }
    void End(std::string_view) { m_tree->EndElement(); }
    void Text(std::string_view text) { m_tree->SetText(text.data(), text.size()); }

private:
    NuvParseTree* m_tree;
};

void NuvXMLFlexParser::Parse(NuvStream* stream, NuvParseListener* listener, int heap) {
    Parse(stream, listener, heap, nullptr);
}

void NuvXMLFlexParser::Parse(NuvStream* stream, NuvParseListener* listener, int heap,
                             const char* sourceName) {
    if (!stream || !listener) return;
    NuvInputBuffer input(heap);
    ReadInput(stream, input);
    ListenerSink sink(listener);
    Scanner<ListenerSink> scanner(input.Data(), input.Size(), sink, sourceName);
    scanner.Run();
}

void NuvXMLFlexParser::ParseTree(NuvStream* stream, NuvParseTree* tree, int heap, const char* sourceName) {
    if (!stream || !tree) return;
    NuvInputBuffer input(heap);
    ReadInput(stream, input);
    NuvXMLTreeSink sink(tree);
    Scanner<NuvXMLTreeSink> scanner(input.Data(), input.Size(), sink, sourceName);
    scanner.Run();
}
