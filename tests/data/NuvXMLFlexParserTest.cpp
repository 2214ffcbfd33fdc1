// The XML scanner's event stream and the parse tree built from it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "NuvParseTree.h"
#include "NuvStreamMemory.h"
#include "NuvXMLFlexParser.h"
#include "ZovLogCapture.h"
#include "ZovTestSupport.h"

namespace {

// Writes every event as a compact token: S(name;k=v,...) E(name) T(text).
class Recorder : public NuvParseListener {
public:
    std::string events;
    void OnStartElement(const NuvString& name, const NuvParseAttributeList& attributes) override {
        events += "S(" + std::string(name.c_str());
        const char* sep = ";";
        for (const NuvParseAttribute& a : attributes) {
            events += sep + std::string(a.first.c_str()) + "=" + a.second.c_str();
            sep = ",";
        }
        events += ")";
    }
    void OnEndElement(const NuvString& name) override { events += "E(" + std::string(name.c_str()) + ")"; }
    void OnText(const NuvString& text) override { events += "T(" + std::string(text.c_str()) + ")"; }
};

std::string Scan(const std::string& xml) {
    NuvStreamMemory stream((void*)xml.data(), xml.size(), xml.size(), 0);
    Recorder recorder;
    NuvXMLFlexParser::Parse(&stream, &recorder, 0);
    return recorder.events;
}

void ParseInto(NuvParseTree& tree, const std::string& xml) {
    NuvStreamMemory stream((void*)xml.data(), xml.size(), xml.size(), 0);
    NuvXMLFlexParser::Parse(&stream, &tree, 0);
}

}  // namespace

TEST(NuvXMLFlexParser, EventsFollowTheScannerRules) {
    struct Case {
        const char* xml;
        const char* events;
    } cases[] = {
        // Declaration gives no event; the line break before the root is text.
        {"<?xml version=\"1.0\"?>\n<root/>", "T(\n)S(root)E(root)"},
        // Empty-element tags, with and without blanks before "/>"; quotes of both kinds.
        {"<a x=\"1\" y='2'/>", "S(a;x=1,y=2)E(a)"},
        {"<a x=\"1\" y='2' \n/>", "S(a;x=1,y=2)E(a)"},
        // Without '=' or without quotes the attribute is present and empty.
        {"<a b c=5>", "S(a;b=,c=)"},
        // Only the last run of allowed characters survives.
        {"<a p=\"dir/sub/file.png\" u='h\xC3\xA9llo' s=\"two words\">", "S(a;p=file.png,u=llo,s=two words)"},
        {"<a q='say \"hi\"' r=\"it's\">", "S(a;q=say \"hi\",r=it's)"},
        // Entities stay raw.
        {"<a>x &amp; y</a>", "S(a)T(x &amp; y)E(a)"},
        // CDATA keeps lone brackets and drops line feeds.
        {"<a><![CDATA[x]y]]z]]]></a>", "S(a)T(x]y]]z])E(a)"},
        {"<a><![CDATA[ab\ncd]]></a>", "S(a)T(abcd)E(a)"},
        // Comments and processing instructions are cut out of a text run.
        {"<a>ab<!-- c -->cd<?pi x?>ef</a>", "S(a)T(abcdef)E(a)"},
        // A comment holding "--" is no comment: its '<' opens a tag.
        {"<!-- a -- b -->", "S(a;b=)"},
        // End tags: the last name wins; no name repeats the last name read.
        {"<a></b c>", "S(a)E(c)"},
        {"<a></>", "S(a)E(a)"},
        {"<a>< / a>", "S(a)E(a)"},
        // A document type declaration reads as a start tag.
        {"<!DOCTYPE html><html/>", "S(DOCTYPE;html=)S(html)E(html)"},
        // Unclosed elements and trailing text produce nothing at the end.
        {"<a><b>text", "S(a)S(b)"},
        {"<a/>tail", "S(a)E(a)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Scan(c.xml), c.events) << "input: " << c.xml;
    }
}

TEST(NuvXMLFlexParser, LargeInputAcrossBlocks) {
    // Tokens spanning the 8 KiB read blocks and the buffer's growth.
    std::string xml = "<root>";
    for (int i = 0; i < 3000; ++i)
        xml += "<item id=\"" + std::to_string(i) + "\">v" + std::to_string(i) + "</item>";
    xml += "<big>" + std::string(40000, 'x') + "</big></root>";
    NuvParseTree tree;
    ParseInto(tree, xml);
    ASSERT_NE(tree.GetRoot(), nullptr);
    EXPECT_EQ(tree.GetRoot()->GetChildCount(), 3001);
    EXPECT_EQ(tree.GetRoot()->GetChild(2999)->GetAttributeInt("id"), 2999);
    EXPECT_STREQ(tree.GetRoot()->GetChild(2999)->GetText(), "v2999");
    EXPECT_EQ(tree.GetRoot()->FindChild("big")->GetTextLength(), 40000);
}

TEST(NuvXMLFlexParser, ZeroByteEndsTheInput) {
    const std::string pad(9000, ' ');  // past the first read block
    struct Case {
        std::string xml;
        std::string events;
    } cases[] = {
        {std::string("<a>x</a>\0<b/>", 13), "S(a)T(x)E(a)"},
        {std::string("\0<a/>", 5), ""},
        {std::string("<a x=\"1\0\"/>", 11), ""},
        {"<a x=\"1", ""},
        {pad + "<a/>" + std::string(1, '\0') + "<b/>", "T(" + pad + ")S(a)E(a)"},
    };
    for (const Case& c : cases) EXPECT_EQ(Scan(c.xml), c.events) << c.xml.size();
}

TEST(NuvParseTree, BuildsNodesWithTrimmedText) {
    NuvParseTree tree;
    ParseInto(tree,
              "<?xml version=\"1.0\"?>\n"
              "<root n=\"7\" f=\"2.5\" s=\"abc\">\n"
              "  first\n"
              "  <child>  inner\t</child>\n"
              "  second  \n"
              "  <child/>\n"
              "  <other/>\n"
              "</root>\n"
              "</extra>\n"
              "<root2><x/></root2>");
    NuvParseTreeNode* root = tree.GetRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->GetName().c_str(), "root");
    // The last text run delivered while root was innermost: indentation only.
    EXPECT_STREQ(root->GetText(), "");
    EXPECT_EQ(root->GetChildCount(), 3);
    EXPECT_STREQ(root->GetChild(0)->GetText(), "inner");
    EXPECT_EQ(root->FindChild("child"), root->GetChild(0));
    EXPECT_EQ(root->FindChild("missing"), nullptr);
    EXPECT_EQ(root->GetChild(2)->GetParent(), root);

    EXPECT_EQ(root->GetAttributeInt("n"), 7);
    EXPECT_FLOAT_EQ(root->GetAttributeFloat("f"), 2.5f);
    EXPECT_STREQ(root->GetAttributeString("s").c_str(), "abc");
    EXPECT_EQ(root->GetAttribute("none"), nullptr);
    EXPECT_EQ(root->GetAttributeInt("s"), 0);
    EXPECT_STREQ(root->GetAttributeString("none").c_str(), "");
}

