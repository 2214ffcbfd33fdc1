/*
 * Owns everything a run consists of: one pool per class, the cameras, the physics world and the
 * context that objects share. Update first carries out the destroy and release requests queued
 * earlier, then steps physics, the component classes in table order and the particles; Render
 * submits the drawable classes in an order of their own. Requests made with immediate other than 1
 * wait in two lists, where an entry cancelled early turns null instead of being removed. Teardown
 * runs objects first, then the pools, then what the components pointed to.
 */
#include "QirGameWorld.h"

#include <algorithm>
#include <new>

#include "AudioComponent.h"
#include "BGTileComponent.h"
#include "BarrierComponent.h"
#include "DestroyOnAnimationEndComponent.h"
#include "DistanceActivationComponent.h"
#include "EffectComponent.h"
#include "EruptorComponent.h"
#include "GhostTrailComponent.h"
#include "GiantComponent.h"
#include "LifetimeComponent.h"
#include "CameraProjection.h"
#include "GryCamera.h"
#include "GryContext.h"
#include "GryParticleSystemRegistry.h"
#include "GryDefaultMaterials.h"
#include "GryRenderInterfaceOGLES2.h"
#include "NuvControlActionManager.h"
#include "LinearVelocityComponent.h"
#include "MovementAToBComponent.h"
#include "NuvLog.h"
#include "ObstacleComponent.h"
#include "OffscreenDestroyComponent.h"
#include "OffscreenDestroyComponent2.h"
#include "OnscreenActivateComponent.h"
#include "OnscreenVisibilityComponent.h"
#include "PickupComponent.h"
#include "PropComponent.h"
#include "QirApplication.h"
#include "QirBox2DPhysicsComponent.h"
#include "QirBox2DPhysicsWorld.h"
#include "QirDaxonAnimationComponent.h"
#include "QirDaxonRenderableComponent.h"
#include "QirObjectGroups.h"
#include "QirSponsorPromotion.h"
#include "ShadowComponent.h"
#include "TerrainComponent.h"
#include "TrailComponent.h"
#include "CameraFollowComponent.h"
#include "ObjectFollowComponent.h"
#include "UnicornAnimationComponent.h"
#include "UnicornComponent.h"
#include "UnicornRenderableComponent.h"
#include "VacuumComponent.h"

