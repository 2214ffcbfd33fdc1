#pragma once

class NuvStream;
class NuvParseListener;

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
};
