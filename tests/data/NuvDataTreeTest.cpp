#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "NuvDataTree.h"
#include "NuvJSONFlexParser.h"
#include "NuvParseListener.h"
#include "NuvStreamMemory.h"

namespace {

// Hands out its text a few bytes per read, so tokens straddle reads.
class ChunkStream : public NuvStreamMemory {
public:
    ChunkStream(const std::string& text, size_t chunk) : NuvStreamMemory(-1), m_chunk(chunk) {
        Write(text.data(), text.size());
        Rewind();
    }
    size_t Read(void* buffer, size_t length) override {
        return NuvStreamMemory::Read(buffer, length < m_chunk ? length : m_chunk);
    }

private:
    size_t m_chunk;
};

// Records the events as "S(name)", "T(text)" and "E(name)".
class EventLog : public NuvParseListener {
public:
    void OnStartElement(const NuvString& name, const NuvParseAttributeList& attributes) override {
        log += "S(" + std::string(name.c_str()) + ")";
        EXPECT_TRUE(attributes.empty());
    }
    void OnEndElement(const NuvString& name) override {
        log += "E(" + std::string(name.c_str(), name.size()) + ")";
    }
    void OnText(const NuvString& text) override { log += "T(" + std::string(text.data(), text.size()) + ")"; }
    std::string log;
};

bool ParseEvents(const std::string& json, std::string& log, size_t chunk = 8192) {
    ChunkStream stream(json, chunk);
    EventLog events;
    bool ok = NuvJSONFlexParser::Parse(&stream, &events, 0);
    log = events.log;
    return ok;
}

std::string ToJSON(const NuvDataTree& tree) {
    NuvStreamMemory out(-1);
    EXPECT_TRUE(tree.WriteJSON(&out));
    return std::string((const char*)out.GetBuffer(), (size_t)out.GetSize());
}

void ParseTree(NuvDataTreeListener& tree, const std::string& json) {
    ChunkStream stream(json, 8192);
    EXPECT_TRUE(tree.Parse(&NuvJSONFlexParser::Parse, &stream));
}

TEST(JSONParser, EventsFollowTheTokenRules) {
    struct Case {
        const char* json;
        bool ok;
        const char* events;
    } cases[] = {
        {"{\"a\":1}", true, "S(ROOT)S(a)T(1)E(a)E(ROOT)"},
        {"{}", true, "S(ROOT)E(ROOT)"},
        {" {\"a\":{}} ", true, "S(ROOT)S(a)E(a)E(ROOT)"},
        {"{\"a\":[1,\"x\",{\"b\":true},[]]}", true,
         "S(ROOT)S(a)S()T(1)E()S()T(x)E()S()S(b)T(true)E(b)E()S()E()E(a)E(ROOT)"},
        {"{\"a\":[1 2]}", true, "S(ROOT)S(a)S()T(1)E()S()T(2)E()E(a)E(ROOT)"},
        {"{\"a\":1 \"b\":2,\"c\":3}", true, "S(ROOT)S(a)T(1)E(a)S(c)T(3)E(c)E(ROOT)"},
        {"{\"a\":1,}", true, "S(ROOT)S(a)T(1)E(a)E(ROOT)"},
        {"[1] 2 {\"a\":null}", true, "S(ROOT)S(a)T(null)E(a)E(ROOT)"},
        {"{\"a\":false} +", true, "S(ROOT)S(a)T(false)E(a)E(ROOT)"},
        {"{\"n\":-0012.50e+3}", true, "S(ROOT)S(n)T(-0012.50e+3)E(n)E(ROOT)"},
        {"{\"n\":1E5,\"m\":0}", true, "S(ROOT)S(n)T(1E5)E(n)S(m)T(0)E(m)E(ROOT)"},
        {"{\"a\":", true, "S(ROOT)S(a)"},
        {"{\"a\":\"open", true, "S(ROOT)S(a)"},
        {"{\"a\":[1,]}", true, "S(ROOT)S(a)S()T(1)E()S()"},
        {"{\"a\":+1}", false, "S(ROOT)S(a)"},
        {"{\"a\":1.}", false, "S(ROOT)S(a)T(1)E(a)"},
        {"{\"a\":tru}", false, "S(ROOT)S(a)"},
        {"{\"a\":truex}", false, "S(ROOT)S(a)T(true)E(a)"},
        {"{a:1}", false, "S(ROOT)"},
        {"{\"a\":\v1}", false, "S(ROOT)S(a)"},
        {"{\"a\":\xc3\xa9}", false, "S(ROOT)S(a)"},
        {"{\"a\":1e}", false, "S(ROOT)S(a)T(1)E(a)"},
    };
    for (const Case& c : cases) {
        for (size_t chunk : {size_t(8192), size_t(1), size_t(3)}) {
            std::string log;
            EXPECT_EQ(ParseEvents(c.json, log, chunk), c.ok) << c.json << " chunk " << chunk;
            EXPECT_EQ(log, c.events) << c.json << " chunk " << chunk;
        }
    }
}

TEST(JSONParser, StringEscapes) {
    struct Case {
        const char* body;  // between the quotes
        std::string text;
    } cases[] = {
        {"\\\"\\\\\\/\\b\\f\\n\\r\\t", "\"\\/\b\f\n\r\t"},
        {"\\u00e9\\u00C9", "\xc3\xa9\xc3\x89"},
        {"\\u20ac\\u0041",
         "\xe2\x82\xac"
         "A"},
        {"\\ud83d\\ude00", "\xf0\x9f\x98\x80"},
        {"x\\u0000y", "xy"},
        {"line\nbreak", "linebreak"},
        {"\\x41", "\\x41"},
        {"\\u12G4", "\\u12G4"},
        {"raw \xc3\xa9 \x80", "raw \xc3\xa9 \x80"},
    };
    for (const Case& c : cases) {
        std::string log;
        ASSERT_TRUE(ParseEvents(std::string("{\"k\":\"") + c.body + "\"}", log, 2)) << c.body;
        EXPECT_EQ(log, "S(ROOT)S(k)T(" + c.text + ")E(k)E(ROOT)") << c.body;
    }

    // A held high surrogate joins the next \u escape, even in a later string.
    std::string log;
    ASSERT_TRUE(ParseEvents("{\"a\":\"\\ud83d\",\"b\":\"\\ude00\"}", log));
    EXPECT_EQ(log, "S(ROOT)S(a)T()E(a)S(b)T(\xf0\x9f\x98\x80)E(b)E(ROOT)");

    // A token longer than the first buffer.
    std::string big(40000, 'q');
    ASSERT_TRUE(ParseEvents("{\"big\":\"" + big + "\",\"n\":" + std::string(20000, '7') + "}", log));
    EXPECT_EQ(log, "S(ROOT)S(big)T(" + big + ")E(big)S(n)T(" + std::string(20000, '7') + ")E(n)E(ROOT)");
}

TEST(JSONParser, NestingDepthIsCapped) {
    auto nested = [](int depth) {
        std::string s = "{\"a\":";
        for (int i = 1; i < depth; ++i) s += (i % 2) ? "[" : "{\"b\":";
        return s;
    };
    std::string log;
    EXPECT_TRUE(ParseEvents(nested(NuvJSONFlexParser::kMaxDepth), log));
    EXPECT_FALSE(ParseEvents(nested(NuvJSONFlexParser::kMaxDepth + 1), log));

    NuvDataTreeListener tree;
    ChunkStream stream(nested(100000) + "1", 8192);
    EXPECT_FALSE(NuvJSONFlexParser::Parse(&stream, &tree, 0));
}

// Elements below the top level are gathered while open and settled when they
// close; a name met again, at any depth, still finds its node, and an array
// element named by the parent's child count finds a key of that name.
TEST(DataTree, RepeatedNamesAtDepthReuseTheirNodes) {
    NuvDataTreeListener tree;
    ParseTree(
        tree,
        "{\"o\":{\"p\":{\"a\":1,\"b\":[\"x\"]},\"d\":\"ab\",\"q\":2,\"p\":{\"b\":[\"y\"],\"c\":3},"
        "\"d\":\"cd\"},"
        "\"k\":{\"1\":\"x\"},\"k\":[\"y\",\"z\"],\"w\":{\"k\":{\"1\":\"x\"},\"k\":[\"y\",\"z\"]},\"big\":[" +
            [] {
                std::string items;
                for (int i = 0; i < 3000; ++i) items += (i ? "," : "") + std::to_string(i);
                return items;
            }() +
            "],\"big\":[\"last\"]}");
    const NuvDataTree& p = tree.FindChild("o").FindChild("p");
    ASSERT_EQ(p.GetChildCount(), 3u);
    EXPECT_STREQ(p.GetChild(0).GetValue().c_str(), "1");
    // "b" reopened: its array goes on from its earlier element count.
    ASSERT_EQ(p.FindChild("b").GetChildCount(), 2u);
    EXPECT_STREQ(p.FindChild("b").FindChild("1").GetValue().c_str(), "y");
    EXPECT_STREQ(p.FindChild("c").GetValue().c_str(), "3");
    EXPECT_EQ(tree.FindChild("o").GetChildCount(), 3u);
    EXPECT_STREQ(tree.FindChild("o").FindChild("d").GetValue().c_str(), "abcd");

    // The key "1" is the name both array elements are given.
    const NuvDataTree& k = tree.FindChild("k");
    ASSERT_EQ(k.GetChildCount(), 1u);
    EXPECT_STREQ(k.GetChild(0).GetValue().c_str(), "xyz");
    // The same one level down, where elements wait as records until their parent closes.
    const NuvDataTree& wk = tree.FindChild("w").FindChild("k");
    ASSERT_EQ(wk.GetChildCount(), 1u);
    EXPECT_STREQ(wk.GetChild(0).GetValue().c_str(), "xyz");

    const NuvDataTree& big = tree.FindChild("big");
    // A long top-level array met again goes on from its element count.
    ASSERT_EQ(big.GetChildCount(), 3001u);
    EXPECT_STREQ(big.GetChild(2999).GetName().c_str(), "2999");
    EXPECT_STREQ(big.FindChild("1234").GetValue().c_str(), "1234");
    EXPECT_STREQ(big.FindChild("3000").GetValue().c_str(), "last");
}

TEST(DataTree, ListenerBuildsObjectsFromArraysAndJoinsRepeatedKeys) {
    NuvDataTreeListener tree;
    ParseTree(tree,
              "{\"list\":[10,\"x\",{\"k\":true}],\"dup\":\"ab\",\"dup\":\"cd\",\"empty\":{},"
              "\"t\":true,\"n\":12,\"s\":\"12\"}");
    const NuvDataTree& list = tree.FindChild("list");
    EXPECT_EQ(list.GetKind(), NuvDataTree::KIND_OBJECT);
    ASSERT_EQ(list.GetChildCount(), 3u);
    EXPECT_EQ(std::string(list.GetChild(0).GetName().c_str()), "0");
    EXPECT_EQ(std::string(list.FindChild("1").GetValue().c_str()), "x");
    bool flag = false;
    EXPECT_TRUE(list.FindChild("2").FindChild("k").GetBool(flag));
    EXPECT_TRUE(flag);

    NuvString dup;
    EXPECT_TRUE(tree.FindChild("dup").GetString(dup));
    EXPECT_EQ(std::string(dup.c_str()), "abcd");
    EXPECT_EQ(tree.GetChildCount(), 6u);

    const NuvDataTree& empty = tree.FindChild("empty");
    EXPECT_TRUE(empty.IsValid());
    EXPECT_EQ(empty.GetKind(), NuvDataTree::KIND_NONE);
    EXPECT_FALSE(empty.GetString(dup));

    int n = 0;
    EXPECT_TRUE(tree.FindChild("n").GetInt(n));
    EXPECT_EQ(n, 12);
    EXPECT_TRUE(tree.FindChild("s").GetInt(n));
    EXPECT_FALSE(tree.FindChild("t").GetInt(n));
    EXPECT_EQ(ToJSON(tree).substr(ToJSON(tree).find("\"t\"")), "\"t\":\"true\",\"n\":\"12\",\"s\":\"12\"}");
}

// A listener of a derived class gets the listener operations; a plain tree
// is built by the parser directly. Both must give the same tree.
class DerivedTree : public NuvDataTreeListener {};

TEST(DataTree, DirectBuildMatchesListenerOperations) {
    const char* docs[] = {
        "{\"list\":[10,\"x\",{\"k\":true}],\"dup\":\"ab\",\"dup\":\"cd\",\"empty\":{}}",
        "{\"e\":\"\\u00e9\\\"q\\\" \\ud83d\\ude00\\x\\n\",\"k\\u0041\":\"\\ud83d\",\"l\":\"\\ude00\"}",
        "{\"ROOT\":{\"a\":1},\"b\":[[1,2],[3,[4]]],\"c\":{\"d\":{\"e\":null}},\"c\":{\"d\":{\"f\":-1.5e3}}}",
        "{\"m\":{\"0\":\"a\",\"x\":\"b\"},\"m\":[\"c\",\"d\",[\"e\"] \"f\"],\"n\":[[1,2],[3,4]],\"n\":[[5]]}",
        "{\"a\":[1,2,\"b\":3,\"c\":{\"ROOT\":4,\"d\":5,\"d\":6}}",
        "{\"open\":{\"a\":[1,\"tw",  // ends inside a string
        "{\"bad\":1,\"x\":tru}",     // stops at a byte that starts no token
    };
    for (const char* doc : docs) {
        NuvDataTreeListener direct;
        DerivedTree derived;
        NuvStreamMemory first((void*)doc, std::strlen(doc), std::strlen(doc), -1);
        NuvStreamMemory second((void*)doc, std::strlen(doc), std::strlen(doc), -1);
        EXPECT_EQ(NuvJSONFlexParser::Parse(&first, &direct, 0),
                  NuvJSONFlexParser::Parse(&second, &derived, 0))
            << doc;
        direct.Parse(&NuvJSONFlexParser::Parse, nullptr);  // closes what the document left open
        derived.Parse(&NuvJSONFlexParser::Parse, nullptr);
        EXPECT_EQ(ToJSON(direct), ToJSON(derived)) << doc;
    }
}

TEST(DataTree, InvalidNodeIgnoresChangesAndFailsGetters) {
    NuvDataTree root;
    root.AddChild("a").SetInt(5);
    NuvDataTree& missing = root.FindChild("zz");
    EXPECT_FALSE(missing.IsValid());
    EXPECT_FALSE(root.GetChild(1).IsValid());
    EXPECT_FALSE(missing.FindChild("a").IsValid());

    NuvDataTree& same = missing.SetValue("x").AddChild("c").AddArrayElement();
    EXPECT_EQ(&same, &missing);
    missing.Assign(root);
    missing = root;
    EXPECT_EQ(missing.GetChildCount(), 0u);
    EXPECT_EQ(missing.GetKind(), NuvDataTree::KIND_NONE);

    NuvString s("keep");
    int i = 7;
    int64_t l = 8;
    bool b = true;
    EXPECT_FALSE(missing.GetString(s));
    EXPECT_FALSE(missing.GetInt(i));
    EXPECT_FALSE(missing.GetInt64(l));
    EXPECT_FALSE(missing.GetBool(b));
    EXPECT_EQ(std::string(s.c_str()), "keep");
    EXPECT_EQ(i, 7);

    EXPECT_TRUE(root.FindChild("a").GetInt(i));
    EXPECT_EQ(i, 5);
    root.FindChild("a").SetInt64(-9000000000LL);
    EXPECT_TRUE(root.FindChild("a").GetInt64(l));
    EXPECT_EQ(l, -9000000000LL);

    // Assign keeps the name and copies the subtree, also from inside itself.
    NuvDataTree& a = root.FindChild("a");
    a.AddChild("inner").SetValue("v");
    root.Assign(a);
    EXPECT_TRUE(root.GetName().empty());
    EXPECT_EQ(std::string(root.FindChild("inner").GetValue().c_str()), "v");
}

TEST(DataTree, WriterQuotesAndEscapes) {
    NuvDataTree root;
    root.AddChild("s").SetValue(NuvString("tab\there\x01 \"q\" \\ / \xc3\xa9\r\n\b\f\x1f", 26));
    root.AddChild("n").SetInt(12);
    root.AddChild("none");
    NuvDataTree& arr = root.AddChild("arr");
    arr.AddArrayElement().SetValue("1");
    arr.AddArrayElement().AddChild("k").SetValue("v");
    arr.AddArrayElement().AddArrayElement().SetValue("nested");
    root.AddChild("obj").AddChild("x").AddArrayElement();
    EXPECT_EQ(ToJSON(root),
              "{\"s\":\"tab\\there\\u0001 \\\"q\\\" \\\\ / "
              "\xc3\xa9\\r\\n\\b\\f\\u001f\",\"n\":\"12\",\"none\":\"\","
              "\"arr\":[\"1\",{\"k\":\"v\"},\"\"],\"obj\":{\"x\":[\"\"]}}");
    EXPECT_EQ(ToJSON(NuvDataTree()), "{}");
}

TEST(DataTree, NestedTextRoundTrips) {
    const std::string json =
        "{\"user\":{\"id\":\"42\",\"name\":\"J\\u00f6rg \\\"J\\\"\",\"tags\":[\"a\",\"b\"],"
        "\"stats\":{\"wins\":3,\"ratio\":0.5,\"flags\":[true,false]}},\"empty\":{},\"tab\":\"\\t\"}";
    NuvDataTreeListener first;
    ParseTree(first, json);
    std::string written = ToJSON(first);
    EXPECT_EQ(
        written,
        "{\"user\":{\"id\":\"42\",\"name\":\"J\xc3\xb6rg \\\"J\\\"\",\"tags\":{\"0\":\"a\",\"1\":\"b\"},"
        "\"stats\":{\"wins\":\"3\",\"ratio\":\"0.5\",\"flags\":{\"0\":\"true\",\"1\":\"false\"}}},\"empty\":"
        "\"\",\"tab\":\"\\t\"}");
    NuvDataTreeListener second;
    ParseTree(second, written);
    EXPECT_EQ(ToJSON(second), written);

    // A copied tree is independent of its source.
    NuvDataTree copy(first);
    first.FindChild("user").FindChild("id").SetValue("7");
    EXPECT_EQ(std::string(copy.FindChild("user").FindChild("id").GetValue().c_str()), "42");
}

// Array elements read from JSON are named by their index only when asked:
// the names still answer look-ups, stay put, and follow a copied subtree into
// a tree that outlives the one it came from.
TEST(DataTree, ArrayElementsAnswerToTheirIndexNames) {
    NuvDataTree copy;
    std::string_view copiedName;
    {
        NuvDataTreeListener tree;
        ParseTree(tree, "{\"list\":[\"a\",{\"k\":[\"b\",\"c\"]},\"d\"]}");
        const NuvDataTree& list = tree.FindChild("list");
        ASSERT_EQ(list.GetChildCount(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(list.GetChild(i).GetNameView(), std::to_string(i));
            EXPECT_EQ(&list.FindChild(std::to_string(i).c_str()), &list.GetChild(i));
        }
        // Only the exact decimal text names an element.
        for (const char* other : {"01", "+1", "1 ", "", "3", "18446744073709551617"})
            EXPECT_FALSE(list.FindChild(other).IsValid()) << other;

        // Readers of one tree may ask for a name at once; every view is the same text.
        const NuvDataTree& inner = list.FindChild("1").FindChild("k");
        std::string_view seen[2];
        std::thread reader([&] { seen[0] = inner.GetChild(1).GetNameView(); });
        seen[1] = inner.GetChild(1).GetNameView();
        reader.join();
        EXPECT_EQ(seen[0].data(), seen[1].data());
        EXPECT_EQ(seen[0], "1");

        copy = list;
        copiedName = copy.GetChild(2).GetNameView();
        EXPECT_EQ(std::string(copy.FindChild("1").FindChild("k").GetChild(1).GetName().c_str()), "1");
    }
    EXPECT_EQ(copiedName, "2");
    EXPECT_EQ(std::string(copy.FindChild("2").GetValue().c_str()), "d");
    EXPECT_EQ(ToJSON(copy), "{\"0\":\"a\",\"1\":{\"k\":{\"0\":\"b\",\"1\":\"c\"}},\"2\":\"d\"}");
}

// Nodes below a root live in the root's storage: copies, moves and
// assignments between roots and nodes of other trees keep every text and
// child, and a root moved elsewhere takes its nodes along.
TEST(DataTree, CopiesAndMovesKeepWholeSubtrees) {
    auto build = [](const char* tag) {
        NuvDataTree tree;
        NuvDataTree& list = tree.AddChild("list");
        for (int i = 0; i < 100; ++i) {
            NuvDataTree& item = list.AddArrayElement();
            item.AddChild("id").SetInt(i);
            item.AddChild("tag").SetValue((std::string(tag) + std::string(40, 'x')).c_str());
        }
        return tree;
    };
    const std::string expected = ToJSON(build("a"));

    // Roots moved around a growing vector keep their contents.
    std::vector<NuvDataTree> roots;
    for (int i = 0; i < 20; ++i) roots.push_back(build("a"));
    for (const NuvDataTree& root : roots) EXPECT_EQ(ToJSON(root), expected);

    // A moved root leaves an empty one behind; moving a node below a root copies it.
    NuvDataTree moved(std::move(roots[0]));
    EXPECT_EQ(ToJSON(moved), expected);
    EXPECT_EQ(roots[0].GetChildCount(), 0u);
    NuvDataTree item(std::move(moved.FindChild("list").GetChild(7)));
    EXPECT_EQ(ToJSON(moved), expected);
    int id = 0;
    EXPECT_TRUE(item.FindChild("id").GetInt(id));
    EXPECT_EQ(id, 7);

    // A node below one root takes a subtree of another tree, which then dies.
    {
        NuvDataTree other = build("b");
        moved.FindChild("list").GetChild(0) = other.FindChild("list").GetChild(1);
        roots[1] = std::move(other);
    }
    EXPECT_EQ(moved.FindChild("list").GetChild(0).FindChild("tag").GetValue(),
              NuvString((std::string("b") + std::string(40, 'x')).c_str()));
    EXPECT_TRUE(moved.FindChild("list").GetChild(0).FindChild("id").GetInt(id));
    EXPECT_EQ(id, 1);
    EXPECT_EQ(roots[1].FindChild("list").GetChildCount(), 100u);

    // A node takes the tree it lives in; the root then takes a node of itself.
    const std::string before = ToJSON(moved);
    moved.FindChild("list").GetChild(2).Assign(moved);
    EXPECT_EQ(ToJSON(moved.FindChild("list").GetChild(2)), before);
    moved.FindChild("list").GetChild(2).FindChild("list").GetChild(5).AddChild("name").SetValue("five");
    moved = moved.FindChild("list").GetChild(2).FindChild("list").GetChild(5);
    EXPECT_TRUE(moved.FindChild("id").GetInt(id));
    EXPECT_EQ(id, 5);
    EXPECT_EQ(moved.FindChild("name").GetValue(), NuvString("five"));
    EXPECT_EQ(moved.GetKind(), NuvDataTree::KIND_OBJECT);
}

// A tree emptied or replaced while a parser is still delivering events into
// it: the listener forgets what was open and goes on from the root.
TEST(DataTree, ListenerFollowsATreeReplacedMidParse) {
    NuvDataTreeListener tree;
    NuvDataTree& content = tree;
    ChunkStream first("{\"a\":{\"b\":[1,2,{\"c\":", 8192);
    NuvJSONFlexParser::Parse(&first, &tree, 0);  // leaves a, b and its third element open
    NuvDataTree other;
    other.AddChild("z").SetValue("1");
    content = std::move(other);
    NuvParseAttributeList none;
    tree.OnText("x");
    tree.OnEndElement("c");
    tree.OnStartElement("d", none);
    tree.OnText("y");
    tree.OnEndElement("d");
    EXPECT_EQ(ToJSON(tree), "{\"z\":\"1\",\"d\":\"y\"}");

    ChunkStream second("{\"a\":{\"b\":[1,", 8192);
    NuvJSONFlexParser::Parse(&second, &tree, 0);
    content.Assign(NuvDataTree());
    ParseTree(tree, "{\"k\":[\"v\"]}");
    EXPECT_EQ(ToJSON(tree), "{\"k\":{\"0\":\"v\"}}");
}

}  // namespace
