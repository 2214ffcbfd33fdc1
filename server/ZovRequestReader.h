// One reading of a request, the server's own: the rules its head and body
// meet, and the request the HTTP library then parses, rebuilt from what was
// read here so that the library cannot read it another way. The bytes come as
// they arrive; a request goes on only once it is whole, and is refused as soon
// as it breaks a rule, without sockets or threads.
//
//     ZovRequestReader reader(16 * 1024, 64, 256 * 1024);
//     in += bytes;                               // as they arrive
//     switch (reader.Read(in)) {
//         case ZovRequestReader::Step::kMore:    break;   // wait for more
//         case ZovRequestReader::Step::kRefused: Answer(reader.Status(), reader.Problem()); break;
//         case ZovRequestReader::Step::kWhole:   Hand(reader.Take(in)); break;   // ready for the next
//     }
//
// The head: a request line "METHOD TARGET HTTP/1.x" and header lines
// "Name: value", each ended by CR LF, then a blank line. Refused with
//   - 400 a bare CR or LF, a NUL or other control byte, a request line not of
//     that shape, a folded or nameless header line, a body framed twice (two
//     lengths, a length and a coding, a coding other than chunked),
//   - 431 a head above maxHeadBytes or with more than maxHeaderCount lines,
//   - 416 more than one byte range,
//   - 415 a Content-Encoding other than identity (bodies are read as sent:
//     nothing here or in the library inflates one),
//   - 413 a Content-Length above maxBodyBytes.
// The body: as its Content-Length says, or chunked (a size in at most eight
// hex digits, then an optional ";extension"; trailer lines after the last
// chunk, counted with the header lines). Its raw bytes, chunk lines and
// extensions included, count against maxBodyBytes (413 past it); a chunk
// line above 1 KiB or not of that shape is refused (400).
// What the library is handed: the request line, the header lines as read
// here (Range, Expect and Content-Encoding left out: one range is ignored,
// answers are whole; a 100-continue is the transport's to send; the library
// inflates a body whose head names a coding), and a body that is always
// framed by one Content-Length.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

class ZovRequestReader {
public:
    enum class Step { kMore, kWhole, kRefused };

    ZovRequestReader(size_t maxHeadBytes, size_t maxHeaderCount, size_t maxBodyBytes);

    // Reads on through `in`, which begins with this request's bytes (and may
    // hold the next one's after them). Blank lines before a request are
    // dropped from it, as is the head once read and each chunk once decoded.
    Step Read(std::string& in);
    // Once Read said kWhole: the request for the library. Its bytes leave
    // `in`, and the reader is ready for the next request.
    std::string Take(std::string& in);
    // Forgets the request being read (after a refusal).
    void Clear() { *this = ZovRequestReader(m_maxHeadBytes, m_maxHeaderCount, m_maxBodyBytes); }

    bool Started() const { return m_started; }  // a byte of the request came
    bool HeadRead() const { return m_headRead; }
    bool ExpectsContinue() const { return m_expectsContinue; }
    // Bytes of the request held here (the rebuilt head, the decoded body).
    size_t Held() const { return m_head.size() + m_body.size(); }
    // Once Read said kRefused: 400, 413, 415, 416 or 431 and why.
    int Status() const { return m_status; }
    const char* Problem() const { return m_problem; }

private:
    Step ReadHead(std::string& in);
    Step ReadHeaderLines(std::string_view lines);
    Step ReadChunks(std::string& in);
    Step Refuse(int status, const char* problem);

    size_t m_maxHeadBytes, m_maxHeaderCount, m_maxBodyBytes;
    bool m_started = false;
    bool m_headRead = false;
    size_t m_scanned = 0;  // where the search for the head's end resumes
    size_t m_headerLines = 0;
    bool m_chunked = false;
    bool m_framed = false;  // the head announced a body
    size_t m_bodyLength = 0;
    bool m_expectsContinue = false;
    bool m_trailers = false;  // chunked: the last chunk was read
    size_t m_raw = 0;         // chunked: the body's raw bytes read so far
    bool m_whole = false;
    std::string m_head;  // the head for the library, without its blank line
    std::string m_body;  // chunked: the body decoded so far
    int m_status = 0;
    const char* m_problem = "";
};
