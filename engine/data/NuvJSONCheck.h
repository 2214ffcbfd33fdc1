#pragma once
// Finds where a JSON text stops being JSON, so that a damaged data file can be
// reported by line and column. The parser itself reads on past what it does
// not understand; this is the strict look taken before trusting a file.
//
//   NuvJSONCheck check(data, size);
//   if (!check.IsIntact())
//       NuvLog(..., "%s is damaged at line %d, column %d", path, check.GetLine(), check.GetColumn());

#include <cstddef>

class NuvJSONCheck {
public:
    // Deepest nesting of objects and arrays accepted, as in the parser.
    static const int kMaxDepth = 512;

    // One JSON value (an object or array at the top) with white space around it.
    NuvJSONCheck(const void* data, size_t size);

    bool IsIntact() const { return m_intact; }
    // Where the first fault lies: the byte offset, and its 1-based line and
    // column (the end of the text when the text stops too early).
    size_t GetOffset() const { return m_offset; }
    int GetLine() const { return m_line; }
    int GetColumn() const { return m_column; }

private:
    bool Value(int depth);
    bool String();
    bool Number();
    bool Literal(const char* word);
    void SkipSpace();
    int Peek() const { return m_pos < m_size ? static_cast<unsigned char>(m_text[m_pos]) : -1; }

    const char* m_text;
    size_t m_size;
    size_t m_pos = 0;
    bool m_intact = false;
    size_t m_offset = 0;
    int m_line = 1;
    int m_column = 1;
};
