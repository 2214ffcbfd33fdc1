/*
 * Loads a resource by proxy, picking among candidates according to the application's settings.
 * While a proxy is read, the list serialiser hands it candidates, which are plain descriptions: a
 * type name, a key and parameter text. PostLoad then tests each key against the registered user
 * settings, has the fitting candidates create their resources and frees the whole list, so the
 * choice is made once. From then on Allocate and Deallocate on the proxy only pass references on
 * to what was created, and its destructor gives those resources up. The settings must therefore be
 * registered before PostLoad runs, and the types and instancers before a proxy is read.
 */
#include "QirProxyResource.h"

#include "NuvCentralTypeDatabase.h"
#include "NuvLog.h"
#include "NuvObjectFactory.h"
#include "NuvResourceFactory.h"
#include "NuvResourceSet.h"
#include "NuvStreamer.h"
#include "NuvSubObjectSerialiserNamedValueList.h"
#include "NuvVariant.h"
#include "QirUserSetting.h"

// Entries are separated by "|", and each one holds a parameter name, its type and a description,
// separated by commas.
const char* const QirProxyResourceInstancer::kSpec =
    "name*,String,The internal name of the proxy resource|resource_parameters*,String,The list of parameters "
    "used "
    "for switching in this proxy resource type|resource_name*,String,The external name of the "
    "resource|optional,Boolean,true if program should NOT assert when no resource parameter set matches "
    "application settings";

const char* const QirProxyResourceSetInstancer::kSpec =
    "name*,String,The internal name of the proxy resource|resource_parameters*,String,The list of parameters "
    "used "
    "for switching in this proxy resource type";

const char* const QirProxyResourceContainerInstancer::kSpec =
    "class_name*,String,The internal name of the proxy resource|resource_key*,String,The Name of the "
    "resource for "
    "lookup";

namespace {
// Releases a created resource: through the global set (which deletes it)
// unless it deletes itself with its last reference.
void DeleteCreated(NuvResourceBase* resource) {
    // The order of the tests matters: a created resource may already be gone, so the pointer must
    // pass the liveness test before IsAutoDelete is called on it.
    if (resource && NuvResourceIsLive(resource) && !resource->IsAutoDelete()) resource->DeleteSelf();
}
}  // namespace

// ---------------------------------------------------------------------------
// QirProxyResourceBase

QirProxyResourceBase::QirProxyResourceBase(int heap, const char* name, const char* resourceParameters,
                                           bool autoDelete)
    : NuvResourceBase(heap, name, autoDelete),
      m_candidates(new NuvVector<QirProxyResourceContainer*>(2)),
      m_resourceParameters(resourceParameters ? resourceParameters : "") {}

// Frees candidates only when the proxy dies before PostLoad; afterwards the list is already null.
// The proxy owns both the list and the containers in it.
QirProxyResourceBase::~QirProxyResourceBase() {
    if (m_candidates) {
        for (QirProxyResourceContainer* candidate : *m_candidates) delete candidate;
        delete m_candidates;
        m_candidates = nullptr;
    }
}

// Matches looks settings up in this same registry, under the names listed in the proxy's resource
// parameters.
void QirProxyResourceBase::RegisterUserSetting(const NuvString& name, QirUserSetting* setting) {
    QirUserSetting::RegisterUserSetting(name, setting);
}

// Takes ownership in every case: a candidate that arrives after PostLoad has dropped the list is
// deleted here, so the caller must not use the pointer afterwards.
void QirProxyResourceBase::AddCandidate(QirProxyResourceContainer* candidate) {
    if (m_candidates && candidate)
        m_candidates->push_back(candidate);
    else
        delete candidate;
}

// Names and values are paired by position. With resource parameters "language,quality" and a
// candidate key "de,high", field 0 asks the setting "language" about "de" and field 1 asks
// "quality" about "high"; both must accept. Reordering the names without reordering every
// candidate's key would therefore change the choice.
bool QirProxyResourceBase::Matches(const QirProxyResourceContainer& candidate) const {
    const NuvString separator(",");
    // Empty resource parameters mean no conditions, so the loop is skipped and the candidate
    // matches. A QirProxyResource then takes its first candidate, a QirProxyResourceSet all of
    // them.
    const int count =
        m_resourceParameters.empty() ? 0 : NuvString::CountFields(m_resourceParameters, separator);
    for (int i = 0; i < count; ++i) {
        NuvString name, value;
        NuvString::GetField(name, m_resourceParameters, i, separator);
        NuvString::GetField(value, candidate.m_resourceKey, i, separator);
        // A condition nobody answers for cannot be met.
        QirUserSetting* setting = QirUserSetting::FindUserSetting(name);
        if (!setting) {
            NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_WARN, "Proxy %s: no setting registered for '%s'", GetName(),
                   name.c_str());
            return false;
        }
        if (!setting->Matches(name, value)) return false;
    }
    return true;
}

