// UTF-8 helpers of the text code.
#pragma once

#include <cstdint>

#include "NuvString.h"

// True when the sequence of length 1..4 is well-formed UTF-8 (no overlong
// forms, no surrogates, nothing above U+10FFFF); 5- and 6-byte forms are rejected.
bool NuvUTF8IsLegal(const unsigned char* bytes, int length);
// The code point at position and the position after it. A cut-off or
// ill-formed sequence (or a position at the end) gives 0 and next = length.
uint32_t NuvUTF8DecodeAt(const char* bytes, int length, int position, int& next);
// Copies with only A-Z or a-z changed; other bytes (UTF-8 included) unchanged.
void NuvUTF8ToLower(NuvString& out, const NuvString& text);
void NuvUTF8ToUpper(NuvString& out, const NuvString& text);
