#pragma once

#include <string_view>

class NuvStream;
class NuvParseListener;
class NuvParseTree;

// One attribute of a start tag as the scanner sees it: views into the input.
struct NuvXMLAttributeView {
    std::string_view name;
    std::string_view value;
};

// The engine's small XML scanner: reads a fixed subset of XML from a stream
// and reports start tags, end tags and raw text to a listener. Malformed input
// just yields whatever events the rules give; the one thing it reports is a
// tag cut short by the next '<' (a missing '>'), as a warning naming the
// source and line, since that tag swallows what follows it.
class NuvXMLFlexParser {
public:
    static void Parse(NuvStream* stream, NuvParseListener* listener, int heap);
    // The same; sourceName names the input in warnings (a file path).
    static void Parse(NuvStream* stream, NuvParseListener* listener, int heap, const char* sourceName);
    // Builds the tree straight from the scanner: the same events as Parse with
    // the tree as listener, without making engine strings for them.
    static void ParseTree(NuvStream* stream, NuvParseTree* tree, int heap, const char* sourceName);
};