// Offers every matching candidate to OnMatch, even after a first match; stopping at one is left to
// the subclass. The candidates can be freed afterwards because the created resources are separate
// objects. Nulling the list makes a second call do nothing, so a setting that changes later does
// not alter the choice.
void QirProxyResourceBase::PostLoad() {
    if (!m_candidates) return;
    for (QirProxyResourceContainer* candidate : *m_candidates) {
        if (candidate && Matches(*candidate)) OnMatch(*candidate);
    }
    for (QirProxyResourceContainer* candidate : *m_candidates) delete candidate;
    delete m_candidates;
    m_candidates = nullptr;
}

// ---------------------------------------------------------------------------
// QirProxyResource

QirProxyResource::QirProxyResource(int heap, const char* name, const char* resourceName,
                                   const char* resourceParameters, bool optional, bool autoDelete)
    : QirProxyResourceBase(heap, name, resourceParameters, autoDelete),
      m_resourceName(resourceName),
      m_optional(optional) {}

// The created resource belongs to the proxy, whether or not Allocate was ever called.
QirProxyResource::~QirProxyResource() {
    DeleteCreated(m_selected);
    m_selected = nullptr;
}

void QirProxyResource::OnMatch(QirProxyResourceContainer& candidate) {
    // The first match decides, also when its resource cannot be created.
    if (m_chosen) return;
    m_chosen = true;
    // Must come before CreateResource, which turns the instancer data into text. It overrides any
    // "name" the candidate carried, so whichever candidate wins, the resource is created under the
    // same external name.
    candidate.SetResourceName(m_resourceName);
    m_selected = candidate.CreateResource(GetHeap());
    if (!m_selected)
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_ERROR, "Proxy %s: unable to create %s '%s'", GetName(),
               candidate.m_className.c_str(), m_resourceName.c_str());
}

// Succeeds without taking a reference when nothing was created and the proxy is optional. The
// error branch is also reached when a candidate matched but its resource could not be created or
// no longer exists.
bool QirProxyResource::Allocate(int, int) {
    if (m_selected && NuvResourceIsLive(m_selected)) {
        m_selected->AddReference(0);
        return true;
    }
    if (!m_optional)
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_ERROR, "Proxy %s: no resource matches the application settings",
               GetName());
    return m_optional;
}

// An optional proxy may have been allocated with nothing selected, hence the null test. The count
// test keeps an unmatched call from taking the references below zero.
void QirProxyResource::Deallocate() {
    if (m_selected && NuvResourceIsLive(m_selected) && m_selected->GetReferenceCount() > 0)
        m_selected->RemoveReference();
}

// ---------------------------------------------------------------------------
// QirProxyResourceSet

QirProxyResourceSet::QirProxyResourceSet(int heap, const char* name, const char* resourceParameters,
                                         bool autoDelete)
    : QirProxyResourceBase(heap, name, resourceParameters, autoDelete), m_selected(2) {}

QirProxyResourceSet::~QirProxyResourceSet() {
    // Goes backwards, so the resource created last is given up first. The size is cast to int
    // before 1 is subtracted: an empty list starts at -1 and the loop does not run, where an
    // unsigned size would wrap around.
    for (int i = (int)m_selected.size() - 1; i >= 0; --i) DeleteCreated(m_selected[(size_t)i]);
    m_selected.clear();
}

// Unlike QirProxyResource, no name is set here, so each resource keeps the "name" from its own
// instancer data. A candidate that fails is logged and left out, and the later ones are still
// tried.
void QirProxyResourceSet::OnMatch(QirProxyResourceContainer& candidate) {
    if (NuvResourceBase* resource = candidate.CreateResource(GetHeap()))
        m_selected.push_back(resource);
    else
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_ERROR, "Proxy set %s: unable to create %s", GetName(),
               candidate.m_className.c_str());
}

// An empty set also succeeds: a set has no optional flag, and no match is not an error for it.
bool QirProxyResourceSet::Allocate(int, int) {
    for (NuvResourceBase* resource : m_selected) {
        if (NuvResourceIsLive(resource)) resource->AddReference(0);
    }
    return true;
}

// Releases in the reverse of the order in which Allocate took the references.
void QirProxyResourceSet::Deallocate() {
    for (int i = (int)m_selected.size() - 1; i >= 0; --i) {
        NuvResourceBase* resource = m_selected[(size_t)i];
        if (NuvResourceIsLive(resource) && resource->GetReferenceCount() > 0) resource->RemoveReference();
    }
}

