#include "NuvJSONFlexParser.h"

#include <cstdint>
#include <cstring>
#include <deque>
#include <utility>
#include <vector>

#include "NuvParseListener.h"
#include "NuvStream.h"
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

const size_t kInitialBuffer = 16384;
const size_t kReadBlock = 8192;

// Splits the stream into JSON tokens.
class JSONScanner {
public:
    explicit JSONScanner(NuvStream* stream)
        : m_stream(stream),
          m_buffer(kInitialBuffer),
          m_pos(0),
          m_len(0),
          m_eof(stream == nullptr),
          m_highSurrogate(0) {}

    Token Next(NuvString& text);

private:
    // The byte at offset ahead of the read position, or -1 at the end.
    int Peek(size_t ahead) {
        if (m_pos + ahead < m_len) return (unsigned char)m_buffer[m_pos + ahead];
        while (m_pos + ahead >= m_len) {
            if (!Fill()) return -1;
        }
        return (unsigned char)m_buffer[m_pos + ahead];
    }

    bool Fill() {
        if (m_eof) return false;
        if (m_pos > 0) {
            std::memmove(m_buffer.data(), m_buffer.data() + m_pos, m_len - m_pos);
            m_len -= m_pos;
            m_pos = 0;
        }
        if (m_buffer.size() - m_len < kReadBlock) m_buffer.resize(m_buffer.size() * 2);
        size_t got = m_stream->Read(m_buffer.data() + m_len, kReadBlock);
        if (got == 0) {
            m_eof = true;
            return false;
        }
        m_len += got;
        return true;
    }

    static bool IsDigit(int c) { return c >= '0' && c <= '9'; }
    static int HexValue(int c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    size_t MatchNumber();
    // The rest of a string whose end is not in the buffer or that holds escapes.
    Token ScanString(NuvString& text);
    void AppendCodePoint(NuvString& text, uint32_t cp);

    NuvStream* m_stream;
    std::vector<char> m_buffer;
    size_t m_pos;
    size_t m_len;
    bool m_eof;
    uint32_t m_highSurrogate;  // held high surrogate of a \u escape, 0 when none
};

// Length of the number at the read position (0 when none starts there).
size_t JSONScanner::MatchNumber() {
    size_t i = 0;
    if (Peek(0) == '-') i = 1;
    if (!IsDigit(Peek(i))) return 0;
    while (IsDigit(Peek(i))) ++i;
    if (Peek(i) == '.' && IsDigit(Peek(i + 1))) {
        i += 1;
        while (IsDigit(Peek(i))) ++i;
    }
    int e = Peek(i);
    if (e == 'e' || e == 'E') {
        size_t j = i + 1;
        int sign = Peek(j);
        if (sign == '+' || sign == '-') ++j;
        if (IsDigit(Peek(j))) {
            while (IsDigit(Peek(j))) ++j;
            i = j;
        }
    }
    return i;
}

void JSONScanner::AppendCodePoint(NuvString& text, uint32_t cp) {
    char out[4];
    size_t n = 0;
    if (cp == 0) return;
    if (cp < 0x80) {
        out[n++] = (char)cp;
    } else if (cp < 0x800) {
        out[n++] = (char)(0xC0 | (cp >> 6));
        out[n++] = (char)(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out[n++] = (char)(0xE0 | (cp >> 12));
        out[n++] = (char)(0x80 | ((cp >> 6) & 0x3F));
        out[n++] = (char)(0x80 | (cp & 0x3F));
    } else {
        out[n++] = (char)(0xF0 | ((cp >> 18) & 0x07));
        out[n++] = (char)(0x80 | ((cp >> 12) & 0x3F));
        out[n++] = (char)(0x80 | ((cp >> 6) & 0x3F));
        out[n++] = (char)(0x80 | (cp & 0x3F));
    }
    text.append(out, n);
}

Token JSONScanner::ScanString(NuvString& text) {
    text.clear();
    for (;;) {
        // A run of plain bytes is taken at once.
        size_t run = m_pos;
        while (run < m_len && !kStringStop[(unsigned char)m_buffer[run]]) ++run;
        if (run > m_pos) {
            text.append(m_buffer.data() + m_pos, run - m_pos);
            m_pos = run;
        }
        int c = Peek(0);
        if (c < 0) return TOKEN_END;
        ++m_pos;
        if (c == '"') return TOKEN_VALUE;
        if (c == '\n') continue;
        if (c != '\\') {
            text += (char)c;
            continue;
        }
        int e = Peek(0);
        const char* simple = nullptr;
        switch (e) {
            case '"':
                simple = "\"";
                break;
            case '\\':
                simple = "\\";
                break;
            case '/':
                simple = "/";
                break;
            case 'b':
                simple = "\b";
                break;
            case 'f':
                simple = "\f";
                break;
            case 'n':
                simple = "\n";
                break;
            case 'r':
                simple = "\r";
                break;
            case 't':
                simple = "\t";
                break;
            default:
                break;
        }
        if (simple) {
            ++m_pos;
            text.append(simple, 1);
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
                    AppendCodePoint(text, cp);
                } else if (cp >= 0xD800 && cp <= 0xDBFF) {
                    m_highSurrogate = cp;
                } else {
                    AppendCodePoint(text, cp);
                }
                continue;
            }
        }
        // Any other escape keeps its backslash; what follows reads normally.
        text += '\\';
    }
}

