// Lower-case hexadecimal text of a byte buffer ("%02x" per byte), as the client
// writes digests, nonces and its signing key.
#pragma once

#include <cstddef>
#include <cstdint>

#include "NuvString.h"

NuvString VantryHexLower(const uint8_t* bytes, size_t count);
