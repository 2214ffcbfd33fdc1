/*
 * Reads engine objects from an XML parse tree and writes them as elements, guided by the attribute
 * records of the central type database. ReadObject parses the stream and points m_node at the
 * root; ReadObjectElement finds or creates the object, ReadAttributes fills it, and PostLoad runs
 * last. Nested objects and lists move m_node to the child being read and restore it afterwards,
 * since the element readers take their input from it. On the way out, WriteObjectElement opens an
 * element and WriteAttributes fills it, with value texts passing through small memory streams.
 */
#include "NuvStreamerXML.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "NuvCentralTypeDatabase.h"
#include "NuvInstancer.h"
#include "NuvLog.h"
#include "NuvLuaTypeDatabase.h"
#include "NuvNamedValueList.h"
#include "NuvObject.h"
#include "NuvResourceBase.h"
#include "NuvSerialiser.h"
#include "NuvStream.h"
#include "NuvStreamMemory.h"
#include "NuvStreamerParameters.h"
#include "NuvVariant.h"

namespace {
// Address of an attribute of the record's class inside the object.
void* AttributeAddress(NuvObject* object, const NuvCentralTypeRecord* owner,
                       const NuvCentralTypeAttribute* attribute) {
    // Offsets count from the start of the class that registered the attribute. With several base
    // classes that part may lie at another address than the NuvObject, so the object is cast by
    // name first; its own address serves when the cast gives null.
    void* base = object->CastByName(owner->GetName());
    if (!base) base = object;
    return static_cast<char*>(base) + attribute->offset;
}

// One value of an attribute's type handed to or taken from a script-callable
// function, in the form that the value serialisers and the invokers share: the
// value itself in the slot, except a C text, which the slot holds as a pointer
// to its characters.
class FunctionValue {
public:
    // Picks the slot's form from the type name and builds an empty NuvString or NuvVariant in
    // place, because serialisers and getters work on a live object there. Other types start as
    // zeroed bytes.
    explicit FunctionValue(const char* typeName) {
        std::memset(m_bytes, 0, sizeof(m_bytes));
        m_text[0] = 0;
        m_textPointer = m_text;
        if (std::strcmp(typeName, "string") == 0)
            m_kind = STRING;
        else if (std::strcmp(typeName, "NuvVariant") == 0)
            m_kind = VARIANT;
        else if (std::strcmp(typeName, "char*") == 0)
            m_kind = TEXT;
        if (m_kind == STRING)
            new (m_bytes) NuvString();
        else if (m_kind == VARIANT)
            new (m_bytes) NuvVariant();
    }
    // An object built by placement new is not destroyed with the byte array that holds it, so its
    // destructor is called by hand.
    ~FunctionValue() {
        if (m_kind == STRING)
            reinterpret_cast<NuvString*>(m_bytes)->~NuvString();
        else if (m_kind == VARIANT)
            reinterpret_cast<NuvVariant*>(m_bytes)->~NuvVariant();
    }
    // A copy would duplicate the raw bytes of a NuvString or NuvVariant and leave m_textPointer
    // aimed at the other object's m_text.
    FunctionValue(const FunctionValue&) = delete;
    FunctionValue& operator=(const FunctionValue&) = delete;

    // Where a serialiser reads a value to be passed to a setter; also the
    // setter's argument slot (for a C text, the address of the pointer to it).
    void* ArgumentSlot() { return m_kind == TEXT ? static_cast<void*>(&m_textPointer) : m_bytes; }
    // Where a getter stores its result, and where a serialiser writes it from.
    void* ResultSlot() { return m_bytes; }
    int ResultRoom() const { return (int)sizeof(m_bytes); }

private:
    enum Kind { PLAIN, STRING, VARIANT, TEXT };
    static_assert(sizeof(NuvString) <= 128 && sizeof(NuvVariant) <= 128, "function value slot too small");

