#pragma once
// How the integer, float and boolean converters read, push and take their
// values from an argument list, shared with the native dispatch and the calls
// into scripts, which handle these common types without a virtual call:
//
//     int64_t v;
//     if (NuvLuaReadInteger(L, 1, v)) ...

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstring>

#include <lua.hpp>

#include "NuvLuaConverter.h"

// The value at index as an integer: a number (or a text that reads as one)
// truncated toward zero and held to the int64 range; NaN gives 0. False for
// any other value.
inline bool NuvLuaReadInteger(lua_State* L, int index, int64_t& value) {
    const double d = lua_tonumber(L, index);
    if (d == 0 && !lua_isnumber(L, index)) return false;  // lua_tonumber gives 0 for a non-number too
    if (std::fabs(d) < 9.2e18)
        value = int64_t(d);  // truncates toward zero
    else if (d >= 9.2e18)
        value = INT64_MAX;
    else if (d <= -9.2e18)
        value = INT64_MIN;
    else
        value = 0;  // NaN
    return true;
}

// The value at index narrowed to a 32-bit float; false when it is not a
// number (or a text that reads as one).
inline bool NuvLuaReadFloat(lua_State* L, int index, float& value) {
    if (!lua_isnumber(L, index)) return false;
    value = float(lua_tonumber(L, index));
    return true;
}

// Pushes an integer result slot (its low 32 bits, as the integer converter
// writes and reads it) and a float slot.
inline void NuvLuaPushInteger(lua_State* L, const void* slot) {
    int32_t v;
    std::memcpy(&v, slot, 4);
    lua_pushnumber(L, lua_Number(v));
}

inline void NuvLuaPushFloat(lua_State* L, const void* slot) {
    float f;
    std::memcpy(&f, slot, 4);
    lua_pushnumber(L, lua_Number(f));
}

// Pushes a boolean slot: bit 0 of its first byte (of the little-endian word).
inline void NuvLuaPushBoolean(lua_State* L, const void* slot) {
    uint8_t low;
    std::memcpy(&low, slot, 1);
    lua_pushboolean(L, low & 1);
}

// The value at index as a boolean word (1 or 0); false when it is not a
// boolean.
inline bool NuvLuaReadBoolean(lua_State* L, int index, uint32_t& value) {
    if (!lua_isboolean(L, index)) return false;
    value = lua_toboolean(L, index) ? 1 : 0;
    return true;
}

// Reads the value at index into a slot as the converter of that number form
// does: an int64, a float or a boolean word. False, with the slot untouched,
// when the value does not convert (and always for kNotNumber).
inline bool NuvLuaReadNumber(lua_State* L, int index, NuvLuaConverter::NumberForm form, void* slot) {
    switch (form) {
        case NuvLuaConverter::kInteger: {
            int64_t value;
            if (!NuvLuaReadInteger(L, index, value)) return false;
            std::memcpy(slot, &value, 8);
            return true;
        }
        case NuvLuaConverter::kFloat: {
            float value;
            if (!NuvLuaReadFloat(L, index, value)) return false;
            std::memcpy(slot, &value, 4);
            return true;
        }
        case NuvLuaConverter::kBoolean: {
            uint32_t value;
            if (!NuvLuaReadBoolean(L, index, value)) return false;
            std::memcpy(slot, &value, 4);
            return true;
        }
        case NuvLuaConverter::kNotNumber:
            break;
    }
    return false;
}

// Pushes a result slot of that number form as the converter does; false
// (nothing pushed) for kNotNumber.
inline bool NuvLuaPushNumber(lua_State* L, NuvLuaConverter::NumberForm form, const void* slot) {
    switch (form) {
        case NuvLuaConverter::kInteger:
            NuvLuaPushInteger(L, slot);
            return true;
        case NuvLuaConverter::kFloat:
            NuvLuaPushFloat(L, slot);
            return true;
        case NuvLuaConverter::kBoolean:
            NuvLuaPushBoolean(L, slot);
            return true;
        case NuvLuaConverter::kNotNumber:
            break;
    }
    return false;
}

// Pushes the next argument of a list: an int, a float (passed as a double)
// or a bool (passed as an int, bit 0 counts).
inline void NuvLuaPushIntegerArgument(lua_State* L, va_list* args) {
    lua_pushnumber(L, lua_Number(va_arg(*args, int32_t)));
}

inline void NuvLuaPushFloatArgument(lua_State* L, va_list* args) {
    lua_pushnumber(L, lua_Number(float(va_arg(*args, double))));
}

inline void NuvLuaPushBooleanArgument(lua_State* L, va_list* args) {
    lua_pushboolean(L, va_arg(*args, int) & 1);
}
