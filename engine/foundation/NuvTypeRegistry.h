#pragma once

#include <cstdint>
#include <type_traits>

#include "NuvCentralAttributeAccessor.h"
#include "NuvRuntimeType.h"
#include "NuvSerialiser.h"
#include "NuvString.h"
#include "NuvVector.h"

class NuvObject;
class NuvObjectFactoryInterface;
class NuvInstancerInterface;
class NuvLuaMethodPtr;
class NuvTypeRecord;

// Finds the address of an attribute's member inside a live object.
class NuvTypeMember {
public:
    virtual ~NuvTypeMember() = default;
    virtual void* Locate(NuvRuntimeType* object) const = 0;
};

// A data member M of class C.
template <class C, class M>
class NuvTypeMemberOf : public NuvTypeMember {
public:
    explicit NuvTypeMemberOf(M C::*member) : m_member(member) {}
    void* Locate(NuvRuntimeType* object) const override {
        return object ? static_cast<void*>(&(static_cast<C*>(object)->*m_member)) : nullptr;
    }

private:
    M C::*m_member;
};

// The object itself, as a C (for list attributes whose container is the object).
template <class C>
class NuvTypeMemberSelf : public NuvTypeMember {
public:
    void* Locate(NuvRuntimeType* object) const override {
        return object ? static_cast<void*>(static_cast<C*>(object)) : nullptr;
    }
};

// One reflected attribute of a class record. The record owns the member
// locator, the accessors and the sub-object serialiser.
struct NuvTypeAttribute {
    const char* name = nullptr;      // lives as long as the program; not copied
    uint32_t typeId = 0;             // engine type id
    const char* typeName = nullptr;  // "int", "float", "string", ... or a class name
    NuvTypeMember* member = nullptr;
    NuvCentralAttributeAccessor* textAccessor = nullptr;
    NuvCentralAttributeAccessor* binaryAccessor = nullptr;
    uint8_t pointer = 0;                   // the member holds a pointer to the value object
    uint8_t noCreate = 0;                  // readers leave a null pointer member null
    NuvTypeRecord* classRecord = nullptr;  // record of the attribute's class type, if registered
    NuvSubObjectSerialiser* subObjectSerialiser = nullptr;  // list attributes

    // Address of the member inside object (for a pointer attribute, the address
    // of the pointer), or null.
    void* GetMemberAddress(NuvRuntimeType* object) const { return member ? member->Locate(object) : nullptr; }
};

// A script-callable method of a class record. The script binding turns it into
// a callable function later; here only its description is kept.
struct NuvTypeScriptMethod {
    char name[48] = {};
    const char* resultType = nullptr;     // lives as long as the program
    const char* argumentTypes = nullptr;  // comma-separated converter names
    NuvLuaMethodPtr* invoker = nullptr;   // not owned
    const char* description = nullptr;
};

// Class record of the type registry.
class NuvTypeRecord {
public:
    NuvTypeRecord(const char* name, NuvTypeToken token, NuvTypeRecord* base);
    ~NuvTypeRecord();
    NuvTypeRecord(const NuvTypeRecord&) = delete;
    NuvTypeRecord& operator=(const NuvTypeRecord&) = delete;

    const char* GetName() const { return m_name; }
    uint32_t GetNameHash() const { return m_nameHash; }
    NuvTypeToken GetTypeToken() const { return m_token; }
    NuvTypeRecord* GetBase() const { return m_base; }
    // Number of attributes declared by the base chain; attribute i of this
    // record has the index GetInheritedCount() + i along the chain.
    int GetInheritedCount() const { return m_inheritedCount; }

    int GetAttributeCount() const { return static_cast<int>(m_attributes.size()); }
    NuvTypeAttribute* GetAttribute(int i) { return &m_attributes[i]; }
    const NuvTypeAttribute* GetAttribute(int i) const { return &m_attributes[i]; }

    int GetScriptMethodCount() const { return static_cast<int>(m_methods.size()); }
    const NuvTypeScriptMethod* GetScriptMethod(int i) const { return &m_methods[i]; }
    // This record's method of that name, else the nearest base's; null if none.
    const NuvTypeScriptMethod* FindScriptMethod(const char* name) const;

    // Byte-wise search of this record's attributes, then the base's, and so on.
    static NuvTypeAttribute* FindAttribute(NuvTypeRecord* record, const char* name);
    NuvTypeAttribute* FindAttribute(const char* name) { return FindAttribute(this, name); }

