/*
 * Switches the game from one group of resource sets to another. Sets wait as pending entries of a
 * phase until LoadPhase unloads the current phase, lets the callback edit the queue, moves the
 * queue into the loaded list and reads the entries through the loader. An entry keeps the name the
 * loader returned and is unloaded by it later. A phase must be added before sets are queued for it
 * or it is requested. The loader is not owned, and the destructor still calls it, so it must
 * outlive the manager.
 */
#include "QirResourcePhaseManager.h"

#include <algorithm>

#include "NuvLog.h"
#include "NuvResourceSet.h"
#include "NuvString.h"
#include "QirResourceSetLoader.h"

namespace {
void (*g_redrawHook)() = nullptr;

void CopyText(char* out, size_t size, const char* text) {
    NuvStrNCopy(out, (int)size, text ? text : "");
}
}  // namespace

QirResourcePhaseManager::QirResourcePhaseManager(QirResourceSetLoader* loader) : m_loader(loader) {}

QirResourcePhaseManager::~QirResourcePhaseManager() {
    // Everything still loaded goes, the most recently loaded first.
    NuvVector<Entry*> loaded;
    // The collected pointers lead into the phases' own vectors, so no entry may be added or
    // removed until the unloading below is done.
    for (auto& phase : m_phases) {
        for (NuvVector<Entry>* list : {&phase.second.loaded, &phase.second.pending})
            for (Entry& entry : *list)
                if (!entry.loadedName.empty()) loaded.push_back(&entry);
    }
    std::stable_sort(loaded.begin(), loaded.end(),
                     [](const Entry* a, const Entry* b) { return a->loadOrder > b->loadOrder; });
    for (Entry* entry : loaded) {
        // A set still waiting for its loading node holds no reference yet.
        if (m_loader) m_loader->UnloadIfReferenced(entry->loadedName.c_str());
        entry->loadedName.clear();
    }
}

void QirResourcePhaseManager::SetRedrawHook(void (*hook)()) {
    g_redrawHook = hook;
}

void QirResourcePhaseManager::AddPhase(const char* name, const char* group) {
    NuvString key(name ? name : "");
    if (m_phases.find(key) != m_phases.end()) return;
    Phase& phase = m_phases[key];
    CopyText(phase.group, sizeof(phase.group), group);
}

// Searches with find because the index operator, which AddPhase uses to create a phase, would add
// one for an unknown name. Null is looked up as the empty name.
QirResourcePhaseManager::Phase* QirResourcePhaseManager::FindPhase(const char* name) {
    auto it = m_phases.find(NuvString(name ? name : ""));
    return it == m_phases.end() ? nullptr : &it->second;
}

// Nothing is read here: the entry waits until LoadPhase is next called for this phase, even if the
// phase is current. Duplicates are not filtered out.
void QirResourcePhaseManager::AddResourceSet(const char* phaseName, const char* path, int loaderArgument,
                                             int keepMode) {
    Phase* phase = FindPhase(phaseName);
    if (!phase) {
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_ERROR, "Resource phase %s does not exist", phaseName);
        return;
    }
    Entry entry;
    entry.loaderArgument = loaderArgument;
    entry.keepMode = keepMode;
    entry.path = path ? path : "";
    phase->pending.push_back(entry);
}

// Looks at the pending entries alone, so a path that LoadPhase has already moved to the loaded
// list gives 0.
int QirResourcePhaseManager::HasResourceSet(const char* phaseName, const char* path) {
    Phase* phase = FindPhase(phaseName);
    if (!phase) return 0;
    for (const Entry& entry : phase->pending)
        if (entry.path == path) return 1;
    return 0;
}

void QirResourcePhaseManager::RemoveResourceSet(const char* phaseName, const char* path) {
    Phase* phase = FindPhase(phaseName);
    if (!phase) return;
    for (auto it = phase->pending.begin(); it != phase->pending.end(); ++it) {
        if (it->path == path) {
            phase->pending.erase(it);
            return;
        }
    }
}

void QirResourcePhaseManager::LoadPhase(const char* name, Callback callback, void* context,
                                        NuvVector<NuvString>* list) {
    Phase* requested = FindPhase(name);
    if (!requested) {
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_ERROR, "Unknown resource phase %s; nothing loaded",
               name ? name : "");
        return;
    }
    m_requestedPhase = name;
    NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_INFO, "Resource phase %s requested (current: %s)", name,
           m_currentPhase[0] ? m_currentPhase : "none");

    // Requesting the phase that is already current is no shortcut: its sets are unloaded and read
    // again, apart from those with KEEP_ALWAYS.
    if (m_currentPhase[0]) {
        if (Phase* current = FindPhase(m_currentPhase)) {
            for (int i = (int)current->loaded.size() - 1; i >= 0; --i) {
                Entry& entry = current->loaded[(size_t)i];
                if (entry.keepMode == KEEP_ALWAYS) continue;
                if (m_loader) m_loader->UnloadIfReferenced(entry.loadedName.c_str());
                entry.loadedName.clear();
                // Takes back the increment made when the entry was loaded. A first phase with one
                // entry of each keep mode brings the counter to 3, and leaving it brings the
                // counter down to 1.
                --m_loadCounter;
            }
            auto& loaded = current->loaded;
            // Erasing waits until the index loop has finished. Entries with KEEP_WITH_PHASE stay
            // in the list with an empty name and are read again on the phase's next request;
            // forgotten ones must be queued anew.
            loaded.erase(std::remove_if(loaded.begin(), loaded.end(),
                                        [](const Entry& e) { return e.keepMode == KEEP_FORGET; }),
                         loaded.end());
        }
    }

    if (g_redrawHook) g_redrawHook();
    if (callback) callback(this, name, context);

    // The callback may have changed the pending list; look the phase up again.
    requested = FindPhase(name);
    for (Entry& entry : requested->pending) requested->loaded.push_back(entry);
    requested->pending.clear();

    for (Entry& entry : requested->loaded) {
        // The flag is set for KEEP_ALWAYS entries alone, so those are read once and skipped when
        // their phase is requested again.
        if (entry.loaded) continue;
        NuvString loadedName;
        if (m_loader) loadedName = m_loader->Load(entry.loaderArgument, 2, entry.path.c_str(), list ? 0 : 1);
        entry.loadedName = loadedName;
        entry.loadOrder = m_loadCounter++;
        if (entry.keepMode == KEEP_ALWAYS) entry.loaded = true;
        if (list && !loadedName.empty()) {
            NuvResourceSet* set = NuvCast<NuvResourceSet>(NuvResourceSet::FindGlobal(loadedName.c_str()));
            if (set && set->GetReferenceCount() == 0) list->push_back(loadedName);
        }
    }
    // Written last, so during the redraw hook and the callback GetCurrentPhase still names the old
    // phase while GetRequestedPhase names the new one.
    CopyText(m_currentPhase, sizeof(m_currentPhase), name);
}