namespace {

// Registration order (also the teardown order), pool names, nodes per chunk,
// and each class's place in the update and render order.
std::vector<QirPoolRow> MakePoolTable() {
    // The numbers are nodes per chunk, update position and render position. Physics updates at 1,
    // before the gameplay classes; animation at 4 picks clips before the renderable at 27 advances
    // its tree and reads the final transforms. The object row must stay first, as TearDownPools
    // relies on it.
    return {
        // The course's prepared objects of every kind, the effects' and the
        // scenery's come to more than 512 in play.
        QirPoolRow::Of<QirGameObject>("QirGameObject", 1024, 0, 0),
        QirPoolRow::Of<QirDaxonRenderableComponent>("QirDaxonRenderableComponent", 512, 27, 1),
        QirPoolRow::Of<QirDaxonAnimationComponent>("QirDaxonAnimationComponent", 512, 4, 0),
        QirPoolRow::Of<QirBox2DPhysicsComponent>("QirBox2DPhysicsComponent", 128, 1, 0),
        QirPoolRow::Of<UnicornComponent>("UnicornComponent", 1, 2, 0),
        QirPoolRow::Of<OffscreenDestroyComponent>("OffscreenDestroyComponent", 128, 5, 0),
        QirPoolRow::Of<OffscreenDestroyComponent2>("OffscreenDestroyComponent2", 16, 6, 0),
        QirPoolRow::Of<OnscreenActivateComponent>("OnscreenActivateComponent", 128, 7, 0),
        QirPoolRow::Of<OnscreenVisibilityComponent>("OnscreenVisibilityComponent", 128, 8, 0),
        // The eruptor pool shares the obstacle pool's name (it only shows in
        // the resize log line).
        QirPoolRow::Of<EruptorComponent>("ObstacleComponent", 32, 10, 0),
        QirPoolRow::Of<ObstacleComponent>("ObstacleComponent", 128, 0, 0),
        QirPoolRow::Of<GiantComponent>("GiantComponent", 32, 9, 0),
        QirPoolRow::Of<PickupComponent>("PickupComponent", 128, 0, 0),
        QirPoolRow::Of<VacuumComponent>("VacuumComponent", 128, 11, 0),
        QirPoolRow::Of<TerrainComponent>("TerrainComponent", 128, 15, 0),
        QirPoolRow::Of<CameraFollowComponent>("CameraFollowComponent", 16, 12, 0),
        QirPoolRow::Of<BGTileComponent>("BGTileComponent", 32, 13, 0),
        QirPoolRow::Of<BarrierComponent>("BarrierComponent", 1, 14, 0),
        QirPoolRow::Of<LinearVelocityComponent>("LinearVelocityComponent", 32, 16, 0),
        QirPoolRow::Of<DestroyOnAnimationEndComponent>("DestroyOnAnimationEndComponent", 128, 22, 0),
        QirPoolRow::Of<MovementAToBComponent>("MovementAToBComponent", 16, 23, 0),
        QirPoolRow::Of<ObjectFollowComponent>("ObjectFollowComponent", 64, 17, 0),
        QirPoolRow::Of<TrailComponent>("TrailComponent", 16, 18, 2),
        QirPoolRow::Of<LifetimeComponent>("LifetimeComponent", 128, 19, 0),
        QirPoolRow::Of<GhostTrailComponent>("GhostTrailComponent", 16, 21, 3),
        QirPoolRow::Of<UnicornRenderableComponent>("UnicornRenderableComponent", 128, 26, 4),
        QirPoolRow::Of<UnicornAnimationComponent>("UnicornAnimationComponent", 128, 3, 0),
        QirPoolRow::Of<DistanceActivationComponent>("DistanceActivationComponent", 32, 20, 0),
        QirPoolRow::Of<PropComponent>("PropComponent", 512, 0, 0),
        QirPoolRow::Of<EffectComponent>("EffectComponent", 128, 0, 0),
        QirPoolRow::Of<AudioComponent>("AudioComponent", 16, 25, 0),
        QirPoolRow::Of<ShadowComponent>("ShadowComponent", 1, 24, 5),
    };
}

}  // namespace

const std::vector<QirPoolRow>& QirGameWorld::GetPoolTable() {
    // Built on the first call and kept for the program's life, so the returned reference stays
    // valid.
    static const std::vector<QirPoolRow> s_table = MakePoolTable();
    return s_table;
}