    // Appends and returns the attribute (valid until the next append).
    NuvTypeAttribute* AppendAttribute(const NuvTypeAttribute& attribute);
    void AppendScriptMethod(const NuvTypeScriptMethod& method);

private:
    char m_name[48];
    uint32_t m_nameHash;
    NuvTypeToken m_token;
    int m_inheritedCount;
    NuvTypeRecord* m_base;
    NuvVector<NuvTypeAttribute> m_attributes;
    NuvVector<NuvTypeScriptMethod> m_methods;
};

// Run-time reflection: class records with typed attribute accessors, value
// serialisers keyed by (mode, engine type id), and the object factories.
class NuvTypeRegistry {
public:
    // With createSerialisers set, registers the built-in value serialisers of
    // every (type id, mode) pair that has one, text ones first.
    explicit NuvTypeRegistry(int createSerialisers);
    ~NuvTypeRegistry();
    NuvTypeRegistry(const NuvTypeRegistry&) = delete;
    NuvTypeRegistry& operator=(const NuvTypeRegistry&) = delete;

    // First record whose name hash and name equal the name's; null for a null
    // name or no match.
    NuvTypeRecord* FindType(const char* name) const;
    NuvTypeRecord* FindTypeByToken(NuvTypeToken token) const;
    int GetTypeCount() const { return static_cast<int>(m_records.size()); }
    NuvTypeRecord* GetType(int i) const { return m_records[i]; }

    // Takes ownership of the serialiser (mode 1 text, 0 binary).
    void RegisterSerialiser(int mode, uint32_t typeId, NuvSerialiser* serialiser);
    NuvSerialiser* FindSerialiser(int mode, uint32_t typeId) const;

    // Factories stay owned by their creators; asked in the order added.
    void AddObjectFactory(NuvObjectFactoryInterface* factory);
    // The first factory's object, with the id -1; null when no factory knows
    // the type. The caller owns the object.
    NuvObject* CreateObject(int heap, const char* typeName, const char* parameters);
    NuvInstancerInterface* FindInstancer(const char* typeName) const;

    // Creates and appends a record under the name (cut to 47 characters); the
    // base is looked up by name (null or unknown: a root record).
    NuvTypeRecord* AddType(const char* name, NuvTypeToken token, const char* baseName);

private:
    struct SerialiserEntry {
        uint32_t typeId;
        int mode;
        NuvSerialiser* serialiser;
    };

    int m_heap;
    NuvVector<SerialiserEntry> m_serialisers;
    NuvVector<NuvTypeRecord*> m_records;
    NuvVector<NuvObjectFactoryInterface*> m_factories;
};

// Engine type id and type name of the value types that attributes use directly.
template <class T>
struct NuvTypeRegistryValueType;
template <>
struct NuvTypeRegistryValueType<bool> {
    static constexpr uint32_t id = NUV_TYPEID_BOOL;
    static const char* Name() { return "bool"; }
};
template <>
struct NuvTypeRegistryValueType<char> {
    static constexpr uint32_t id = NUV_TYPEID_CHAR;
    static const char* Name() { return "char"; }
};
template <>
struct NuvTypeRegistryValueType<int> {
    static constexpr uint32_t id = NUV_TYPEID_INT;
    static const char* Name() { return "int"; }
};
template <>
struct NuvTypeRegistryValueType<unsigned int> {
    static constexpr uint32_t id = NUV_TYPEID_UINT;
    static const char* Name() { return "uint"; }
};
template <>
struct NuvTypeRegistryValueType<float> {
    static constexpr uint32_t id = NUV_TYPEID_FLOAT;
    static const char* Name() { return "float"; }
};
template <>
struct NuvTypeRegistryValueType<NuvString> {
    static constexpr uint32_t id = NUV_TYPEID_STRING;
    static const char* Name() { return "string"; }
};

// Registers one class in a type registry: NuvLuaClassBinder::Begin creates the
// record, the Add* calls append its attributes and script methods and chain.
class NuvLuaClassBinder {
public:
    NuvLuaClassBinder(NuvTypeRegistry* registry, NuvTypeRecord* record)
        : m_registry(registry), m_record(record) {}

