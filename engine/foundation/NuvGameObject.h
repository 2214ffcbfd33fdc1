// The engine's entity base: a unique id, a transform and a list of components.
// Components are not owned: owners call RemoveAllComponents before destroying
// the object, which releases them.
#pragma once

#include <cstdint>

#include "NuvGameObjectComponent.h"
#include "NuvObject.h"
#include "NuvRuntimeType.h"
#include "NuvTransform.h"
#include "NuvVector.h"

// Unique id carried by a destroyed game object; never given to a living one.
constexpr uint32_t NUV_GAMEOBJECT_DEAD_ID = 0xB0B0B0B0u;

class NuvGameObject : public NuvObject {
    NUV_RUNTIME_TYPE(NuvGameObject, NuvObject)
public:
    // Takes a new unique id; both component vectors live in the heap (-1: the
    // heap holding the object) with room for componentCapacity entries.
    explicit NuvGameObject(int heap = -1, int componentCapacity = 0);
    // Frees the component lists (without releasing components) and marks the
    // object with NUV_GAMEOBJECT_DEAD_ID.
    ~NuvGameObject() override;

    NuvGameObject(const NuvGameObject&) = delete;
    NuvGameObject& operator=(const NuvGameObject&) = delete;

    uint32_t GetUniqueId() const { return m_uniqueId; }

    NuvTransform& GetTransform() { return m_transform; }
    const NuvTransform& GetTransform() const { return m_transform; }

    // Appends the component under its dynamic type token. No duplicate check.
    void AddComponent(NuvGameObjectComponent* component);
    // The first component whose dynamic type token is exactly token, or null.
    NuvGameObjectComponent* GetComponent(NuvTypeToken token) const;
    template <class T>
    T* GetComponent() const {
        return static_cast<T*>(GetComponent(T::GetStaticTypeToken()));
    }
    // Takes the first component with that token off the list by swapping it
    // with the last one; the component is not released. No-op when absent.
    void RemoveComponent(NuvTypeToken token);
    // Releases every component, last added first, and empties the lists.
    virtual void RemoveAllComponents();

    int GetComponentCount() const { return (int)m_components.size(); }
    NuvGameObjectComponent* GetComponentAt(int i) const {
        return (i >= 0 && i < (int)m_components.size()) ? m_components[i] : nullptr;
    }

    // Next value the id counter hands out is after `last` (ids wrap at 32 bits).
    // For tests of the id sequence.
    static void DebugSetLastUniqueId(uint32_t last);

private:
    uint32_t m_uniqueId;
    NuvTransform m_transform;
    NuvVector<NuvTypeToken> m_componentTypes;
    NuvVector<NuvGameObjectComponent*> m_components;
};
