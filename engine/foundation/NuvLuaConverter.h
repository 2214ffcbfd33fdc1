#pragma once
// Converters between native values and Lua stack values, one per script type
// name ("int", "float", "string", "NuvObject", ...).

#include <cstdarg>
#include <cstdint>

struct lua_State;
class NuvTypeRegistry;

class NuvLuaConverter {
public:
    // size: bytes of one value in an argument or result slot.
    NuvLuaConverter(int size, bool byValue, int kind, const char* description)
        : m_sizeWord(uint16_t((size & 0x7FFF) | (byValue ? 0x8000 : 0))),
          m_kind(uint8_t(kind & 15)),
          m_description(description) {}
    virtual ~NuvLuaConverter() = default;

    // Prepares an empty value in buffer; the size used, or 0 (room is set to
    // the size needed when it is too small).
    virtual int Construct(void* buffer, int& room);
    // Reads the script value at index into buffer; the bytes written, or 0
    // when the value does not fit the type (or room is too small).
    virtual int Read(lua_State* L, int index, void* buffer, int& room) = 0;
    // Pushes one script value made from the native value at value; returns 1.
    virtual int Push(lua_State* L, const void* value) = 0;
    // Takes the next argument of the list and pushes it; 0 when it cannot.
    virtual int PushArgument(lua_State* L, va_list* args) = 0;
    virtual const char* GetDescription() const { return m_description; }
    // Releases what Construct or Read left in buffer.
    virtual void Destruct(void* buffer);

    int GetSize() const { return m_sizeWord & 0x7FFF; }
    bool IsByValue() const { return (m_sizeWord & 0x8000) != 0; }
    int GetKind() const { return m_kind; }
    // True when a successful Read writes the whole value and Destruct has
    // nothing to release: a caller that reads straight into a slot may then
    // skip Construct and Destruct.
    bool IsPlain() const { return m_plain; }
    // For a converter whose Read, Push and PushArgument are NuvLuaNumbers.h's,
    // which of them, so that a caller may use those without a virtual call;
    // kNotNumber for every other converter.
    enum NumberForm : uint8_t { kNotNumber, kInteger, kFloat, kBoolean };
    NumberForm GetNumberForm() const { return m_numberForm; }

protected:
    // Room protocol: false (and room set to the size) when room is too small.
    bool CheckRoom(int& room, int needed) const;
    void SetPlain() { m_plain = true; }
    void SetNumberForm(NumberForm form) { m_numberForm = form; }

private:
    uint16_t m_sizeWord;
    uint8_t m_kind;
    bool m_plain = false;
    NumberForm m_numberForm = kNotNumber;
    const char* m_description;
};

class NuvLuaConverterInt final : public NuvLuaConverter {
public:
    NuvLuaConverterInt() : NuvLuaConverter(8, false, 5, "Integer") {
        SetPlain();
        SetNumberForm(kInteger);
    }
    int Construct(void* buffer, int& room) override;
    int Read(lua_State* L, int index, void* buffer, int& room) override;
    int Push(lua_State* L, const void* value) override;
    int PushArgument(lua_State* L, va_list* args) override;
};

class NuvLuaConverterCStr : public NuvLuaConverter {
public:
    NuvLuaConverterCStr() : NuvLuaConverter(int(sizeof(void*)), false, 13, "Text") { SetPlain(); }
    int Read(lua_State* L, int index, void* buffer, int& room) override;
    int Push(lua_State* L, const void* value) override;
    int PushArgument(lua_State* L, va_list* args) override;
};

class NuvLuaConverterFloat final : public NuvLuaConverter {
public:
    NuvLuaConverterFloat() : NuvLuaConverter(4, true, 7, "Float") {
        SetPlain();
        SetNumberForm(kFloat);
    }
    int Construct(void* buffer, int& room) override;
    int Read(lua_State* L, int index, void* buffer, int& room) override;
    int Push(lua_State* L, const void* value) override;
    int PushArgument(lua_State* L, va_list* args) override;
};

class NuvLuaConverterVoid : public NuvLuaConverter {
public:
    NuvLuaConverterVoid() : NuvLuaConverter(int(sizeof(void*)), false, 5, "Reference") { SetPlain(); }
    int Read(lua_State* L, int index, void* buffer, int& room) override;
    int Push(lua_State* L, const void* value) override;
    int PushArgument(lua_State* L, va_list* args) override;
};