TEST(NuvParseTree, NumericAttributesReadTheLeadingNumber) {
    NuvParseTree tree;
    ParseInto(tree, "<a e=\"1.5e-05\" l=\" 7\" t=\"12 \" f=\"3.0\" n=\"-4x\" w=\"x4\" z=\"\"/>");
    NuvParseTreeNode* a = tree.GetRoot();
    ASSERT_NE(a, nullptr);
    struct Case {
        const char* name;
        int asInt;
        float asFloat;
    } cases[] = {{"e", 1, 1.5e-05f}, {"l", 7, 7.0f}, {"t", 12, 12.0f}, {"f", 3, 3.0f},
                 {"n", -4, -4.0f},   {"w", 0, 0.0f}, {"z", 0, 0.0f},   {"missing", 0, 0.0f}};
    for (const Case& c : cases) {
        EXPECT_EQ(a->GetAttributeInt(c.name), c.asInt) << c.name;
        EXPECT_FLOAT_EQ(a->GetAttributeFloat(c.name), c.asFloat) << c.name;
    }
}

// Beside the JSON parser's cap: a deep document is refused whole, and neither
// building nor freeing the tree recurses per level.
TEST(NuvParseTree, NestingDepthIsCapped) {
    auto nested = [](int depth) {
        std::string s;
        for (int i = 0; i < depth; ++i) s += "<n>";
        for (int i = 0; i < depth; ++i) s += "</n>";
        return s;
    };
    {
        NuvParseTree tree;
        ParseInto(tree, nested(NuvParseTree::kMaxDepth));
        ASSERT_NE(tree.GetRoot(), nullptr);
        EXPECT_FALSE(tree.IsTooDeep());
        EXPECT_EQ(tree.GetUnclosedNode(), nullptr);
    }
    zovtest::LogCapture log;
    for (int depth : {NuvParseTree::kMaxDepth + 1, 200000}) {
        NuvParseTree tree;
        tree.SetSourceName("fs:deep.xml");
        std::string xml = nested(depth);
        NuvStreamMemory stream((void*)xml.data(), xml.size(), xml.size(), 0);
        EXPECT_EQ(tree.ReadDocument(&stream, 0), nullptr) << depth;
        EXPECT_TRUE(tree.IsTooDeep());
        EXPECT_EQ(tree.GetRoot(), nullptr);
    }
    EXPECT_TRUE(log.Contains("XML document 'fs:deep.xml' nests deeper than 512 elements; refused."));
}