    // Creates the record of className under the base record named baseName
    // (null: a root class).
    static NuvLuaClassBinder Begin(NuvTypeRegistry* registry, const char* className, NuvTypeToken token,
                                   const char* baseName);
    // The same for a class of the runtime type scheme.
    template <class C>
    static NuvLuaClassBinder Begin(NuvTypeRegistry* registry, const char* baseName) {
        return Begin(registry, C::GetStaticClassName(), C::GetStaticTypeToken(), baseName);
    }

    // A member of a built-in value type (bool, char, int, unsigned int, float,
    // NuvString).
    template <class C, class T>
    NuvLuaClassBinder& AddVariable(const char* name, T C::*member) {
        return AddVariable(name, member, NuvTypeRegistryValueType<T>::id,
                           NuvTypeRegistryValueType<T>::Name());
    }

    // A member with an explicit engine type id and type name. When a class
    // record with that token-derived id is registered, the attribute links to
    // it and gets no accessors; otherwise it gets a text accessor over the
    // registry's text serialiser for the id (possibly null) and, when a binary
    // serialiser exists for the id, a binary accessor.
    template <class C, class T>
    NuvLuaClassBinder& AddVariable(const char* name, T C::*member, uint32_t typeId, const char* typeName) {
        if (!m_record) return *this;
        NuvTypeAttribute a;
        a.name = name;
        a.typeId = typeId;
        a.typeName = typeName;
        a.member = new NuvTypeMemberOf<C, T>(member);
        a.classRecord = FindClassRecordById(typeId);
        // Members that cannot be copied (event binders, for example) get no
        // accessors; scripts reach them through their class record.
        if constexpr (std::is_copy_assignable_v<T>) {
            if (!a.classRecord) {
                a.textAccessor = new NuvCentralAttributeAccessorVariable<C, T>(
                    member, m_registry->FindSerialiser(NUV_SERIALISER_TEXT, typeId));
                if (NuvSerialiser* binary = m_registry->FindSerialiser(NUV_SERIALISER_BINARY, typeId))
                    a.binaryAccessor = new NuvCentralAttributeAccessorVariable<C, T>(member, binary);
            }
        }
        m_record->AppendAttribute(a);
        return *this;
    }

    // A member of class type M held by value, typed by M's token.
    template <class C, class M>
    NuvLuaClassBinder& AddObjectVariable(const char* name, M C::*member) {
        return AddVariable(name, member, static_cast<uint32_t>(NuvTypeIdOfToken(M::GetStaticTypeToken())),
                           M::GetStaticClassName());
    }

    // A member pointing to an object of class M (not owned by the record):
    // typed by M's pointer id (its token with bit 31 set) and class name,
    // pointer flag set, linked to M's record when M is registered, no
    // accessors. Readers fill a null member with an object created from the
    // element's type.
    template <class C, class M>
    NuvLuaClassBinder& AddObjectPointer(const char* name, M* C::*member) {
        static_assert(std::is_base_of_v<NuvObject, M>,
                      "object pointer attributes point to NuvObject classes");
        if (!m_record) return *this;
        NuvTypeAttribute a;
        a.name = name;
        a.typeId = static_cast<uint32_t>(NuvTypeIdOfPointer(M::GetStaticTypeToken()));
        a.typeName = M::GetStaticClassName();
        a.member = new NuvTypeMemberOf<C, M*>(member);
        a.pointer = 1;
        a.classRecord = m_registry->FindTypeByToken(M::GetStaticTypeToken());
        m_record->AppendAttribute(a);
        return *this;
    }

    // A value reached through methods (getter returning T, optional setter
    // taking T).
    template <class C, class T>
    NuvLuaClassBinder& AddMethodValue(const char* name, T (C::*getter)() const,
                                      std::type_identity_t<void (C::*)(T)> setter, uint32_t typeId,
                                      const char* typeName) {
        return AddAccessorPair(
            name, typeId, typeName,
            new NuvCentralAttributeAccessorMethodValue<C, T>(
                getter, setter, m_registry->FindSerialiser(NUV_SERIALISER_TEXT, typeId)),
            m_registry->FindSerialiser(NUV_SERIALISER_BINARY, typeId)
                ? new NuvCentralAttributeAccessorMethodValue<C, T>(
                      getter, setter, m_registry->FindSerialiser(NUV_SERIALISER_BINARY, typeId))
                : nullptr);
    }
    // The same with a getter returning const T& and a setter taking const T&.
    template <class C, class T>
    NuvLuaClassBinder& AddMethodReference(const char* name, const T& (C::*getter)() const,
                                          std::type_identity_t<void (C::*)(const T&)> setter, uint32_t typeId,
                                          const char* typeName) {
        return AddAccessorPair(
            name, typeId, typeName,
            new NuvCentralAttributeAccessorMethodReference<C, T>(
                getter, setter, m_registry->FindSerialiser(NUV_SERIALISER_TEXT, typeId)),
            m_registry->FindSerialiser(NUV_SERIALISER_BINARY, typeId)
                ? new NuvCentralAttributeAccessorMethodReference<C, T>(
                      getter, setter, m_registry->FindSerialiser(NUV_SERIALISER_BINARY, typeId))
                : nullptr);
    }

