/*
 * Moves single values between native buffers and the Lua stack, with one converter class per
 * script type. Read checks the type of a stack value and copies it into the buffer, Push goes the
 * other way, and PushArgument takes the next native argument and pushes that. Read tests the
 * caller's room first, and its 0 means either too little room or a value that does not fit. String
 * slots need Construct before Read and Destruct afterwards, whereas the other converters write
 * plain bytes.
 */
#include "NuvLuaConverter.h"

#include <cstring>
#include <new>

#include <lua.hpp>

#include "NuvLuaNumbers.h"
#include "NuvMem.h"
#include "NuvNamedValueList.h"
#include "NuvString.h"

// Default for converters with nothing to prepare, such as the pointer ones; this 0 leaves room as
// it was, so it does not signal a shortage.
int NuvLuaConverter::Construct(void*, int&) {
    return 0;
}

void NuvLuaConverter::Destruct(void*) {}

// With room 4 and needed 8, room becomes 8 and the result is false. A caller can so tell a short
// buffer from a type mismatch, which also gives 0 but leaves room alone. On success room is not
// reduced by the bytes used.
bool NuvLuaConverter::CheckRoom(int& room, int needed) const {
    if (room < needed) {
        room = needed;
        return false;
    }
    return true;
}

// Integers ---------------------------------------------------------------

int NuvLuaConverterInt::Construct(void* buffer, int& room) {
    if (!CheckRoom(room, 8)) return 0;
    std::memset(buffer, 0, 8);
    return 8;
}

int NuvLuaConverterInt::Read(lua_State* L, int index, void* buffer, int& room) {
    if (!CheckRoom(room, 8)) return 0;
    int64_t v;
    if (!NuvLuaReadInteger(L, index, v)) return 0;
    // Copying bytes puts no alignment demand on buffer, and doing it after the check leaves the
    // old contents in place when the read fails.
    std::memcpy(buffer, &v, 8);
    return 8;
}

int NuvLuaConverterInt::Push(lua_State* L, const void* value) {
    NuvLuaPushInteger(L, value);
    return 1;
}

int NuvLuaConverterInt::PushArgument(lua_State* L, va_list* args) {
    NuvLuaPushIntegerArgument(L, args);
    return 1;
}

// Texts ------------------------------------------------------------------

int NuvLuaConverterCStr::Read(lua_State* L, int index, void* buffer, int& room) {
    if (!CheckRoom(room, int(sizeof(void*)))) return 0;
    const char* text = nullptr;
    // Nil is accepted and gives a null pointer, but a missing argument has type LUA_TNONE and is
    // refused below.
    if (!lua_isnil(L, index)) {
        int t = lua_type(L, index);
        if (t != LUA_TSTRING && t != LUA_TNUMBER) return 0;
        // For a number, lua_tostring turns the stack slot itself into a string. The pointer
        // belongs to Lua and stays valid while that string is reachable, so a caller that keeps
        // the text longer must copy it.
        text = lua_tostring(L, index);
    }
    std::memcpy(buffer, &text, sizeof(text));
    return int(sizeof(void*));
}

int NuvLuaConverterCStr::Push(lua_State* L, const void* value) {
    const char* text;
    std::memcpy(&text, value, sizeof(text));
    if (text)
        lua_pushstring(L, text);
    else
        lua_pushnil(L);
    return 1;
}

int NuvLuaConverterCStr::PushArgument(lua_State* L, va_list* args) {
    // The list comes by pointer so that va_arg also advances the caller's position, and the next
    // converter gets the next argument.
    const char* text = va_arg(*args, const char*);
    return Push(L, &text);
}

// Floats -----------------------------------------------------------------

int NuvLuaConverterFloat::Construct(void* buffer, int& room) {
    if (!CheckRoom(room, 4)) return 0;
    std::memset(buffer, 0, 4);
    return 4;
}

int NuvLuaConverterFloat::Read(lua_State* L, int index, void* buffer, int& room) {
    if (!CheckRoom(room, 4)) return 0;
    float f;
    if (!NuvLuaReadFloat(L, index, f)) return 0;
    std::memcpy(buffer, &f, 4);
    return 4;
}

int NuvLuaConverterFloat::Push(lua_State* L, const void* value) {
    NuvLuaPushFloat(L, value);
    return 1;
}

int NuvLuaConverterFloat::PushArgument(lua_State* L, va_list* args) {
    // A float passed through an ellipsis arrives as a double, so arguments need a different helper
    // from the 4-byte slots that Push reads.
    NuvLuaPushFloatArgument(L, args);
    return 1;
}

// Light userdata ---------------------------------------------------------

int NuvLuaConverterVoid::Read(lua_State* L, int index, void* buffer, int& room) {
    if (!CheckRoom(room, int(sizeof(void*)))) return 0;
    void* p = nullptr;
    // Nil and null map to each other in both directions; full userdata is refused because its
    // address would be that of a Lua-owned block.
    if (!lua_isnil(L, index)) {
        if (!lua_islightuserdata(L, index)) return 0;
        p = lua_touserdata(L, index);
    }
    std::memcpy(buffer, &p, sizeof(p));
    return int(sizeof(void*));
}

