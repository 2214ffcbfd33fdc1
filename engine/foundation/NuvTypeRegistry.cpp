/*
 * Keeps the run-time class records, the table of value serialisers and the list of object
 * factories behind reflection. A class enters through NuvLuaClassBinder::Begin, which adds a
 * record to the registry; the binder's chained calls then append attributes and script methods to
 * it. Records link to their base record, and name searches start at the most derived class and
 * walk up that chain. Order matters: a base class has to be registered, with its attributes,
 * before a class that derives from it, and serialisers before the attributes whose accessors look
 * them up.
 */
#include "NuvTypeRegistry.h"

#include <cstring>

#include "NuvMem.h"
#include "NuvObject.h"
#include "NuvObjectFactory.h"

// ---------------------------------------------------------------------------
// NuvTypeRecord

NuvTypeRecord::NuvTypeRecord(const char* name, NuvTypeToken token, NuvTypeRecord* base)
    : m_nameHash(0), m_token(token), m_inheritedCount(0), m_base(base) {
    NuvStrNCopy(m_name, sizeof(m_name), name ? name : "");
    // The hash is taken from the stored copy, so it agrees with GetName() even when the given name
    // was cut.
    m_nameHash = NuvHashString(m_name);
    // The count is a snapshot taken here and is not updated later, so the base must have its
    // attributes before a derived record is built. A base that inherits 2 and declares 3 gives 5,
    // and this record's attribute 0 then has index 5 along the chain.
    if (base) m_inheritedCount = base->m_inheritedCount + base->GetAttributeCount();
}

namespace {

// Deletes the pieces an attribute owns.
void DeleteOwnedParts(NuvTypeAttribute& a) {
    // The name, type name and class record are left alone, since the attribute does not own them.
    delete a.member;
    delete a.textAccessor;
    delete a.binaryAccessor;
    delete a.subObjectSerialiser;
}

}  // namespace

NuvTypeRecord::~NuvTypeRecord() {
    // NuvTypeAttribute is a plain struct copied by value into the list, so its parts are freed
    // here and not by a destructor of its own, which would also run for temporary copies. The base
    // record is left to the registry.
    for (NuvTypeAttribute& a : m_attributes) DeleteOwnedParts(a);
}

// The nearest class wins, so a derived attribute hides a base attribute of the same name. A null
// record skips the loop and gives null.
NuvTypeAttribute* NuvTypeRecord::FindAttribute(NuvTypeRecord* record, const char* name) {
    if (!name) return nullptr;
    for (; record; record = record->m_base) {
        for (NuvTypeAttribute& a : record->m_attributes) {
            if (a.name && std::strcmp(a.name, name) == 0) return &a;
        }
    }
    return nullptr;
}

const NuvTypeScriptMethod* NuvTypeRecord::FindScriptMethod(const char* name) const {
    if (!name) return nullptr;
    for (const NuvTypeRecord* record = this; record; record = record->m_base) {
        for (const NuvTypeScriptMethod& m : record->m_methods) {
            if (std::strcmp(m.name, name) == 0) return &m;
        }
    }
    return nullptr;
}

// The copy in the list takes over the owned pointers, and the caller must not delete them
// afterwards.
NuvTypeAttribute* NuvTypeRecord::AppendAttribute(const NuvTypeAttribute& attribute) {
    m_attributes.push_back(attribute);
    return &m_attributes.back();
}

void NuvTypeRecord::AppendScriptMethod(const NuvTypeScriptMethod& method) {
    m_methods.push_back(method);
}

// ---------------------------------------------------------------------------
// NuvTypeRegistry

