#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "NuvApplicationParameters.h"
#include "NuvStringPool.h"
#include "PlatformUtilities.h"
#include "SharedResourceHolder.h"
#include "TouchSwipeRecord.h"

namespace {
NuvVector2 V(float x, float y) {
    NuvVector2 v;
    v.x = x;
    v.y = y;
    return v;
}

// Logical screen with left bound 200 (distance limit 10) and right bound
// 1000 (speed limit 200 units a second).
class SwipeTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_parameters.m_virtualScreen.left = 200;
        m_parameters.m_virtualScreen.right = 1000;
        ResetSwipeLimits();
    }
    void TearDown() override { ResetSwipeLimits(); }
    NuvApplicationParameters m_parameters;
};
}  // namespace

TEST_F(SwipeTest, DistanceAndSpeedLimits) {
    struct Case {
        NuvVector2 displacement;
        float time;
        bool swipe;
    };
    const Case cases[] = {
        {V(0, 0), 0.01f, false},         // no movement
        {V(6, 8), 0.05f, true},          // length 10 at 200/s: exactly the limits
        {V(6, 7.9f), 0.01f, false},      // just short of the distance
        {V(40, 0), 0.2f, true},          // 200/s
        {V(40, 0), 0.21f, false},        // slower
        {V(100, 0), 0.0f, false},        // no duration
        {V(100, 0), 0.0000005f, false},  // below 1e-6 s
        {V(-30, -40), 0.1f, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsSwipeMotion(c.displacement, c.time), c.swipe)
            << c.displacement.x << "," << c.displacement.y << " in " << c.time;
}

TEST_F(SwipeTest, TheRecordTimesFromBeginToEndOnly) {
    TouchSwipeRecord record;
    EXPECT_FALSE(record.IsActive());
    record.Update(1.0f);  // not active: nothing
    record.Begin(V(100, 100));
    record.Update(0.05f);
    record.Update(0.05f);
    record.End(V(140, 100));
    record.Update(5.0f);  // after the end: nothing
    EXPECT_FLOAT_EQ(record.GetTime(), 0.1f);
    EXPECT_FALSE(record.IsActive());
    EXPECT_TRUE(record.IsSwipe());  // 40 units in 0.1 s

    record.Begin(V(0, 0));  // a new touch starts from 0; the end keeps its value
    EXPECT_FLOAT_EQ(record.GetTime(), 0.0f);
    EXPECT_FLOAT_EQ(record.GetEnd().x, 140.0f);
    record.End(V(0, 0));
    EXPECT_FALSE(record.IsSwipe());
}

TEST(WallClock, MicrosecondsSinceTheEpoch) {
    const int64_t before = std::chrono::duration_cast<std::chrono::microseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
    const int64_t now = GetWallClockMicroseconds();
    EXPECT_GE(now, before);
    EXPECT_LT(now - before, INT64_C(1000000));
}

TEST(SharedResourceHolder, ClearReleasesEveryReferenceOnceInListOrder) {
    std::vector<int> released;
    auto make = [&released](int id) {
        return SharedResourceHolder::Reference(new int(id), [&released](void* p) {
            released.push_back(*static_cast<int*>(p));
            delete static_cast<int*>(p);
        });
    };
    SharedResourceHolder holder;
    holder.Clear();  // empty: nothing
    holder.GetFirstList() = {make(1), make(2)};
    holder.GetSecondList() = {make(3)};
    SharedResourceHolder::Reference kept = holder.GetFirstList()[1];  // shared elsewhere too
    const size_t capacity = holder.GetFirstList().capacity();
    holder.Clear();
    EXPECT_EQ(released, (std::vector<int>{1, 3}));
    EXPECT_TRUE(holder.GetFirstList().empty());
    EXPECT_TRUE(holder.GetSecondList().empty());
    EXPECT_EQ(holder.GetFirstList().capacity(), capacity);
    kept.reset();
    EXPECT_EQ(released, (std::vector<int>{1, 3, 2}));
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
    ASSERT_EQ(g_requests.size(), 3u);
    EXPECT_EQ(g_requests[0].url, "https://example.org/a%20b");
    EXPECT_TRUE(g_requests[0].open);
    EXPECT_FALSE(g_requests[1].open);

    // Without a scheme no opener is asked.
    EXPECT_FALSE(CanOpenURL("no scheme here"));
}
