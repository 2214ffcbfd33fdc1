/*
 * Publishes one framework instance and runs its start-up in two stages, Start and then PostStart,
 * whose base steps simply report success.
 */
#include "NuvFramework.h"

#include <cstdlib>
#include <ctime>

#include "NuvResourceSet.h"

namespace {
NuvFramework* g_framework = nullptr;
}

NuvFramework::NuvFramework() {
    ReserveObservers(8);
    g_framework = this;
}

NuvFramework::~NuvFramework() {
    if (m_initialised) NuvResourceSet::DestroyGlobal();
    // Withdraws the pointer only if it is still this instance, so a framework published later
    // stays reachable.
    if (g_framework == this) g_framework = nullptr;
}

NuvFramework* NuvFramework::GetGlobal() {
    return g_framework;
}

void NuvFramework::Tick() {}

int NuvFramework::Initialise() {
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    return 1;
}

int NuvFramework::InitialiseRenderer() {
    return 1;
}

int NuvFramework::PostInitialise() {
    return 1;
}

void NuvFramework::Shutdown() {
    NuvResourceSet::DestroyGlobal();
}

int NuvFramework::Start() {
    if (Initialise() != 1) return 0;
    // Initialise has to return exactly 1, while any non-zero renderer result counts as success.
    return InitialiseRenderer() != 0 ? 1 : 0;
}

int NuvFramework::PostStart() {
    if (PostInitialise() == 1) m_initialised = true;
    m_postStarted = true;
    return 0;
}
