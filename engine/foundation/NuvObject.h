#pragma once
// Base of every reflected engine, framework and game object: an id, an
// optional bag of extra named properties and an optional weak handle.
//
// A subclass joins the runtime type scheme with NUV_RUNTIME_TYPE (see
// NuvRuntimeType.h):
//
//     class NuvFoo : public NuvObject {
//         NUV_RUNTIME_TYPE(NuvFoo, NuvObject)
//     public:
//         const char* GetName() const override;
//     };

#include <cstdint>

#include "NuvRuntimeType.h"

class NuvAny;
class NuvHandleManager;
class NuvNamedValueList;
class NuvObjectProperties;
class NuvTypeRegistry;

// Weak reference to an object registered in a NuvHandleManager: the handle
// word (serial << index bits | index; 0 = no handle) and the object's type
// token when the handle was issued.
struct NuvHandle {
    uint32_t m_Handle = 0;
    NuvTypeToken m_TypeToken = nullptr;

    bool IsValid() const { return m_Handle != 0; }
};

class NuvObject : public NuvRuntimeType {
    NUV_RUNTIME_TYPE(NuvObject, NuvRuntimeType)
public:
    static constexpr uint32_t kNoId = 0xFFFFFFFFu;

    NuvObject();
    // Copies the id and the properties; the copy has no handle.
    NuvObject(const NuvObject& other);
    // Copies the id and the properties; the target keeps its own handle and
    // registration.
    NuvObject& operator=(const NuvObject& other);
    // Deletes the properties and frees the handle in its manager.
    ~NuvObject() override;

    // The object's name; null for the base (resources return their name).
    virtual const char* GetName() const;
    // Adds the parameters from which the object could be created again.
    virtual void GetCreationParameters(NuvNamedValueList& parameters) const;
    // Called after all of the object's attributes were read from a file.
    virtual void PostLoad();

    void SetId(uint32_t id) { m_Id = id; }
    uint32_t GetId() const { return m_Id; }

    // The stored property with that name's hash, or null.
    NuvAny* GetProperty(const char* name) const;
    // Stores a copy of the value, creating the properties on first use.
    void SetProperty(const char* name, const NuvAny& value);
    // Null until the first property is set.
    NuvObjectProperties* GetProperties() const { return m_Properties; }
    // The properties, created when missing.
    NuvObjectProperties& GetOrCreateProperties();

    const NuvHandle& GetHandle() const { return m_Handle; }
    NuvHandleManager* GetHandleManager() const { return m_HandleManager; }
    // Stores the three values; the manager link becomes null when both words are 0.
    NuvHandle SetHandle(NuvHandleManager* manager, uint32_t handleWord, NuvTypeToken typeToken);

private:
    // Registers the id and the properties as reflected attributes; the
    // registries reach them through member pointers and byte offsets.
    friend void NuvRegisterCoreTypes(NuvTypeRegistry* registry);

    uint32_t m_Id = kNoId;
    NuvObjectProperties* m_Properties = nullptr;
    NuvHandle m_Handle;
    NuvHandleManager* m_HandleManager = nullptr;
};