// ---------------------------------------------------------------------------
// QirProxyResourceContainer

QirProxyResourceContainer::QirProxyResourceContainer(const char* className, const char* resourceKey)
    : m_className(className ? className : ""),
      m_resourceKey(resourceKey ? resourceKey : ""),
      m_instancerData(20, 2) {}

QirProxyResourceContainer::~QirProxyResourceContainer() {}

// Joins the instancer data into one parameter text: the entries name = "hud" and size = 4 become
// "name=hud|size=4". The caller receives the new resource and has to release it.
NuvResourceBase* QirProxyResourceContainer::CreateResource(int heap) {
    NuvString parameters;
    for (int i = 0; i < m_instancerData.GetCount(); ++i) {
        const NuvNamedValue& value = m_instancerData.GetByIndex(i);
        const char* name = value.GetName();
        if (!name || !name[0]) continue;
        // Tests the text built so far rather than the index, so a skipped nameless entry at the
        // front does not leave a leading "|".
        if (!parameters.empty()) parameters += "|";
        parameters += name;
        parameters += "=";
        parameters += value.GetAsString();
    }
    NuvCentralTypeDatabase* database = NuvCentralTypeDatabase::Get();
    if (!database) return nullptr;
    NuvObject* object = database->CreateObject(heap, m_className.c_str(), parameters.c_str());
    if (!object) return nullptr;
    // The database creates objects of any registered type, so the class name may lead to something
    // that is not a resource. Such an object is deleted here, since returning null would lose the
    // only pointer to it.
    NuvResourceBase* resource = NuvCast<NuvResourceBase>(object);
    if (!resource) delete object;
    return resource;
}

void QirProxyResourceContainer::SetResourceName(const NuvString& name) {
    m_instancerData.SetValue("name", name);
}

// ---------------------------------------------------------------------------
// QirSubObjectSerialiserProxy

bool QirSubObjectSerialiserProxy::ReadElement(NuvStreamer* streamer, void* container, int, int,
                                              const NuvString&, NuvStream*) {
    // The cast is unchecked. It holds because "resources" is registered on the proxy type with
    // offset 0, which makes the container pointer the proxy's own address.
    QirProxyResourceBase* proxy = static_cast<QirProxyResourceBase*>(container);
    if (!proxy || !streamer) return false;
    NuvObject* object = streamer->ReadObjectElement(nullptr);
    if (!object) return true;  // a refused candidate never joins the list
    QirProxyResourceContainer* candidate = NuvCast<QirProxyResourceContainer>(object);
    // The object is either not a candidate or comes after the choice was made. Nobody else takes
    // it over, so it is disposed of here: a resource through DeleteSelf, anything else by plain
    // delete. Returning true means a discarded element does not count as a read failure.
    if (!candidate || !proxy->GetCandidates()) {
        if (NuvResourceBase* resource = NuvCast<NuvResourceBase>(object))
            resource->DeleteSelf();
        else
            delete object;
        return true;
    }
    proxy->AddCandidate(candidate);
    return true;
}

bool QirSubObjectSerialiserProxy::WriteElement(NuvStreamer*, void*, int, NuvString&, NuvStream*) {
    return true;
}

// Counts the candidates still waiting for PostLoad; after that the list is gone and the result is
// 0.
int QirSubObjectSerialiserProxy::GetCount(void* container) {
    QirProxyResourceBase* proxy = static_cast<QirProxyResourceBase*>(container);
    return proxy && proxy->GetCandidates() ? (int)proxy->GetCandidates()->size() : 0;
}

bool QirSubObjectSerialiserProxy::RemoveElement(void*, const char*) {
    return false;
}

void* QirSubObjectSerialiserProxy::GetElement(void*, int) {
    return nullptr;
}

// ---------------------------------------------------------------------------
// Instancers

NuvResourceBase* QirProxyResourceInstancer::Instance(int heap, int, const char* parameters) {
    NuvNamedValueList list(10, m_heap);
    ParseParameters(parameters, list);
    NuvString name = GetStringParameter(list, "name", "");
    NuvString resourceName = GetStringParameter(list, "resource_name", "");
    // The external name is required because OnMatch writes it into the chosen candidate, replacing
    // whatever name was there.
    if (name.empty() || resourceName.empty()) return nullptr;
    // The temporary strings behind c_str() live until the constructor has returned, and the
    // resource name and parameters are copied into members by then.
    return new QirProxyResource(
        heap, name.c_str(), resourceName.c_str(), GetStringParameter(list, "resource_parameters", "").c_str(),
        GetBoolParameter(list, "optional", false), GetBoolParameter(list, "auto_delete", false));
}

