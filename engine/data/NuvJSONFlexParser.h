#pragma once

class NuvStream;
class NuvParseListener;

// JSON scanner and parser: turns a JSON text into the start-element,
// end-element and text events of a NuvParseListener. The top-level object is
// the element "ROOT"; each member is an element named by its key, and each
// array element an element with the empty name.
class NuvJSONFlexParser {
public:
    // Parses to the end of the stream or to the close of the top-level object.
    // False when the input holds a byte that starts no JSON token.
    static bool Parse(NuvStream* stream, NuvParseListener* listener, int heap);

    // Deepest nesting of objects and arrays accepted; deeper input fails.
    static const int kMaxDepth = 512;
};
