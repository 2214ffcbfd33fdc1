/*
 * Loads an animation library from object XML and keeps it registered with an animation manager for
 * as long as it is loaded. The instancer turns a parameter string into a resource and gives it the
 * manager and type registry, both borrowed. Allocate then reads, checks and registers the library,
 * and Deallocate undoes this in reverse. The resource owns the library; the manager is only told
 * of it.
 */
#include "QirUIAnimationResource.h"

#include "NuvCentralTypeDatabase.h"
#include "NuvLog.h"
#include "NuvResourceFactory.h"
#include "NuvUIAnimationLibrary.h"
#include "NuvUIAnimationManager.h"
#include "QirObjectXmlFile.h"
#include "QirWindowSystem.h"

// The text speaks of a window resource, as the shipped spec always has.
const char* const QirUIAnimationResourceInstancer::kSpec =
    "name*,String,The internal name of the window resource|path*,String,The file path to the window "
    "resource|auto_delete,Boolean,whether this resource deletes itself when refcount=0";

QirUIAnimationResource::QirUIAnimationResource(int heap, const char* name, const char* path, bool autoDelete,
                                               NuvUIAnimationManager* manager, NuvTypeRegistry* registry)
    : NuvResourceBase(heap, name, autoDelete), m_path(path), m_manager(manager), m_registry(registry) {}

QirUIAnimationResource::~QirUIAnimationResource() {
    // Frees a library still loaded; after an earlier Deallocate or a failed Allocate there is none
    // and the call returns at once.
    Deallocate();
}

bool QirUIAnimationResource::Allocate(int heap, int) {
    NuvObject* object = QirReadObjectXmlFile(m_path, m_registry, heap);
    auto* library = NuvCast<NuvUIAnimationLibrary>(object);
    if (!library) {
        NuvLog(LOGCHANNEL_UI, LOGTYPE_ERROR,
               "QirUIAnimationResource::Allocate() %s: no animation library in %s", GetName(),
               m_path.GetFullPath().c_str());
        // Until it is accepted the object belongs to this function: a root of another type is
        // freed here, and after a failed read deleting null does nothing.
        delete object;
        return false;
    }
    m_library = library;
    if (m_manager) m_manager->AddLibrary(m_library);
    return true;
}

void QirUIAnimationResource::Deallocate() {
    if (!m_library) return;
    // The window system may have gone (and its manager with it) at shutdown.
    QirWindowSystem* windowSystem = QirWindowSystem::Get();
    // The stored manager may already be destroyed, so its pointer is only compared, and used just
    // when the live window system still has that manager. The library is deleted either way, but
    // after its removal, so that a living manager is not left with a freed one.
    if (m_manager && windowSystem && windowSystem->GetAnimationManager() == m_manager)
        m_manager->RemoveLibrary(m_library);
    delete m_library;
    m_library = nullptr;
}

NuvResourceBase* QirUIAnimationResourceInstancer::Instance(int heap, int, const char* parameters) {
    NuvNamedValueList list(10, m_heap);
    NuvString name, path;
    if (!ParseNameAndPath(parameters, list, name, path)) return nullptr;
    QirWindowSystem* windowSystem = QirWindowSystem::Get();
    return new QirUIAnimationResource(
        heap, name.c_str(), path.c_str(), GetBoolParameter(list, "auto_delete", false),
        windowSystem ? windowSystem->GetAnimationManager() : nullptr, m_registry);
}

void QirUIAnimationRegisterResourceType(int heap, NuvTypeRegistry* registry) {
    if (NuvCentralTypeDatabase* database = NuvCentralTypeDatabase::Get())
        database->RegisterType("QirUIAnimationResource", "UI Animation Resource", "NuvResourceBase", nullptr);
    if (NuvResourceFactory* factory = NuvResourceFactory::Get()) {
        // A second call keeps the instancer registered first, together with the heap and type
        // registry it was built with.
        if (!factory->FindInstancer("QirUIAnimationResource"))
            factory->RegisterInstancer("QirUIAnimationResource",
                                       new QirUIAnimationResourceInstancer(heap, registry));
    }
}
