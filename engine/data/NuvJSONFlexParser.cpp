#include "NuvJSONFlexParser.h"

#include <cstdint>
#include <cstring>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "NuvDataTree.h"
#include "NuvInputBuffer.h"
#include "NuvParseListener.h"
#include "NuvParseListenerSink.h"
#include "NuvString.h"

namespace {

enum Token {
    TOKEN_END,
    TOKEN_ERROR,
    TOKEN_OPEN_OBJECT,
    TOKEN_CLOSE_OBJECT,
    TOKEN_OPEN_ARRAY,
    TOKEN_CLOSE_ARRAY,
    TOKEN_COMMA,
    TOKEN_COLON,
    TOKEN_VALUE,
};

enum State {
    STATE_ROOT = 0,
    STATE_OBJECT = 1,
    STATE_ARRAY = 2,
    STATE_KEY = 3,
    STATE_COLON = 4,
    STATE_VALUE = 5,
};

// The bytes that end a run of plain string bytes.
struct StringStops {
    bool stop[256] = {};
    constexpr StringStops() {
        stop[(unsigned char)'"'] = stop[(unsigned char)'\\'] = stop[(unsigned char)'\n'] = true;
    }
    constexpr bool operator[](unsigned char c) const { return stop[c]; }
};
constexpr StringStops kStringStop;

// Splits the whole input into JSON tokens, in place: a token's text is a view
// of the input, and a string with escapes is decoded over its own bytes (a
// decoded string is never longer than its escaped form), so every text stays
// valid for the whole parse. The byte after the input is set to zero, which
// ends every run of digits, so that a number is scanned without bounds checks.
class JSONScanner {
public:
    JSONScanner(char* data, size_t size) : m_buffer(data), m_pos(0), m_len(size), m_highSurrogate(0) {
        m_buffer[m_len] = '\0';
    }

    Token Next(std::string_view& text);

private:
    // The byte at offset ahead of the read position, or -1 at the end.
    int Peek(size_t ahead) const {
        return m_pos + ahead < m_len ? (unsigned char)m_buffer[m_pos + ahead] : -1;
    }