NuvResourceBase* QirProxyResourceSetInstancer::Instance(int heap, int, const char* parameters) {
    NuvNamedValueList list(10, m_heap);
    ParseParameters(parameters, list);
    return new QirProxyResourceSet(heap, GetStringParameter(list, "name", "").c_str(),
                                   GetStringParameter(list, "resource_parameters", "").c_str(),
                                   GetBoolParameter(list, "auto_delete", false));
}

// Checks the resource type while the candidate is being read, so an unknown class name is reported
// here and not only when the candidate is chosen. The instancer of every candidate's type must
// therefore be registered before the proxy is read.
NuvObject* QirProxyResourceContainerInstancer::Instance(int, int, const char* parameters) {
    NuvNamedValueList list(10, 2);
    // Only "|" separates parameters, so a resource key such as "de,high" stays in one piece until
    // Matches splits it at the commas.
    if (parameters && parameters[0]) list.ParseInto(NuvString(parameters), NuvString("|"));
    if (!NuvResourceInstancerBase::HasParameter(list, "class_name") ||
        !NuvResourceInstancerBase::HasParameter(list, "resource_key"))
        return nullptr;
    NuvString className = NuvResourceInstancerBase::GetStringParameter(list, "class_name", "");
    NuvResourceFactory* factory = NuvResourceFactory::Get();
    if (!factory || !factory->FindInstancer(className.c_str())) {
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_ERROR, "Proxy candidate of unknown resource type '%s'",
               className.c_str());
        return nullptr;
    }
    return new QirProxyResourceContainer(
        className.c_str(), NuvResourceInstancerBase::GetStringParameter(list, "resource_key", "").c_str());
}

// ---------------------------------------------------------------------------
// Registration

void QirProxyRegisterTypes(int heap, NuvObjectFactory<NuvObject, 40>* objectFactory) {
    // Types and serialisers are referred to by name, so each is registered before the entry that
    // names it: the base before the two proxies derived from it, and each list serialiser before
    // its attribute.
    NuvCentralTypeDatabase* database = NuvCentralTypeDatabase::Get();
    if (database) {
        database->RegisterSubObjectSerialiser("QirProxyResourceAccessor", new QirSubObjectSerialiserProxy());
        int baseId = database->RegisterType("QirProxyResourceBase", "QirProxyResourceBase", "NuvResourceBase",
                                            nullptr);
        // The list's container is the proxy itself.
        database->AddAttribute(baseId, "resources", "QirProxyResourceAccessor", 0, -1,
                               "The candidate resources of the proxy");
        database->RegisterType("QirProxyResource", "QirProxyResource", "QirProxyResourceBase", nullptr);
        database->RegisterType("QirProxyResourceSet", "QirProxyResourceSet", "QirProxyResourceBase", nullptr);
    }
    if (NuvResourceFactory* factory = NuvResourceFactory::Get()) {
        // An instancer already registered under the name is kept, and no new one is created.
        if (!factory->FindInstancer("QirProxyResource"))
            factory->RegisterInstancer("QirProxyResource", new QirProxyResourceInstancer(heap));
        if (!factory->FindInstancer("QirProxyResourceSet"))
            factory->RegisterInstancer("QirProxyResourceSet", new QirProxyResourceSetInstancer(heap));
    }
    if (database) {
        int containerId = database->RegisterType("QirProxyResourceContainer", "Proxy Resource Container",
                                                 "NuvObject", nullptr);
        database->RegisterSubObjectSerialiser("PROXY_INSTANCER_LIST",
                                              new NuvSubObjectSerialiserNamedValueList());
        // The offset is measured on a real object because offsetof is not guaranteed for a class
        // with virtual functions. It follows by itself when members are added or moved, and the
        // probe is destroyed at the end of this block.
        QirProxyResourceContainer probe("", "");
        const int offset =
            (int)(reinterpret_cast<char*>(&probe.m_instancerData) - reinterpret_cast<char*>(&probe));
        database->AddAttribute(containerId, "instancer_data", "PROXY_INSTANCER_LIST", offset, -1,
                               "The parameters handed to the resource type's instancer");
    }
    // A container is not a resource, so its instancer goes into the general object factory instead
    // of the resource factory used above.
    if (objectFactory && !objectFactory->FindInstancer("QirProxyResourceContainer"))
        objectFactory->RegisterInstancer("QirProxyResourceContainer",
                                         new QirProxyResourceContainerInstancer());
}
