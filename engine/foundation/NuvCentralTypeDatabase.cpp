/*
 * Keeps a catalogue of type records, found by name or by 1-based id, and resolves each attribute
 * to a class, a sub-object list or a value type when it is added. Names are resolved once, so
 * bases, attribute classes and serialisers must be registered before the types and attributes that
 * mention them. Name lookups scan linearly and return the first match, which means an earlier
 * registration hides a later one. Strings held by pointer come from the database's own pool and go
 * back to it in the destructor.
 */
#include "NuvCentralTypeDatabase.h"

#include <cstdlib>
#include <cstring>

#include "NuvLuaInterpreter.h"
#include "NuvObject.h"
#include "NuvObjectFactory.h"
#include "NuvString.h"

namespace {
NuvCentralTypeDatabase* g_database = nullptr;
}

const NuvCentralTypeAttribute* NuvCentralTypeRecord::FindAttribute(const char* name) const {
    if (!name) return nullptr;
    for (const NuvCentralTypeRecord* r = this; r; r = r->m_base) {
        for (const NuvCentralTypeAttribute& a : r->m_attributes) {
            if (std::strcmp(a.name, name) == 0) return &a;
        }
    }
    return nullptr;
}

NuvCentralTypeDatabase* NuvCentralTypeDatabase::Create(int heap, int interpreterHeap, int stringPoolSize) {
    // A repeated call returns the existing database and ignores its arguments, so the first caller
    // decides the heaps and the pool size.
    if (g_database) return g_database;
    g_database = new NuvCentralTypeDatabase(heap, stringPoolSize);
    // The database is already published here, so code run by the interpreter's constructor can
    // reach it through Get, but GetInterpreter still returns null.
    g_database->m_interpreter = new NuvLuaInterpreter(interpreterHeap);
    return g_database;
}

void NuvCentralTypeDatabase::Destroy() {
    NuvCentralTypeDatabase* db = g_database;
    // Cleared first, so Get returns null while the interpreter, the records and the pool are being
    // taken down.
    g_database = nullptr;
    if (db) {
        // The interpreter is deleted while the records, serialisers and pool still exist; the
        // destructor itself does not delete it.
        delete db->m_interpreter;
        db->m_interpreter = nullptr;
    }
    delete db;
}

NuvCentralTypeDatabase* NuvCentralTypeDatabase::Get() {
    return g_database;
}

NuvCentralTypeDatabase::NuvCentralTypeDatabase(int heap, int stringPoolSize)
    : m_heap(heap), m_pool(stringPoolSize > 0 ? stringPoolSize : 1, heap, "NuvCentralTypeDatabase") {}

// The pool is a member, so it outlives this body and can take the strings back. Serialisers are
// deleted through their registration entries alone, because attributes merely borrow those
// pointers. Factories belong to their creators and are just dropped from the list.
NuvCentralTypeDatabase::~NuvCentralTypeDatabase() {
    for (NuvCentralTypeRecord* r : m_records) {
        m_pool.ReleaseString(r->m_description);
        m_pool.ReleaseString(r->m_ownerTypeName);
        for (NuvCentralTypeAttribute& a : r->m_attributes) {
            m_pool.ReleaseString(a.typeName);
            m_pool.ReleaseString(a.description);
            m_pool.ReleaseString(a.getterFunction);
            m_pool.ReleaseString(a.setterFunction);
        }
        delete r;
    }
    m_records.clear();
    for (SerialiserEntry& e : m_serialisers) {
        m_pool.ReleaseString(e.typeName);
        delete e.serialiser;
    }
    m_serialisers.clear();
    for (SubObjectEntry& e : m_subObjectSerialisers) {
        m_pool.ReleaseString(e.name);
        delete e.serialiser;
    }
    m_subObjectSerialisers.clear();
    m_factories.clear();
}