    static bool IsDigit(int c) { return unsigned(c - '0') < 10u; }
    static int HexValue(int c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    size_t MatchNumber();
    size_t MatchWord() const;
    // The rest of a string that holds escapes or has no end.
    Token ScanString(std::string_view& text);
    // Writes the code point's UTF-8 bytes at out; returns the end of them.
    static char* AppendCodePoint(char* out, uint32_t cp);

    char* m_buffer;
    size_t m_pos;
    size_t m_len;
    uint32_t m_highSurrogate;  // held high surrogate of a \u escape, 0 when none
};

// Length of the number at the read position (0 when none starts there).
size_t JSONScanner::MatchNumber() {
    // The zero after the input stops every loop below at the end.
    const char* const start = m_buffer + m_pos;
    const char* p = start;
    if (*p == '-') ++p;
    if (!IsDigit(*p)) return 0;
    while (IsDigit(*p)) ++p;
    if (*p == '.' && IsDigit(p[1])) {
        p += 2;
        while (IsDigit(*p)) ++p;
    }
    if (*p == 'e' || *p == 'E') {
        const char* q = p + 1;
        if (*q == '+' || *q == '-') ++q;
        if (IsDigit(*q)) {
            while (IsDigit(*q)) ++q;
            p = q;
        }
    }
    return (size_t)(p - start);
}

// Length of the word true, false or null at the read position, or 0.
size_t JSONScanner::MatchWord() const {
    const char* word;
    size_t length;
    switch (m_buffer[m_pos]) {
        case 't':
            word = "true";
            length = 4;
            break;
        case 'f':
            word = "false";
            length = 5;
            break;
        case 'n':
            word = "null";
            length = 4;
            break;
        default:
            return 0;
    }
    return m_len - m_pos >= length && std::memcmp(m_buffer + m_pos, word, length) == 0 ? length : 0;
}

char* JSONScanner::AppendCodePoint(char* out, uint32_t cp) {
    if (cp == 0) return out;
    if (cp < 0x80) {
        *out++ = (char)cp;
    } else if (cp < 0x800) {
        *out++ = (char)(0xC0 | (cp >> 6));
        *out++ = (char)(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out++ = (char)(0xE0 | (cp >> 12));
        *out++ = (char)(0x80 | ((cp >> 6) & 0x3F));
        *out++ = (char)(0x80 | (cp & 0x3F));
    } else {
        *out++ = (char)(0xF0 | ((cp >> 18) & 0x07));
        *out++ = (char)(0x80 | ((cp >> 12) & 0x3F));
        *out++ = (char)(0x80 | ((cp >> 6) & 0x3F));
        *out++ = (char)(0x80 | (cp & 0x3F));
    }
    return out;
}

Token JSONScanner::ScanString(std::string_view& text) {
    // The decoded bytes are written from the string's start; the write
    // position never passes the read position.
    char* const begin = m_buffer + m_pos;
    char* out = begin;
    for (;;) {
        // A run of plain bytes is taken at once.
        size_t run = m_pos;
        while (run < m_len && !kStringStop[(unsigned char)m_buffer[run]]) ++run;
        if (run > m_pos) {
            if (out != m_buffer + m_pos) std::memmove(out, m_buffer + m_pos, run - m_pos);
            out += run - m_pos;
            m_pos = run;
        }
        int c = Peek(0);
        if (c < 0) return TOKEN_END;
        ++m_pos;
        if (c == '"') {
            text = std::string_view(begin, (size_t)(out - begin));
            return TOKEN_VALUE;
        }
        if (c == '\n') continue;
        if (c != '\\') {
            *out++ = (char)c;
            continue;
        }
        int e = Peek(0);
        char simple = 0;
        switch (e) {
            case '"':
                simple = '"';
                break;
            case '\\':
                simple = '\\';
                break;
            case '/':
                simple = '/';
                break;
            case 'b':
                simple = '\b';
                break;
            case 'f':
                simple = '\f';
                break;
            case 'n':
                simple = '\n';
                break;
            case 'r':
                simple = '\r';
                break;
            case 't':
                simple = '\t';
                break;
            default:
                break;
        }
        if (simple) {
            ++m_pos;
            *out++ = simple;
            continue;
        }
        if (e == 'u') {
            int h0 = HexValue(Peek(1)), h1 = HexValue(Peek(2)), h2 = HexValue(Peek(3)),
                h3 = HexValue(Peek(4));
            if (h0 >= 0 && h1 >= 0 && h2 >= 0 && h3 >= 0) {
                m_pos += 5;
                uint32_t cp = (uint32_t)((h0 << 12) | (h1 << 8) | (h2 << 4) | h3);
                if (m_highSurrogate != 0) {
                    cp = 0x10000 + ((m_highSurrogate & 0x3FF) << 10) + (cp & 0x3FF);
                    m_highSurrogate = 0;
                    out = AppendCodePoint(out, cp);
                } else if (cp >= 0xD800 && cp <= 0xDBFF) {
                    m_highSurrogate = cp;
                } else {
                    out = AppendCodePoint(out, cp);
                }
                continue;
            }
        }
        // Any other escape keeps its backslash; what follows reads normally.
        *out++ = '\\';
    }
}

inline Token JSONScanner::Next(std::string_view& text) {
    for (;;) {
        if (m_pos >= m_len) return TOKEN_END;
        const char* buffer = m_buffer;
        switch (buffer[m_pos]) {
            case '\b':
            case '\t':
            case '\n':
            case '\f':
            case '\r':
            case ' ':
                ++m_pos;
                continue;
            case '{':
                ++m_pos;
                return TOKEN_OPEN_OBJECT;
            case '}':
                ++m_pos;
                return TOKEN_CLOSE_OBJECT;
            case '[':
                ++m_pos;
                return TOKEN_OPEN_ARRAY;
            case ']':
                ++m_pos;
                return TOKEN_CLOSE_ARRAY;
            case ',':
                ++m_pos;
                return TOKEN_COMMA;
            case ':':
                ++m_pos;
                return TOKEN_COLON;
            case '"': {
                ++m_pos;
                // Most strings end inside the buffer with no escape: one copy.
                const char* begin = buffer + m_pos;
                const char* end = buffer + m_len;
                const char* at = begin;
                while (at < end && !kStringStop[(unsigned char)*at]) ++at;
                if (at < end && *at == '"') {
                    text = std::string_view(begin, (size_t)(at - begin));
                    m_pos += (size_t)(at - begin) + 1;
                    return TOKEN_VALUE;
                }
                return ScanString(text);
            }
            default:
                break;
        }
        size_t n = MatchNumber();
        if (n == 0) n = MatchWord();
        if (n == 0) {
            ++m_pos;
            return TOKEN_ERROR;
        }
        text = std::string_view(m_buffer + m_pos, n);
        m_pos += n;
        return TOKEN_VALUE;
    }
}

// Runs the grammar over the tokens and hands each event to a Sink:
//     Start(name), End(name), Text(text), Value(name, text)
// (Value: an element holding one text, for Start, Text and End in turn)
// with texts as views that stay valid for the whole parse.
template <class Sink>
class JSONParser {
public:
    explicit JSONParser(Sink& sink) : m_sink(sink) {}

    bool Run(JSONScanner& scanner);

private:
    // The commonest runs of tokens, taken at once when the value is a text:
    // a member ("key" : value, token being the key) and an array element
    // after a comma. Each leaves in token the next token to handle.
    void Member(JSONScanner& scanner, Token& token);
    void ElementAfterComma(JSONScanner& scanner, Token& token);

    // Every open object or array takes two states (itself and the member or
    // element state above it), so the stack holds what the depth cap allows.
    static const int kMaxStates = 2 * NuvJSONFlexParser::kMaxDepth + 8;

    void Push(int state) {
        if (state == STATE_OBJECT || state == STATE_ARRAY) {
            if (++m_depth > NuvJSONFlexParser::kMaxDepth) m_tooDeep = true;
        }
        if (m_stateCount == kMaxStates) {
            m_tooDeep = true;
            return;
        }
        m_states[m_stateCount++] = state;
    }
    void Pop() {
        if (m_stateCount == 0) return;
        const int state = m_states[--m_stateCount];
        if (state == STATE_OBJECT || state == STATE_ARRAY) --m_depth;
    }
    // The names of the open elements, innermost last: views of the input.
    void StartElement() {
        m_sink.Start(m_token);
        m_names.push_back(m_token);
    }
    // A member's key, or an array element after a comma, is started only
    // once its value shows whether it holds a text alone (delivered in one
    // Value step) or more; whatever comes first delivers the start.
    void DeferStart(std::string_view name) {
        m_pending = name;
        m_hasPending = true;
    }
    void DeliverPending() {
        if (!m_hasPending) return;
        m_hasPending = false;
        m_sink.Start(m_pending);
        m_names.push_back(m_pending);
    }
    void EndElement() {
        if (m_names.empty()) return;
        m_sink.End(m_names.back());
        m_names.pop_back();
    }
    void Handle(Token token);

    Sink& m_sink;
    int m_states[kMaxStates];
    int m_stateCount = 0;
    std::vector<std::string_view> m_names;
    std::string_view m_token;
    std::string_view m_pending;
    bool m_hasPending = false;
    int m_depth = 0;
    bool m_tooDeep = false;
};

template <class Sink>
void JSONParser<Sink>::Handle(Token token) {
    switch (m_states[m_stateCount - 1]) {
        case STATE_ROOT:
            if (token == TOKEN_OPEN_OBJECT) {
                Push(STATE_OBJECT);
                Push(STATE_KEY);
            }
            break;
        case STATE_KEY:
            if (token == TOKEN_VALUE) {
                Pop();
                DeferStart(m_token);
                Push(STATE_COLON);
            } else if (token == TOKEN_CLOSE_OBJECT) {
                Pop();
                Pop();
                EndElement();
                Pop();
            }
            break;
        case STATE_COLON:
            if (token == TOKEN_COLON) {
                Pop();
                Push(STATE_VALUE);
            }
            break;
        case STATE_VALUE:
            if (token == TOKEN_VALUE) {
                if (m_hasPending) {
                    m_hasPending = false;
                    m_sink.Value(m_pending, m_token);
                } else {
                    m_sink.Text(m_token);
                    EndElement();
                }
                Pop();
            } else if (token == TOKEN_OPEN_OBJECT) {
                DeliverPending();
                Push(STATE_OBJECT);
                Push(STATE_KEY);
            } else if (token == TOKEN_OPEN_ARRAY) {
                DeliverPending();
                Push(STATE_ARRAY);
            }
            break;
        case STATE_OBJECT:
            if (token == TOKEN_COMMA) {
                Push(STATE_KEY);
            } else if (token == TOKEN_CLOSE_OBJECT) {
                EndElement();
                Pop();
                Pop();
            }
            break;
        case STATE_ARRAY:
            if (token == TOKEN_VALUE && m_stateCount < kMaxStates) {
                // An element that is a text alone: its start, text and end at once.
                m_sink.Value(std::string_view(), m_token);
            } else if (token == TOKEN_VALUE || token == TOKEN_OPEN_OBJECT || token == TOKEN_OPEN_ARRAY) {
                Push(STATE_VALUE);
                if (m_tooDeep) return;
                DeferStart(std::string_view());
                Handle(token);
            } else if (token == TOKEN_COMMA) {
                Push(STATE_VALUE);
                DeferStart(std::string_view());
            } else if (token == TOKEN_CLOSE_ARRAY) {
                EndElement();
                Pop();
                Pop();
            }
            break;
        default:
            break;
    }
}

template <class Sink>
void JSONParser<Sink>::Member(JSONScanner& scanner, Token& token) {
    const std::string_view key = m_token;
    Pop();  // the key
    token = scanner.Next(m_token);
    if (token != TOKEN_COLON) {
        DeferStart(key);
        Push(STATE_COLON);
        return;
    }
    token = scanner.Next(m_token);
    if (token == TOKEN_VALUE) {
        m_sink.Value(key, m_token);
        token = scanner.Next(m_token);
        return;
    }
    DeferStart(key);
    Push(STATE_VALUE);
}

template <class Sink>
void JSONParser<Sink>::ElementAfterComma(JSONScanner& scanner, Token& token) {
    token = scanner.Next(m_token);
    if (token == TOKEN_VALUE) {
        m_sink.Value(std::string_view(), m_token);
        token = scanner.Next(m_token);
        return;
    }
    Push(STATE_VALUE);
    DeferStart(std::string_view());
}

template <class Sink>
bool JSONParser<Sink>::Run(JSONScanner& scanner) {
    Push(STATE_ROOT);
    m_token = std::string_view("ROOT", 4);
    StartElement();
    Token token = scanner.Next(m_token);
    while (m_stateCount > 0) {
        if (token == TOKEN_END || token == TOKEN_ERROR) {
            DeliverPending();
            return token == TOKEN_END;
        }
        // Neither run pushes past the state stack's room: a member gives up
        // its key's state first, and an element needs one free state.
        const int state = m_states[m_stateCount - 1];
        if (state == STATE_KEY && token == TOKEN_VALUE) {
            Member(scanner, token);
            continue;
        }
        if (state == STATE_ARRAY && token == TOKEN_COMMA && m_stateCount < kMaxStates) {
            ElementAfterComma(scanner, token);
            continue;
        }
        Handle(token);
        // Nesting deeper than the cap is refused before anything deeper is delivered.
        if (m_tooDeep) {
            DeliverPending();
            return false;
        }
        // Once the top-level object has closed, the rest is not read.
        if (m_stateCount > 0) token = scanner.Next(m_token);
    }
    return true;
}

// Hands the events on to a listener (no element has attributes).
class ListenerSink : public NuvParseListenerSink {
public:
    using NuvParseListenerSink::NuvParseListenerSink;
    void Start(std::string_view name) { NuvParseListenerSink::Start(name, m_noAttributes); }
    void Value(std::string_view name, std::string_view text) {
        Start(name);
        Text(text);
        End(name);
    }

private:
    NuvParseAttributeList m_noAttributes;
};

template <class Sink>
bool Run(NuvStream* stream, Sink& sink, int heap) {
    NuvInputBuffer input(heap);
    input.Fill(stream);
    JSONScanner scanner(input.Data(), input.Size());
    JSONParser<Sink> parser(sink);
    return parser.Run(scanner);
}

}  // namespace

// Builds a data tree straight from the parser: the same steps as the
// listener operations, without engine strings or virtual calls.
class NuvJSONTreeSink {
public:
    explicit NuvJSONTreeSink(NuvDataTreeListener* tree) : m_tree(tree) {}
    void Start(std::string_view name) { m_tree->StartElement(name); }
    void End(std::string_view name) { m_tree->EndElement(name); }
    void Text(std::string_view text) { m_tree->AddText(text); }
    void Value(std::string_view name, std::string_view text) { m_tree->AddValue(name, text); }

private:
    NuvDataTreeListener* m_tree;
};

bool NuvJSONFlexParser::Parse(NuvStream* stream, NuvParseListener* listener, int heap) {
    if (listener == nullptr) return false;
    // A plain data tree is built directly; a listener of any other class
    // (a class derived from the tree included) gets its operations called.
    if (typeid(*listener) == typeid(NuvDataTreeListener)) {
        NuvJSONTreeSink sink(static_cast<NuvDataTreeListener*>(listener));
        return Run(stream, sink, heap);
    }
    ListenerSink sink(listener);
    return Run(stream, sink, heap);
}
