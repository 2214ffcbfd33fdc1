/*
 * Turns a parse tree into typed objects and writes objects back as elements, guided by the
 * attribute records in a type registry. On reading, m_node is the cursor: ReadObject sets it to
 * the root, ReadObjectElement makes or checks the object for that node, and ReadAttributes moves
 * it to nested elements and puts it back. Nested objects and sub-object serialisers re-enter
 * through the same cursor, so it must point at the right element before each such call. Writing
 * follows the same base-first attribute order and needs m_stream to be set.
 */
#include "NuvStreamerXML2.h"

#include <cstring>
#include <vector>

#include "NuvHandleManager.h"
#include "NuvInstancer.h"
#include "NuvLog.h"
#include "NuvNamedValueList.h"
#include "NuvObject.h"
#include "NuvObjectProperties.h"
#include "NuvSerialiser.h"
#include "NuvStream.h"
#include "NuvStreamMemory.h"
#include "NuvStreamerParameters.h"
#include "NuvSubObjectSerialiserProperties.h"
#include "NuvTypeRegistry.h"

namespace {
// Type ids with bit 31 set name a pointer to an object of a class.
bool IsObjectPointer(const NuvTypeAttribute* attribute) {
    // Either mark is enough. For example, id 0x80000005 masked with 0x80000000 is non-zero, so it
    // counts as a pointer; id 0x00000005 does so only if the pointer flag is set.
    return attribute->pointer || (attribute->typeId & 0x80000000u) != 0;
}

// True for both embedded and pointed-to objects. A class record without a pointer mark means the
// object lies inside its owner, so callers must ask IsObjectPointer before they use the address.
bool IsObjectAttribute(const NuvTypeAttribute* attribute) {
    return attribute->classRecord || (attribute->typeId & 0x80000000u) != 0;
}

// A type counts as derived from itself. A null record gives false.
bool DerivesFrom(const NuvTypeRecord* record, const NuvTypeRecord* base) {
    for (const NuvTypeRecord* r = record; r; r = r->GetBase())
        if (r == base) return true;
    return false;
}

void LogWrongType(const char* tag, const char* expected) {
    NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_ERROR, "Type '%s' is not a '%s' during deserialisation.", tag,
           expected);
}
}  // namespace

// The one heap serves the parse tree and, until ReadObject replaces it, the created objects.
// Without a handle manager, objects are read but not registered.
NuvStreamerXML2::NuvStreamerXML2(int heap, NuvTypeRegistry* registry, NuvHandleManager* handles,
                                 bool prettyPrint)
    : NuvParseTree(heap),
      NuvXMLElementWriter(prettyPrint),
      m_registry(registry),
      m_objectHeap(heap),
      m_node(nullptr),
      m_handles(handles) {}

NuvStreamerXML2::~NuvStreamerXML2() {}

// The tree is built on the tree heap while objects go to the caller's heap, which stays set after
// the call. The cursor is cleared at the end, so a later ReadObjectElement outside a read returns
// null.
NuvObject* NuvStreamerXML2::ReadObject(NuvStream* stream, int heap, NuvObject* existing) {
    if (!stream || !m_registry) return nullptr;
    NuvParseTreeNode* root = ReadDocument(stream, GetTreeHeap());
    if (!root) return nullptr;
    m_objectHeap = heap;
    m_node = root;
    NuvObject* object = ReadObjectElement(existing);
    m_node = nullptr;
    return object;
}

// Reads the element at m_node, either into the given object or into a new one. It does not move
// the cursor itself.
NuvObject* NuvStreamerXML2::ReadObjectElement(NuvObject* existing) {
    NuvParseTreeNode* node = m_node;
    if (!node) return nullptr;
    const char* tag = node->GetName().c_str();
    NuvTypeRecord* record = m_registry->FindType(tag);
    NuvParseTreeNode* instancerNode = node->FindChild("instancer");
    // The tag picks the attribute record and the instancer name picks what is created. With tag A
    // and an "instancer" child holding B, the object is created as B and filled from A's record,
    // or from B's if A is not a known type.
    NuvString instancerName(instancerNode ? instancerNode->GetText() : tag);
    if (!record) record = m_registry->FindType(instancerName.c_str());
    NuvInstancerInterface* instancer = m_registry->FindInstancer(instancerName.c_str());
    if (!record && !instancer) {
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_ERROR, "Unknown Type '%s' during deserialisation.", tag);
        return nullptr;
    }
    // The attributes of the element's type are written at that type's
    // offsets: an object read in place must be of that type.
    if (existing && record && !existing->IsA(record->GetTypeToken())) {
        LogWrongType(tag, existing->GetClassName());
        return nullptr;
    }
    NuvString parameters;
    if (instancer) NuvBuildParameterText(instancer->GetParameterSpec(), node, parameters);

    NuvObject* object = existing;
    if (!object) {
        object = m_registry->CreateObject(m_objectHeap, instancerName.c_str(), parameters.c_str());
        if (!object) return nullptr;
    }
    // On failure only an object created here is deleted. One passed in belongs to the caller and
    // keeps whatever attributes were read before the failure.
    if (record && !ReadAttributes(object, record)) {
        if (!existing) delete object;
        return nullptr;
    }
    // Runs after the attributes are in place, so PostLoad sees the loaded values. A failed read
    // does not reach it.
    object->PostLoad();
    // Objects read are registered at their ids when a handle manager is set
    // (an object that already holds a handle keeps it).
    if (m_handles && !object->GetHandle().IsValid()) m_handles->Register(object);
    return object;
}