int NuvCentralTypeDatabase::RegisterType(const char* name, const char* description, const char* baseName,
                                         const char* ownerTypeName) {
    if (!name) return 0;
    NuvCentralTypeRecord* record = new NuvCentralTypeRecord();
    NuvStrNCopy(record->m_name, sizeof(record->m_name), name);
    // The id is the index in m_records plus one, so records must not be removed or reordered while
    // ids are in use.
    record->m_id = static_cast<int>(m_records.size()) + 1;
    record->m_description = m_pool.AddString(description);
    record->m_ownerTypeName = m_pool.AddString(ownerTypeName);
    if (!baseName && std::strcmp(name, "NuvObject") != 0) baseName = "NuvObject";
    // A base that is not registered yet gives null without an error, and the type then has no
    // inherited attributes.
    record->m_base = baseName ? FindType(baseName) : nullptr;
    // This count is fixed at registration, so a base needs all its attributes before a derived
    // type is registered. If the base inherits 2 attributes and has 3 of its own, this record
    // stores 5.
    if (record->m_base)
        record->m_inheritedCount = record->m_base->m_inheritedCount + record->m_base->GetAttributeCount();
    m_records.push_back(record);
    return record->m_id;
}

int NuvCentralTypeDatabase::GetTypeId(const char* name) const {
    if (!name) return 0;
    for (const NuvCentralTypeRecord* r : m_records) {
        if (std::strcmp(r->m_name, name) == 0) return r->m_id;
    }
    return 0;
}

NuvCentralTypeRecord* NuvCentralTypeDatabase::FindType(const char* name) const {
    // An unknown name gives id 0, which GetTypeById rejects, so the result is null.
    return GetTypeById(GetTypeId(name));
}

NuvCentralTypeRecord* NuvCentralTypeDatabase::GetTypeById(int id) const {
    if (id < 1 || id > static_cast<int>(m_records.size())) return nullptr;
    return m_records[id - 1];
}

bool NuvCentralTypeDatabase::AddAttribute(int classId, const char* name, const char* declaredType, int offset,
                                          int limit, const char* description) {
    // The marks are taken off from the end: first the star, then the brackets, then the bare name
    // is resolved. "Item[4]*" becomes "Item[4]" with pointer 1, then "Item" with elementCount 4.
    NuvCentralTypeRecord* record = GetTypeById(classId);
    if (!record || !name || !declaredType) return false;

    NuvCentralTypeAttribute a;
    NuvStrNCopy(a.name, sizeof(a.name), name);
    char type[48];
    NuvStrNCopy(type, sizeof(type), declaredType);
    a.offset = offset;
    a.limit = limit;

    // A trailing '*' marks a pointer, unless the whole text names a value type
    // of its own ("char*").
    size_t length = std::strlen(type);
    // Text serialisers alone decide this, so a type with just a binary serialiser under its full
    // text still loses the star.
    if (length > 0 && type[length - 1] == '*' && !FindSerialiser(NUV_SERIALISER_TEXT, type)) {
        a.pointer = 1;
        type[--length] = '\0';
    }

    // "[N]" marks an array of N elements.
    if (length > 0 && type[length - 1] == ']') {
        char* open = std::strrchr(type, '[');
        if (open) {
            // atoi stops at the closing bracket, so "[4]" gives 4; "[]", "[0]" and a negative
            // number fall back to one element.
            a.elementCount = std::atoi(open + 1);
            if (a.elementCount <= 0) a.elementCount = 1;
            *open = '\0';
        }
    }

    a.typeName = m_pool.AddString(type);
    // A class wins over a sub-object serialiser of the same name, and both win over a value type.
    // The record being filled is already in the list, so a class can have attributes of its own
    // type.
    if (NuvCentralTypeRecord* classRecord = FindType(type)) {
        a.kind = NUV_CENTRAL_ATTRIBUTE_CLASS;
        a.classRecord = classRecord;
    } else if (NuvSubObjectSerialiser* sub = FindSubObjectSerialiser(type)) {
        a.kind = NUV_CENTRAL_ATTRIBUTE_SUBOBJECT;
        a.subObjectSerialiser = sub;
        // Replaces any count read from a "[N]" mark.
        a.elementCount = -1;
    } else {
        a.kind = NUV_CENTRAL_ATTRIBUTE_VALUE;
        // Either serialiser may stay null. The attribute is added all the same, so users of a
        // value attribute must check the pointer they need.
        a.binarySerialiser = FindSerialiser(NUV_SERIALISER_BINARY, type);
        a.textSerialiser = FindSerialiser(NUV_SERIALISER_TEXT, type);
    }
    a.description = m_pool.AddString(description);
    record->m_attributes.push_back(a);
    return true;
}