QirGameWorld::QirGameWorld(int heap, NuvEVDS* evds)
    : m_heap(heap), m_destroyList(heap), m_releaseList(heap), m_warmUp(heap) {
    m_pools = new QirPoolRegistry();
    m_objectGroups = new QirObjectGroups();

    m_renderer = GryContext::GetInstance();
    if (m_renderer) {
        m_renderInterface = m_renderer->GetRenderInterface();
        m_renderQueue = m_renderer->GetRenderQueue();
        m_particleSystems = m_renderer->GetParticleSystems();
    }

    m_mainCamera = new GryCamera();
    m_mainCamera->SetOrthographic(0);
    // The eye sits at z 30 and looks at the origin, so the plane z = 0 is 30 units away.
    m_mainCamera->m_target = {0.0f, 0.0f, 0.0f};
    m_mainCamera->m_eye = {0.0f, 0.0f, 30.0f};
    m_mainCamera->m_up = {0.0f, 1.0f, 0.0f};
    m_mainCamera->SetPerspective(0.01f, 10000.0f, 50.0f, 50.0f, 1.0f);
    m_mainCamera->Update();
    m_uiCamera = new GryCamera();

    m_physicsWorld = new QirBox2DPhysicsWorld(b2Vec2(0.0f, -9.8f));

    QirApplication* application = QirApplication::Get();
    // Objects and components keep a pointer to this context, so it has to stay at one address
    // while they live.
    m_context.world = this;
    m_context.pools = m_pools;
    m_context.physicsWorld = m_physicsWorld;
    m_context.mainCamera = m_mainCamera;
    m_context.uiCamera = m_uiCamera;
    m_context.evds = evds;
    // Null without an application; objects then end without firing their event.
    m_context.eventsManager = application ? application->m_eventsManager : nullptr;

    for (const QirPoolRow& row : GetPoolTable()) RegisterPool(row);

    // The gameplay action set is counted up here and never down again.
    if (application && application->m_gameActions) application->m_gameActions->Enable(1);

    // The source is remembered so that the destructor can tell whether it is still the registered
    // one.
    m_sponsorPromotion = QirSponsorPromotion::GetSource();
    if (m_sponsorPromotion)
        m_sponsorPromotion->SponsorPromotionChanged.AddMethod(this, &QirGameWorld::OnSponsorPromotionChanged);
}

QirGameWorld::~QirGameWorld() {
    // Only a source still registered is still alive: one that went away (the
    // advertising manager deleted first) or was replaced registered null or
    // another before it went.
    if (m_sponsorPromotion && m_sponsorPromotion == QirSponsorPromotion::GetSource())
        m_sponsorPromotion->SponsorPromotionChanged.RemoveMethod(this,
                                                                 &QirGameWorld::OnSponsorPromotionChanged);
    // Goes before the pools, because ending an object returns its nodes to them.
    m_objectGroups->DestroyAll();
    TearDownPools();
    // The cameras outlive the pools, since renderables hold pointers to them until they are
    // destroyed.
    delete m_mainCamera;
    delete m_uiCamera;
    // Cleared first, so the context never points at a deleted registry.
    m_context.pools = nullptr;
    delete m_pools;
    // Kept until the components are gone, as releasing one may still have to remove its bodies.
    delete m_physicsWorld;
    delete m_objectGroups;
    // Whatever was still queued died with its pool.
    m_destroyList.clear();
    m_releaseList.clear();
    m_warmUp.clear();
    // What the world leaves loaded (developer log only).
    NuvLogListResources();
}

void QirGameWorld::TearDownPools() {
    // Objects first: each releases its attached components into their pools,
    // which are still registered. Later pools meet only components that were
    // never attached; their owners' nodes stay readable because every pool's
    // storage is kept until all pools have been visited.
    for (size_t i = 0; i < m_poolOrder.size(); ++i) {
        // Both lists are filled together in RegisterPool, so index i names a pool and its own row.
        NuvPoolIterableMemory* pool = m_poolOrder[i];
        const QirPoolRow& row = m_rowOrder[i];
        for (void* node : *pool) row.tearDown(node);
        // Once the class is unregistered, QirFindPool returns null for it, and a late
        // QirReturnToPool runs only the destructor.
        m_pools->erase(row.token);
        pool->DestroyAll<NuvRuntimeType>();
    }
    for (NuvPoolIterableMemory* pool : m_poolOrder) delete pool;
    m_poolOrder.clear();
    m_rowOrder.clear();
    m_updateOrder.clear();
    m_renderOrder.clear();
}