Token JSONScanner::Next(NuvString& text) {
    for (;;) {
        if (m_pos >= m_len && !Fill()) return TOKEN_END;
        const char* buffer = m_buffer.data();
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
                    text.assign(begin, (size_t)(at - begin));
                    m_pos += (size_t)(at - begin) + 1;
                    return TOKEN_VALUE;
                }
                return ScanString(text);
            }
            default:
                break;
        }
        size_t n = MatchNumber();
        if (n == 0) {
            static const char* const kWords[3] = {"true", "false", "null"};
            for (const char* word : kWords) {
                size_t len = std::strlen(word);
                size_t i = 0;
                while (i < len && Peek(i) == (unsigned char)word[i]) ++i;
                if (i == len) {
                    n = len;
                    break;
                }
            }
        }
        if (n == 0) {
            ++m_pos;
            return TOKEN_ERROR;
        }
        Peek(n - 1);
        text.assign(m_buffer.data() + m_pos, n);
        m_pos += n;
        return TOKEN_VALUE;
    }
}

class JSONParser {
public:
    explicit JSONParser(NuvParseListener* listener) : m_listener(listener) {}

    bool Run(JSONScanner& scanner);

private:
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
    // The name stack holds strings of its own. A key is scanned into the
    // token string, which then takes its place on the stack, and the string
    // it replaces becomes the token string: no name is copied.
    NuvString*& NextName() {
        if (m_nameCount == m_names.size()) {
            m_nameStrings.emplace_back();
            m_names.push_back(&m_nameStrings.back());
        }
        return m_names[m_nameCount++];
    }
    void StartElement() {
        m_listener->OnStartElement(*m_token, m_noAttributes);
        std::swap(NextName(), m_token);
    }
    void StartArrayElement() {
        NuvString& name = *NextName();
        name.clear();
        m_listener->OnStartElement(name, m_noAttributes);
    }
    void EndElement() {
        if (m_nameCount == 0) return;
        m_listener->OnEndElement(*m_names[m_nameCount - 1]);
        --m_nameCount;
    }
    void Handle(Token token);

    NuvParseListener* m_listener;
    int m_states[kMaxStates];
    int m_stateCount = 0;
    std::deque<NuvString> m_nameStrings;
    std::vector<NuvString*> m_names;
    size_t m_nameCount = 0;
    NuvString m_firstToken;
    NuvString* m_token = &m_firstToken;
    NuvParseAttributeList m_noAttributes;
    int m_depth = 0;
    bool m_tooDeep = false;
};

void JSONParser::Handle(Token token) {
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
                StartElement();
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
                m_listener->OnText(*m_token);
                EndElement();
                Pop();
            } else if (token == TOKEN_OPEN_OBJECT) {
                Push(STATE_OBJECT);
                Push(STATE_KEY);
            } else if (token == TOKEN_OPEN_ARRAY) {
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
            if (token == TOKEN_VALUE || token == TOKEN_OPEN_OBJECT || token == TOKEN_OPEN_ARRAY) {
                Push(STATE_VALUE);
                if (m_tooDeep) return;
                StartArrayElement();
                Handle(token);
            } else if (token == TOKEN_COMMA) {
                Push(STATE_VALUE);
                StartArrayElement();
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

bool JSONParser::Run(JSONScanner& scanner) {
    Push(STATE_ROOT);
    m_token->assign("ROOT", 4);
    StartElement();
    while (m_stateCount > 0) {
        Token token = scanner.Next(*m_token);
        if (token == TOKEN_END) return true;
        if (token == TOKEN_ERROR) return false;
        Handle(token);
        // Nesting deeper than the cap is refused before anything deeper is delivered.
        if (m_tooDeep) return false;
    }
    return true;
}

}  // namespace

bool NuvJSONFlexParser::Parse(NuvStream* stream, NuvParseListener* listener, int) {
    if (listener == nullptr) return false;
    JSONScanner scanner(stream);
    JSONParser parser(listener);
    return parser.Run(scanner);
}
