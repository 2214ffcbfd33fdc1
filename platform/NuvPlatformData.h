#pragma once
// A block of bytes as the platform hands it over (the remote-notification
// device token). Its description is the platform's text form: the bytes as
// lower-case hex in groups of four bytes, separated by spaces, in angle
// brackets ("<0a1b2c3d 4e5f>").

#include <cstddef>
#include <cstdint>
#include <vector>

#include "NuvString.h"

class NuvPlatformData {
public:
    NuvPlatformData() = default;
    NuvPlatformData(const void* bytes, size_t count);

    const std::vector<uint8_t>& GetBytes() const { return m_bytes; }
    NuvString GetDescription() const;

private:
    std::vector<uint8_t> m_bytes;
};
