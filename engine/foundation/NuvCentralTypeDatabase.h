#pragma once

#include <cstdint>

#include "NuvSerialiser.h"
#include "NuvStringPool.h"
#include "NuvVector.h"

class NuvObject;
class NuvObjectFactoryInterface;
class NuvInstancerInterface;
class NuvCentralTypeRecord;
class NuvLuaInterpreter;

enum NuvCentralAttributeKind {
    NUV_CENTRAL_ATTRIBUTE_VALUE = 1,      // value type with serialisers
    NUV_CENTRAL_ATTRIBUTE_CLASS = 2,      // a registered class
    NUV_CENTRAL_ATTRIBUTE_SUBOBJECT = 3,  // a list read through a sub-object serialiser
};

// One attribute description of the central type database.
struct NuvCentralTypeAttribute {
    char name[48] = {};
    const char* typeName = nullptr;             // pooled; without pointer and array marks
    NuvSerialiser* binarySerialiser = nullptr;  // not owned (value attributes only)
    NuvSerialiser* textSerialiser = nullptr;    // not owned (value attributes only)
    int32_t offset = 0;                         // as given by the registration
    int32_t limit = 0;                          // as given by the registration
    int32_t elementCount = 1;                   // N of a "[N]" mark; -1 for sub-object attributes
    int32_t kind = NUV_CENTRAL_ATTRIBUTE_VALUE;
    uint8_t pointer = 0;                                    // the declared type ended in '*'
    const char* description = nullptr;                      // pooled
    NuvCentralTypeRecord* classRecord = nullptr;            // kind 2
    NuvSubObjectSerialiser* subObjectSerialiser = nullptr;  // kind 3, not owned
    // Value attributes bound to script-callable functions instead of storage:
    // the names (pooled) of the global functions that return the value and
    // that take it as their one argument; null for attributes kept in memory.
    const char* getterFunction = nullptr;
    const char* setterFunction = nullptr;
};

class NuvCentralTypeRecord {
public:
    const char* GetName() const { return m_name; }
    int GetId() const { return m_id; }
    const char* GetDescription() const { return m_description; }
    const char* GetOwnerTypeName() const { return m_ownerTypeName; }
    int GetInheritedCount() const { return m_inheritedCount; }
    NuvCentralTypeRecord* GetBase() const { return m_base; }
    int GetAttributeCount() const { return static_cast<int>(m_attributes.size()); }
    const NuvCentralTypeAttribute* GetAttribute(int i) const { return &m_attributes[i]; }
    // This record's attribute of that name, else the nearest base's; null if none.
    const NuvCentralTypeAttribute* FindAttribute(const char* name) const;

private:
    friend class NuvCentralTypeDatabase;

    char m_name[48] = {};
    int m_id = 0;
    const char* m_description = nullptr;
    const char* m_ownerTypeName = nullptr;
    int m_inheritedCount = 0;
    NuvCentralTypeRecord* m_base = nullptr;
    NuvVector<NuvCentralTypeAttribute> m_attributes;
};

// The descriptive catalogue of resource types and reflected classes, with value
// serialisers by type name, sub-object serialisers by name, and the object
// factories. One global instance.
class NuvCentralTypeDatabase {
public:
    // Creates and publishes the database with its string pool of the given size.
    static NuvCentralTypeDatabase* Create(int heap, int interpreterHeap, int stringPoolSize);
    // Releases everything, clears the global pointer and deletes the database.
    static void Destroy();
    static NuvCentralTypeDatabase* Get();

    // Returns the new (1-based) id. A null base means "NuvObject" unless the
    // name is "NuvObject" itself. Registering a name twice adds a second record.
    int RegisterType(const char* name, const char* description, const char* baseName,
                     const char* ownerTypeName);
    // Id of the first record with that name, or 0.
    int GetTypeId(const char* name) const;
    NuvCentralTypeRecord* FindType(const char* name) const;
    NuvCentralTypeRecord* GetTypeById(int id) const;
    int GetTypeCount() const { return static_cast<int>(m_records.size()); }

    // Appends an attribute to the record with that id; false for an unknown id.
    // The declared type may end in '*' (a pointer, unless a text serialiser is
    // registered under the whole text) and/or "[N]" (an array of N).
    bool AddAttribute(int classId, const char* name, const char* declaredType, int offset, int limit,
                      const char* description);
    // Binds a value attribute of the record to the global script-callable
    // functions of those names (either may be null): readers pass the value
    // read to the setter, writers write the getter's result. False for an
    // unknown id or attribute.
    bool BindAttributeFunctions(int classId, const char* attributeName, const char* getterFunction,
                                const char* setterFunction);

    // Takes ownership of the serialiser.
    void RegisterSerialiser(int mode, const char* typeName, NuvSerialiser* serialiser);
    NuvSerialiser* FindSerialiser(int mode, const char* typeName) const;
    // Takes ownership of the serialiser.
    void RegisterSubObjectSerialiser(const char* name, NuvSubObjectSerialiser* serialiser);
    NuvSubObjectSerialiser* FindSubObjectSerialiser(const char* name) const;

    // Factories stay owned by their creators; asked in the order added.
    void AddObjectFactory(NuvObjectFactoryInterface* factory);
    // The first factory's object, with the id 0; null when no factory knows it.
    NuvObject* CreateObject(int heap, const char* typeName, const char* parameters);
    NuvInstancerInterface* FindInstancer(const char* typeName) const;

    NuvStringPool* GetStringPool() { return &m_pool; }
    int GetHeap() const { return m_heap; }
    // The script interpreter created with the database (on the interpreter
    // heap); owned by the database.
    NuvLuaInterpreter* GetInterpreter() const { return m_interpreter; }

private:
    NuvCentralTypeDatabase(int heap, int stringPoolSize);
    ~NuvCentralTypeDatabase();
    NuvCentralTypeDatabase(const NuvCentralTypeDatabase&) = delete;
    NuvCentralTypeDatabase& operator=(const NuvCentralTypeDatabase&) = delete;

    struct SerialiserEntry {
        const char* typeName;  // pooled
        int mode;
        NuvSerialiser* serialiser;
    };
    struct SubObjectEntry {
        const char* name;  // pooled
        NuvSubObjectSerialiser* serialiser;
    };

    int m_heap;
    NuvLuaInterpreter* m_interpreter = nullptr;
    NuvVector<SerialiserEntry> m_serialisers;
    NuvVector<SubObjectEntry> m_subObjectSerialisers;
    NuvVector<NuvCentralTypeRecord*> m_records;
    NuvVector<NuvObjectFactoryInterface*> m_factories;
    NuvStringPool m_pool;
};