bool NuvCentralTypeDatabase::BindAttributeFunctions(int classId, const char* attributeName,
                                                    const char* getterFunction, const char* setterFunction) {
    NuvCentralTypeRecord* record = GetTypeById(classId);
    if (!record || !attributeName) return false;
    // Searches this record's own attributes and not those of its bases, so an inherited attribute
    // must be bound through the id of the class that declared it.
    for (NuvCentralTypeAttribute& a : record->m_attributes) {
        if (std::strcmp(a.name, attributeName) != 0) continue;
        // The old names go back to the pool first, so an attribute can be bound again without
        // keeping its earlier strings.
        m_pool.ReleaseString(a.getterFunction);
        m_pool.ReleaseString(a.setterFunction);
        a.getterFunction = m_pool.AddString(getterFunction);
        a.setterFunction = m_pool.AddString(setterFunction);
        return true;
    }
    return false;
}

void NuvCentralTypeDatabase::RegisterSerialiser(int mode, const char* typeName, NuvSerialiser* serialiser) {
    // On a null argument nothing is stored, and the serialiser remains the caller's to delete.
    if (!typeName || !serialiser) return;
    // Each entry deletes its serialiser in the destructor, so one object must not be registered
    // twice, not even under another name or mode.
    m_serialisers.push_back(SerialiserEntry{m_pool.AddString(typeName), mode, serialiser});
}

NuvSerialiser* NuvCentralTypeDatabase::FindSerialiser(int mode, const char* typeName) const {
    if (!typeName) return nullptr;
    for (const SerialiserEntry& e : m_serialisers) {
        // The mode is part of the key, so one type name can have a text and a binary serialiser
        // side by side.
        if (e.mode == mode && std::strcmp(e.typeName, typeName) == 0) return e.serialiser;
    }
    return nullptr;
}

void NuvCentralTypeDatabase::RegisterSubObjectSerialiser(const char* name,
                                                         NuvSubObjectSerialiser* serialiser) {
    if (!name || !serialiser) return;
    // As with value serialisers, the entry deletes its object at the end, so each object may be
    // registered under one name.
    m_subObjectSerialisers.push_back(SubObjectEntry{m_pool.AddString(name), serialiser});
}

NuvSubObjectSerialiser* NuvCentralTypeDatabase::FindSubObjectSerialiser(const char* name) const {
    if (!name) return nullptr;
    for (const SubObjectEntry& e : m_subObjectSerialisers) {
        if (std::strcmp(e.name, name) == 0) return e.serialiser;
    }
    return nullptr;
}

void NuvCentralTypeDatabase::AddObjectFactory(NuvObjectFactoryInterface* factory) {
    if (factory) m_factories.push_back(factory);
}

NuvObject* NuvCentralTypeDatabase::CreateObject(int heap, const char* typeName, const char* parameters) {
    for (NuvObjectFactoryInterface* f : m_factories) {
        if (NuvObject* object = f->Instance(heap, typeName, parameters)) {
            // Overwrites whatever id the factory may have given the object.
            object->SetId(0);
            return object;
        }
    }
    return nullptr;
}

NuvInstancerInterface* NuvCentralTypeDatabase::FindInstancer(const char* typeName) const {
    for (NuvObjectFactoryInterface* f : m_factories) {
        if (NuvInstancerInterface* i = f->GetInstancer(typeName)) return i;
    }
    return nullptr;
}