void QirGameWorld::RegisterPool(const QirPoolRow& row) {
    // A row without a token is ignored, and the first row registered for a class wins.
    if (!row.token || m_pools->count(row.token)) return;
    NuvPoolIterableMemory* pool =
        new NuvPoolIterableMemory(row.poolName, row.nodeSize, row.nodesPerChunk, m_heap);
    if (pool->GetCapacity() == 0) {
        delete pool;  // logged by the pool
        return;
    }
    (*m_pools)[row.token] = pool;
    m_poolOrder.push_back(pool);
    m_rowOrder.push_back(row);
    auto place = [&](std::vector<OrderedPool>& order, int position) {
        // Finds the first entry with a larger position, which keeps the list sorted: positions
        // arriving as 27, 4, 1 end as 1, 4, 27. Equal positions stay in registration order.
        auto at = std::upper_bound(order.begin(), order.end(), position,
                                   [](int p, const OrderedPool& entry) { return p < entry.position; });
        order.insert(at, OrderedPool{position, pool, row});
    };
    // A class without an update or submit function gets no place in that order, and its position
    // is not used.
    if (row.updateAll) place(m_updateOrder, row.updatePosition);
    if (row.submitAll) place(m_renderOrder, row.renderPosition);
}

void QirGameWorld::Update(float dt) {
    // Runs before physics, so objects queued during the last step take no part in this one.
    FlushPendingDestroys();
    m_physicsWorld->Step(dt);
    // The order list must not change during this loop: registering a pool from an update would
    // invalidate the iteration.
    for (const OrderedPool& entry : m_updateOrder) entry.row.updateAll(*entry.pool, &m_context, dt);
    // Particles come last, after the components have moved what they follow.
    if (m_particleSystems) m_particleSystems->UpdateAll(dt, m_mainCamera);
}

void QirGameWorld::Render() {
    // Without a renderer there is nothing to submit to.
    if (!m_renderQueue || !m_renderInterface) return;
    // The cameras keep the screen's shape through resizes of the window.
    FollowScreenAspect(*m_mainCamera);
    FollowScreenAspect(*m_uiCamera);
    // By the table, renderables go first (1), then trails (2), ghost trails (3), the unicorn (4)
    // and the shadow (5); particles follow them all.
    for (const OrderedPool& entry : m_renderOrder)
        entry.row.submitAll(*entry.pool, m_renderQueue, m_renderInterface);
    if (m_particleSystems) m_particleSystems->SubmitAll(m_renderQueue, m_renderInterface, m_mainCamera);
}

// Empties the world for reuse, leaving pools and registrations in place. Objects with m_keep set
// survive: they only fire their event, and a request already queued for them stands until the next
// flush.
void QirGameWorld::Clear() {
    if (NuvPoolIterableMemory* objects = GetPool(QirGameObject::GetStaticTypeToken())) {
        for (void* node : *objects) {
            QirGameObject* object = static_cast<QirGameObject*>(node);
            // A queued object released here must not be met again by the next flush.
            if (!object->m_keep) Unqueue(object);
            object->ReleaseUnlessPersistent();
        }
    }
    // The groups are parked once the sweep is over, when only persistent objects are left.
    m_objectGroups->ParkAll();
}

void QirGameWorld::FlushPendingDestroys() {
    // By index: destroying may queue more objects (met in this same flush) or
    // destroy queued ones at once (their entries become null).
    for (size_t i = 0; i < m_destroyList.size(); ++i) {
        // The pointer is copied out and its entry cleared before the call, since Destroy may grow
        // the list and move its storage.
        QirGameObject* object = m_destroyList[i];
        m_destroyList[i] = nullptr;
        if (object) object->Destroy();
    }
    m_destroyList.clear();
    // Releases come after all destroys. An object queued for destruction by one of these releases
    // goes into the list emptied above and waits for the next flush.
    for (size_t i = 0; i < m_releaseList.size(); ++i) {
        QirGameObject* object = m_releaseList[i];
        m_releaseList[i] = nullptr;
        if (object) object->ReleaseUnlessPersistent();
    }
    m_releaseList.clear();
}

// Searches both lists from end to end, so the cost grows with the number of waiting requests.
bool QirGameWorld::IsQueued(const QirGameObject* object) const {
    return std::find(m_destroyList.begin(), m_destroyList.end(), object) != m_destroyList.end() ||
           std::find(m_releaseList.begin(), m_releaseList.end(), object) != m_releaseList.end();
}