    // Raw storage, because the kind of value is known only at run time; the 16-byte alignment
    // serves whichever type is placed in it.
    alignas(16) unsigned char m_bytes[128];
    char m_text[256];  // the C-text serialiser keeps at most 255 characters
    char* m_textPointer;
    Kind m_kind = PLAIN;
};

// The global script-callable function bound to an attribute, when it takes
// (setter) or returns (getter) a value of the attribute's type; else null,
// after logging why.
NuvLuaTypeDatabase::Function* FindBoundFunction(const NuvCentralTypeAttribute* attribute, bool setter) {
    const char* name = setter ? attribute->setterFunction : attribute->getterFunction;
    if (!name) return nullptr;
    // Without a function database the function counts as unknown and is logged as such.
    NuvLuaTypeDatabase::Function* function =
        NuvLuaTypeDatabase::Get() ? NuvLuaTypeDatabase::FindFunction(name) : nullptr;
    if (!function) {
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_ERROR, "Unknown function '%s' bound to attribute '%s'.", name,
               attribute->name);
        return nullptr;
    }
    // A setter must take exactly one argument and a getter none, and the type must match the
    // attribute's, because the callers hand Invoke untyped slots laid out for that type.
    const bool fits =
        setter ? function->GetArgumentCount() == 1 && function->GetArgument(0).typeName == attribute->typeName
               : function->GetArgumentCount() == 0 && function->GetResultTypeName() == attribute->typeName;
    if (!fits) {
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_ERROR, "Function '%s' does not %s a '%s' for attribute '%s'.", name,
               setter ? "take" : "return", attribute->typeName, attribute->name);
        return nullptr;
    }
    return function;
}

// Invoke takes an untyped pointer, so the object is first converted to its NuvRuntimeType base;
// the address of that base can differ from the address of the NuvObject.
void* AsInvokerObject(NuvObject* object) {
    return static_cast<void*>(static_cast<NuvRuntimeType*>(object));
}

// Explicit list index of a tag: "i" followed by decimal digits (or "i"
// alone, index 0); -1 when the tag is no index.
int ExplicitIndex(const char* tag) {
    // "i12" gives 12 and "i" gives 0, while "item" and "entry" give -1, which makes the caller use
    // the element's position.
    if (tag[0] != 'i') return -1;
    if (!tag[1]) return 0;
    for (const char* p = tag + 1; *p; ++p)
        if (*p < '0' || *p > '9') return -1;
    long value = std::strtol(tag + 1, nullptr, 10);
    // Clamping keeps a huge number from wrapping to a small valid index when narrowed; the caller
    // then finds it out of range and skips the element.
    return value > 0x7FFFFFFF ? 0x7FFFFFFF : (int)value;
}

// Follows the base records and compares them by identity, so a record counts as derived from
// itself and a null record from nothing.
bool DerivesFrom(const NuvCentralTypeRecord* record, const NuvCentralTypeRecord* base) {
    for (const NuvCentralTypeRecord* r = record; r; r = r->GetBase())
        if (r == base) return true;
    return false;
}

// Whether the object is of the record's type (or derived from it): by its
// own class's record when it has one, else by its runtime type.
bool IsOfType(NuvCentralTypeDatabase* database, NuvObject* object, const NuvCentralTypeRecord* record) {
    if (const NuvCentralTypeRecord* own = database->FindType(object->GetClassName()))
        return DerivesFrom(own, record);
    return object->CastByName(record->GetName()) != nullptr;
}

void LogWrongType(const char* tag, const char* expected) {
    NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_ERROR, "Type '%s' is not a '%s' during deserialisation.", tag,
           expected);
}

// Bytes from one embedded object of an attribute "Type[N]" to the next: the
// registration gives the size of the whole array as the attribute's limit.
int ObjectStride(const NuvCentralTypeAttribute* attribute) {
    const int count = attribute->elementCount;
    // The array size must divide evenly: 96 bytes for 4 objects give a stride of 24, while 98
    // bytes are refused with a result of 0.
    if (count < 1 || attribute->limit <= 0 || attribute->limit % count != 0) {
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_ERROR,
               "Attribute '%s' holds %d '%s' objects but gives no array size; it is not read or written.",
               attribute->name, count, attribute->typeName);
        return 0;
    }
    return attribute->limit / count;
}
}  // namespace

