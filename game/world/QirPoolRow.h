#pragma once
// One row of the game world's pool table: which class a pool holds, its name
// and nodes per chunk, and where the class stands in the world's update and
// render order. The typed operations come from the class itself:
//
//     QirPoolRow::Of<QirBox2DPhysicsComponent>("QirBox2DPhysicsComponent", 128, 1, 0)
//
// uses `static void Update(T*, QirGameWorldContext*, float)` when the class
// has one and `static void Submit(T*, GryRenderQueue*, GryRenderInterface*)`
// when it is drawn. Objects are torn down with Destroy, components with
// Release.

#include <cstdint>
#include <type_traits>

#include "NuvPoolIterableMemory.h"
#include "NuvRuntimeType.h"

class GryRenderInterface;
class GryRenderQueue;
class QirGameObject;
struct QirGameWorldContext;

struct QirPoolRow {
    typedef void (*UpdateAllFn)(NuvPoolIterableMemory& pool, QirGameWorldContext* context, float dt);
    typedef void (*SubmitAllFn)(NuvPoolIterableMemory& pool, GryRenderQueue* queue,
                                GryRenderInterface* renderInterface);
    typedef void (*TearDownFn)(void* node);

    const char* poolName = "";
    // Nodes per chunk, a power of two.
    uint32_t nodesPerChunk = 0;
    // 1-based positions in the update and render order; 0: never.
    int updatePosition = 0;
    int renderPosition = 0;

    NuvTypeToken token = nullptr;
    uint32_t nodeSize = 0;
    UpdateAllFn updateAll = nullptr;
    SubmitAllFn submitAll = nullptr;
    // Destroy (objects) or Release (components) of one live element.
    TearDownFn tearDown = nullptr;

    // A row whose class is not in the tree yet: it makes no pool until the
    // class lands and the row becomes Of<T>.
    static QirPoolRow Pending(const char* poolName, uint32_t nodesPerChunk, int updatePosition,
                              int renderPosition) {
        QirPoolRow row;
        row.poolName = poolName;
        row.nodesPerChunk = nodesPerChunk;
        row.updatePosition = updatePosition;
        row.renderPosition = renderPosition;
        return row;
    }

    template <class T>
    static QirPoolRow Of(const char* poolName, uint32_t nodesPerChunk, int updatePosition,
                         int renderPosition);
};

namespace qir_pool_detail {

template <class T>
void UpdateAll(NuvPoolIterableMemory& pool, QirGameWorldContext* context, float dt) {
    // Index order; an element freed during the walk is skipped, one made in a
    // node after the current one is met in this same walk.
    for (void* node : pool) {
        T* element = static_cast<T*>(node);
        if (element->m_state == 1) T::Update(element, context, dt);
    }
}

template <class T>
void SubmitAll(NuvPoolIterableMemory& pool, GryRenderQueue* queue, GryRenderInterface* renderInterface) {
    for (void* node : pool) {
        T* element = static_cast<T*>(node);
        if (element->m_state == 1) T::Submit(element, queue, renderInterface);
    }
}

template <class T>
void TearDown(void* node) {
    if constexpr (std::is_base_of_v<QirGameObject, T>)
        static_cast<T*>(node)->Destroy();
    else
        static_cast<T*>(node)->Release();
}

}  // namespace qir_pool_detail

template <class T>
QirPoolRow QirPoolRow::Of(const char* poolName, uint32_t nodesPerChunk, int updatePosition,
                          int renderPosition) {
    QirPoolRow row = Pending(poolName, nodesPerChunk, updatePosition, renderPosition);
    row.token = T::GetStaticTypeToken();
    row.nodeSize = uint32_t(sizeof(T));
    if constexpr (requires(T * e, QirGameWorldContext * c, float dt) { T::Update(e, c, dt); }) {
        if (updatePosition > 0) row.updateAll = &qir_pool_detail::UpdateAll<T>;
    }
    if constexpr (requires(T * e, GryRenderQueue * q, GryRenderInterface * r) { T::Submit(e, q, r); }) {
        if (renderPosition > 0) row.submitAll = &qir_pool_detail::SubmitAll<T>;
    }
    row.tearDown = &qir_pool_detail::TearDown<T>;
    return row;
}
