/*
 * Implements the life cycle of named, reference-counted resources and the parameter reading their
 * instancers share. Construction enters a resource in the live set and, if there is one, the
 * global resource set; the first reference then calls Allocate and the last one Deallocate,
 * followed by deletion for auto-delete resources. m_deleting is shared by DeleteSelf, the
 * destructor and the global set to mark that deletion has begun.
 */
#include "NuvResourceBase.h"

#include <cstring>
#include <unordered_set>

#include "NuvLog.h"
#include "NuvMem.h"
#include "NuvResourceSet.h"

namespace {
// Every constructed, not yet destroyed resource. Sets consult it before they
// delete members, so a member shared by two sets (or already deleted by the
// global set at shutdown) is never deleted twice.
std::unordered_set<const NuvResourceBase*>& LiveResources() {
    // The set is created on first use and never freed, so resources destroyed late during exit can
    // still remove themselves from it.
    static std::unordered_set<const NuvResourceBase*>* s_live =
        new std::unordered_set<const NuvResourceBase*>();
    return *s_live;
}
}  // namespace

bool NuvResourceIsLive(const NuvResourceBase* resource) {
    // Only the address is looked up and the object is not read, so a pointer to a destroyed
    // resource may be passed. A new resource at the same address counts as live.
    return resource && LiveResources().count(resource) != 0;
}

NuvResourceBase::NuvResourceBase(int heap, const char* name, bool autoDelete)
    : m_heap((uint8_t)heap),
      m_deleting(0),
      m_autoDelete(autoDelete ? 1 : 0),
      m_loaded(0),
      m_name(m_inlineName),
      m_referenceCount(0) {
    const char* text = name ? name : "";
    size_t length = std::strlen(text);
    // The terminating zero must fit too: 11 characters stay inline, 12 go to the heap.
    if (length < sizeof(m_inlineName)) {
        std::memcpy(m_inlineName, text, length + 1);
    } else {
        m_inlineName[0] = 0;
        m_name = static_cast<char*>(NuvMemAlloc(length + 1, heap));
        std::memcpy(m_name, text, length + 1);
    }
    LiveResources().insert(this);
    // Comes after the name is set, because the global set registers by name. The derived part is
    // not constructed yet.
    if (NuvResourceSet::GetGlobal()) NuvResourceSet::AddToGlobal(this);
}

NuvResourceBase::~NuvResourceBase() {
    // The flag is still clear when the object is deleted directly; only then must it take itself
    // out of the global set.
    if (!m_deleting) {
        m_deleting = 1;
        if (NuvResourceSet::GetGlobal()) NuvResourceSet::RemoveFromGlobal(this);
    }
    LiveResources().erase(this);
    if (m_name != m_inlineName) NuvMemFree(m_name);
}

const char* NuvResourceBase::GetName() const {
    return m_name;
}

void NuvResourceBase::GetCreationParameters(NuvNamedValueList& parameters) const {
    NuvObject::GetCreationParameters(parameters);
    parameters.SetValue("name", m_name);
}

void NuvResourceBase::DeleteSelf() {
    // When this returns true the set has deleted the resource, so no member may be touched
    // afterwards.
    if (NuvResourceSet::RemoveFromGlobal(this)) return;
    if (!m_deleting) {
        m_deleting = 1;
        delete this;
    }
}

int NuvResourceBase::AddReference(int flag) {
    // Later references do not call Allocate, whatever their flag. With a nonzero flag m_loaded
    // stays clear, so the last RemoveReference skips both Deallocate and the automatic deletion.
    if (m_referenceCount == 0) {
        Allocate(m_heap, flag);
        if (flag == 0) m_loaded = 1;  // also when Allocate failed
    }
    return ++m_referenceCount;
}

int NuvResourceBase::RemoveReference() {
    if (m_referenceCount == 0) {
        NuvLog(LOGCHANNEL_GAME, LOGTYPE_ERROR, "Trying to remove a nonexistant reference to %s!", m_name);
        return 0;
    }
    // The count is kept in a local because DeleteSelf may destroy this object before the return.
    int count = --m_referenceCount;
    if (count == 0 && m_loaded) {
        Deallocate();
        m_loaded = 0;
        if (m_autoDelete) DeleteSelf();
    }
    return count;
}

void NuvResourceInstancerBase::ParseParameters(const char* text, NuvNamedValueList& out) const {
    if (text && text[0]) out.ParseInto(NuvString(text), NuvString("|"));
}

bool NuvResourceInstancerBase::ParseNameAndPath(const char* text, NuvNamedValueList& list, NuvString& name,
                                                NuvString& path) const {
    ParseParameters(text, list);
    // Only presence is tested; name and path are left untouched on failure, but the list keeps
    // what was parsed.
    if (!HasParameter(list, "name") || !HasParameter(list, "path")) return false;
    name = GetStringParameter(list, "name", "");
    path = GetStringParameter(list, "path", "");
    return true;
}

bool NuvResourceInstancerBase::HasParameter(const NuvNamedValueList& list, const char* name) {
    return list.GetNamedValue(name) != nullptr;
}

NuvString NuvResourceInstancerBase::GetStringParameter(const NuvNamedValueList& list, const char* name,
                                                       const char* fallback) {
    const NuvNamedValue* value = list.GetNamedValue(name);
    if (!value) return NuvString(fallback ? fallback : "");
    return value->GetAsString();
}

int NuvResourceInstancerBase::GetIntParameter(const NuvNamedValueList& list, const char* name, int fallback) {
    const NuvNamedValue* value = list.GetNamedValue(name);
    if (!value) return fallback;
    int result = 0;
    // ToInt stores a leading number even when it reports failure, so "12px" gives the fallback and
    // not 12.
    if (!NuvString::ToInt(value->GetAsString(), result)) return fallback;
    return result;
}

bool NuvResourceInstancerBase::GetBoolParameter(const NuvNamedValueList& list, const char* name,
                                                bool fallback) {
    const NuvNamedValue* value = list.GetNamedValue(name);
    if (!value) return fallback;
    // Starts from the fallback, which therefore remains if ToBool stores nothing.
    unsigned char result = fallback ? 1 : 0;
    NuvString::ToBool(value->GetAsString(), result);
    return result != 0;
}
