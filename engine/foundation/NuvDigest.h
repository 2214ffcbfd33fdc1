// Small codecs: MD5 as hexadecimal text, base64, and XOR with a repeating key.
// The engine's string hash (NuvHashString) lives with the string helpers.
#pragma once

#include <cstddef>
#include <cstdint>

class NuvString;

// out = the bytes as lower-case hexadecimal text, two digits per byte.
void NuvHexLower(NuvString& out, const void* bytes, size_t count);

// out = the MD5 digest (RFC 1321) of the bytes as 32 lower-case hex digits.
void NuvMD5Hex(NuvString& out, const void* bytes, size_t count);

// out = the base64 text of the bytes ("=" padding, no line breaks).
void NuvBase64Encode(NuvString& out, const void* bytes, size_t count);

// Decodes text into out. Decoding stops at the first "=", the first character
// outside the alphabet, or the end of the text; a single left-over character
// gives no byte. At most outCapacity bytes are written; outCount receives the
// number written. Returns false when the decoded data did not fit (outCount
// then holds the bytes that did).
bool NuvBase64Decode(const NuvString& text, size_t& outCount, uint8_t* out, size_t outCapacity);

// XORs the first count bytes of buffer in place with key repeated (byte i with
// key byte i mod strlen(key)). Applying it twice restores the buffer. An empty
// or null key leaves the buffer alone; count is clamped to the buffer's length.
void NuvXorBuffer(const char* key, NuvString& buffer, size_t count);