// Entries are blanked and not erased because a flush may be walking the list by index. At index 2,
// erasing entry 1 would shift entry 3 down to 2, and the loop would step over it.
void QirGameWorld::Unqueue(const QirGameObject* object) {
    std::replace(m_destroyList.begin(), m_destroyList.end(), const_cast<QirGameObject*>(object),
                 static_cast<QirGameObject*>(nullptr));
    std::replace(m_releaseList.begin(), m_releaseList.end(), const_cast<QirGameObject*>(object),
                 static_cast<QirGameObject*>(nullptr));
}

void QirGameWorld::DestroyObject(QirGameObject* object, int immediate) {
    if (!object) return;
    // Only the value 1 acts at once; any other value queues the object.
    if (immediate == 1) {
        // Without this, the next flush would call Destroy through a pointer to a freed node.
        Unqueue(object);
        // The pointer is dead once this returns, and the caller must not use it again.
        object->Destroy();
    } else if (!IsQueued(object)) {
        m_destroyList.push_back(object);
    }
}

void QirGameWorld::ReleaseObject(QirGameObject* object, int immediate) {
    if (!object) return;
    if (immediate == 1) {
        // A persistent object survives the call, so its waiting entries stay valid and are kept.
        if (!object->m_keep) Unqueue(object);
        object->ReleaseUnlessPersistent();
    } else if (!IsQueued(object)) {
        m_releaseList.push_back(object);
    }
}

int QirGameWorld::GetPendingDestroyCount() const {
    // Blanked entries are left out: a list of A, null, B counts as 2.
    return (int)std::count_if(m_destroyList.begin(), m_destroyList.end(),
                              [](auto* o) { return o != nullptr; });
}

int QirGameWorld::GetPendingReleaseCount() const {
    // Counts as above, for the release list.
    return (int)std::count_if(m_releaseList.begin(), m_releaseList.end(),
                              [](auto* o) { return o != nullptr; });
}

void QirGameWorld::QueueForWarmUp(QirGameObject* object) {
    // Held by handle, because the object may die before the warm-up. A null object still adds an
    // empty handle, which makes the list non-empty.
    m_warmUp.push_back(QirGameObjectHandle(object));
}

void QirGameWorld::WarmUpQueuedModels() {
    // Returns when nothing was queued, as an empty model list would mean every model.
    if (m_warmUp.empty()) return;
    // These references keep the models alive through the warm-up.
    std::vector<std::shared_ptr<GryModel>> models;
    for (const QirGameObjectHandle& handle : m_warmUp) {
        QirGameObject* object = handle.Get();
        auto* renderable = object ? object->GetComponent<QirDaxonRenderableComponent>() : nullptr;
        // Objects that share a model add it once each; duplicates are not filtered here.
        if (renderable && renderable->GetModel()) models.push_back(renderable->GetModel());
    }
    // Objects destroyed since they were queued are skipped; a list left empty
    // by them warms every model the renderer holds.
    if (m_renderInterface) WarmUpModels(m_renderInterface, &models);
    if (m_renderInterface) m_renderInterface->Clear();
    // A second call does nothing until more objects are queued.
    m_warmUp.clear();
}

// The argument goes unused, since ApplyFairyParts asks for the current promotion state itself.
void QirGameWorld::OnSponsorPromotionChanged(bool) {
    NuvPoolIterableMemory* renderables = GetPool(QirDaxonRenderableComponent::GetStaticTypeToken());
    if (!renderables) return;
    // Goes through the pool directly, so renderables of inactive owners and hidden ones are
    // switched too; names without "_fairy" return at once.
    for (void* node : *renderables) static_cast<QirDaxonRenderableComponent*>(node)->ApplyFairyParts();
}
