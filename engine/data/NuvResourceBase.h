#pragma once

#include <cstdint>

#include "NuvObject.h"
#include "NuvInstancer.h"
#include "NuvNamedValueList.h"
#include "NuvString.h"

// Base of everything loaded from files: a named, heap-bound object whose
// first reference loads it (Allocate) and whose last one unloads it
// (Deallocate). Every live resource is registered by name in the global
// resource set while that set exists.
class NuvResourceBase : public NuvObject {
public:
    NUV_RUNTIME_TYPE(NuvResourceBase, NuvObject)

    NuvResourceBase(int heap, const char* name, bool autoDelete);
    virtual ~NuvResourceBase();

    const char* GetName() const override;
    void GetCreationParameters(NuvNamedValueList& parameters) const override;

    // Removes the resource from the global set (which deletes it) or, when it
    // is not there, deletes it directly; runs at most once.
    virtual void DeleteSelf();
    virtual void Deallocate() = 0;
    virtual bool Allocate(int heap, int flag) = 0;

    // Returns the new reference count. The first reference loads.
    int AddReference(int flag = 0);
    // Returns the new reference count. The last reference unloads.
    int RemoveReference();

    int GetReferenceCount() const { return m_referenceCount; }
    bool IsLoaded() const { return m_loaded != 0; }
    bool IsAutoDelete() const { return m_autoDelete != 0; }
    bool IsDeleting() const { return m_deleting != 0; }
    int GetHeap() const { return m_heap; }
    // True when the name is held in the inline buffer (names below 12 chars).
    bool IsNameInline() const { return m_name == m_inlineName; }

protected:
    // Marks deletion as begun; used by the global set before it deletes.
    void SetDeleting() { m_deleting = 1; }
    friend class NuvResourceSet;

private:
    NuvResourceBase(const NuvResourceBase&) = delete;
    NuvResourceBase& operator=(const NuvResourceBase&) = delete;

    uint8_t m_heap;
    uint8_t m_deleting;
    uint8_t m_autoDelete;
    uint8_t m_loaded;
    char* m_name;
    char m_inlineName[12];
    int32_t m_referenceCount;
};

// True while the resource is constructed and not yet destroyed.
bool NuvResourceIsLive(const NuvResourceBase* resource);

typedef NuvInstancer<NuvResourceBase> NuvResourceInstancer;

// Shared base of the engine's resource instancers: keeps the heap used for
// their parameter lists and parses "name=value|" parameter texts.
class NuvResourceInstancerBase : public NuvResourceInstancer {
public:
    explicit NuvResourceInstancerBase(int heap) : m_heap(heap) {}

    int GetInstancerHeap() const { return m_heap; }

    // Parses a parameter text ("a=1|b=x|") into the list ('|' separated).
    void ParseParameters(const char* text, NuvNamedValueList& out) const;

    // Parses the text into the list and reads the "name" and "path" that
    // every file resource needs; false when either is missing.
    bool ParseNameAndPath(const char* text, NuvNamedValueList& list, NuvString& name, NuvString& path) const;

    // Typed reads of a parsed list; the fallback when the name is absent.
    static bool HasParameter(const NuvNamedValueList& list, const char* name);
    static NuvString GetStringParameter(const NuvNamedValueList& list, const char* name,
                                        const char* fallback);
    static int GetIntParameter(const NuvNamedValueList& list, const char* name, int fallback);
    static bool GetBoolParameter(const NuvNamedValueList& list, const char* name, bool fallback);

protected:
    int m_heap;
};
