#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "GryRelative.h"

// Range checks over one loaded block of self-relative records (a container
// payload, animation data); the first failure is kept as the reason.
class GryBlockChecker {
public:
    GryBlockChecker(const uint8_t* base, size_t size) : m_base(base), m_size(size) {}

    bool Ok() const { return m_reason.empty(); }
    const std::string& Reason() const { return m_reason; }
    bool Fail(const std::string& what) {
        if (m_reason.empty()) m_reason = what;
        return false;
    }
    bool Inside(size_t offset, size_t bytes) const { return offset <= m_size && bytes <= m_size - offset; }

    // Target offset of the relative pointer at field, -1 for null, -2 (failed) when it leaves the payload.
    long long Target(size_t field, size_t bytes, const char* what) {
        if (!Inside(field, 4)) return Fail(std::string(what) + " lies outside the payload"), -2;
        const long long target = (long long)field + GryReadI32(m_base + field);
        if (GryReadI32(m_base + field) == 0) return -1;
        if (target < 0 || !Inside(size_t(target), bytes))
            return Fail(std::string(what) + " points outside the payload"), -2;
        return target;
    }
    // A record that must exist.
    long long Record(size_t field, size_t bytes, const char* what) {
        const long long t = Target(field, bytes, what);
        if (t == -1) return Fail(std::string(what) + " is missing"), -2;
        return t;
    }
    // A zero-terminated text (or none).
    bool Text(size_t field, const char* what) {
        const long long t = Target(field, 1, what);
        if (t < 0) return t == -1;
        if (!std::memchr(m_base + t, 0, m_size - size_t(t)))
            return Fail(std::string(what) + " is not terminated");
        return true;
    }
    // Array at field: {first, count}; elementSize bytes each. count < 0 or a
    // first element outside fails; a count with no storage fails.
    bool Array(size_t field, size_t elementSize, const char* what, long long& first, int32_t& count) {
        first = -1;
        count = 0;
        if (!Inside(field, 12)) return Fail(std::string(what) + " lies outside the payload");
        count = GryReadI32(m_base + field + 4);
        if (count < 0) return Fail(std::string(what) + " has a negative count");
        if (count == 0) return true;
        first = Target(field, size_t(count) * elementSize, what);
        if (first == -1) return Fail(std::string(what) + " claims elements but has no storage");
        return first >= 0;
    }

private:
    const uint8_t* m_base;
    size_t m_size;
    std::string m_reason;
};
