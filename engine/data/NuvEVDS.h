#pragma once
// Loads animation containers from object XML by path, with reference counts,
// gives every element of a loaded container a weak handle, and advances the
// instances it owns.
//
//     NuvEVDS evds(registry, nullptr, 0, 5);
//     NuvEVDSContainer* c = evds.LoadContainer("fs:anim/intro.xml", 11, "", 0);
//     ...
//     evds.FreeContainer("fs:anim/intro.xml");  // once per load

#include <cstdint>

#include "NuvMutex.h"
#include "NuvString.h"
#include "NuvVector.h"

class NuvEVDSContainer;
class NuvEVDSInstance;
class NuvHandleManager;
class NuvObject;
class NuvTypeRegistry;
struct NuvTimeStep;

class NuvEVDS {
public:
    // Memory phase tags of a container load and of its element table.
    static const int32_t kLoadTag = 5;
    static const int32_t kHandleTableTag = 6;

    NuvEVDS(NuvTypeRegistry* registry, NuvObject* existing, int heap, int reserved);
    // Deletes every container, every owned instance and the handle table.
    virtual ~NuvEVDS();
    NuvEVDS(const NuvEVDS&) = delete;
    NuvEVDS& operator=(const NuvEVDS&) = delete;

    // The container of the file, or null when the file holds none. The key is
    // the name when given, else the path; a key already loaded gives the
    // loaded container with one more reference. handleBits only shows in the
    // log: the element table is sized from the largest element id.
    NuvEVDSContainer* LoadContainer(const char* path, int handleBits, const char* name, int updateGroup);
    // First loaded container with that key, or null.
    NuvEVDSContainer* FindContainer(const char* key) const;
    // Drops one reference; the last one deletes the container and the owned
    // instances playing it.
    void FreeContainer(const char* key);

    // Advances every owned instance by the step's delta in seconds.
    void Update(const NuvTimeStep& step, int updateGroup);
    void Update(float dt, int updateGroup);

    // Hands an instance to the manager, which advances it in Update and
    // deletes it (with its container, or at destruction).
    void AddInstance(NuvEVDSInstance* instance);

    int GetContainerCount() const { return (int)m_Containers.size(); }
    NuvEVDSContainer* GetContainer(int i) const { return m_Containers[(size_t)i]; }
    // Counts owned instances (while an update runs, freed ones until it ends).
    int GetInstanceCount() const { return (int)m_Instances.size(); }
    NuvHandleManager* GetContainerHandleManager() const { return m_ContainerHandles; }

    // Index bits of the element table for the largest element id: the bit
    // length of (id + 32), at least 1.
    static int ElementTableBits(uint32_t largestId);

private:
    NuvTypeRegistry* m_Registry;
    NuvObject* m_Existing;
    int m_Heap;
    [[maybe_unused]] int m_Reserved;
    NuvVector<NuvEVDSContainer*> m_Containers;
    NuvVector<NuvEVDSInstance*> m_Instances;
    NuvHandleManager* m_ContainerHandles;
    NuvMutex* m_Mutex;
    // Instances of containers freed during an update, deleted when it ends.
    NuvVector<NuvEVDSInstance*> m_Doomed;
    int m_UpdateDepth = 0;
};
