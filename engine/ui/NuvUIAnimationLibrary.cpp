/*
 * Holds a list of animation containers that it owns, reads and writes them through a list
 * serialiser, and finds them by name. Reading appends raw pointers to the list; PostLoad then
 * gives handles to the containers and to the paths, graphs and events inside them. The handle
 * manager belongs to the library and is deleted after the containers.
 */
#include "NuvUIAnimationLibrary.h"

#include "NuvEVDSContainer.h"
#include "NuvLuaTypeDatabase.h"
#include "NuvStreamer.h"
#include "NuvTypeRegistry.h"

namespace {

// The "animations" list: each element is read as an object and appended; an
// element that is not a container fails the read.
class ContainerListSerialiser : public NuvSubObjectSerialiser {
public:
    bool ReadElement(NuvStreamer* streamer, void* container, int, int, const NuvString&,
                     NuvStream*) override {
        // The cast is unchecked: the pointer must be the list type that RegisterClass binds to
        // this serialiser.
        auto* animations = static_cast<NuvVector<NuvEVDSContainer*>*>(container);
        if (!animations || !streamer) return false;
        NuvObject* object = streamer->ReadObjectElement(nullptr);
        NuvEVDSContainer* animation = NuvCast<NuvEVDSContainer>(object);
        // Null here means either no object or one of another class. It has not reached the list
        // yet, so nobody else would delete it.
        if (!animation) {
            delete object;
            return false;
        }
        animations->push_back(animation);
        return true;
    }
    bool WriteElement(NuvStreamer* streamer, void* container, int index, NuvString& elementName,
                      NuvStream*) override {
        elementName.clear();
        auto* animations = static_cast<NuvVector<NuvEVDSContainer*>*>(container);
        if (!animations || !streamer || index < 0 || (size_t)index >= animations->size()) return false;
        return streamer->WriteObjectElement((*animations)[(size_t)index]);
    }
    int GetCount(void* container) override {
        return container ? (int)static_cast<NuvVector<NuvEVDSContainer*>*>(container)->size() : 0;
    }
    void* GetElement(void* container, int index) override {
        // No checks here, unlike WriteElement: the index must lie between 0 and GetCount - 1.
        return (*static_cast<NuvVector<NuvEVDSContainer*>*>(container))[(size_t)index];
    }
};

void Register(NuvObject* element, NuvHandleManager* handles) {
    // An element with a valid handle keeps it, so a repeated PostLoad registers nothing twice.
    if (element->GetHandle().IsValid()) return;
    handles->Register(element, NuvHandleManager::kAnyIndex);
}

}  // namespace

NuvUIAnimationLibrary::NuvUIAnimationLibrary()
    : m_handles(new NuvHandleManager(kHandleIndexBits, kHandleSerialBits)) {}

NuvUIAnimationLibrary::~NuvUIAnimationLibrary() {
    for (NuvEVDSContainer* container : m_animations) delete container;
    m_animations.clear();
    delete m_handles;
}

void NuvUIAnimationLibrary::PostLoad() {
    NuvObject::PostLoad();
    for (NuvEVDSContainer* container : m_animations) RegisterHandles(container, m_handles);
}

void NuvUIAnimationLibrary::RegisterHandles(NuvEVDSContainer* container, NuvHandleManager* handles) {
    if (!container || !handles) return;
    Register(container, handles);
    // The loops go by reference because the address of the stored element is registered; a copy's
    // address would dangle.
    for (NuvEVDSPath& path : container->GetPaths()) Register(&path, handles);
    for (NuvEVDSGraph& graph : container->GetGraphs()) Register(&graph, handles);
    for (NuvEVDSEvent& event : container->GetEvents()) Register(&event, handles);
}

NuvEVDSContainer* NuvUIAnimationLibrary::FindAnimation(const char* name) const {
    if (!name) return nullptr;
    // Linear search: with duplicate names the first in list order wins.
    for (NuvEVDSContainer* container : m_animations)
        if (container->m_Name == name) return container;
    return nullptr;
}

void NuvUIAnimationLibrary::RegisterClass(NuvTypeRegistry* registry) {
    if (!registry || registry->FindType(GetStaticClassName())) return;
    NuvLuaTypeDatabase::RegisterAlias(GetStaticClassName(), "NuvObject");
    NuvLuaClassBinder::Begin<NuvUIAnimationLibrary>(registry, "NuvObject")
        .AddListAttribute("animations", &NuvUIAnimationLibrary::m_animations,
                          static_cast<uint32_t>(NuvTypeIdOfPointer(NuvEVDSContainer::GetStaticTypeToken())),
                          "NuvEVDSContainer", new ContainerListSerialiser());
}
