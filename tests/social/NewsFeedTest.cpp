// The publisher's news feed: the property list reader (XML and binary) and
// its limits, the device and game filters, the new-items count against the
// archived document, a pulled feed from a loopback server, the pull as the
// game starts, the rows' heights and the page closed before its list came.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "HuxNewsFeed.h"
#include "HuxNewsWrapper.h"
#include "HuxPropertyList.h"
#include "LoopbackHttpsServer.h"
#include "LoopbackPageServer.h"
#include "NuvFilePath.h"
#include "NuvFileSystem.h"
#include "NuvHttpTransfer.h"
#include "NuvLinuxFileSystemDriver.h"
#include "NuvURLOpener.h"
#include "NuvUINode.h"
#include "QirWebView.h"
#include "UrlPictureView.h"
#include "ZovContentPages.h"
#include "ZovTestSupport.h"

namespace {

using HuxPropertyList::Value;

// An item dictionary with the given title and optional filters.
std::string Item(const std::string& title, const char* devices = nullptr, const char* apps = nullptr) {
    std::string xml = "<dict><key>title</key><string>" + title +
                      "</string><key>description</key><string>About " + title +
                      "</string><key>date</key><string>12.12.2026</string><key>url</key><string>https://"
                      "news.example/" +
                      title + "</string>";
    if (devices) xml += std::string("<key>devices</key><string>") + devices + "</string>";
    if (apps) xml += std::string("<key>apps</key><string>") + apps + "</string>";
    return xml + "</dict>";
}

std::string Document(const std::vector<std::string>& items) {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//x//DTD PLIST 1.0//EN\" "
        "\"x\">\n"
        "<plist version=\"1.0\"><dict><key>version</key><integer>3</integer><key>items</key><array>";
    for (const std::string& item : items) xml += item;
    return xml + "</array></dict></plist>";
}

std::vector<std::string> Items(int first, int count) {
    std::vector<std::string> items;
    for (int i = first; i < first + count; ++i) items.push_back(Item("n" + std::to_string(i)));
    return items;
}

// ---- binary property lists, built object by object ---------------------------

std::string BigEndian(uint64_t value, int bytes) {
    std::string out;
    for (int i = bytes - 1; i >= 0; --i) out += char((value >> (8 * i)) & 0xFF);
    return out;
}

// A marker with its count: in the low four bits, or after it as an integer.
std::string Marker(int kind, size_t count) {
    if (count < 15) return std::string(1, char(kind << 4 | int(count)));
    return std::string(1, char(kind << 4 | 0x0F)) + char(0x12) + BigEndian(count, 4);
}

std::string Ascii(const std::string& text) {
    return Marker(0x5, text.size()) + text;
}

std::string Utf16(const std::u16string& text) {
    std::string out = Marker(0x6, text.size());
    for (char16_t unit : text) out += BigEndian(unit, 2);
    return out;
}

// References are two bytes wide.
std::string Refs(const std::vector<size_t>& refs) {
    std::string out;
    for (size_t ref : refs) out += BigEndian(ref, 2);
    return out;
}

std::string ArrayOf(const std::vector<size_t>& refs) {
    return Marker(0xA, refs.size()) + Refs(refs);
}

std::string DictOf(const std::vector<size_t>& keys, const std::vector<size_t>& values) {
    return Marker(0xD, keys.size()) + Refs(keys) + Refs(values);
}

// The document of the objects (the top one first unless told), offsets four
// bytes wide.
std::string Binary(const std::vector<std::string>& objects, size_t top = 0) {
    std::string out = "bplist00";
    std::vector<size_t> offsets;
    for (const std::string& object : objects) {
        offsets.push_back(out.size());
        out += object;
    }
    const size_t table = out.size();
    for (size_t offset : offsets) out += BigEndian(offset, 4);
    out += std::string(6, '\0') + char(4) + char(2);
    return out + BigEndian(objects.size(), 8) + BigEndian(top, 8) + BigEndian(table, 8);
}

// Document(Items(0, 2)) in the binary form, the second item's title in UTF-16.
std::string BinaryDocument() {
    std::vector<std::string> o(18);
    o[0] = DictOf({1, 2}, {3, 4});
    o[1] = Ascii("version");
    o[2] = Ascii("items");
    o[3] = std::string(1, char(0x10)) + char(3);
    o[4] = ArrayOf({5, 6});
    // Each item: title, description, date, url (the keys shared).
    o[5] = DictOf({7, 8, 9, 10}, {11, 12, 13, 14});
    o[6] = DictOf({7, 8, 9, 10}, {15, 16, 13, 17});
    o[7] = Ascii("title");
    o[8] = Ascii("description");
    o[9] = Ascii("date");
    o[10] = Ascii("url");
    o[11] = Ascii("n0");
    o[12] = Ascii("About n0");
    o[13] = Ascii("12.12.2026");
    o[14] = Ascii("https://news.example/n0");
    o[15] = Utf16(u"n1");
    o[16] = Ascii("About n1");
    o[17] = Ascii("https://news.example/n1");
    return Binary(o);
}

class NewsFeedTest : public ::testing::Test {
protected:
    void SetUp() override {
        NuvFilePath::InitialisePool(256, 0);
        ASSERT_TRUE(NuvFileSystem::Mount("storage", new NuvLinuxFileSystemDriver(m_tmp.path().c_str())));
        HuxNewsFeed::Release();
        Feed()->SetAppId(NuvString("ZOV2"));
    }
    void TearDown() override {
        HuxNewsFeed::Release();
        NuvFileSystem::Shutdown();
    }
    static HuxNewsFeed* Feed() { return HuxNewsFeed::SharedNewsFeedManager(); }
    void SetArchivedAmount(int amount) {
        std::ofstream(m_tmp.path() + "/NewsFeedItemAmount.data") << "ZOVNEWS1\n" << amount << "\n";
    }