// One heap serves the parse tree and the created objects until ReadObject puts its own argument
// into m_objectHeap. Outside a read m_node is null.
NuvStreamerXML::NuvStreamerXML(int heap, bool prettyPrint)
    : NuvParseTree(heap),
      NuvXMLElementWriter(prettyPrint),
      m_heap(heap),
      m_objectHeap(heap),
      m_mode(NUV_SERIALISER_TEXT),
      m_node(nullptr) {}

NuvStreamerXML::~NuvStreamerXML() {}

// Reads whatever object the document holds and keeps it only if it is a resource. Any other object
// is deleted here, so a null result leaves the caller nothing to free.
NuvResourceBase* NuvStreamerXML::ReadResource(NuvStream* stream, int heap) {
    NuvObject* object = ReadObject(stream, heap, nullptr);
    if (!object) return nullptr;
    NuvResourceBase* resource = NuvCast<NuvResourceBase>(object);
    if (!resource) {
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_ERROR, "'%s' is not a resource.", object->GetClassName());
        delete object;
    }
    return resource;
}

bool NuvStreamerXML::WriteResource(NuvResourceBase* resource, NuvStream* stream) {
    return WriteObject(resource, stream);
}

NuvObject* NuvStreamerXML::ReadObject(NuvStream* stream, int heap, NuvObject* existing) {
    if (!stream) return nullptr;
    NuvParseTreeNode* root = ReadDocument(stream, m_heap);
    if (!root) return nullptr;
    // The document is parsed on m_heap, whereas objects created during this read, nested ones
    // included, go to the caller's heap.
    m_objectHeap = heap;
    m_node = root;
    NuvObject* object = ReadObjectElement(existing);
    // With no current node, a ReadObjectElement call outside a read returns null instead of using
    // a finished tree.
    m_node = nullptr;
    return object;
}

// Turns the element at m_node into an object. An element Foo with an instancer child of text Bar
// is created through Bar, while its attributes follow Foo's record if there is one, else Bar's.
// Without such a child the tag serves for both.
NuvObject* NuvStreamerXML::ReadObjectElement(NuvObject* existing) {
    NuvCentralTypeDatabase* database = NuvCentralTypeDatabase::Get();
    NuvParseTreeNode* node = m_node;
    if (!database || !node) return nullptr;
    const char* tag = node->GetName().c_str();
    NuvCentralTypeRecord* record = database->FindType(tag);
    NuvParseTreeNode* instancerNode = node->FindChild("instancer");
    NuvString instancerName(instancerNode ? instancerNode->GetText() : tag);
    if (!record) record = database->FindType(instancerName.c_str());
    NuvInstancerInterface* instancer = database->FindInstancer(instancerName.c_str());
    // One of the two is enough: without a record no attributes are read, and without an instancer
    // the parameter text stays empty.
    if (!record && !instancer) {
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_ERROR, "Unknown Type '%s' during deserialisation.", tag);
        return nullptr;
    }
    // Attribute offsets are about to be applied to the existing object's memory, so an object of
    // another type has to be turned away first.
    if (existing && record && !IsOfType(database, existing, record)) {
        LogWrongType(tag, existing->GetClassName());
        return nullptr;
    }
    NuvString parameters;
    // The instancer's parameters come from the same children as the attributes, so one child can
    // serve first for creation and then again in ReadAttributes.
    if (instancer) NuvBuildParameterText(instancer->GetParameterSpec(), node, parameters);

    NuvObject* object = existing;
    if (!object) {
        object = database->CreateObject(m_objectHeap, instancerName.c_str(), parameters.c_str());
        if (!object) return nullptr;
    }
    if (record && !ReadAttributes(object, record)) {
        // Only an object created here is destroyed on failure. One passed in stays with the caller
        // and keeps the attributes that were read before the failure.
        if (!existing) {
            // A resource deletes itself through its own path (global set).
            if (NuvResourceBase* resource = NuvCast<NuvResourceBase>(object))
                resource->DeleteSelf();
            else
                delete object;
        }
        return nullptr;
    }
    // Runs once the attributes are in place, for an existing object as well as for a new one.
    object->PostLoad();
    return object;
}

