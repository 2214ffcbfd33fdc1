#pragma once
// Reading self-relative records inside one loaded block (a model container
// payload): a relative pointer is a signed 32-bit offset from the field's own
// address, 0 for none; a relative array is {pointer, count, capacity}.

#include <cstdint>
#include <cstring>

inline int32_t GryReadI32(const void* at) {
    int32_t v;
    std::memcpy(&v, at, 4);
    return v;
}

inline uint32_t GryReadU32(const void* at) {
    uint32_t v;
    std::memcpy(&v, at, 4);
    return v;
}

inline float GryReadF32(const void* at) {
    float v;
    std::memcpy(&v, at, 4);
    return v;
}

// Target of the relative pointer stored at field, or null.
inline const uint8_t* GryResolve(const void* field) {
    const int32_t offset = GryReadI32(field);
    return offset ? static_cast<const uint8_t*>(field) + offset : nullptr;
}

inline uint8_t* GryResolve(void* field) {
    const int32_t offset = GryReadI32(field);
    return offset ? static_cast<uint8_t*>(field) + offset : nullptr;
}

struct GryRelativeArrayView {
    const uint8_t* first = nullptr;
    int32_t count = 0;

    explicit GryRelativeArrayView(const void* field)
        : first(GryResolve(field)), count(GryReadI32(static_cast<const uint8_t*>(field) + 4)) {}
    // Element i of an array of relative pointers, resolved.
    const uint8_t* PointerAt(int32_t i) const { return first ? GryResolve(first + 4 * i) : nullptr; }
};