int NuvLuaConverterVoid::Push(lua_State* L, const void* value) {
    void* p;
    std::memcpy(&p, value, sizeof(p));
    if (p)
        lua_pushlightuserdata(L, p);
    else
        lua_pushnil(L);
    return 1;
}

int NuvLuaConverterVoid::PushArgument(lua_State* L, va_list* args) {
    void* p = va_arg(*args, void*);
    return Push(L, &p);
}

// Booleans ---------------------------------------------------------------

int NuvLuaConverterBool::Construct(void* buffer, int& room) {
    if (!CheckRoom(room, 4)) return 0;
    // The native slot is a 32-bit word, not a one-byte bool, which is why four bytes are cleared
    // here and copied in Read.
    std::memset(buffer, 0, 4);
    return 4;
}

int NuvLuaConverterBool::Read(lua_State* L, int index, void* buffer, int& room) {
    if (!CheckRoom(room, 4)) return 0;
    uint32_t v;
    if (!NuvLuaReadBoolean(L, index, v)) return 0;
    std::memcpy(buffer, &v, 4);
    return 4;
}

int NuvLuaConverterBool::Push(lua_State* L, const void* value) {
    NuvLuaPushBoolean(L, value);
    return 1;
}

int NuvLuaConverterBool::PushArgument(lua_State* L, va_list* args) {
    NuvLuaPushBooleanArgument(L, args);
    return 1;
}

// Float tables -----------------------------------------------------------

int NuvLuaConverterFloatTable::Construct(void* buffer, int& room) {
    if (!CheckRoom(room, GetSize())) return 0;
    // Without zero fill the buffer keeps its old bytes until Read overwrites them; of the tables
    // below, just the colour asks for the fill.
    if (m_zeroFill) std::memset(buffer, 0, size_t(GetSize()));
    return GetSize();
}

int NuvLuaConverterFloatTable::Read(lua_State* L, int index, void* buffer, int& room) {
    if (!CheckRoom(room, GetSize())) return 0;
    // lua_getfield needs a fixed table position, so a relative index is made absolute: with 3
    // values on the stack, -1 becomes 3. Pseudo-indices at or below LUA_REGISTRYINDEX are kept,
    // since they do not depend on the top.
    if (index < 0 && index > LUA_REGISTRYINDEX) index = lua_gettop(L) + index + 1;
    if (!lua_istable(L, index)) return 0;
    float* out = static_cast<float*>(buffer);
    for (int i = 0; i < m_count; ++i) {
        lua_getfield(L, index, m_fields[i]);
        // A missing or non-numeric field becomes 0 instead of failing the read, so an empty table
        // is a valid zero vector. Numeric strings pass lua_isnumber and are converted.
        out[i] = lua_isnumber(L, -1) ? float(lua_tonumber(L, -1)) : 0.0f;
        lua_pop(L, 1);
    }
    return GetSize();
}

int NuvLuaConverterFloatTable::Push(lua_State* L, const void* value) {
    const float* in = static_cast<const float*>(value);
    lua_createtable(L, 0, m_count);
    for (int i = 0; i < m_count; ++i) {
        lua_pushnumber(L, lua_Number(in[i]));
        // The number is on top here, so the table is at -2; lua_setfield pops the number and
        // leaves the table on top for the next turn.
        lua_setfield(L, -2, m_fields[i]);
    }
    return 1;
}

int NuvLuaConverterFloatTable::PushArgument(lua_State* L, va_list* args) {
    const void* p = va_arg(*args, const void*);
    // Null pushes nothing and returns 0, yet the argument has already been taken from the list.
    if (!p) return 0;
    return Push(L, p);
}

static const char* const kXY[] = {"x", "y"};
// Shared by the 3-vector and the quaternion; the vector's count of 3 stops before "w", so the
// order of these names matters.
static const char* const kXYZW[] = {"x", "y", "z", "w"};
static const char* const kRGBA[] = {"r", "g", "b", "a"};

NuvLuaConverterVector2::NuvLuaConverterVector2() : NuvLuaConverterFloatTable(kXY, 2, "NuvVector2", false) {}
NuvLuaConverterVector3::NuvLuaConverterVector3() : NuvLuaConverterFloatTable(kXYZW, 3, "NuvVector3", false) {}
NuvLuaConverterQuaternion::NuvLuaConverterQuaternion()
    : NuvLuaConverterFloatTable(kXYZW, 4, "NuvQuaternion", false) {}
NuvLuaConverterColour::NuvLuaConverterColour() : NuvLuaConverterFloatTable(kRGBA, 4, "Colour", true) {}

// NuvString --------------------------------------------------------------

