/*
 * Lends out pre-built objects by flagging them rather than creating and destroying them. An
 * entry's inUse flag and its object's active state change together when it is added, acquired,
 * returned or parked. Objects are reached through handles, so one destroyed elsewhere reads as
 * null and is passed over.
 */
#include "QirObjectGroups.h"

#include "QirGameObject.h"
#include "QirGameWorld.h"

void QirObjectGroups::Add(const NuvString& group, QirGameObject* object) {
    if (!object) return;
    object->m_active = false;
    object->m_keep = true;
    m_groups[group].push_back({QirGameObjectHandle(object), false});
}

QirGameObject* QirObjectGroups::Acquire(const NuvString& group) {
    // An unknown name gets an empty group here, so code walking m_groups must expect groups
    // without entries, as QueueForWarmUp does before calling front().
    for (Entry& entry : m_groups[group]) {
        QirGameObject* object = entry.handle.Get();
        if (object && !entry.inUse) {
            entry.inUse = true;
            object->m_active = true;
            return object;
        }
    }
    return nullptr;
}

void QirObjectGroups::Return(const NuvString& group, QirGameObject* object) {
    auto it = m_groups.find(group);
    if (it == m_groups.end()) return;
    for (Entry& entry : it->second) {
        if (object && entry.handle.Get() == object) {
            entry.inUse = false;
            object->m_active = false;
            return;
        }
    }
}

void QirObjectGroups::ParkAll() {
    for (auto& group : m_groups) {
        for (Entry& entry : group.second) {
            entry.inUse = false;
            if (QirGameObject* object = entry.handle.Get()) object->m_active = false;
        }
    }
}

void QirObjectGroups::QueueForWarmUp(QirGameWorld* world) {
    if (!world) return;
    for (auto& group : m_groups) {
        if (!group.second.empty()) world->QueueForWarmUp(group.second.front().handle.Get());
    }
}

void QirObjectGroups::DestroyAll() {
    // Taken out first: destroying an object may run code that asks the groups.
    std::map<NuvString, std::vector<Entry>> groups;
    groups.swap(m_groups);
    for (auto& group : groups) {
        for (Entry& entry : group.second) {
            // Read only when its turn comes: if destroying an earlier object ended this one too,
            // the handle gives null and the entry is skipped.
            QirGameObject* object = entry.handle.Get();
            if (!object) continue;
            QirGameWorldContext* context = object->GetContext();
            // Going through the world with immediate 1 also takes the object off the world's
            // pending lists; a direct Destroy is left for objects without a world.
            if (context && context->world)
                context->world->DestroyObject(object, 1);
            else
                object->Destroy();
        }
    }
}

int QirObjectGroups::GetEntryCount(const NuvString& group) const {
    auto it = m_groups.find(group);
    return it == m_groups.end() ? 0 : (int)it->second.size();
}
