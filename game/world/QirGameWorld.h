#pragma once
// The container of a run: two cameras, the Box2D world, one node pool per
// object and component class, the object groups and the deferred destroy and
// release lists. A game flow node creates it on entering and deletes it on
// leaving; every step it updates each class's active elements in a fixed
// order (physics first, renderables last), and every frame it renders the
// drawn classes.
//
//     QirGameWorld* world = new QirGameWorld(4, evds);
//     QirGameObject* object = QirCreateObject(world->GetContext());
//     ...
//     world->Update(1.0f / 60.0f);
//     world->Render();
//     delete world;                        // destroys every object
//
// Objects end through ReleaseObject / DestroyObject with immediate 0, at the
// start of the next Update, so a component may end its own object while it
// runs. Main thread only.

#include <cstdint>
#include <vector>

#include "NuvVector.h"
#include "QirGameObject.h"
#include "QirGameWorldContext.h"
#include "QirPoolRow.h"

class GryCamera;
class GryContext;
class GryParticleSystemRegistry;
class GryRenderInterfaceOGLES2;
class GryRenderQueue;
class NuvEVDS;
class QirObjectGroups;
class QirSponsorPromotion;

class QirGameWorld {
public:
    // heap: the engine heap of every pool (game flow nodes pass 4).
    QirGameWorld(int heap, NuvEVDS* evds);
    // Destroys the grouped objects, then every pool's elements in
    // registration order (objects first, with their components).
    virtual ~QirGameWorld();

    QirGameWorld(const QirGameWorld&) = delete;
    QirGameWorld& operator=(const QirGameWorld&) = delete;

    // Pending destroys and releases, the physics step, then every updated
    // class in order. dt in seconds.
    virtual void Update(float dt);
    virtual void LateUpdate() {}
    // Submits the drawn classes in order to the renderer's main queue.
    virtual void Render();
    // Releases every object that is not persistent and parks the grouped ones.
    virtual void Clear();

    // immediate == 1 destroys at once; anything else queues the object for the
    // next Update. An object already queued (in either list) is not queued
    // again; one destroyed at once leaves the queues.
    void DestroyObject(QirGameObject* object, int immediate);
    // As DestroyObject, through QirGameObject::ReleaseUnlessPersistent.
    void ReleaseObject(QirGameObject* object, int immediate);

    // Queues the object's model to be drawn once off screen by
    // WarmUpQueuedModels; a null or dead object queues an empty handle.
    void QueueForWarmUp(QirGameObject* object);
    // Draws the models of the queued objects that are still alive once, then
    // clears the frame buffer; nothing when the queue is empty.
    void WarmUpQueuedModels();

    // Makes the pool of a row (nothing when the row's class is not built or
    // its token already has a pool) and places it in the update and render
    // order by the row's positions (equal positions keep registration order).
    void RegisterPool(const QirPoolRow& row);

    // Re-applies the fairy parts of every renderable (whatever its state).
    void OnSponsorPromotionChanged(bool enabled);

    QirGameWorldContext* GetContext() { return &m_context; }
    int GetHeap() const { return m_heap; }
    GryCamera* GetMainCamera() const { return m_mainCamera; }
    GryCamera* GetUICamera() const { return m_uiCamera; }
    QirBox2DPhysicsWorld* GetPhysicsWorld() const { return m_physicsWorld; }
    QirObjectGroups* GetObjectGroups() const { return m_objectGroups; }
    // The pool of a class, or null.
    NuvPoolIterableMemory* GetPool(NuvTypeToken token) const { return m_context.FindPool(token); }
    // Pools in registration order (for inspection).
    const std::vector<NuvPoolIterableMemory*>& GetPoolsInOrder() const { return m_poolOrder; }
    int GetPendingDestroyCount() const;
    int GetPendingReleaseCount() const;
    int GetWarmUpCount() const { return (int)m_warmUp.size(); }
    const NuvVector<QirGameObjectHandle>& GetWarmUpQueue() const { return m_warmUp; }

    // The table of pools every world registers, in registration order.
    static const std::vector<QirPoolRow>& GetPoolTable();

private:
    struct OrderedPool {
        int position;
        NuvPoolIterableMemory* pool;
        QirPoolRow row;
    };

    void FlushPendingDestroys();
    bool IsQueued(const QirGameObject* object) const;
    void Unqueue(const QirGameObject* object);
    void TearDownPools();

    int m_heap;
    GryContext* m_renderer = nullptr;
    GryRenderInterfaceOGLES2* m_renderInterface = nullptr;
    GryRenderQueue* m_renderQueue = nullptr;
    GryParticleSystemRegistry* m_particleSystems = nullptr;
    GryCamera* m_mainCamera = nullptr;
    GryCamera* m_uiCamera = nullptr;
    QirGameWorldContext m_context;
    QirPoolRegistry* m_pools = nullptr;
    QirBox2DPhysicsWorld* m_physicsWorld = nullptr;
    QirObjectGroups* m_objectGroups = nullptr;
    QirSponsorPromotion* m_sponsorPromotion = nullptr;
    // Entries set to null were dealt with out of turn (destroyed at once).
    NuvVector<QirGameObject*> m_destroyList;
    NuvVector<QirGameObject*> m_releaseList;
    NuvVector<QirGameObjectHandle> m_warmUp;
    std::vector<NuvPoolIterableMemory*> m_poolOrder;
    std::vector<QirPoolRow> m_rowOrder;
    std::vector<OrderedPool> m_updateOrder;
    std::vector<OrderedPool> m_renderOrder;
};