NuvLuaConverterStdStr::NuvLuaConverterStdStr(bool reference)
    : NuvLuaConverter(reference ? int(sizeof(void*)) : int(sizeof(NuvString)), !reference, reference ? 5 : 4,
                      "Text"),
      m_reference(reference) {}

// Both flavours build a whole NuvString here, although GetSize of the reference flavour is just a
// pointer's size. Slots must be sized by the returned value or by room.
int NuvLuaConverterStdStr::Construct(void* buffer, int& room) {
    if (!CheckRoom(room, int(sizeof(NuvString)))) return 0;
    new (buffer) NuvString();
    return int(sizeof(NuvString));
}

int NuvLuaConverterStdStr::Read(lua_State* L, int index, void* buffer, int& room) {
    if (!CheckRoom(room, int(sizeof(NuvString)))) return 0;
    int t = lua_type(L, index);
    if (t != LUA_TSTRING && t != LUA_TNUMBER) return 0;
    size_t length = 0;
    const char* text = lua_tolstring(L, index, &length);
    // Assigns to an existing string, so Construct must have run on buffer. Passing the length
    // keeps zero bytes inside the Lua string.
    static_cast<NuvString*>(buffer)->assign(text, length);
    return int(sizeof(NuvString));
}

int NuvLuaConverterStdStr::Push(lua_State* L, const void* value) {
    // In the reference flavour value is the address of a pointer, hence the extra dereference.
    const NuvString* s =
        m_reference ? *static_cast<NuvString* const*>(value) : static_cast<const NuvString*>(value);
    if (!s) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushlstring(L, s->c_str(), s->size());
    return 1;
}

int NuvLuaConverterStdStr::PushArgument(lua_State* L, va_list* args) {
    // Both flavours take a pointer to a NuvString from an argument list.
    const NuvString* s = va_arg(*args, const NuvString*);
    // Unlike Push, which turns null into nil, a null argument pushes nothing and reports 0.
    if (!s) return 0;
    lua_pushlstring(L, s->c_str(), s->size());
    return 1;
}

// Ends the string's lifetime but leaves the slot's memory to the caller.
void NuvLuaConverterStdStr::Destruct(void* buffer) {
    static_cast<NuvString*>(buffer)->~NuvString();
}

// Userdata helpers -------------------------------------------------------

static void* FullUserDataPointer(lua_State* L, int index, const char* metatable) {
    // lua_getmetatable pushes nothing when it fails, so this early return leaves the stack
    // balanced.
    if (lua_type(L, index) != LUA_TUSERDATA || !lua_getmetatable(L, index)) return nullptr;
    lua_getfield(L, LUA_REGISTRYINDEX, metatable);
    bool match = lua_rawequal(L, -1, -2) != 0;
    // Both metatables must go before index is used again, because a relative index would otherwise
    // point at the wrong value.
    lua_pop(L, 2);
    if (!match) return nullptr;
    void* block = lua_touserdata(L, index);
    void* p = nullptr;
    // The block starts with the native pointer; for objects that is the first member of
    // NuvLuaObjectUserData.
    std::memcpy(&p, block, sizeof(p));
    return p;
}

void* NuvLuaToObject(lua_State* L, int index, bool* ok) {
    if (ok) *ok = true;
    if (lua_isnil(L, index)) return nullptr;
    void* p = FullUserDataPointer(L, index, "NuvObject");
    // A null result after the nil case counts as a failure, including a matching userdata whose
    // stored pointer is null.
    if (!p && ok) *ok = false;
    return p;
}

// Named-value lists ------------------------------------------------------

int NuvLuaConverterNuvNamedValueList::Read(lua_State* L, int index, void* buffer, int& room) {
    if (!CheckRoom(room, int(sizeof(void*)))) return 0;
    void* p = FullUserDataPointer(L, index, "NuvNamedValueList");
    // Nil is refused here, whereas the object converter reads it as a null object.
    if (!p) return 0;
    std::memcpy(buffer, &p, sizeof(p));
    return int(sizeof(void*));
}

int NuvLuaConverterNuvNamedValueList::PushArgument(lua_State* L, va_list* args) {
    void* p = va_arg(*args, void*);
    return Push(L, &p);
}

// Object userdata ---------------------------------------------------------

int NuvLuaConverterNuvObject::Read(lua_State* L, int index, void* buffer, int& room) {
    if (!CheckRoom(room, int(sizeof(void*)))) return 0;
    bool ok = true;
    void* p = NuvLuaToObject(L, index, &ok);
    // The flag is needed because a null p alone does not tell an accepted nil from a wrong type.
    if (!ok) return 0;
    std::memcpy(buffer, &p, sizeof(p));
    return int(sizeof(void*));
}

int NuvLuaConverterNuvObject::Push(lua_State* L, const void* value) {
    void* p;
    std::memcpy(&p, value, sizeof(p));
    NuvLuaPushObject(L, p, m_registry);
    return 1;
}

int NuvLuaConverterNuvObject::PushArgument(lua_State* L, va_list* args) {
    void* p = va_arg(*args, void*);
    return Push(L, &p);
}