// Looks up each attribute by name among the node's children, so the order of elements in the file
// does not matter, and unknown elements are ignored. The first attribute that fails ends the read.
bool NuvStreamerXML2::ReadAttributes(NuvObject* object, const NuvTypeRecord* record) {
    NuvParseTreeNode* node = m_node;
    // Base classes' attributes first, then the class's own.
    std::vector<NuvTypeRecord*> chain;
    for (NuvTypeRecord* r = const_cast<NuvTypeRecord*>(record); r; r = r->GetBase()) chain.push_back(r);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        NuvTypeRecord* r = *it;
        for (int i = 0; i < r->GetAttributeCount(); ++i) {
            NuvTypeAttribute* attribute = r->GetAttribute(i);
            NuvParseTreeNode* child = node->FindChild(attribute->name);
            if (!child) continue;  // absent: the attribute keeps its value
            bool ok = true;
            void* address = attribute->GetMemberAddress(object);
            if (attribute->subObjectSerialiser) {
                void* container = address;
                NuvObjectProperties* createdProperties = nullptr;
                if (attribute->pointer && address) {
                    void** slot = static_cast<void**>(address);
                    if (!*slot && !attribute->noCreate)
                        *slot = m_registry->CreateObject(m_objectHeap, attribute->typeName, "");
                    else if (!*slot && child->GetChildCount() > 0 &&
                             dynamic_cast<NuvSubObjectSerialiserProperties*>(
                                 attribute->subObjectSerialiser)) {
                        // Properties are made on first use: a file that gives
                        // some creates them, as setting one would.
                        createdProperties = new NuvObjectProperties();
                        *slot = createdProperties;
                    }
                    container = *slot;
                }
                // A container that is still null, because creation was refused or failed, has its
                // elements skipped without failing the read.
                if (container) {
                    int count = child->GetChildCount();
                    for (int e = 0; e < count && ok; ++e) {
                        NuvParseTreeNode* element = child->GetChild(e);
                        NuvStreamMemory text((void*)element->GetText(), (size_t)element->GetTextLength(),
                                             (size_t)element->GetTextLength(), GetTreeHeap());
                        // The serialiser gets this streamer, and a call back to ReadObjectElement
                        // reads whatever m_node points to, so the cursor must be on the element
                        // first.
                        m_node = element;
                        ok = attribute->subObjectSerialiser->ReadElement(this, container, e, count,
                                                                         element->GetName(), &text);
                    }
                    m_node = node;
                }
                // Checked even when an element failed, so an empty set is not left in the slot. A
                // set that did receive values stays with the object.
                if (createdProperties && createdProperties->GetCount() == 0) {
                    // Nothing was stored: the object stays without properties.
                    *static_cast<void**>(address) = nullptr;
                    delete createdProperties;
                }
            } else if (IsObjectAttribute(attribute)) {
                // The object's own element is nested inside the attribute's element, and only the
                // first child is used. An empty attribute element leaves the member as it was.
                NuvParseTreeNode* element = child->GetChildCount() > 0 ? child->GetChild(0) : nullptr;
                if (element && address) {
                    m_node = element;
                    if (IsObjectPointer(attribute)) {
                        NuvObject** slot = static_cast<NuvObject**>(address);
                        // Checked before creation, so an object of a known wrong type is not built
                        // at all. With an object already in the slot, ReadObjectElement checks the
                        // type instead, and a mismatch there fails the whole read.
                        if (!*slot && !Fits(element, attribute)) {
                            m_node = node;
                            continue;  // refused and logged; the pointer stays null
                        }
                        NuvObject* read = ReadObjectElement(*slot);
                        ok = read != nullptr;
                        // Catches what Fits let through, such as a tag that is not a type name but
                        // whose instancer made another class. ok stays true, so the pointer
                        // remains null and reading goes on.
                        if (read && !*slot && attribute->classRecord &&
                            !read->IsA(attribute->classRecord->GetTypeToken())) {
                            LogWrongType(read->GetClassName(), attribute->classRecord->GetName());
                            delete read;
                            read = nullptr;
                        }
                        if (read) *slot = read;
                    } else {
                        ok = ReadObjectElement(static_cast<NuvObject*>(address)) != nullptr;
                    }
                    m_node = node;
                }
            } else if (attribute->textAccessor) {
                NuvStreamMemory text((void*)child->GetText(), (size_t)child->GetTextLength(),
                                     (size_t)child->GetTextLength(), GetTreeHeap());
                ok = attribute->textAccessor->Deserialise(object, &text) != 0;
            }
            if (!ok) {
                NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_ERROR, "Unable to read attribute '%s' of '%s'.",
                       attribute->name, node->GetName().c_str());
                return false;
            }
        }
    }
    return true;
}

