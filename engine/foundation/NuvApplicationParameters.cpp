/*
 * Keeps one file-local pointer to the parameters constructed last, so destroying an older object
 * leaves the newer one published and GetGlobal still finds it.
 */
#include "NuvApplicationParameters.h"

namespace {
NuvApplicationParameters* g_parameters = nullptr;
}

NuvApplicationParameters::NuvApplicationParameters()
    : m_applicationName("Nuv Application"), m_shortCode("QV"), m_buildDate(__DATE__), m_buildTime(__TIME__) {
    g_parameters = this;
}

NuvApplicationParameters::~NuvApplicationParameters() {
    if (g_parameters == this) g_parameters = nullptr;
}

NuvApplicationParameters* NuvApplicationParameters::GetGlobal() {
    return g_parameters;
}
