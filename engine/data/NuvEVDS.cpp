/*
 * Loads animation containers from object XML, shares them by key under a reference count, and
 * advances and deletes the instances handed over to it. A load first looks for the key; otherwise
 * it reads the file, sizes a handle table from the element ids, registers the elements in it and
 * then adds the container to the list. Freeing the last reference deletes the container and takes
 * along the instances that play it. While an update runs, freed instances are only parked, so the
 * loop over the instances meets neither a shrunken list nor a deleted object.
 */
#include "NuvEVDS.h"

#include <algorithm>

#include "NuvEVDSContainer.h"
#include "NuvEVDSInstance.h"
#include "NuvHandleManager.h"
#include "NuvLog.h"
#include "NuvMem.h"
#include "NuvStreamFile.h"
#include "NuvStreamerXML2.h"
#include "NuvTimeSource.h"
#include "NuvTypeRegistry.h"

namespace {
// Serial bits of every table here; index bits + serial bits + 2 must fit 32.
const int kSerialBits = 15;
// 32 - 15 - 2 leaves 15 index bits, enough for 32768 different indices.
const int kMaxElementBits = 32 - kSerialBits - 2;

// Widens one running id range, which the caller carries through all four element lists. The flag
// any marks whether the range holds an id yet; without it the initial 0 would always stay the
// smallest.
template <class T>
void ScanIds(const NuvVector<T>& items, uint32_t& smallest, uint32_t& largest, bool& any) {
    for (const T& item : items) {
        const uint32_t id = item.GetId();
        if (id == NuvObject::kNoId) continue;  // no handle for it, so it does not size the table
        smallest = any ? std::min(smallest, id) : id;
        largest = any ? std::max(largest, id) : id;
        any = true;
    }
}

// Registers the address of each element inside its list, using the element's own id as the table
// index.
template <class T>
void RegisterAtIds(NuvVector<T>& items, NuvHandleManager* handles, const char* path) {
    for (T& item : items) {
        const uint32_t id = item.GetId();
        if (id == NuvObject::kNoId) continue;
        // The table is capped at 15 index bits, so an id such as 40000 has no slot. That element
        // stays in the container but gets no handle.
        if (id >= handles->GetCapacity()) {
            NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_ERROR,
                   "** LoadContainer: %s element id %u does not fit %d index bits", path, id,
                   handles->GetIndexBits());
            continue;
        }
        handles->Register(&item, (int)id);
    }
}
}  // namespace

// The container table takes 12 index bits: 12 + 15 + 2 = 29, within the 32 allowed.
NuvEVDS::NuvEVDS(NuvTypeRegistry* registry, NuvObject* existing, int heap, int reserved)
    : m_Registry(registry),
      m_Existing(existing),
      m_Heap(heap),
      m_Reserved(reserved),
      m_ContainerHandles(new NuvHandleManager(12, kSerialBits)),
      m_Mutex(new NuvMutex()) {}

NuvEVDS::~NuvEVDS() {
    for (NuvEVDSContainer* container : m_Containers) delete container;  // its element table goes with it
    m_Containers.clear();
    for (NuvEVDSInstance* instance : m_Instances) delete instance;
    m_Instances.clear();
    for (NuvEVDSInstance* instance : m_Doomed) delete instance;
    m_Doomed.clear();
    // The containers were registered in this table, so it has to outlive them.
    delete m_ContainerHandles;
    delete m_Mutex;
}

// Counts the shifts until nothing is left. A largest id of 100 gives 132, hence 8 bits. The sum is
// made in 64 bits because an id close to the 32-bit limit would otherwise wrap to a tiny table.
int NuvEVDS::ElementTableBits(uint32_t largestId) {
    uint64_t value = (uint64_t)largestId + 32u;
    int bits = 0;
    while (value) {
        ++bits;
        value >>= 1;
    }
    return bits < 1 ? 1 : bits;
}