bool NuvStreamerXML2::Fits(NuvParseTreeNode* element, const NuvTypeAttribute* attribute) const {
    if (!attribute->classRecord) return true;
    NuvTypeRecord* record = m_registry->FindType(element->GetName().c_str());
    // An unknown tag passes, because the type may come from the element's instancer and can be
    // judged only once the object exists.
    if (!record || DerivesFrom(record, attribute->classRecord)) return true;
    LogWrongType(element->GetName().c_str(), attribute->classRecord->GetName());
    return false;
}

bool NuvStreamerXML2::WriteObject(NuvObject* object, NuvStream* stream) {
    return WriteRoot(this, object, stream);
}

// Without a record, the element holds just the creation parameters and the call still succeeds.
// The element is closed even if an attribute failed, which keeps the tags balanced.
bool NuvStreamerXML2::WriteObjectElement(NuvObject* object) {
    if (!object || !m_stream) return false;
    const char* typeName = object->GetClassName();
    NuvTypeRecord* record = m_registry ? m_registry->FindType(typeName) : nullptr;

    OpenElement(typeName);
    WriteCreationParameters(object);
    bool ok = record ? WriteAttributes(object, record) : true;
    CloseElement(typeName);
    return ok;
}

// The chain is collected from derived to base and walked backwards: for C derived from B derived
// from A it holds C, B, A and writes A, B, C.
bool NuvStreamerXML2::WriteAttributes(NuvObject* object, const NuvTypeRecord* record) {
    std::vector<NuvTypeRecord*> chain;
    for (NuvTypeRecord* r = const_cast<NuvTypeRecord*>(record); r; r = r->GetBase()) chain.push_back(r);
    bool ok = true;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        NuvTypeRecord* r = *it;
        for (int i = 0; i < r->GetAttributeCount(); ++i) {
            NuvTypeAttribute* attribute = r->GetAttribute(i);
            void* address = attribute->GetMemberAddress(object);
            if (attribute->subObjectSerialiser) {
                void* container = address;
                if (attribute->pointer && address) container = *static_cast<void**>(address);
                // Null containers and null object pointers produce no element, and on reading an
                // absent element leaves the member unchanged.
                if (!container) continue;
                WriteList(this, attribute->name, attribute->subObjectSerialiser, container, GetTreeHeap());
            } else if (IsObjectAttribute(attribute)) {
                NuvObject* child = nullptr;
                if (address)
                    child = IsObjectPointer(attribute) ? *static_cast<NuvObject**>(address)
                                                       : static_cast<NuvObject*>(address);
                if (!child) continue;
                OpenElement(attribute->name);
                // The call stands before "&& ok" so that later children are still written after an
                // earlier one failed; the failure is kept in the result.
                ok = WriteObjectElement(child) && ok;
                CloseElement(attribute->name);
            } else if (attribute->textAccessor) {
                NuvStreamMemory text(GetTreeHeap());
                if (!attribute->textAccessor->Serialise(object, &text))
                    continue;  // no text form for this value
                WriteTextElement(attribute->name, reinterpret_cast<const char*>(text.GetBuffer()),
                                 (int)text.GetLength());
            }
        }
    }
    return ok;
}
