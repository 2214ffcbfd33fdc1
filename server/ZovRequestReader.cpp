#include "ZovRequestReader.h"

#include <cctype>

namespace {

constexpr size_t kMaxChunkLine = 1024;
constexpr size_t kMaxChunkDigits = 8;

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// A control byte other than a tab (CR and LF are the line ends' alone).
bool IsControl(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && byte != '\t') || byte == 0x7f;
}

// A method's or a header name's character.
bool IsTokenChar(char c) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte)) return true;
    for (const char* other = "!#$%&'*+-.^_`|~"; *other; ++other) {
        if (c == *other) return true;
    }
    return false;
}

bool IsToken(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (!IsTokenChar(c)) return false;
    }
    return true;
}

bool HasControl(std::string_view text) {
    for (char c : text) {
        if (IsControl(c)) return true;
    }
    return false;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

ZovRequestReader::ZovRequestReader(size_t maxHeadBytes, size_t maxHeaderCount, size_t maxBodyBytes)
    : m_maxHeadBytes(maxHeadBytes), m_maxHeaderCount(maxHeaderCount), m_maxBodyBytes(maxBodyBytes) {}

ZovRequestReader::Step ZovRequestReader::Refuse(int status, const char* problem) {
    m_status = status;
    m_problem = problem;
    return Step::kRefused;
}

ZovRequestReader::Step ZovRequestReader::Read(std::string& in) {
    if (m_status) return Step::kRefused;
    if (m_whole) return Step::kWhole;
    if (!m_headRead) {
        const Step head = ReadHead(in);
        if (head != Step::kWhole) return head;
        if (!m_framed) {
            m_whole = true;
            return Step::kWhole;
        }
    }
    if (!m_chunked) {
        if (in.size() < m_bodyLength) return Step::kMore;
        m_whole = true;
        return Step::kWhole;
    }
    return ReadChunks(in);
}

ZovRequestReader::Step ZovRequestReader::ReadHead(std::string& in) {
    if (!m_started) {
        // Blank lines before a request are allowed and skipped.
        size_t lead = 0;
        while (lead < in.size() && (in[lead] == '\r' || in[lead] == '\n')) ++lead;
        in.erase(0, lead);
        if (in.empty()) return Step::kMore;
        m_started = true;
    }
    // Every line ends with CR LF: a CR or LF alone is read as a line's end by
    // some parsers and not by others, so it is refused, as is any other
    // control byte.
    size_t end = 0;
    size_t at = m_scanned;
    for (; at < in.size() && at < m_maxHeadBytes; ++at) {
        const char c = in[at];
        if (c == '\r') {
            if (at + 1 == in.size()) break;  // its LF may be on the way
            if (in[at + 1] != '\n') return Refuse(400, "the request head holds a bare CR");
            continue;
        }
        if (c == '\n') {
            if (at == 0 || in[at - 1] != '\r') return Refuse(400, "the request head holds a bare LF");
            if (at >= 3 && in.compare(at - 3, 2, "\r\n") == 0) {
                end = at + 1;
                break;
            }
            continue;
        }
        if (c == '\0') return Refuse(400, "the request head holds a NUL byte");
        if (IsControl(c)) return Refuse(400, "the request head holds a control byte");
    }
    m_scanned = at;
    if (end == 0) {
        if (in.size() >= m_maxHeadBytes) return Refuse(431, "the request head is too large");
        return Step::kMore;
    }
    // The head without its blank line: the request line and header lines.
    const std::string_view head(in.data(), end - 2);
    const size_t lineEnd = head.find("\r\n");
    const std::string_view requestLine = head.substr(0, lineEnd);
    const size_t firstSpace = requestLine.find(' ');
    const size_t lastSpace = requestLine.rfind(' ');
    if (firstSpace == std::string_view::npos || firstSpace == lastSpace ||
        requestLine.find(' ', firstSpace + 1) != lastSpace || !IsToken(requestLine.substr(0, firstSpace)) ||
        lastSpace == firstSpace + 1 ||
        (requestLine.substr(lastSpace + 1) != "HTTP/1.1" && requestLine.substr(lastSpace + 1) != "HTTP/1.0"))
        return Refuse(400, "the request line is not understood");
    m_head.assign(requestLine);
    m_head += "\r\n";
    const Step lines = ReadHeaderLines(head.substr(lineEnd + 2));
    if (lines == Step::kRefused) return lines;
    in.erase(0, end);
    m_headRead = true;
    return Step::kWhole;
}

ZovRequestReader::Step ZovRequestReader::ReadHeaderLines(std::string_view lines) {
    size_t lengths = 0, codings = 0;
    bool lengthValid = true;
    while (!lines.empty()) {
        const size_t stop = lines.find("\r\n");
        const std::string_view line = lines.substr(0, stop);
        lines.remove_prefix(stop == std::string_view::npos ? lines.size() : stop + 2);
        if (++m_headerLines > m_maxHeaderCount) return Refuse(431, "the request has too many header lines");
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos || !IsToken(line.substr(0, colon)))
            return Refuse(400, "a header line is not understood");
        const std::string_view name = line.substr(0, colon);
        const std::string_view value = Trim(line.substr(colon + 1));
        if (EqualsNoCase(name, "Content-Length")) {
            ++lengths;
            lengthValid = !value.empty() && value.size() <= 18;
            size_t length = 0;
            for (char c : value) {
                lengthValid = lengthValid && c >= '0' && c <= '9';
                length = length * 10 + size_t(c - '0');
            }
            m_bodyLength = length;
        } else if (EqualsNoCase(name, "Transfer-Encoding")) {
            ++codings;
            m_chunked = EqualsNoCase(value, "chunked");
        } else if (EqualsNoCase(name, "Range")) {
            // One range is ignored: the answer is the whole content (which
            // the library would otherwise cut, and still call whole).
            if (value.find(',') != std::string_view::npos) return Refuse(416, "byte ranges are not served");
        } else if (EqualsNoCase(name, "Content-Encoding")) {
            // Bodies are read as sent: a compressed one would be inflated
            // past every bound counted here. Nothing the game sends is
            // compressed, and the library never sees the header (it would
            // inflate on its sight).
            if (!EqualsNoCase(value, "identity")) return Refuse(415, "a compressed body is not accepted");
        } else if (EqualsNoCase(name, "Expect")) {
            m_expectsContinue = EqualsNoCase(value, "100-continue");
        } else {
            m_head.append(name);
            m_head += ": ";
            m_head.append(value);
            m_head += "\r\n";
        }
    }
    if (lengths > 1 || codings > 1 || (lengths && codings) || (codings && !m_chunked) || !lengthValid)
        return Refuse(400, "the body's framing is not understood");
    if (!m_chunked && m_bodyLength > m_maxBodyBytes) return Refuse(413, "the body is too large");
    m_framed = lengths || codings;
    return Step::kWhole;
}

