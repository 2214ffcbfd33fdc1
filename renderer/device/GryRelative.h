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

// Stores at field the self-relative pointer to target (0 for null). False,
// with 0 stored, when the target lies beyond the 32 bits' reach of the field
// (or at the field itself).
inline bool GryWriteRelative(void* field, const void* target) {
    int32_t offset = 0;
    bool fits = true;
    if (target) {
        const intptr_t distance = reinterpret_cast<intptr_t>(target) - reinterpret_cast<intptr_t>(field);
        fits = distance >= INT32_MIN && distance <= INT32_MAX && distance != 0;
        offset = fits ? int32_t(distance) : 0;
    }
    std::memcpy(field, &offset, 4);
    return fits;
}

struct GryRelativeArrayView {
    const uint8_t* first = nullptr;
    int32_t count = 0;

    explicit GryRelativeArrayView(const void* field)
        : first(GryResolve(field)), count(GryReadI32(static_cast<const uint8_t*>(field) + 4)) {}
    // Element i of an array of relative pointers, resolved.
    const uint8_t* PointerAt(int32_t i) const { return first ? GryResolve(first + 4 * i) : nullptr; }
};
