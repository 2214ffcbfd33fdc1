/*
 * Creates game objects in pool nodes and ends them there. Destroy and ReleaseUnlessPersistent
 * announce the end through the events manager while the object is still whole; TearDown then
 * releases the components, runs the destructor and frees the node.
 */
#include "QirGameObject.h"

#include "QirEventsManager.h"

namespace {
constexpr int kGameWorldHeap = 4;
constexpr int kComponentRoom = 8;
}  // namespace

// Both constructors mark the transform dirty: a node reused from the pool must
// not carry the flag of the object that lived there before.
std::ptrdiff_t QirGameObject::s_liveIdOffset = 0;

QirGameObject::QirGameObject(QirGameWorldContext* context)
    : NuvGameObject(kGameWorldHeap, kComponentRoom), m_context(context), m_liveId(GetUniqueId()) {
    // Measured from a real object, so LiveIdOf needs no knowledge of the class layout.
    s_liveIdOffset =
        reinterpret_cast<const volatile char*>(&m_liveId) - reinterpret_cast<const volatile char*>(this);
}

QirGameObject::QirGameObject(int heap, QirGameWorldContext* context)
    : NuvGameObject(heap, kComponentRoom), m_context(context), m_liveId(GetUniqueId()) {
    s_liveIdOffset =
        reinterpret_cast<const volatile char*>(&m_liveId) - reinterpret_cast<const volatile char*>(this);
}

QirGameObject::~QirGameObject() {
    // From here on, handles to this object read the dead id and return null.
    m_liveId = NUV_GAMEOBJECT_DEAD_ID;
}

void QirGameObject::Destroy() {
    if (m_context && m_context->eventsManager) m_context->eventsManager->GameObjectDestroyed.Fire(this);
    TearDown();
}

void QirGameObject::ReleaseUnlessPersistent() {
    if (m_context && m_context->eventsManager) m_context->eventsManager->GameObjectDestroyed.Fire(this);
    if (m_keep) return;
    TearDown();
}

void QirGameObject::TearDown() {
    RemoveAllComponents();
    // The pool is found before the destructor runs, because the lookup needs m_context.
    NuvPoolIterableMemory* pool = QirFindPool<QirGameObject>(m_context);
    this->~QirGameObject();
    if (pool) pool->Free(this);
}

QirGameObject* QirCreateObject(QirGameWorldContext* context, int heap) {
    NuvPoolIterableMemory* pool = QirFindPool<QirGameObject>(context);
    void* node = pool ? pool->Allocate() : nullptr;
    // A missing pool and a failed allocation both end here.
    if (!node) {
        NuvLog(LOGCHANNEL_GAME, LOGTYPE_ERROR, "QirCreateObject() - no object pool");
        return nullptr;
    }
    return new (node) QirGameObject(heap, context);
}
