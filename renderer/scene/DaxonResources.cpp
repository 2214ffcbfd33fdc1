/*
 * Provides model and animation resources that load their file on Allocate and free it on
 * Deallocate, together with the instancers that build them from parameter strings. Registration
 * makes each type known to the type registry, the central type database and the resource factory.
 * After that, the factory holds the instancer under the type's name, and the resource it creates
 * stores only a path until it is allocated.
 */
#include "DaxonResources.h"

#include "GryAnimData.h"
#include "GryContainer.h"
#include "GryRendererSettings.h"
#include "NuvCentralTypeDatabase.h"
#include "NuvResourceFactory.h"
#include "NuvTypeRegistry.h"

// Instance looks up "low_spec" by the spelling used here, so the two must change together.
const char* const DaxonModelResourceInstancer::kSpec =
    "name*,String,The internal name of the model resource|path*,String,The file path to the mode "
    "resource|low_spec,String,The file path to a low spec version of the mode resource";
const char* const DaxonAnimationDataResourceInstancer::kSpec =
    "name*,String,The internal name of the animation resource|path*,String,The file path to the mode "
    "resource";

namespace {
// Takes ownership of the instancer: it either goes to the factory or is deleted here. Each of the
// three places is checked for the name first, so a repeated call adds no second entry.
void RegisterType(NuvTypeRegistry* registry, const char* name, NuvTypeToken token, const char* description,
                  NuvResourceInstancerBase* instancer) {
    if (!registry) {
        delete instancer;
        return;
    }
    if (!registry->FindType(name)) registry->AddType(name, token, "NuvResourceBase");
    NuvCentralTypeDatabase* database = NuvCentralTypeDatabase::Get();
    if (database && !database->FindType(name))
        database->RegisterType(name, description, "NuvResourceBase", nullptr);
    NuvResourceFactory* factory = NuvResourceFactory::Get();
    // The tests run left to right, so the factory is used only when it exists, and registering is
    // tried only when the name is free. If any test fails, nobody has taken the instancer and it
    // must be deleted.
    if (!factory || factory->FindInstancer(name) || !factory->RegisterInstancer(name, instancer))
        delete instancer;
}
}  // namespace

DaxonModelResource::DaxonModelResource(int heap, const char* name, const char* path, bool autoDelete)
    : NuvResourceBase(heap, name, autoDelete), m_path(path ? path : "") {}

// Frees the container even if nobody called Deallocate before.
DaxonModelResource::~DaxonModelResource() {
    Deallocate();
}

bool DaxonModelResource::Allocate(int heap, int /*flag*/) {
    // A repeated call keeps the loaded container; loading again would lose the pointer to the
    // first one.
    if (m_container) return true;
    m_container = GryContainer::Load(m_path.c_str(), heap);
    return m_container != nullptr;
}

void DaxonModelResource::Deallocate() {
    delete m_container;
    // Clearing the pointer lets a later Allocate load the file again and keeps the destructor from
    // deleting it twice.
    m_container = nullptr;
}

void DaxonModelResource::RegisterResourceType(NuvTypeRegistry* registry) {
    // The instancer is created only when there is a registry to register with.
    RegisterType(registry, "DaxonModelResource", GetStaticTypeToken(), "Daxon model resource",
                 registry ? new DaxonModelResourceInstancer(0) : nullptr);
}

DaxonAnimationDataResource::DaxonAnimationDataResource(int heap, const char* name, const char* path,
                                                       bool autoDelete)
    : NuvResourceBase(heap, name, autoDelete), m_path(path ? path : "") {}

DaxonAnimationDataResource::~DaxonAnimationDataResource() {
    Deallocate();
}

bool DaxonAnimationDataResource::Allocate(int /*heap*/, int /*flag*/) {
    // Data already loaded is kept, so pointers handed out by GetData are not replaced by a second
    // call.
    if (m_data) return true;
    m_data = GryAnimData::Load(m_path.c_str());
    return m_data != nullptr;
}

void DaxonAnimationDataResource::Deallocate() {
    // The data came from GryAnimData::Load and goes back through its matching Free rather than a
    // plain delete.
    GryAnimData::Free(m_data);
    m_data = nullptr;
}

void DaxonAnimationDataResource::RegisterResourceType(NuvTypeRegistry* registry) {
    RegisterType(registry, "DaxonAnimationDataResource", GetStaticTypeToken(), "Animation data resource",
                 registry ? new DaxonAnimationDataResourceInstancer(0) : nullptr);
}

NuvResourceBase* DaxonModelResourceInstancer::Instance(int heap, int /*flag*/, const char* parameters) {
    NuvNamedValueList list(10, m_heap);
    NuvString name, path;
    if (!ParseNameAndPath(parameters, list, name, path)) return nullptr;
    const NuvString lowSpec = GetStringParameter(list, "low_spec", "");
    // The low-spec file replaces the path only at quality level 0 and only when one is given. The
    // choice is made at creation, so a later change of quality does not affect existing resources.
    if (GryRendererSettings::Get().qualityLevel == 0 && !lowSpec.empty()) path = lowSpec;
    return new DaxonModelResource(heap, name.c_str(), path.c_str(),
                                  GetBoolParameter(list, "auto_delete", false));
}

// Works like the model instancer but without a low-spec choice; a string that fails to parse
// yields null.
NuvResourceBase* DaxonAnimationDataResourceInstancer::Instance(int heap, int /*flag*/,
                                                               const char* parameters) {
    NuvNamedValueList list(10, m_heap);
    NuvString name, path;
    if (!ParseNameAndPath(parameters, list, name, path)) return nullptr;
    return new DaxonAnimationDataResource(heap, name.c_str(), path.c_str(),
                                          GetBoolParameter(list, "auto_delete", false));
}