NuvTypeRegistry::NuvTypeRegistry(int createSerialisers) : m_heap(NuvMemGetContainerHeap(-1, this)) {
    // Any value other than 1 leaves the serialiser table empty.
    if (createSerialisers != 1) return;
    const int modes[2] = {NUV_SERIALISER_TEXT, NUV_SERIALISER_BINARY};
    for (int mode : modes) {
        const uint32_t* ids = nullptr;
        const int count = NuvGetBuiltinSerialiserTypeIds(mode, &ids);
        for (int i = 0; i < count; ++i) {
            // Pairs for which no serialiser is created are skipped, which keeps null entries out
            // of the table.
            if (NuvSerialiser* s = NuvCreateSerialiser(mode, ids[i])) RegisterSerialiser(mode, ids[i], s);
        }
    }
}

// Records go first because their accessors were built over the serialisers freed in the second
// loop. The order among records is free, as a record's destructor does not touch its base.
// Factories are dropped without being deleted.
NuvTypeRegistry::~NuvTypeRegistry() {
    for (NuvTypeRecord* r : m_records) delete r;
    m_records.clear();
    for (SerialiserEntry& e : m_serialisers) delete e.serialiser;
    m_serialisers.clear();
    m_factories.clear();
}

NuvTypeRecord* NuvTypeRegistry::FindType(const char* name) const {
    if (!name) return nullptr;
    const uint32_t hash = NuvHashString(name);
    for (NuvTypeRecord* r : m_records) {
        // Compare the text too: names of equal hash must not alias.
        if (r->GetNameHash() == hash && std::strcmp(r->GetName(), name) == 0) return r;
    }
    return nullptr;
}

NuvTypeRecord* NuvTypeRegistry::FindTypeByToken(NuvTypeToken token) const {
    // A record registered with a null token can be found by name but not through this search.
    if (!token) return nullptr;
    for (NuvTypeRecord* r : m_records) {
        if (r->GetTypeToken() == token) return r;
    }
    return nullptr;
}

// Duplicates are not checked. FindSerialiser returns the earliest entry, so a second serialiser
// for the same mode and type id is owned and later deleted but does not replace the first.
void NuvTypeRegistry::RegisterSerialiser(int mode, uint32_t typeId, NuvSerialiser* serialiser) {
    if (!serialiser) return;
    m_serialisers.push_back(SerialiserEntry{typeId, mode, serialiser});
}

NuvSerialiser* NuvTypeRegistry::FindSerialiser(int mode, uint32_t typeId) const {
    for (const SerialiserEntry& e : m_serialisers) {
        if (e.mode == mode && e.typeId == typeId) return e.serialiser;
    }
    return nullptr;
}

void NuvTypeRegistry::AddObjectFactory(NuvObjectFactoryInterface* factory) {
    if (factory) m_factories.push_back(factory);
}

NuvObject* NuvTypeRegistry::CreateObject(int heap, const char* typeName, const char* parameters) {
    for (NuvObjectFactoryInterface* f : m_factories) {
        if (NuvObject* object = f->Instance(heap, typeName, parameters)) {
            // The id becomes 0xFFFFFFFF, whatever the factory had set.
            object->SetId(static_cast<uint32_t>(-1));
            return object;
        }
    }
    return nullptr;
}

NuvInstancerInterface* NuvTypeRegistry::FindInstancer(const char* typeName) const {
    for (NuvObjectFactoryInterface* f : m_factories) {
        if (NuvInstancerInterface* i = f->GetInstancer(typeName)) return i;
    }
    return nullptr;
}

NuvTypeRecord* NuvTypeRegistry::AddType(const char* name, NuvTypeToken token, const char* baseName) {
    // The base is resolved once, before the new record joins the list. A base registered later is
    // not linked in afterwards. A repeated name adds a second record, while FindType keeps
    // returning the first.
    NuvTypeRecord* record = new NuvTypeRecord(name, token, FindType(baseName));
    m_records.push_back(record);
    return record;
}

// ---------------------------------------------------------------------------
// NuvLuaClassBinder

NuvLuaClassBinder NuvLuaClassBinder::Begin(NuvTypeRegistry* registry, const char* className,
                                           NuvTypeToken token, const char* baseName) {
    if (!registry || !className) return NuvLuaClassBinder(registry, nullptr);
    return NuvLuaClassBinder(registry, registry->AddType(className, token, baseName));
}

