#pragma once
// Everything that exists in a run is a QirGameObject: an engine game object
// (unique id, transform, components) that lives in a node of its world's
// object pool and knows its world through the shared context.
//
//     QirGameObject* object = QirCreateObject(context);
//     object->GetPositionForWrite() = {4.0f, 0.0f, -1.0f};
//     QirCreateComponent<QirBox2DPhysicsComponent>(object, bodyDef, fixtures, 0);
//     ...
//     world->ReleaseObject(object, 0);   // at the start of the next step
//
// An object that may die while someone remembers it is held through a
// QirGameObjectHandle, which compares the unique id taken with the handle.

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "NuvGameObject.h"
#include "NuvLog.h"
#include "NuvPoolIterableMemory.h"
#include "QirGameObjectComponent.h"
#include "QirGameWorldContext.h"

class QirGameObject : public NuvGameObject {
    NUV_RUNTIME_TYPE(QirGameObject, NuvGameObject)
public:
    // Heap 4 (the game world's heap) and room for 8 components.
    explicit QirGameObject(QirGameWorldContext* context);
    QirGameObject(int heap, QirGameWorldContext* context);
    // Marks the live id dead as the engine base marks the unique id.
    ~QirGameObject() override;

    QirGameWorldContext* GetContext() const { return m_context; }

    const NuvVector3& GetPosition() const { return GetTransform().position; }
    const NuvVector3& GetScale() const { return GetTransform().scale; }
    const NuvQuaternion& GetRotation() const { return GetTransform().rotation; }
    // Writable parts of the transform; each marks the transform dirty.
    NuvVector3& GetPositionForWrite() {
        m_transformDirty = true;
        return GetTransform().position;
    }
    NuvVector3& GetScaleForWrite() {
        m_transformDirty = true;
        return GetTransform().scale;
    }
    NuvQuaternion& GetRotationForWrite() {
        m_transformDirty = true;
        return GetTransform().rotation;
    }
    NuvTransform& GetTransformForWrite() {
        m_transformDirty = true;
        return GetTransform();
    }

    // Fires the hub's GameObjectDestroyed, releases every component (last
    // added first), then destructs the object and frees its node.
    virtual void Destroy();
    // Fires GameObjectDestroyed; a persistent object (keep set) stays as it is,
    // any other goes on as Destroy.
    void ReleaseUnlessPersistent();

    // Inactive objects are skipped by their components' per-step work.
    bool m_active = true;
    // Persistent: ReleaseUnlessPersistent leaves the object alive (groups).
    bool m_keep = false;
    // Set by the write accessors, cleared by the renderable once used.
    bool m_transformDirty = true;

    // The unique id while the object lives, NUV_GAMEOBJECT_DEAD_ID once it is
    // destroyed, found from the object's address alone: handles read it
    // without touching a dead object as an object (its node stays mapped for
    // the world's lifetime).
    static const volatile uint32_t* LiveIdOf(const QirGameObject* object) {
        return reinterpret_cast<const volatile uint32_t*>(reinterpret_cast<const volatile char*>(object) +
                                                          s_liveIdOffset);
    }

private:
    void TearDown();

    QirGameWorldContext* m_context;
    volatile uint32_t m_liveId;
    // Where m_liveId lies in every object; set by each constructor (the same
    // value each time), so known before any object can have died.
    static std::ptrdiff_t s_liveIdOffset;
};

// (object, unique id when taken). Live while the object still carries that id;
// a destroyed object's id is NUV_GAMEOBJECT_DEAD_ID and a reused node's is new.
// Pool nodes stay mapped for the world's lifetime, so the id can be read
// after the object died.
struct QirGameObjectHandle {
    QirGameObject* object = nullptr;
    uint32_t uniqueId = NUV_GAMEOBJECT_DEAD_ID;
    const volatile uint32_t* liveId = nullptr;

    QirGameObjectHandle() = default;
    // A null or dead object gives the empty handle.
    explicit QirGameObjectHandle(QirGameObject* o) { Set(o); }

    void Set(QirGameObject* o) {
        const volatile uint32_t* id = o ? QirGameObject::LiveIdOf(o) : nullptr;
        if (id && *id != NUV_GAMEOBJECT_DEAD_ID) {
            object = o;
            uniqueId = *id;
            liveId = id;
        } else {
            Reset();
        }
    }
    void Reset() {
        object = nullptr;
        uniqueId = NUV_GAMEOBJECT_DEAD_ID;
        liveId = nullptr;
    }
    bool IsLive() const { return liveId && uniqueId != NUV_GAMEOBJECT_DEAD_ID && *liveId == uniqueId; }
    // The object while the handle is live, else null.
    QirGameObject* Get() const { return IsLive() ? object : nullptr; }
};

// The pool of T in the context's registry, or null.
template <class T>
NuvPoolIterableMemory* QirFindPool(const QirGameWorldContext* context) {
    return context ? context->FindPool(T::GetStaticTypeToken()) : nullptr;
}

// A new object in a node of the context's object pool; null (logged) when the
// context has no object pool.
QirGameObject* QirCreateObject(QirGameWorldContext* context, int heap = 4);

template <class T, class... Args>
T* QirEmplaceComponent(QirGameObject* owner, Args&&... args);

// Constructs T(owner, args...) in a node of T's pool and adds it to the owner.
// Null (logged) when the owner's world has no pool of T.
template <class T, class... Args>
T* QirCreateComponent(QirGameObject* owner, Args&&... args) {
    return QirEmplaceComponent<T>(owner, owner, std::forward<Args>(args)...);
}

// As QirCreateComponent for classes whose constructor takes other arguments
// first (the heap forms): constructs T(args...) in a node of T's pool in the
// owner's world and adds it to the owner.
template <class T, class... Args>
T* QirEmplaceComponent(QirGameObject* owner, Args&&... args) {
    NuvPoolIterableMemory* pool = owner ? QirFindPool<T>(owner->GetContext()) : nullptr;
    void* node = pool ? pool->Allocate() : nullptr;
    if (!node) {
        NuvLog(LOGCHANNEL_GAME, LOGTYPE_ERROR, "QirEmplaceComponent() - no pool node for %s",
               T::GetStaticClassName());
        return nullptr;
    }
    T* component = new (node) T(std::forward<Args>(args)...);
    owner->AddComponent(component);
    return component;
}

// Runs the component's destructor in place and frees its node in the pool of
// its class in the owner's world. The owner's component list is not touched.
template <class T>
void QirReturnToPool(T* component, QirGameObject* owner) {
    NuvPoolIterableMemory* pool = owner ? QirFindPool<T>(owner->GetContext()) : nullptr;
    component->~T();
    if (pool) pool->Free(component);
}