// A tag cut short by the next '<' still reads as the rules say, but the loss
// is reported with the file and the line where the broken tag starts.
TEST(NuvXMLFlexParser, TagWithoutItsCloseIsReportedWithFileAndLine) {
    zovtest::LogCapture log;
    NuvParseTree tree;
    tree.SetSourceName("fs:resourcesets/broken.xml");
    std::string xml =
        "<NuvResourceSet>\n"
        "  <name>set</name\n"
        "  <max_size>4</max_size>\n"
        "  <resources><a x=\"1\" <b/></resources>\n"
        "</NuvResourceSet>\n";
    NuvStreamMemory stream((void*)xml.data(), xml.size(), xml.size(), 0);
    tree.ReadDocument(&stream, 0);
    // Leniency is kept: the end tag of name swallowed max_size's start tag.
    ASSERT_NE(tree.GetRoot(), nullptr);
    EXPECT_STREQ(tree.GetRoot()->FindChild("name")->GetText(), "set");
    EXPECT_EQ(tree.GetRoot()->FindChild("max_size"), nullptr);
    int warnings = 0;
    for (const std::string& text : log.texts) warnings += text.find("has no '>'") != std::string::npos;
    EXPECT_EQ(warnings, 2);
    EXPECT_TRUE(log.Contains("tag at fs:resourcesets/broken.xml line 2 has no '>' before the next '<'"));
    EXPECT_TRUE(log.Contains("tag at fs:resourcesets/broken.xml line 4 has no '>'"));

    // Well-formed input warns about nothing.
    log.texts.clear();
    EXPECT_EQ(Scan("<a x=\"1\"><b/></a>\n<c>t</c>"), "S(a;x=1)S(b)E(b)E(a)T(\n)S(c)T(t)E(c)");
    EXPECT_FALSE(log.Contains("has no '>'"));
}

namespace {
std::string Dump(const NuvParseTreeNode* node) {
    if (!node) return "-";
    std::string out = "(" + std::string(node->GetName().c_str());
    for (int i = 0; i < node->GetAttributeCount(); ++i)
        out += std::string(" ") + node->GetAttributeAt(i).name + "=" + node->GetAttributeAt(i).value;
    out += std::string(" '") + node->GetText() + "'";
    for (int i = 0; i < node->GetChildCount(); ++i) out += Dump(node->GetChild(i));
    return out + ")";
}
}  // namespace

// Documents read by the streamers are built straight from the scanner; the
// tree must be the one that the events build.
TEST(NuvParseTree, DocumentReadEqualsTheTreeBuiltFromEvents) {
    for (const char* xml : {"<?xml version=\"1.0\"?>\n<r a='1' b=\"x/y\" c><k>t<!-- c -->u</k><k/>tail</r>",
                            "<a x=\"1\" y='2' \n/>", "<a><![CDATA[x]y\nz]]></a>", "<a></b c><d></></a>",
                            "<!DOCTYPE html><html><p>one</p> two <p/></html>", "<a><b>open",
                            "<a><b/></a><second><c/></second>"}) {
        NuvParseTree fromEvents;
        ParseInto(fromEvents, xml);
        NuvParseTree read;
        NuvStreamMemory stream((void*)xml, std::strlen(xml), std::strlen(xml), 0);
        read.ReadDocument(&stream, 0);
        EXPECT_EQ(Dump(read.GetRoot()), Dump(fromEvents.GetRoot())) << xml;
        EXPECT_EQ(Dump(read.GetUnclosedNode()), Dump(fromEvents.GetUnclosedNode())) << xml;
    }
}