// Decodes the chunks that have arrived; a chunk's size is known from its
// line, before its bytes are read.
ZovRequestReader::Step ZovRequestReader::ReadChunks(std::string& in) {
    for (;;) {
        const size_t stop = in.find("\r\n");
        if (stop == std::string::npos) {
            if (in.size() > kMaxChunkLine) return Refuse(400, "a chunk's line is too long");
            break;
        }
        const std::string_view line(in.data(), stop);
        if (stop > kMaxChunkLine || HasControl(line)) return Refuse(400, "a chunk's line is not understood");
        if (m_trailers) {
            // Trailer lines up to a blank one, counted with the head's lines;
            // the library is not handed them.
            if (m_raw + stop + 2 > m_maxBodyBytes) return Refuse(413, "the body is too large");
            if (stop > 0) {
                if (++m_headerLines > m_maxHeaderCount)
                    return Refuse(431, "the request has too many trailer lines");
                if (!IsToken(line.substr(0, line.find(':'))) || line.find(':') == std::string_view::npos)
                    return Refuse(400, "a trailer line is not understood");
            }
            m_raw += stop + 2;
            in.erase(0, stop + 2);
            if (stop == 0) {
                m_whole = true;
                return Step::kWhole;
            }
            continue;
        }
        size_t size = 0, digits = 0;
        for (; digits < line.size() && HexDigit(line[digits]) >= 0; ++digits) {
            if (digits == kMaxChunkDigits) return Refuse(413, "the body is too large");
            size = size * 16 + size_t(HexDigit(line[digits]));
        }
        if (digits == 0) return Refuse(400, "a chunk's size is not a number");
        const std::string_view rest = Trim(line.substr(digits));
        if (!rest.empty() && rest.front() != ';') return Refuse(400, "a chunk's line is not understood");
        // The raw bytes count: sizes, extensions and line ends with the data.
        const size_t raw = stop + 2 + (size ? size + 2 : 0);
        if (m_body.size() + size > m_maxBodyBytes || m_raw + raw > m_maxBodyBytes)
            return Refuse(413, "the body is too large");
        if (size == 0) {
            m_trailers = true;
            m_raw += raw;
            in.erase(0, raw);
            continue;
        }
        if (in.size() < raw) break;
        if (in.compare(stop + 2 + size, 2, "\r\n") != 0)
            return Refuse(400, "a chunk does not end where its size says");
        m_body.append(in, stop + 2, size);
        m_raw += raw;
        in.erase(0, raw);
    }
    if (m_raw + in.size() > m_maxBodyBytes) return Refuse(413, "the body is too large");
    return Step::kMore;
}

std::string ZovRequestReader::Take(std::string& in) {
    std::string request = std::move(m_head);
    if (m_framed) {
        if (!m_chunked) {
            m_body.assign(in, 0, m_bodyLength);
            in.erase(0, m_bodyLength);
        }
        request += "Content-Length: " + std::to_string(m_body.size()) + "\r\n\r\n";
        request += m_body;
    } else {
        request += "\r\n";
    }
    Clear();
    return request;
}