// Fills the object from the children of m_node, matched by attribute name. A missing child leaves
// its attribute as it is, and the first attribute that fails ends the read.
bool NuvStreamerXML::ReadAttributes(NuvObject* object, const NuvCentralTypeRecord* record) {
    NuvCentralTypeDatabase* database = NuvCentralTypeDatabase::Get();
    NuvParseTreeNode* node = m_node;
    std::vector<const NuvCentralTypeRecord*> chain;
    // The chain is collected from the derived class up and walked backwards: for C derived from B
    // derived from A, the attributes of A are read first and those of C last.
    for (const NuvCentralTypeRecord* r = record; r; r = r->GetBase()) chain.push_back(r);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const NuvCentralTypeRecord* owner = *it;
        for (int i = 0; i < owner->GetAttributeCount(); ++i) {
            const NuvCentralTypeAttribute* attribute = owner->GetAttribute(i);
            NuvParseTreeNode* child = node->FindChild(attribute->name);
            if (!child) continue;
            void* address = AttributeAddress(object, owner, attribute);
            bool ok = true;
            if (attribute->kind == NUV_CENTRAL_ATTRIBUTE_VALUE &&
                (attribute->setterFunction || attribute->getterFunction)) {
                // Kept by functions, not in the object: the element's text is
                // read into a temporary and handed to the setter.
                NuvSerialiser* serialiser = attribute->textSerialiser;
                NuvLuaTypeDatabase::Function* setter = FindBoundFunction(attribute, true);
                ok = serialiser && setter;
                if (ok) {
                    FunctionValue value(attribute->typeName);
                    // Wraps the node's own characters without copying them, so this stream must
                    // not outlive the parse tree.
                    NuvStreamMemory text((void*)child->GetText(), (size_t)child->GetTextLength(),
                                         (size_t)child->GetTextLength(), m_heap);
                    ok = serialiser->Read(&text, value.ArgumentSlot());
                    if (ok) {
                        // An argument is passed as the address of its slot, the same one that was
                        // handed to the serialiser.
                        void* arguments[1] = {value.ArgumentSlot()};
                        setter->Invoke(0, nullptr, AsInvokerObject(object), 1, arguments);
                    }
                }
            } else if (attribute->kind == NUV_CENTRAL_ATTRIBUTE_VALUE) {
                NuvSerialiser* serialiser = attribute->textSerialiser;
                if (!serialiser)
                    ok = false;
                else if (attribute->elementCount == 1) {
                    NuvStreamMemory text((void*)child->GetText(), (size_t)child->GetTextLength(),
                                         (size_t)child->GetTextLength(), m_heap);
                    ok = serialiser->Read(&text, address);
                } else {
                    int limit =
                        attribute->elementCount < 0 ? child->GetChildCount() : attribute->elementCount;
                    char* value = static_cast<char*>(address);
                    // For a fixed array of 4, six children fill the four values and the other two
                    // are ignored, while three children leave the last value unchanged.
                    for (int e = 0; e < child->GetChildCount() && e < limit && ok; ++e) {
                        NuvParseTreeNode* element = child->GetChild(e);
                        NuvStreamMemory text((void*)element->GetText(), (size_t)element->GetTextLength(),
                                             (size_t)element->GetTextLength(), m_heap);
                        ok = serialiser->Read(&text, value);
                        // Values lie back to back in memory, so the size of one is also the step
                        // to the next.
                        value += serialiser->GetSize();
                    }
                }
            } else if (attribute->kind == NUV_CENTRAL_ATTRIBUTE_CLASS && attribute->classRecord) {
                ok = attribute->elementCount == 1 ? ReadObjectAttribute(child, address, attribute)
                                                  : ReadObjectArray(child, address, attribute);
            } else if (attribute->kind == NUV_CENTRAL_ATTRIBUTE_SUBOBJECT && attribute->subObjectSerialiser) {
                void* container = address;
                if (attribute->pointer) {
                    void** slot = static_cast<void**>(address);
                    // A missing container is created and stored in the object at once, so it
                    // belongs to the object even if one of its elements fails below.
                    if (!*slot) *slot = database->CreateObject(m_objectHeap, attribute->typeName, "");
                    container = *slot;
                }
                // When no container could be created, the list is passed over and the read still
                // counts as successful.
                if (container) {
                    int count = child->GetChildCount();
                    for (int e = 0; e < count && ok; ++e) {
                        NuvParseTreeNode* element = child->GetChild(e);
                        // A tag such as i2 places the element explicitly, and any other tag means
                        // its position among the children. With 3 children, i5 is logged and
                        // skipped rather than treated as a failure.
                        int index = ExplicitIndex(element->GetName().c_str());
                        if (index < 0) index = e;
                        if (index >= count) {
                            NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_ERROR,
                                   "Index '%s' of '%s' is out of range (%d elements); skipped.",
                                   element->GetName().c_str(), attribute->name, count);
                            continue;
                        }
                        NuvStreamMemory text((void*)element->GetText(), (size_t)element->GetTextLength(),
                                             (size_t)element->GetTextLength(), m_heap);
                        // ReadElement may call back into ReadObjectElement, which reads from
                        // m_node, so the member has to point at this element during the call and
                        // back at the owner's node afterwards.
                        m_node = element;
                        ok = attribute->subObjectSerialiser->ReadElement(this, container, index, count,
                                                                         element->GetName(), &text);
                        m_node = node;
                    }
                }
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

// Reads one nested object. An embedded object is filled in place by the declared record; one held
// by pointer is created when the pointer is null, and may be of a derived type that the first
// child's tag names.
bool NuvStreamerXML::ReadObjectAttribute(NuvParseTreeNode* child, void* address,
                                         const NuvCentralTypeAttribute* attribute) {
    NuvCentralTypeDatabase* database = NuvCentralTypeDatabase::Get();
    NuvParseTreeNode* node = m_node;
    const NuvCentralTypeRecord* targetRecord = attribute->classRecord;
    if (!attribute->pointer) {
        NuvObject* target = static_cast<NuvObject*>(address);
        m_node = child;
        bool ok = ReadAttributes(target, targetRecord);
        m_node = node;
        if (ok) target->PostLoad();
        return ok;
    }
    // Held by pointer: a first child whose tag has an instancer is read as an
    // object of that type, which must be the declared type or derive from it.
    NuvObject** slot = static_cast<NuvObject**>(address);
    NuvParseTreeNode* element = child;
    NuvParseTreeNode* first = child->GetChildCount() > 0 ? child->GetChild(0) : nullptr;
    const char* typeName = attribute->typeName;
    // If the attribute's first child is Circle and an instancer of that name exists, Circle
    // becomes both the type and the element whose children are read. If the first child is an
    // ordinary attribute element, the declared type and the outer element stay in use.
    if (first && database->FindInstancer(first->GetName().c_str())) {
        element = first;
        typeName = first->GetName().c_str();
        if (NuvCentralTypeRecord* r = database->FindType(typeName)) {
            if (!DerivesFrom(r, attribute->classRecord)) {
                // Refused: an empty pointer stays empty, a held object fails the read.
                LogWrongType(typeName, attribute->classRecord->GetName());
                return *slot == nullptr;
            }
            targetRecord = r;
        }
    }
    NuvObject* target = *slot;
    bool created = false;
    if (!target) {
        target = database->CreateObject(m_objectHeap, typeName, "");
        if (!target) return true;  // nothing to read into; the pointer stays null
        created = true;
    }
    // The object must fit the record whose offsets are applied next as well as the declared type
    // of the pointer. A held object of the declared base type therefore does not pass when the tag
    // names a derived type.
    if (!IsOfType(database, target, targetRecord) || !IsOfType(database, target, attribute->classRecord)) {
        LogWrongType(created ? typeName : target->GetClassName(), targetRecord->GetName());
        if (created) delete target;
        // A refused new object counts as nothing read and the pointer stays null, while a held
        // object of the wrong type fails the read of the owner.
        return created;
    }
    m_node = element;
    bool ok = ReadAttributes(target, targetRecord);
    m_node = node;
    // The pointer is set only after a complete read, so it never refers to an object deleted on
    // failure. For a held object the store changes nothing.
    if (ok) {
        target->PostLoad();
        *slot = target;
    } else if (created) {
        delete target;
    }
    return ok;
}

// Fills an array of embedded objects in place and creates none: surplus children are ignored, and
// objects without a child keep their values.
bool NuvStreamerXML::ReadObjectArray(NuvParseTreeNode* child, void* address,
                                     const NuvCentralTypeAttribute* attribute) {
    if (attribute->pointer) {
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_ERROR, "Attribute '%s' is a pointer to %d objects; not supported.",
               attribute->name, attribute->elementCount);
        return false;
    }
    const int stride = ObjectStride(attribute);
    if (stride == 0) return false;
    // Each child element holds one object's attribute elements, by position.
    NuvParseTreeNode* node = m_node;
    bool ok = true;
    const int count =
        child->GetChildCount() < attribute->elementCount ? child->GetChildCount() : attribute->elementCount;
    for (int e = 0; e < count && ok; ++e) {
        // With a stride of 24, the object at index 2 starts 48 bytes in. The step comes from the
        // registration because the size of NuvObject says nothing about the size of the derived
        // class stored here.
        NuvObject* target = reinterpret_cast<NuvObject*>(static_cast<char*>(address) + e * stride);
        m_node = child->GetChild(e);
        ok = ReadAttributes(target, attribute->classRecord);
        if (ok) target->PostLoad();
    }
    m_node = node;
    return ok;
}

bool NuvStreamerXML::WriteObject(NuvObject* object, NuvStream* stream) {
    return WriteRoot(this, object, stream);
}

// Writes the object as an element named after its class, with the creation parameters ahead of the
// attributes. A class without a record gets the parameters alone, and the element is closed even
// when an attribute failed.
bool NuvStreamerXML::WriteObjectElement(NuvObject* object) {
    if (!object || !m_stream) return false;
    NuvCentralTypeDatabase* database = NuvCentralTypeDatabase::Get();
    const char* typeName = object->GetClassName();
    OpenElement(typeName);
    WriteCreationParameters(object);

    bool ok = true;
    if (NuvCentralTypeRecord* record = database ? database->FindType(typeName) : nullptr)
        ok = WriteAttributes(object, record);
    CloseElement(typeName);
    return ok;
}

// Writes the attributes in the order in which ReadAttributes visits them, base classes first. A
// single value that cannot be written is left out without changing the result; only nested objects
// and object arrays can turn it false.
bool NuvStreamerXML::WriteAttributes(NuvObject* object, const NuvCentralTypeRecord* record) {
    std::vector<const NuvCentralTypeRecord*> chain;
    for (const NuvCentralTypeRecord* r = record; r; r = r->GetBase()) chain.push_back(r);
    bool ok = true;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const NuvCentralTypeRecord* owner = *it;
        for (int i = 0; i < owner->GetAttributeCount(); ++i) {
            const NuvCentralTypeAttribute* attribute = owner->GetAttribute(i);
            if (attribute->kind == NUV_CENTRAL_ATTRIBUTE_VALUE &&
                (attribute->setterFunction || attribute->getterFunction)) {
                // Kept by functions: the getter's result is written.
                NuvSerialiser* serialiser = attribute->textSerialiser;
                NuvLuaTypeDatabase::Function* getter =
                    serialiser ? FindBoundFunction(attribute, false) : nullptr;
                // An attribute with only a setter has nothing to write, and a getter that does not
                // fit was already logged by FindBoundFunction.
                if (!getter) continue;
                FunctionValue value(attribute->typeName);
                getter->Invoke(value.ResultRoom(), value.ResultSlot(), AsInvokerObject(object), 0, nullptr);
                NuvStreamMemory text(m_heap);
                if (!serialiser->Write(value.ResultSlot(), &text)) continue;
                WriteTextElement(attribute->name, reinterpret_cast<const char*>(text.GetBuffer()),
                                 (int)text.GetLength());
                continue;
            }
            void* address = AttributeAddress(object, owner, attribute);
            // The check covers values, nested objects and lists alike, as all of them are
            // dereferenced below. With no element written, a later read leaves the pointer as it
            // finds it.
            if (attribute->pointer && !*static_cast<void**>(address))
                continue;  // a null pointer writes nothing
            if (attribute->kind == NUV_CENTRAL_ATTRIBUTE_VALUE) {
                NuvSerialiser* serialiser = attribute->textSerialiser;
                if (!serialiser) continue;
                int count = attribute->elementCount < 1 ? 1 : attribute->elementCount;
                NuvStreamMemory text(m_heap);
                if (count == 1) {
                    if (!serialiser->Write(address, &text)) continue;
                    WriteTextElement(attribute->name, reinterpret_cast<const char*>(text.GetBuffer()),
                                     (int)text.GetLength());
                    continue;
                }
                OpenElement(attribute->name);
                const char* value = static_cast<const char*>(address);
                for (int e = 0; e < count; ++e, value += serialiser->GetSize()) {
                    // One stream serves all entries; without Clear the second entry would also
                    // contain the text of the first.
                    text.Clear();
                    serialiser->Write(value, &text);
                    // Every value gets its entry, because the reader assigns entries to array
                    // values by position, not by tag.
                    WriteTextElement("entry", reinterpret_cast<const char*>(text.GetBuffer()),
                                     (int)text.GetLength());
                }
                CloseElement(attribute->name);
            } else if (attribute->kind == NUV_CENTRAL_ATTRIBUTE_CLASS && attribute->classRecord) {
                NuvObject* target = attribute->pointer ? *static_cast<NuvObject**>(address)
                                                       : static_cast<NuvObject*>(address);
                const NuvCentralTypeRecord* targetRecord = attribute->classRecord;
                if (attribute->elementCount == 1) {
                    OpenElement(attribute->name);
                    // The call stands on the left of && so that it runs even after an earlier
                    // failure; the other way round, the remaining objects would be written as
                    // empty elements.
                    ok = WriteAttributes(target, targetRecord) && ok;
                    CloseElement(attribute->name);
                    continue;
                }
                // One "entry" per embedded object.
                const int stride = attribute->pointer ? 0 : ObjectStride(attribute);
                // A pointer to several objects or an array without a usable size is refused here
                // just as in ReadObjectArray, but the attributes after it are still written.
                if (stride == 0) {
                    ok = false;
                    continue;
                }
                OpenElement(attribute->name);
                for (int e = 0; e < attribute->elementCount; ++e) {
                    OpenElement("entry");
                    NuvObject* entry =
                        reinterpret_cast<NuvObject*>(reinterpret_cast<char*>(target) + e * stride);
                    ok = WriteAttributes(entry, targetRecord) && ok;
                    CloseElement("entry");
                }
                CloseElement(attribute->name);
            } else if (attribute->kind == NUV_CENTRAL_ATTRIBUTE_SUBOBJECT && attribute->subObjectSerialiser) {
                // The pointer cannot be null at this point, since null ones were passed over
                // above.
                void* container = attribute->pointer ? *static_cast<void**>(address) : address;
                WriteList(this, attribute->name, attribute->subObjectSerialiser, container, m_heap);
            }
        }
    }
    return ok;
}
