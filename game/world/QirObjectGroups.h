#pragma once
// Named groups of pre-built objects that are reused instead of being created
// and destroyed during play (level objects, effect instances). A grouped
// object is persistent and sits inactive while it is free.
//
//     groups.Add("spark", object);                 // inactive, persistent
//     QirGameObject* spark = groups.Acquire("spark");   // active, or null
//     ...
//     groups.Return("spark", spark);               // inactive again

#include <map>
#include <vector>

#include "NuvString.h"
#include "QirGameObject.h"

class QirGameWorld;

class QirObjectGroups {
public:
    QirObjectGroups() = default;
    // Forgets the entries; the world destroys the objects (DestroyAll).
    ~QirObjectGroups() = default;

    QirObjectGroups(const QirObjectGroups&) = delete;
    QirObjectGroups& operator=(const QirObjectGroups&) = delete;

    // Marks the object inactive and persistent and appends it, free, to the
    // group (made when missing).
    void Add(const NuvString& group, QirGameObject* object);
    // The first free entry in order of addition, now in use and active; null
    // when every entry is in use or the group is empty.
    QirGameObject* Acquire(const NuvString& group);
    // The object's entry becomes free and the object inactive; an object that
    // is not in the group is ignored.
    void Return(const NuvString& group, QirGameObject* object);
    // Every entry free, every grouped object inactive.
    void ParkAll();
    // Queues the first object of each non-empty group, in name order, for the
    // world's model warm-up.
    void QueueForWarmUp(QirGameWorld* world);
    // Destroys every grouped object at once through its own world and empties
    // the registry.
    void DestroyAll();

    int GetGroupCount() const { return (int)m_groups.size(); }
    // Entries of a group (0 when there is no such group).
    int GetEntryCount(const NuvString& group) const;

private:
    struct Entry {
        // A grouped object destroyed by other means is skipped from then on.
        QirGameObjectHandle handle;
        bool inUse;
    };
    std::map<NuvString, std::vector<Entry>> m_groups;
};
