/*
 * Checks the wall clock against the standard library's and follows web addresses from escaping to
 * the platform's opener. RecordRequest takes the opener's place: it stores each escaped address
 * with a flag that tells opening from asking, and returns g_answer, which the test sets before the
 * calls. The handler is shared state, so it is set first and cleared with nullptr after them.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "NuvStringPool.h"
#include "PlatformUtilities.h"

TEST(WallClock, MicrosecondsSinceTheEpoch) {
    const int64_t before = std::chrono::duration_cast<std::chrono::microseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
    const int64_t now = GetWallClockMicroseconds();
    // The library's clock is read first, so the later reading can't be smaller, and the limit of a
    // million microseconds, one second, exposes a wrong unit or epoch.
    EXPECT_GE(now, before);
    EXPECT_LT(now - before, INT64_C(1000000));
}

namespace {
struct Request {
    std::string url;
    bool open;
};
std::vector<Request> g_requests;
bool g_answer = false;
bool RecordRequest(const NuvString& url, bool open) {
    g_requests.push_back({url.c_str(), open});
    return g_answer;
}
}  // namespace

TEST(OpenURL, AddressesArePercentEscapedAsUTF8) {
    if (!NuvStringPool::GetGlobal()) NuvStringPool::CreateGlobal(1024, 0);
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"https://example.org/a?b=1&c=d#top", "https://example.org/a?b=1&c=d#top"},
        {"https://example.org/two words", "https://example.org/two%20words"},
        {"https://example.org/caf\xC3\xA9", "https://example.org/caf%C3%A9"},
        {"https://example.org/100%\"<>", "https://example.org/100%25%22%3C%3E"},
        {"https://example.org/$(reboot);`x`|y", "https://example.org/$(reboot);%60x%60%7Cy"},
    };
    for (const Case& c : cases) EXPECT_EQ(EscapeURL(c.in), c.out) << c.in;

    g_requests.clear();
    SetURLHandler(RecordRequest);
    g_answer = true;
    OpenURL("https://example.org/a b");
    EXPECT_TRUE(CanOpenURL("mailto:x@example.org"));
    g_answer = false;
    EXPECT_FALSE(CanOpenURL("https://example.org"));
    SetURLHandler(nullptr);
    // One OpenURL and two CanOpenURL calls make three requests, and only the first has the open
    // flag set.
    ASSERT_EQ(g_requests.size(), 3u);
    EXPECT_EQ(g_requests[0].url, "https://example.org/a%20b");
    EXPECT_TRUE(g_requests[0].open);
    EXPECT_FALSE(g_requests[1].open);

    // Without a scheme no opener is asked.
    EXPECT_FALSE(CanOpenURL("no scheme here"));
}