class NuvLuaConverterBool final : public NuvLuaConverter {
public:
    NuvLuaConverterBool() : NuvLuaConverter(4, false, 5, "Boolean") {
        SetPlain();
        SetNumberForm(kBoolean);
    }
    int Construct(void* buffer, int& room) override;
    int Read(lua_State* L, int index, void* buffer, int& room) override;
    int Push(lua_State* L, const void* value) override;
    int PushArgument(lua_State* L, va_list* args) override;
};

// Tables of float fields: vectors, quaternions and colours.
class NuvLuaConverterFloatTable : public NuvLuaConverter {
public:
    NuvLuaConverterFloatTable(const char* const* fields, int count, const char* description, bool zeroFill)
        : NuvLuaConverter(count * 4, true, 4, description),
          m_fields(fields),
          m_count(count),
          m_zeroFill(zeroFill) {
        SetPlain();
    }
    int Construct(void* buffer, int& room) override;
    int Read(lua_State* L, int index, void* buffer, int& room) override;
    int Push(lua_State* L, const void* value) override;
    int PushArgument(lua_State* L, va_list* args) override;

private:
    const char* const* m_fields;
    int m_count;
    bool m_zeroFill;
};

class NuvLuaConverterVector2 : public NuvLuaConverterFloatTable {
public:
    NuvLuaConverterVector2();
};
class NuvLuaConverterVector3 : public NuvLuaConverterFloatTable {
public:
    NuvLuaConverterVector3();
};
class NuvLuaConverterQuaternion : public NuvLuaConverterFloatTable {
public:
    NuvLuaConverterQuaternion();
};
class NuvLuaConverterColour : public NuvLuaConverterFloatTable {
public:
    NuvLuaConverterColour();
};

// "string" (value flavour: the slot holds a NuvString) and "string&"
// (reference flavour: values and arguments are pointers to a NuvString). Both
// read into a NuvString built in the slot.
class NuvLuaConverterStdStr : public NuvLuaConverter {
public:
    explicit NuvLuaConverterStdStr(bool reference);
    int Construct(void* buffer, int& room) override;
    int Read(lua_State* L, int index, void* buffer, int& room) override;
    int Push(lua_State* L, const void* value) override;
    int PushArgument(lua_State* L, va_list* args) override;
    void Destruct(void* buffer) override;

private:
    bool m_reference;
};

// Named-value lists as full userdata with the metatable "NuvNamedValueList".
class NuvLuaConverterNuvNamedValueList : public NuvLuaConverter {
public:
    NuvLuaConverterNuvNamedValueList() : NuvLuaConverter(int(sizeof(void*)), true, 4, "NuvNamedValueList") {
        SetPlain();
    }
    int Read(lua_State* L, int index, void* buffer, int& room) override;
    int Push(lua_State* L, const void* value) override;
    int PushArgument(lua_State* L, va_list* args) override;
};

// Engine objects as full userdata {object, registry} with the metatable
// "NuvObject".
class NuvLuaConverterNuvObject : public NuvLuaConverter {
public:
    explicit NuvLuaConverterNuvObject(NuvTypeRegistry* registry)
        : NuvLuaConverter(int(sizeof(void*)), false, 5, "NuvObject"), m_registry(registry) {
        SetPlain();
    }
    int Read(lua_State* L, int index, void* buffer, int& room) override;
    int Push(lua_State* L, const void* value) override;
    int PushArgument(lua_State* L, va_list* args) override;
    NuvTypeRegistry* GetRegistry() const { return m_registry; }

private:
    NuvTypeRegistry* m_registry;
};

// Block of an object userdata.
struct NuvLuaObjectUserData {
    void* object;  // NuvRuntimeType*
    NuvTypeRegistry* registry;
};

// Pushes an object userdata (nil for a null object).
void NuvLuaPushObject(lua_State* L, void* object, NuvTypeRegistry* registry);
// The object of a full userdata with the "NuvObject" metatable at index, else
// null. ok is false when the value is neither nil nor such a userdata.
void* NuvLuaToObject(lua_State* L, int index, bool* ok = nullptr);
