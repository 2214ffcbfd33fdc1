/*
 * Checks that a text is one complete JSON object or array, without building anything from it. The
 * constructor does all the work: it runs a recursive descent over the text, in which the methods
 * share one position that only moves forward. A method that fails leaves that position at the byte
 * it could not accept, and the constructor turns it into the offset, line and column of the
 * problem.
 */
#include "NuvJSONCheck.h"

#include <cstring>

NuvJSONCheck::NuvJSONCheck(const void* data, size_t size)
    : m_text(static_cast<const char*>(data)), m_size(data ? size : 0) {
    // With null data the size is 0, so the check fails at offset 0 without reading the pointer.
    SkipSpace();
    const int first = Peek();
    m_intact = (first == '{' || first == '[') && Value(0);
    if (m_intact) {
        SkipSpace();
        // Only white space may follow the value: "{} x" fails at offset 3.
        m_intact = m_pos == m_size;
    }
    // For "[1,]" this is 3, the bracket found where a value was due.
    m_offset = m_intact ? 0 : m_pos;
    if (m_intact) return;
    // Line and column are counted only after a failure, so an intact text is not scanned twice.
    // Columns count bytes, not characters.
    for (size_t i = 0; i < m_offset; ++i) {
        if (m_text[i] == '\n') {
            ++m_line;
            m_column = 1;
        } else {
            ++m_column;
        }
    }
}

void NuvJSONCheck::SkipSpace() {
    while (m_pos < m_size) {
        const char c = m_text[m_pos];
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
        ++m_pos;
    }
}

bool NuvJSONCheck::Literal(const char* word) {
    const size_t length = std::strlen(word);
    // Advances one byte at a time, so "trux" fails at its x and not at its start.
    for (size_t i = 0; i < length; ++i, ++m_pos)
        if (Peek() != word[i]) return false;
    return true;
}

bool NuvJSONCheck::Number() {
    if (Peek() == '-') ++m_pos;
    // A leading zero stands alone: for "012" this accepts the 0, and the caller then refuses the 1
    // because it is neither a comma nor a closing bracket.
    if (Peek() == '0') {
        ++m_pos;
    } else if (Peek() >= '1' && Peek() <= '9') {
        while (Peek() >= '0' && Peek() <= '9') ++m_pos;
    } else {
        return false;
    }
    if (Peek() == '.') {
        ++m_pos;
        if (!(Peek() >= '0' && Peek() <= '9')) return false;
        while (Peek() >= '0' && Peek() <= '9') ++m_pos;
    }
    if (Peek() == 'e' || Peek() == 'E') {
        ++m_pos;
        if (Peek() == '+' || Peek() == '-') ++m_pos;
        if (!(Peek() >= '0' && Peek() <= '9')) return false;
        while (Peek() >= '0' && Peek() <= '9') ++m_pos;
    }
    return true;
}

bool NuvJSONCheck::String() {
    ++m_pos;  // the opening quote
    for (;;) {
        const int c = Peek();
        if (c < 0x20) return false;  // the end of the text, or a raw control byte
        if (c == '"') {
            ++m_pos;
            return true;
        }
        if (c != '\\') {
            ++m_pos;
            continue;
        }
        ++m_pos;
        const int escape = Peek();
        if (escape == 'u') {
            ++m_pos;
            for (int i = 0; i < 4; ++i, ++m_pos) {
                const int h = Peek();
                const bool hex = (h >= '0' && h <= '9') || (h >= 'a' && h <= 'f') || (h >= 'A' && h <= 'F');
                if (!hex) return false;
            }
        } else if (escape >= 0 && std::strchr("\"\\/bfnrt", escape)) {
            ++m_pos;
        } else {
            return false;
        }
    }
}

bool NuvJSONCheck::Value(int depth) {
    switch (Peek()) {
        case '"':
            return String();
        case 't':
            return Literal("true");
        case 'f':
            return Literal("false");
        case 'n':
            return Literal("null");
        case '{':
        case '[': {
            // Bounds the recursion, and with it the stack a deeply nested text can use. The
            // outermost container has depth 0, so kMaxDepth levels are accepted.
            if (depth >= kMaxDepth) return false;
            const bool object = Peek() == '{';
            const char close = object ? '}' : ']';
            ++m_pos;
            SkipSpace();
            // An empty container is accepted only here, before the loop; after a comma another
            // element must follow.
            if (Peek() == close) {
                ++m_pos;
                return true;
            }
            for (;;) {
                if (object) {
                    if (Peek() != '"' || !String()) return false;
                    SkipSpace();
                    if (Peek() != ':') return false;
                    ++m_pos;
                    SkipSpace();
                }
                if (!Value(depth + 1)) return false;
                SkipSpace();
                if (Peek() == close) {
                    ++m_pos;
                    return true;
                }
                if (Peek() != ',') return false;
                ++m_pos;
                SkipSpace();
            }
        }
        default:
            // Anything else must be a number, so a stray character or the end of the text fails
            // there without moving the position.
            return Number();
    }
}