// Compares the ids derived from the records' tokens; records without a token are skipped.
// AddVariable uses the result to choose between a link to a class record and accessors, so a
// member's class must be registered before the class that holds it.
NuvTypeRecord* NuvLuaClassBinder::FindClassRecordById(uint32_t typeId) const {
    for (int i = 0; i < m_registry->GetTypeCount(); ++i) {
        NuvTypeRecord* r = m_registry->GetType(i);
        if (r->GetTypeToken() && static_cast<uint32_t>(NuvTypeIdOfToken(r->GetTypeToken())) == typeId)
            return r;
    }
    return nullptr;
}

// Ownership of the attribute's parts ends here on both paths, so callers can pass freshly
// allocated objects without checking for a record first.
NuvLuaClassBinder& NuvLuaClassBinder::AppendOrDiscard(NuvTypeAttribute& a) {
    if (m_record)
        m_record->AppendAttribute(a);
    else
        DeleteOwnedParts(a);
    return *this;
}

NuvLuaClassBinder& NuvLuaClassBinder::AddAccessorPair(const char* name, uint32_t typeId, const char* typeName,
                                                      NuvCentralAttributeAccessor* text,
                                                      NuvCentralAttributeAccessor* binary) {
    // The member locator stays null, so GetMemberAddress() gives null for such an attribute and
    // its value is reached through the accessors.
    NuvTypeAttribute a;
    a.name = name;
    a.typeId = typeId;
    a.typeName = typeName;
    a.textAccessor = text;
    a.binaryAccessor = binary;
    return AppendOrDiscard(a);
}

NuvLuaClassBinder& NuvLuaClassBinder::AddListAttributeImpl(const char* name, NuvTypeMember* member,
                                                           uint32_t typeId, const char* typeName,
                                                           uint8_t pointer, uint8_t noCreate,
                                                           NuvSubObjectSerialiser* serialiser) {
    // No accessors are set: readers and writers find the container through the member locator and
    // visit its elements with the serialiser.
    NuvTypeAttribute a;
    a.name = name;
    a.typeId = typeId;
    a.typeName = typeName;
    a.member = member;
    a.pointer = pointer;
    a.noCreate = noCreate;
    a.subObjectSerialiser = serialiser;
    return AppendOrDiscard(a);
}

NuvLuaClassBinder& NuvLuaClassBinder::AddMethod(const char* name, const char* resultType,
                                                const char* argumentTypes, NuvLuaMethodPtr* invoker,
                                                const char* description) {
    // Nothing passed in is owned, so returning early needs no clean-up.
    if (!m_record || !name) return *this;
    NuvTypeScriptMethod m;
    NuvStrNCopy(m.name, sizeof(m.name), name);
    m.resultType = resultType;
    m.argumentTypes = argumentTypes;
    m.invoker = invoker;
    m.description = description;
    m_record->AppendScriptMethod(m);
    return *this;
}

// ---------------------------------------------------------------------------
// NuvReflectedAttributeRef

NuvReflectedAttributeRef::NuvReflectedAttributeRef(NuvTypeRegistry* registry, NuvRuntimeType* object)
    : m_record(nullptr), m_object(object) {
    // The record is looked up once, by the object's class name. If that class is not registered
    // the record stays null and later look-ups return null.
    if (registry && object) m_record = registry->FindType(object->GetClassName());
}

NuvTypeAttribute* NuvReflectedAttributeRef::FindAttribute(const char* attributeName) const {
    return m_record ? NuvTypeRecord::FindAttribute(m_record, attributeName) : nullptr;
}

const char* NuvReflectedAttributeRef::GetTypeName(const char* attributeName) const {
    const NuvTypeAttribute* a = FindAttribute(attributeName);
    return a ? a->typeName : nullptr;
}