NuvEVDSContainer* NuvEVDS::LoadContainer(const char* path, int handleBits, const char* name,
                                         int updateGroup) {
    NuvMemScopedTag loadTag(kLoadTag);
    const char* filePath = path ? path : "";
    const char* key = (name && name[0]) ? name : filePath;

    // Only the key decides: a second load under the same name returns the first container even for
    // another path, and its update group stays as it was.
    if (NuvEVDSContainer* loaded = FindContainer(key)) {
        NuvLogPrintf("** Existing Container: %s", filePath);
        ++loaded->m_ReferenceCount;
        return loaded;
    }

    NuvEVDSContainer* container = nullptr;
    {
        NuvStreamerXML2 streamer(m_Heap, m_Registry, nullptr, true);
        streamer.SetSourceName(filePath);
        NuvStreamFile stream(filePath, "rb");
        if (stream.IsOpen()) {
            NuvObject* object = streamer.ReadObject(&stream, 0, m_Existing);
            container = NuvCast<NuvEVDSContainer>(object);
            if (container && stream.HasError()) {
                // Read from a damaged file (a pack entry that fails its checks).
                NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_ERROR, "** LoadContainer: %s could not be read intact",
                       filePath);
                container = nullptr;
            }
            // Covers an object of another class as well as a container dropped for a damaged file.
            // m_Existing was supplied from outside and is left alone.
            if (!container && object && object != m_Existing) delete object;
        }
        stream.Close();
    }
    if (!container) {
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_ERROR, "** LoadContainer: %s holds no container", filePath);
        return nullptr;
    }

    uint32_t smallest = 0;
    uint32_t largest = 0;
    bool any = false;
    ScanIds(container->m_Events, smallest, largest, any);
    ScanIds(container->m_Graphs, smallest, largest, any);
    ScanIds(container->m_Paths, smallest, largest, any);
    ScanIds(container->m_Zones, smallest, largest, any);
    // Without any ids largest is still 0, which gives 32 and so 6 bits.
    int bits = ElementTableBits(largest);
    if (bits > kMaxElementBits) bits = kMaxElementBits;  // larger ids are refused when registered
    // The limit of 62 keeps the shift and the doubling below inside an int64. With handleBits 11
    // and 6 computed bits the log shows 2 * (2048 - 64) = 3968.
    const int64_t requested = (handleBits >= 0 && handleBits < 62) ? ((int64_t)1 << handleBits) : 0;
    const int64_t saving = 2 * (requested - ((int64_t)1 << bits));
    NuvLogPrintf("** LoadContainer: %s  (%d->%d) bits=%d (%d) Saving %d", filePath, (int)smallest,
                 (int)((int64_t)largest + 32), bits, handleBits, (int)saving);

    NuvHandleManager* elements = nullptr;
    {
        NuvMemScopedTag tableTag(kHandleTableTag);
        elements = new NuvHandleManager(bits, kSerialBits);
    }
    RegisterAtIds(container->m_Events, elements, filePath);
    RegisterAtIds(container->m_Graphs, elements, filePath);
    RegisterAtIds(container->m_Paths, elements, filePath);
    RegisterAtIds(container->m_Zones, elements, filePath);

    {
        NuvMutexLock lock(*m_Mutex);
        container->m_Key = key;
        // Only the low 8 bits of the group are kept.
        container->m_UpdateGroup = (uint8_t)updateGroup;
        container->m_ElementHandles = elements;
        container->m_ReferenceCount = 1;
        m_ContainerHandles->Register(container, NuvHandleManager::kAnyIndex);
        m_Containers.push_back(container);
    }
    return container;
}

NuvEVDSContainer* NuvEVDS::FindContainer(const char* key) const {
    if (!key) return nullptr;
    for (NuvEVDSContainer* container : m_Containers)
        if (container->m_Key == key) return container;
    return nullptr;
}

void NuvEVDS::FreeContainer(const char* key) {
    NuvLogPrintf("***** FreeContainer: %s", key ? key : "");
    NuvEVDSContainer* container = FindContainer(key);
    if (!container) return;
    // After three loads of one key, two calls only count down and the third deletes.
    if (container->m_ReferenceCount > 1) {
        NuvLogPrintf("***** RefCount: %d", (int)container->m_ReferenceCount);
        --container->m_ReferenceCount;
        return;
    }

    NuvLogPrintf("***** DoFree: %s", key);
    // The index stays put after an erase, because the next instance has moved into the same slot.
    for (size_t i = 0; i < m_Instances.size();) {
        NuvEVDSInstance* instance = m_Instances[i];
        if (!instance || instance->GetContainer() != container) {
            ++i;
            continue;
        }
        if (m_UpdateDepth > 0) {
            // The instance may be the one reporting right now: it stops once
            // its container is gone and is deleted when the update ends.
            m_Instances[i] = nullptr;
            m_Doomed.push_back(instance);
            ++i;
        } else {
            m_Instances.erase(m_Instances.begin() + (std::ptrdiff_t)i);
            delete instance;
        }
    }
    m_Containers.erase(std::find(m_Containers.begin(), m_Containers.end(), container));
    delete container;  // the elements free their handles, then the table goes
}

void NuvEVDS::Update(const NuvTimeStep& step, int updateGroup) {
    Update(step.delta.ToSeconds(), updateGroup);
}

void NuvEVDS::Update(float dt, int updateGroup) {
    NuvMutexLock lock(*m_Mutex);
    ++m_UpdateDepth;
    // The size is read again on each round, so an instance added by a running one is advanced in
    // this same pass.
    for (size_t i = 0; i < m_Instances.size(); ++i)
        if (NuvEVDSInstance* instance = m_Instances[i]) instance->Update(dt, updateGroup);
    // Only at depth 0 is no loop walking the list, so the emptied slots and the parked instances
    // can go.
    if (--m_UpdateDepth == 0) {
        m_Instances.erase(std::remove(m_Instances.begin(), m_Instances.end(), nullptr), m_Instances.end());
        for (NuvEVDSInstance* instance : m_Doomed) delete instance;
        m_Doomed.clear();
    }
}

// Every entry is deleted in its own right, so an instance may be handed over only once.
void NuvEVDS::AddInstance(NuvEVDSInstance* instance) {
    if (instance) m_Instances.push_back(instance);
}
