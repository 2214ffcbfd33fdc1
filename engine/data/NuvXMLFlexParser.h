#pragma once

class NuvStream;
class NuvParseListener;

// The engine's small XML scanner: reads a fixed subset of XML from a stream
// and reports start tags, end tags and raw text to a listener. It never
// reports errors; malformed input just yields whatever events the rules give.
class NuvXMLFlexParser {
public:
    static void Parse(NuvStream* stream, NuvParseListener* listener, int heap);
};
