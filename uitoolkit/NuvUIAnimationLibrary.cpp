/*
 * Owns a list of animation containers and the handle manager through which they and their paths,
 * graphs and events can be weakly referenced. PostLoad gives the elements their handles once the
 * list is filled, and FindAnimation searches the same list by name.
 */
#include "NuvUIAnimationLibrary.h"

#include "NuvEVDSContainer.h"
#include "NuvLuaTypeDatabase.h"
#include "NuvUIObjectListSerialiser.h"
#include "NuvTypeRegistry.h"

namespace {

void Register(NuvObject* element, NuvHandleManager* handles) {
    // An element with a valid handle keeps it, so registering a container again does not disturb
    // references already taken.
    if (element->GetHandle().IsValid()) return;
    handles->Register(element, NuvHandleManager::kAnyIndex);
}

}  // namespace

NuvUIAnimationLibrary::NuvUIAnimationLibrary()
    : m_handles(new NuvHandleManager(kHandleIndexBits, kHandleSerialBits)) {}

NuvUIAnimationLibrary::~NuvUIAnimationLibrary() {
    // The containers go first, while the handle manager their elements were registered with still
    // exists.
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
    // The loops take references so that the handle belongs to the element inside the container,
    // not to a temporary copy.
    for (NuvEVDSPath& path : container->GetPaths()) Register(&path, handles);
    for (NuvEVDSGraph& graph : container->GetGraphs()) Register(&graph, handles);
    for (NuvEVDSEvent& event : container->GetEvents()) Register(&event, handles);
}

NuvEVDSContainer* NuvUIAnimationLibrary::FindAnimation(const char* name) const {
    if (!name) return nullptr;
    // The search follows list order, so the first of several containers with the same name is
    // returned.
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
                          "NuvEVDSContainer", new NuvUIObjectListSerialiser<NuvEVDSContainer>());
}