    zovtest::TempDir m_tmp{"news"};
};

TEST(HuxPropertyListTest, ReadsWritesAndRefuses) {
    Value root;
    ASSERT_TRUE(HuxPropertyList::Parse(Document({Item("a", "iPad"), "<dict/>"}), root));
    ASSERT_NE(root.Find("items"), nullptr);
    EXPECT_EQ(root.Find("items")->array.size(), 2u);
    EXPECT_EQ(root.Find("items")->array[0].GetString("devices"), "iPad");
    Value again;
    ASSERT_TRUE(HuxPropertyList::Parse(HuxPropertyList::Write(root), again));
    EXPECT_TRUE(again == root);
    // Markup characters in keys and texts come back as they were.
    Value marked;
    marked.kind = Value::DICT;
    Value text;
    text.text = "Tom & \"Jerry's\" <b>";
    marked.dict.push_back(Value::Member{"a<&>\"'", text});
    ASSERT_TRUE(HuxPropertyList::Parse(HuxPropertyList::Write(marked), again));
    EXPECT_EQ(again.GetString("a<&>\"'"), "Tom & \"Jerry's\" <b>");

    std::string deep = "<plist>";
    for (int i = 0; i < HuxPropertyList::kMaxDepth + 1; ++i) deep += "<array>";
    for (int i = 0; i < HuxPropertyList::kMaxDepth + 1; ++i) deep += "</array>";
    const std::string refused[] = {
        "bplist00\xd1\x01\x02",                                    // binary, cut short
        deep + "</plist>",                                         // too deep
        "<plist><dict><key>a</key></dict></plist>",                // key without value
        "<plist><dict><string>x</string></dict></plist>",          // value without key
        "<plist><array><string>open</array></plist>",              // unclosed
        std::string(HuxPropertyList::kMaxDocumentBytes + 1, ' '),  // too large
    };
    for (const std::string& text : refused) {
        Value out;
        EXPECT_FALSE(HuxPropertyList::Parse(text, out)) << text.substr(0, 40);
        EXPECT_TRUE(out.dict.empty() && out.array.empty());
    }
}

// A dictionary that repeats a key, or whose key holds a NUL, still equals
// itself read again and written and read back; order counts only among a
// repeated key's members.
TEST(HuxPropertyListTest, DictionariesCompareEntryByEntry) {
    using namespace std::string_literals;
    const auto Dict = [](const std::string& members) {
        return "<plist><dict>" + members + "</dict></plist>";
    };
    const std::string a1 = "<key>a</key><string>1</string>", a2 = "<key>a</key><string>2</string>",
                      b1 = "<key>b</key><string>1</string>", nul = "<key>a\0x</key><string>3</string>"s;
    struct Case {
        std::string left, right;
        bool equal;
    };
    const Case cases[] = {
        {Dict(a1 + a2), Dict(a1 + a2), true},
        {Dict(a1 + b1), Dict(b1 + a1), true},
        {Dict(a1 + a2 + b1), Dict(b1 + a1 + a2), true},
        {Dict(a1 + a2), Dict(a2 + a1), false},  // Find("a") answers differently
        {Dict(a1 + a1), Dict(a1 + a2), false},
        {Dict(a1 + nul), Dict(a1 + nul), true},
        {Dict(a1 + nul), Dict(a1), true},  // the NUL key is left out
    };
    for (const Case& c : cases) {
        Value left, right, again;
        ASSERT_TRUE(HuxPropertyList::Parse(c.left, left)) << c.left;
        ASSERT_TRUE(HuxPropertyList::Parse(c.right, right)) << c.right;
        EXPECT_EQ(left == right, c.equal) << c.left << " / " << c.right;
        ASSERT_TRUE(HuxPropertyList::Parse(HuxPropertyList::Write(left), again));
        EXPECT_TRUE(again == left) << c.left;
    }
}

TEST_F(NewsFeedTest, ReadItemsOfAFeedThatRepeatsAKeyStayRead) {
    std::vector<std::string> items = Items(0, 2);
    items.push_back("<dict><key>title</key><string>one</string><key>title</key><string>two</string></dict>");
    Feed()->ParseNewsFeed(Document(items));
    EXPECT_EQ(Feed()->GetNewItemsAmount(), 3);
    Feed()->MarkItemsAsRead();
    Feed()->ParseNewsFeed(Document(items));
    EXPECT_EQ(Feed()->GetNewItemsAmount(), 0);
}

TEST_F(NewsFeedTest, ItemsAreFilteredForThisDeviceAndGame) {
    struct Case {
        const char* model;
        const char* devices;
        const char* apps;
        bool kept;
    };
    const Case cases[] = {
        {"iPhone", nullptr, nullptr, true},
        {"iPhone", "", "", true},
        {"iPhone", "iPad, iPad mini", nullptr, false},
        {"iPhone", "IPHONE,ipad", nullptr, true},
        {"iPhone Simulator", "iphone", nullptr, true},
        {"iPod touch", "ipod", nullptr, true},
        {"iPod Touch", "ipad", nullptr, false},
        {"iPhone", nullptr, "zov1,zorbit", false},
        {"iPhone", nullptr, "zov1, ZOV2", true},
    };
    for (const Case& c : cases) {
        Feed()->SetDeviceModel(NuvString(c.model));
        Feed()->ParseNewsFeed(Document({Item("x", c.devices, c.apps)}));
        EXPECT_EQ(Feed()->GetItems().size(), c.kept ? 1u : 0u)
            << c.model << " / " << (c.devices ? c.devices : "-") << " / " << (c.apps ? c.apps : "-");
    }
}

TEST_F(NewsFeedTest, NewItemsAreCountedAgainstTheArchive) {
    // First download ever: every kept item is new, and both files are written.
    Feed()->ParseNewsFeed(Document(Items(0, 3)));
    EXPECT_EQ(Feed()->GetNewItemsAmount(), 3);
    EXPECT_EQ(Feed()->GetBadgeText(), "3");
    // The same document again: the archived count.
    SetArchivedAmount(1);
    Feed()->ParseNewsFeed(Document(Items(0, 3)));
    EXPECT_EQ(Feed()->GetNewItemsAmount(), 1);

    struct Case {
        int archived;
        int fresh;
        int expected;
    };
    const Case cases[] = {{5, 2, 5}, {5, 7, 7}, {0, 2, 2}};
    int next = 100;
    for (const Case& c : cases) {
        SetArchivedAmount(c.archived);
        std::vector<std::string> items = Items(0, 3);
        for (const std::string& item : Items(next, c.fresh)) items.push_back(item);
        next += c.fresh;
        Feed()->ParseNewsFeed(Document(items));
        EXPECT_EQ(Feed()->GetNewItemsAmount(), c.expected)
            << c.archived << " archived, " << c.fresh << " new";
        // The new document became the archive: the same again counts nothing more.
        Feed()->ParseNewsFeed(Document(items));
        EXPECT_EQ(Feed()->GetNewItemsAmount(), c.expected);
        Feed()->ParseNewsFeed(Document(Items(0, 3)));  // back to the base list for the next case
    }

    // Read: the badge hides and the count is kept as 0.
    Feed()->MarkItemsAsRead();
    EXPECT_FALSE(Feed()->IsBadgeVisible());
    EXPECT_EQ(Feed()->GetBadgeText(), "");
    Feed()->LoadArchivedNewItemsAmount();
    EXPECT_EQ(Feed()->GetNewItemsAmount(), 0);
}

TEST_F(NewsFeedTest, AnotherLanguageIsMatchedByTheArticleLink) {
    // title, its link's query, the document's language ("" none).
    auto document = [](const std::vector<std::pair<std::string, std::string>>& items, const char* language) {
        std::string xml = "<plist version=\"1.0\"><dict>";
        if (*language) xml += std::string("<key>language</key><string>") + language + "</string>";
        xml += "<key>items</key><array>";
        for (const auto& [title, link] : items)
            xml += "<dict><key>title</key><string>" + title +
                   "</string><key>url</key><string>https://news.example/" + link + "</string></dict>";
        return xml + "</array></dict></plist>";
    };
    Feed()->ParseNewsFeed(document({{"Friends", "1"}, {"Teams", "2"}}, ""));
    Feed()->MarkItemsAsRead();
    struct Case {
        std::vector<std::pair<std::string, std::string>> items;
        const char* language;
        int expected;
    } cases[] = {
        // The same articles in French: nothing new; a third article is.
        {{{"Amis", "1?lang=fr"}, {"Équipes", "2?lang=fr"}}, "fr", 0},
        {{{"Amis", "1?lang=fr"}, {"Équipes", "2?lang=fr"}, {"Niveaux", "3?lang=fr"}}, "fr", 1},
        // In one language an item changed under the same link is new again.
        {{{"Amis!", "1?lang=fr"}, {"Équipes", "2?lang=fr"}, {"Niveaux", "3?lang=fr"}}, "fr", 1},
        {{{"Freunde", "1?lang=de"}, {"Teams", "2?lang=de"}, {"Level", "3?lang=de"}}, "de", 0},
    };
    for (const Case& c : cases) {
        Feed()->ParseNewsFeed(document(c.items, c.language));
        EXPECT_EQ(Feed()->GetNewItemsAmount(), c.expected) << c.items.size() << " items in " << c.language;
        Feed()->MarkItemsAsRead();
    }
}

TEST_F(NewsFeedTest, ABrokenDocumentKeepsTheArchive) {
    Feed()->ParseNewsFeed(Document(Items(0, 2)));
    ASSERT_EQ(Feed()->GetNewItemsAmount(), 2);
    Feed()->ParseNewsFeed("bplist00 whatever");
    EXPECT_TRUE(Feed()->GetItems().empty());
    EXPECT_EQ(Feed()->GetNewItemsAmount(), 2);
    // The old archive still stands: the same list again is not new.
    SetArchivedAmount(0);
    Feed()->ParseNewsFeed(Document(Items(0, 2)));
    EXPECT_EQ(Feed()->GetNewItemsAmount(), 0);
}

// The binary form reads as the XML form of the same document: the same
// values, and the feed takes one for the other (nothing new when the server
// switches form).
TEST_F(NewsFeedTest, ABinaryFeedReadsAsItsXmlForm) {
    Value binary, xml;
    ASSERT_TRUE(HuxPropertyList::Parse(BinaryDocument(), binary));
    ASSERT_TRUE(HuxPropertyList::Parse(Document(Items(0, 2)), xml));
    EXPECT_TRUE(binary == xml);
    Feed()->ParseNewsFeed(BinaryDocument());
    ASSERT_EQ(Feed()->GetItems().size(), 2u);
    EXPECT_EQ(Feed()->GetItems()[1].GetString("title"), "n1");
    EXPECT_EQ(Feed()->GetNewItemsAmount(), 2);
    Feed()->MarkItemsAsRead();
    Feed()->ParseNewsFeed(Document(Items(0, 2)));
    EXPECT_EQ(Feed()->GetNewItemsAmount(), 0);

    // Scalars as the XML form writes them; UTF-16 text (a pair for one
    // character, a lone half replaced) as UTF-8.
    struct Scalar {
        std::string object;
        Value::Kind kind;
        const char* text;
    };
    const Scalar scalars[] = {
        {std::string(1, char(0x09)), Value::BOOLEAN, "true"},
        {std::string(1, char(0x08)), Value::BOOLEAN, "false"},
        {std::string(1, char(0x13)) + BigEndian(uint64_t(-5), 8), Value::INTEGER, "-5"},
        {std::string(1, char(0x11)) + BigEndian(65535, 2), Value::INTEGER, "65535"},
        {std::string(1, char(0x23)) + BigEndian(0x3FF8000000000000ull, 8), Value::REAL, "1.5"},
        {std::string(1, char(0x33)) + BigEndian(0x41D0000000000000ull, 8), Value::DATE,
         "2035-01-10T13:37:04Z"},
        {Marker(0x4, 3) + "abc", Value::DATA, "YWJj"},
        {Utf16(u"\u00c9t\U0001F984"), Value::STRING, "\xc3\x89t\xf0\x9f\xa6\x84"},
        {Utf16(u"a\xd800"), Value::STRING, "a\xef\xbf\xbd"},
    };
    for (const Scalar& scalar : scalars) {
        Value root;
        ASSERT_TRUE(HuxPropertyList::Parse(Binary({ArrayOf({1}), scalar.object}), root)) << scalar.text;
        ASSERT_EQ(root.array.size(), 1u);
        EXPECT_EQ(root.array[0].kind, scalar.kind) << scalar.text;
        EXPECT_EQ(root.array[0].text, scalar.text);
    }
}

// Every offset and reference is checked: a binary document that points
// outside itself, loops back on itself or unfolds its shared objects past the
// limits reads as nothing.
TEST_F(NewsFeedTest, ABinaryFeedThatDoesNotHoldTogetherIsRefused) {
    const std::string good = BinaryDocument();
    std::string outside = good;
    outside[outside.size() - 9] = char(0x7F);  // the top object past the count
    // The offset table past the end.
    const std::string table = good.substr(0, good.size() - 8) + BigEndian(good.size(), 8);
    std::string deep;
    {
        std::vector<std::string> nested;
        for (int i = 0; i < HuxPropertyList::kMaxDepth + 2; ++i) nested.push_back(ArrayOf({size_t(i + 1)}));
        nested.push_back(Ascii("end"));
        deep = Binary(nested);
    }
    const std::vector<size_t> many(70000, 1);
    const std::string refused[] = {
        good.substr(0, good.size() - 1),  // a trailer cut short
        outside,                          // no such top object
        table,                            // no such offset table
        Binary({ArrayOf({0})}),           // an array holding itself
        Binary(
            {DictOf({1}, {2}), std::string(1, char(0x10)) + char(1), Ascii("x")}),  // a key that is no text
        Binary({ArrayOf({1}), std::string(1, char(0x80)) + char(1)}),               // an identifier
        Binary({ArrayOf({1}), std::string(1, char(0x5A)) + "short"}),               // text past its object
        Binary({ArrayOf({5})}),                                                     // a reference to nothing
        deep,                                                                       // nested too deep
        Binary({ArrayOf(many), Ascii(std::string(64, 'x'))}),  // one text shared 70,000 times
    };
    for (const std::string& bytes : refused) {
        Value out;
        EXPECT_FALSE(HuxPropertyList::Parse(bytes, out)) << bytes.size() << " bytes";
        EXPECT_TRUE(out.dict.empty() && out.array.empty());
    }
}

// A row is as tall as its title and text (each at most 400) with 154 more,
// and 21 more again when the title is taller than 21.
TEST(NewsRowTest, ARowIsAsTallAsItsTitleAndText) {
    struct Case {
        float title, text, expected;
    };
    const Case cases[] = {
        {21, 90, 21 + 90 + 154},         // a title 21 high
        {22, 90, 22 + 90 + 154 + 21},    // taller
        {60, 900, 60 + 400 + 154 + 21},  // a long text is cut at 400
        {500, 0, 400 + 154 + 21},        // so is a long title
        {0, 0, 154},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(HuxNewsFeed::RowHeight(c.title, c.text), c.expected) << c.title << ", " << c.text;
}

// The game reads the feed as it starts: the badge counts the items new since
// the page was last read, every item on a first start. The game's own server
// answers at another port each start, and its feed is the same feed: its
// links are paths on it, taken on whichever server answered.
TEST_F(NewsFeedTest, TheFeedIsPulledAsTheGameStartsAndReadItemsStayRead) {
    const std::string path = "/mobile/tools/feeds/news.plist";
    std::vector<std::string> badges, links;
    for (int start = 0; start < 2; ++start) {
        socialtest::LoopbackPageServer server;
        server.Serve(path, ZovContentPages::NewsFeed("en"));
        HuxNewsFeed::Release();
        HuxNewsWrapper news(nullptr, NuvString((server.Base() + path).c_str()));
        ASSERT_TRUE(socialtest::PumpUntil([] { return !Feed()->IsLoading(); }));
        ASSERT_EQ(Feed()->GetItems().size(), 4u);
        badges.push_back(Feed()->GetBadgeText().c_str());
        EXPECT_EQ(Feed()->ItemLink(Feed()->GetItems()[0], "url"), server.Base() + "/news/1");
        EXPECT_EQ(Feed()->ItemLink(Feed()->GetItems()[0], "image"), server.Base() + "/news/pictures/1.png");
        Feed()->MarkItemsAsRead();  // the page read
    }
    EXPECT_EQ(badges, (std::vector<std::string>{"4", ""}));
    // A link elsewhere stands as it is.
    Value item;
    ASSERT_TRUE(HuxPropertyList::Parse(Document({Item("x")}), item));
    EXPECT_EQ(Feed()->ItemLink(item.Find("items")->array[0], "url"), "https://news.example/x");
}

// The page marks the items read only once it listed them: closed while its
// pull ran (or after it failed) it leaves them new.
TEST_F(NewsFeedTest, APageClosedBeforeItsListCameLeavesTheItemsNew) {
    Feed()->ParseNewsFeed(Document(Items(0, 3)));
    ASSERT_EQ(Feed()->GetNewItemsAmount(), 3);
    Feed()->InitializeNewsFeedVC();
    EXPECT_STREQ(Feed()->GetStatusText(), nullptr);  // no pull here, none failed
    Feed()->DismissNewsFeedVC();
    EXPECT_EQ(Feed()->GetNewItemsAmount(), 3);
    Feed()->InitializeNewsFeedVC();
    Feed()->ParseNewsFeed(Document(Items(0, 3)));  // the page's list arrives
    Feed()->DismissNewsFeedVC();
    EXPECT_EQ(Feed()->GetNewItemsAmount(), 0);
}

TEST_F(NewsFeedTest, PulledFeedFromTheServer) {
    socialtest::LoopbackPageServer server;
    server.Serve("/mobile/tools/feeds/news.plist", Document(Items(0, 4)));
    Feed()->ConfigureNewsFeed(NuvString((server.Base() + "/mobile/tools/feeds/news.plist").c_str()),
                              NuvString("ZOV2"));
    Feed()->PullFeed();
    Feed()->PullFeed();  // ignored while the first runs
    ASSERT_TRUE(socialtest::PumpUntil([] { return !Feed()->IsLoading(); }));
    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(Feed()->GetNewItemsAmount(), 4);
    // Learn more answers whether the item's page opened.
    SetURLHandler(+[](const NuvString&, bool) { return false; });
    EXPECT_FALSE(Feed()->OpenItem(0));
    SetURLHandler(+[](const NuvString&, bool) { return true; });
    EXPECT_TRUE(Feed()->OpenItem(0));
    EXPECT_FALSE(Feed()->OpenItem(4));
    SetURLHandler(nullptr);
    // A failed pull changes nothing.
    Feed()->ConfigureNewsFeed(NuvString((server.Base() + "/absent").c_str()), NuvString("ZOV2"));
    Feed()->PullFeed();
    ASSERT_TRUE(socialtest::PumpUntil([] { return !Feed()->IsLoading(); }));
    EXPECT_EQ(Feed()->GetNewItemsAmount(), 4);
    EXPECT_EQ(Feed()->GetItems().size(), 4u);
}

// The page's status line: loading during a pull, the offline text once it
// failed (not loading for ever), nothing once a retried pull brings items.
TEST_F(NewsFeedTest, AFailedPullSaysSoAndAPullAgainRetries) {
    socialtest::LoopbackPageServer server;
    Feed()->ConfigureNewsFeed(NuvString((server.Base() + "/news.plist").c_str()), NuvString("ZOV2"));
    Feed()->PullFeed();
    EXPECT_STREQ(Feed()->GetStatusText(), "[ID_SOCIAL_LOADING]");
    ASSERT_TRUE(socialtest::PumpUntil([] { return !Feed()->IsLoading(); }));
    EXPECT_TRUE(Feed()->HasFailed());
    EXPECT_STREQ(Feed()->GetStatusText(), "[ID_CONTENT_NOT_LOADED]");
    server.Serve("/news.plist", Document(Items(0, 2)));
    Feed()->PullFeed();
    EXPECT_FALSE(Feed()->HasFailed());
    ASSERT_TRUE(socialtest::PumpUntil([] { return !Feed()->IsLoading(); }));
    EXPECT_EQ(Feed()->GetStatusText(), nullptr);
    EXPECT_EQ(Feed()->GetItems().size(), 2u);
}

// A feed that trickles in a byte at a time fails at the time limit: the feed
// stops loading instead of waiting for ever.
TEST_F(NewsFeedTest, ATricklingFeedFailsAtTheTimeLimit) {
    vtest::TestPki pki(m_tmp.path());
    vtest::LoopbackHttpsServer server(pki);
    vtest::Reply slow;
    slow.body = Document(Items(0, 4));
    slow.trickleMilliseconds = 100;
    server.SetDefault(slow);
    NuvVector<NuvString> trusted;
    trusted.push_back(NuvString("127.0.0.1"));
    QirWebView::SetTrustedHosts(trusted);
    NuvHttpTransfer::SetTimeLimitCap(0.5f);
    Feed()->ConfigureNewsFeed(NuvString((server.Base() + "/news.plist").c_str()), NuvString("ZOV2"));
    const auto start = std::chrono::steady_clock::now();
    Feed()->PullFeed();
    const bool ended = socialtest::PumpUntil([] { return !Feed()->IsLoading(); });
    const auto took = std::chrono::steady_clock::now() - start;
    NuvHttpTransfer::SetTimeLimitCap(0.0f);
    QirWebView::SetTrustedHosts(NuvVector<NuvString>());
    ASSERT_TRUE(ended);
    EXPECT_LT(took, std::chrono::seconds(3));
    EXPECT_EQ(Feed()->GetNewItemsAmount(), 0);
}

}  // namespace

namespace {

// The rows' pictures: only PNG data within the size limit is kept, under one
// cache per address.
TEST(UrlPictureViewTest, OnlyPngPicturesWithinTheLimitAreLoaded) {
    zovtest::TempDir tmp{"pictures"};
    NuvFilePath::InitialisePool(256, 0);
    ASSERT_TRUE(NuvFileSystem::Mount("cache", new NuvLinuxFileSystemDriver(tmp.path().c_str())));
    socialtest::LoopbackPageServer server;
    server.Serve("/text.png", "not a picture");
    server.Serve("/huge.png", "\x89PNG\r\n\x1a\n" + std::string(UrlPictureView::kMaxPictureBytes, 'x'));
    NuvUINode node;
    node.SetVisible(true);
    for (const char* path : {"/text.png", "/huge.png", "/absent.png"}) {
        UrlPictureView picture(&node);
        picture.LoadImageFromURL(NuvString((server.Base() + path).c_str()));
        EXPECT_FALSE(node.IsVisible()) << path;  // hidden while it loads
        ASSERT_TRUE(socialtest::PumpUntil([&] { return !picture.IsLoading(); })) << path;
        EXPECT_FALSE(node.IsVisible()) << path;
        EXPECT_TRUE(UrlPictureView::FindCached(NuvString((server.Base() + path).c_str())).empty()) << path;
    }
    EXPECT_EQ(UrlPictureView::GetCachedCount(), 0);
    NuvFileSystem::Shutdown();
}

}  // namespace
