// The server's one reading of a request, without sockets: each rule of the
// head and the body as a table, every case read from its bytes all at once
// and one byte at a time (as a client may trickle them), with the same
// outcome; and what the HTTP library is handed for a whole request.
#include <gtest/gtest.h>

#include <string>

#include "ZovRequestReader.h"

namespace {

using namespace std::string_literals;
using Step = ZovRequestReader::Step;

constexpr size_t kHead = 256, kLines = 8, kBody = 64;

struct Outcome {
    Step step = Step::kMore;
    int status = 0;
    std::string request;  // kWhole: what the library is handed
    std::string left;     // kWhole: the bytes left for the next request

    bool operator==(const Outcome& other) const {
        return step == other.step && status == other.status && request == other.request && left == other.left;
    }
};

void PrintTo(const Outcome& outcome, std::ostream* out) {
    *out << "step " << int(outcome.step) << ", status " << outcome.status << ", request \"" << outcome.request
         << "\", left \"" << outcome.left << "\"";
}

Outcome ReadAtOnce(const std::string& bytes) {
    ZovRequestReader reader(kHead, kLines, kBody);
    std::string in = bytes;
    Outcome outcome;
    outcome.step = reader.Read(in);
    outcome.status = reader.Status();
    if (outcome.step == Step::kWhole) outcome.request = reader.Take(in);
    outcome.left = outcome.step == Step::kWhole ? in : "";
    return outcome;
}

Outcome ReadByteByByte(const std::string& bytes) {
    ZovRequestReader reader(kHead, kLines, kBody);
    std::string in;
    Outcome outcome;
    size_t at = 0;
    while (at < bytes.size() && outcome.step == Step::kMore) {
        in += bytes[at++];
        outcome.step = reader.Read(in);
    }
    outcome.status = reader.Status();
    in += bytes.substr(at);
    if (outcome.step == Step::kWhole) outcome.request = reader.Take(in);
    outcome.left = outcome.step == Step::kWhole ? in : "";
    return outcome;
}

TEST(RequestReader, ReadsEachRuleTheSameWayWholeOrTrickled) {
    const std::string get = "GET /a HTTP/1.1\r\nHost: x\r\n";
    const std::string post = "POST /a HTTP/1.1\r\nHost: x\r\n";
    const std::string chunked = post + "Transfer-Encoding: chunked\r\n\r\n";
    struct Case {
        const char* what;
        std::string bytes;
        Step step;
        int status;             // kRefused
        std::string request;    // kWhole
        std::string left = "";  // kWhole: the next request's bytes
    };
    const Case cases[] = {
        // Whole requests, and what the library is handed.
        {"a head alone", get + "\r\n", Step::kWhole, 0, get + "\r\n"},
        {"blank lines before it", "\r\n\r\n" + get + "\r\n", Step::kWhole, 0, get + "\r\n"},
        {"header lines as read", "GET /a HTTP/1.0\r\nX-A:\t b \r\n\r\n", Step::kWhole, 0,
         "GET /a HTTP/1.0\r\nX-A: b\r\n\r\n"},
        {"one range and an expectation left out", get + "Range: bytes=0-0\r\nExpect: 100-continue\r\n\r\n",
         Step::kWhole, 0, get + "\r\n"},
        // The library inflates a body whose head names a coding: it never
        // sees one.
        {"a body sent as it is", post + "Content-Encoding: Identity\r\nContent-Length: 2\r\n\r\nok",
         Step::kWhole, 0, post + "Content-Length: 2\r\n\r\nok"},
        {"a body by its length, the next request left", post + "content-length: 5\r\n\r\nhelloGET /b",
         Step::kWhole, 0, post + "Content-Length: 5\r\n\r\nhello", "GET /b"},
        {"a chunked body decoded, extensions and trailers dropped",
         chunked + "3;a=b\r\nhel\r\n2 ; c\r\nlo\r\n0\r\nX-T: 1\r\n\r\nGET /b", Step::kWhole, 0,
         post + "Content-Length: 5\r\n\r\nhello", "GET /b"},
        {"an empty chunked body", chunked + "0\r\n\r\n", Step::kWhole, 0, post + "Content-Length: 0\r\n\r\n"},
        // Unfinished.
        {"a head not ended", get, Step::kMore, 0, ""},
        {"a body not whole", post + "Content-Length: 5\r\n\r\nhel", Step::kMore, 0, ""},
        {"a chunked body not ended", chunked + "3\r\nhel\r\n", Step::kMore, 0, ""},
        // What another parser could read differently.
        {"a bare LF hiding a range", get + "X-A: b\nRange: bytes=0-0,1-1\r\n\r\n", Step::kRefused, 400, ""},
        {"a head ended by bare LFs", "GET /a HTTP/1.1\n\n", Step::kRefused, 400, ""},
        {"a bare CR", get + "X-A: b\rRange: bytes=0-0\r\n\r\n", Step::kRefused, 400, ""},
        {"a NUL", "GET /a\0b HTTP/1.1\r\n\r\n"s, Step::kRefused, 400, ""},
        {"a control byte", get + "X-A: \x01\r\n\r\n", Step::kRefused, 400, ""},
        {"a folded line", get + "X-A: b\r\n Range: bytes=0-0\r\n\r\n", Step::kRefused, 400, ""},
        {"a line without a name", get + "just words\r\n\r\n", Step::kRefused, 400, ""},
        {"a space before the colon", get + "Content-Length : 5\r\n\r\nhello", Step::kRefused, 400, ""},
        {"a request line of four parts", "GET /a b HTTP/1.1\r\n\r\n", Step::kRefused, 400, ""},
        {"another version", "GET /a HTTP/2.0\r\n\r\n", Step::kRefused, 400, ""},
        {"two lengths", post + "Content-Length: 1\r\nContent-Length: 1\r\n\r\nx", Step::kRefused, 400, ""},
        {"a length and a coding", post + "Content-Length: 1\r\nTransfer-Encoding: chunked\r\n\r\n",
         Step::kRefused, 400, ""},
        {"another coding", post + "Transfer-Encoding: gzip\r\n\r\n", Step::kRefused, 400, ""},
        // A compressed body, refused before a byte of it is read.
        {"a gzip body", post + "Content-Encoding: gzip\r\nContent-Length: 9\r\n\r\n", Step::kRefused, 415,
         ""},
        {"a brotli body", post + "content-encoding: br\r\n\r\n", Step::kRefused, 415, ""},
        {"codings in a list", post + "Content-Encoding: identity, deflate\r\n\r\n", Step::kRefused, 415, ""},
        {"a length not a number", post + "Content-Length: +5\r\n\r\nhello", Step::kRefused, 400, ""},
        {"a chunk size read two ways", chunked + "0x5\r\nhello\r\n0\r\n\r\n", Step::kRefused, 400, ""},
        {"a chunk line ended by a bare LF", chunked + "5\nhello\r\n0\r\n\r\n", Step::kRefused, 400, ""},
        {"a chunk longer than its size", chunked + "2\r\nhello\r\n0\r\n\r\n", Step::kRefused, 400, ""},
        {"a chunk size that is no number", chunked + "zz\r\n", Step::kRefused, 400, ""},
        // Bounds.
        {"too many header lines",
         get + "X: 1\r\nX: 2\r\nX: 3\r\nX: 4\r\nX: 5\r\nX: 6\r\nX: 7\r\nX: 8\r\n\r\n", Step::kRefused, 431,
         ""},
        {"a head too large", get + "X-Pad: " + std::string(kHead, 'p') + "\r\n\r\n", Step::kRefused, 431, ""},
        {"a head that never ends", get + "X-Pad: " + std::string(kHead, 'p'), Step::kRefused, 431, ""},
        {"more than one range", get + "Range: bytes=0-0,2-2\r\n\r\n", Step::kRefused, 416, ""},
        {"a length above the limit", post + "Content-Length: 65\r\n\r\n", Step::kRefused, 413, ""},
        {"a chunk above the limit", chunked + "41\r\n", Step::kRefused, 413, ""},
        {"a chunk size of nine digits", chunked + "000000001\r\nx\r\n0\r\n\r\n", Step::kRefused, 413, ""},
        {"small chunks past the limit",
         chunked + "20\r\n" + std::string(32, 'x') + "\r\n20\r\n" + std::string(32, 'x') +
             "\r\n1\r\nx\r\n0\r\n\r\n",
         Step::kRefused, 413, ""},
        // A decoded byte costs its chunk line: the raw bytes count.
        {"chunk extensions past the limit",
         chunked + "1;" + std::string(30, 'e') + "\r\nx\r\n1;" + std::string(30, 'e') + "\r\nx\r\n0\r\n\r\n",
         Step::kRefused, 413, ""},
        {"trailers past the limit", chunked + "1\r\nx\r\n0\r\nX-T: " + std::string(60, 't') + "\r\n\r\n",
         Step::kRefused, 413, ""},
    };
    for (const Case& c : cases) {
        const Outcome expected{c.step, c.status, c.request, c.left};
        EXPECT_EQ(ReadAtOnce(c.bytes), expected) << c.what << ": read at once";
        EXPECT_EQ(ReadByteByByte(c.bytes), expected) << c.what << ": read byte by byte";
    }
}

TEST(RequestReader, ReadsTheNextRequestAfterTakingOne) {
    ZovRequestReader reader(kHead, kLines, kBody);
    std::string in = "POST /a HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 2\r\n\r\n";
    EXPECT_EQ(reader.Read(in), Step::kMore);
    EXPECT_TRUE(reader.HeadRead());
    EXPECT_TRUE(reader.ExpectsContinue());
    in += "okGET /b HTTP/1.1\r\n\r\n";
    ASSERT_EQ(reader.Read(in), Step::kWhole);
    EXPECT_EQ(reader.Take(in), "POST /a HTTP/1.1\r\nContent-Length: 2\r\n\r\nok");
    EXPECT_FALSE(reader.Started());
    EXPECT_FALSE(reader.ExpectsContinue());
    ASSERT_EQ(reader.Read(in), Step::kWhole);
    EXPECT_EQ(reader.Take(in), "GET /b HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(in.empty());
}

}  // namespace