    // A member pointing to a value object of class M (for example the
    // properties of an object): typed by M's token and class name, pointer flag
    // set, read and written element by element through the serialiser (owned by
    // the record from now on).
    template <class C, class M>
    NuvLuaClassBinder& AddSubObjectAttribute(const char* name, M* C::*member, int noCreate,
                                             NuvSubObjectSerialiser* serialiser) {
        return AddListAttributeImpl(name, new NuvTypeMemberOf<C, M*>(member),
                                    static_cast<uint32_t>(NuvTypeIdOfToken(M::GetStaticTypeToken())),
                                    M::GetStaticClassName(), 1, noCreate ? 1 : 0, serialiser);
    }

    // A list held by value in a member of C (no pointer flag); the serialiser
    // visits its elements and is owned by the record from now on.
    template <class C, class M>
    NuvLuaClassBinder& AddListAttribute(const char* name, M C::*member, uint32_t typeId, const char* typeName,
                                        NuvSubObjectSerialiser* serialiser) {
        return AddListAttributeImpl(name, new NuvTypeMemberOf<C, M>(member), typeId, typeName, 0, 0,
                                    serialiser);
    }

    // A list whose container is the object itself, seen as a C (the resources
    // of a resource set).
    template <class C>
    NuvLuaClassBinder& AddSelfListAttribute(const char* name, const char* typeName,
                                            NuvSubObjectSerialiser* serialiser) {
        return AddListAttributeImpl(name, new NuvTypeMemberSelf<C>(),
                                    static_cast<uint32_t>(NuvTypeIdOfToken(C::GetStaticTypeToken())),
                                    typeName, 0, 0, serialiser);
    }

    // Appends a script method record (name cut to 47 characters). The texts
    // must live as long as the program; the invoker is not owned.
    NuvLuaClassBinder& AddMethod(const char* name, const char* resultType, const char* argumentTypes,
                                 NuvLuaMethodPtr* invoker, const char* description);

    NuvTypeRegistry* GetRegistry() const { return m_registry; }
    NuvTypeRecord* GetRecord() const { return m_record; }

private:
    NuvTypeRecord* FindClassRecordById(uint32_t typeId) const;
    // Hands the attribute to the record, or deletes what it owns when the
    // binder has no record.
    NuvLuaClassBinder& AppendOrDiscard(NuvTypeAttribute& a);
    NuvLuaClassBinder& AddAccessorPair(const char* name, uint32_t typeId, const char* typeName,
                                       NuvCentralAttributeAccessor* text,
                                       NuvCentralAttributeAccessor* binary);
    NuvLuaClassBinder& AddListAttributeImpl(const char* name, NuvTypeMember* member, uint32_t typeId,
                                            const char* typeName, uint8_t pointer, uint8_t noCreate,
                                            NuvSubObjectSerialiser* serialiser);

    NuvTypeRegistry* m_registry;
    NuvTypeRecord* m_record;
};

// Binds a live object to its class record for attribute look-ups by name.
class NuvReflectedAttributeRef {
public:
    NuvReflectedAttributeRef(NuvTypeRegistry* registry, NuvRuntimeType* object);

    NuvTypeRecord* GetRecord() const { return m_record; }
    NuvRuntimeType* GetObject() const { return m_object; }
    // The attribute along the class chain, or null.
    NuvTypeAttribute* FindAttribute(const char* attributeName) const;
    // The attribute's type name, or null.
    const char* GetTypeName(const char* attributeName) const;

private:
    NuvTypeRecord* m_record;
    NuvRuntimeType* m_object;
};