// Names and values of every length are kept byte for byte: siblings, and
// the attributes at one place of like elements, whose names differ in one
// middle byte only stay apart.
TEST(NuvParseTree, NamesDifferingInOneByteStayApart) {
    for (size_t length : {1, 2, 3, 5, 8, 12, 16, 17, 30}) {
        const std::string a(length, 'n'), value(length, 'v');
        std::string b = a;
        b[length / 2] = 'm';
        const std::string xml = "<r><" + a + " " + a + "='" + value + "'/><" + b + " " + b + "=\"" + value +
                                "\"/><" + a + " " + b + "='1'/></r>";
        NuvParseTree tree;
        NuvStreamMemory stream((void*)xml.data(), xml.size(), xml.size(), 0);
        tree.ReadDocument(&stream, 0);
        EXPECT_EQ(Dump(tree.GetRoot()), "(r ''(" + a + " " + a + "=" + value + " '')(" + b + " " + b + "=" +
                                            value + " '')(" + a + " " + b + "=1 ''))")
            << "names of " << length << " bytes";
    }
}

TEST(NuvParseTree, TextBeforeAChildIsReplacedByTheTextAfterIt) {
    NuvParseTree tree;
    ParseInto(tree, "<a> one <b/> two </a>");
    ASSERT_NE(tree.GetRoot(), nullptr);
    EXPECT_STREQ(tree.GetRoot()->GetText(), "two");
}

TEST(NuvParseTree, DoctypeBecomesTheRoot) {
    NuvParseTree tree;
    ParseInto(tree, "<!DOCTYPE note>\n<note><to>x</to></note>");
    ASSERT_NE(tree.GetRoot(), nullptr);
    EXPECT_STREQ(tree.GetRoot()->GetName().c_str(), "DOCTYPE");
    ASSERT_EQ(tree.GetRoot()->GetChildCount(), 1);
    EXPECT_STREQ(tree.GetRoot()->GetChild(0)->FindChild("to")->GetText(), "x");
}

TEST(NuvParseTree, EmptyAndGarbageInputs) {
    for (const char* xml : {"", "just text", "</a></b>", "<", "<!--"}) {
        NuvParseTree tree;
        ParseInto(tree, xml);
        EXPECT_EQ(tree.GetRoot(), nullptr) << xml;
    }
}

// The project's XML data must stay within what the scanner reads faithfully:
// quoted attribute values of allowed characters only and no entity references.
namespace {
bool AllowedInValue(unsigned char c, char quote) {
    if ((c >= 0x41 && c <= 0x7A) || (c >= '0' && c <= '9')) return true;
    if (c == ' ' || c == '$' || c == '-' || c == '.') return true;
    return quote == '"' ? c == '\'' : c == '"';
}

// Problems found in one document, one text each.
std::vector<std::string> CheckDocument(const std::string& text) {
    std::vector<std::string> problems;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&') {
            size_t j = i + 1;
            while (j < text.size() && (std::isalnum((unsigned char)text[j]) || text[j] == '#')) ++j;
            if (j > i + 1 && j < text.size() && text[j] == ';')
                problems.push_back("entity " + text.substr(i, j - i + 1));
            continue;
        }
        if (text[i] != '<' || i + 1 >= text.size()) continue;
        unsigned char first = (unsigned char)text[i + 1];
        if (!(std::isalpha(first) || first == '_' || first == ':')) continue;
        size_t end = text.find('>', i);
        if (end == std::string::npos) break;
        for (size_t k = i; k < end; ++k) {
            if (text[k] != '=') continue;
            size_t q = k + 1;
            while (q < end && std::isspace((unsigned char)text[q])) ++q;
            if (q >= end || (text[q] != '"' && text[q] != '\'')) continue;
            char quote = text[q];
            size_t close = text.find(quote, q + 1);
            if (close == std::string::npos) break;
            std::string value = text.substr(q + 1, close - q - 1);
            for (unsigned char c : value) {
                if (!AllowedInValue(c, quote)) {
                    problems.push_back("attribute value '" + value + "'");
                    break;
                }
            }
            k = close;
        }
        i = end;
    }
    return problems;
}
}  // namespace

TEST(NuvXMLDataFiles, CheckerFindsWhatTheScannerWouldLose) {
    EXPECT_TRUE(CheckDocument("<a x=\"file.png\" y='it \"q\"'>t</a>").empty());
    EXPECT_EQ(CheckDocument("<a p=\"dir/file.png\"/>").size(), 1u);
    EXPECT_EQ(CheckDocument("<a>fish &amp; chips</a>").size(), 1u);
}

TEST(NuvXMLDataFiles, StayWithinTheScannersCharacterSet) {
    namespace fs = std::filesystem;
    const fs::path root = zovtest::SourcePath("data");
    if (!fs::exists(root)) GTEST_SKIP() << "no data folder";
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".xml") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (const std::string& problem : CheckDocument(text))
            ADD_FAILURE() << entry.path() << ": " << problem;
    }
}
