/*
 * Implements the base object's owned property bag and its handle bookkeeping. The bag is allocated
 * on the first SetProperty or GetOrCreateProperties call, and copies get a bag of their own.
 * SetHandle only records what it is given; the destructor is where the manager is told to free the
 * handle.
 */
#include "NuvObject.h"

#include "NuvHandleManager.h"
#include "NuvObjectProperties.h"
#include "NuvString.h"

NuvObject::NuvObject() {}

// The handle members keep their null defaults, so destroying the copy cannot free the original's
// handle.
NuvObject::NuvObject(const NuvObject& other) : NuvRuntimeType(), m_Id(other.m_Id) {
    if (other.m_Properties) m_Properties = new NuvObjectProperties(*other.m_Properties);
}

NuvObject& NuvObject::operator=(const NuvObject& other) {
    if (this == &other) return *this;
    m_Id = other.m_Id;
    // Copied before the delete, so an exception while copying leaves the old properties in place.
    NuvObjectProperties* copy = other.m_Properties ? new NuvObjectProperties(*other.m_Properties) : nullptr;
    delete m_Properties;
    m_Properties = copy;
    // The handle is never copied; this object keeps its own registration, so
    // the entry it holds still refers to it and is freed when it goes away.
    return *this;
}

NuvObject::~NuvObject() {
    delete m_Properties;
    m_Properties = nullptr;
    if (m_HandleManager && m_Handle.m_Handle != 0) m_HandleManager->Free(m_Handle.m_Handle);
    m_HandleManager = nullptr;
    m_Handle = NuvHandle();
}

const char* NuvObject::GetName() const {
    return nullptr;
}

void NuvObject::GetCreationParameters(NuvNamedValueList& parameters) const {
    (void)parameters;
}

void NuvObject::PostLoad() {}

NuvAny* NuvObject::GetProperty(const char* name) const {
    return m_Properties ? m_Properties->Find(name) : nullptr;
}

NuvObjectProperties& NuvObject::GetOrCreateProperties() {
    if (!m_Properties) m_Properties = new NuvObjectProperties();
    return *m_Properties;
}

void NuvObject::SetProperty(const char* name, const NuvAny& value) {
    GetOrCreateProperties().SetValue(name, value);
}

NuvHandle NuvObject::SetHandle(NuvHandleManager* manager, uint32_t handleWord, NuvTypeToken typeToken) {
    m_Handle.m_Handle = handleWord;
    m_Handle.m_TypeToken = typeToken;
    // A zero word with a type token still keeps the manager link; the destructor then skips Free
    // because the word is 0.
    m_HandleManager = (handleWord == 0 && typeToken == nullptr) ? nullptr : manager;
    return m_Handle;
}
