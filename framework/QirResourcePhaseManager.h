#pragma once
// Groups resource-set files into named phases (start-up, main menu, store)
// and loads or unloads a phase as a unit. A set is kept for the whole process
// (keep mode 2), reloaded with its phase (1) or dropped when another phase
// loads (0).

#include "NuvMap.h"
#include "NuvString.h"
#include "NuvVector.h"

class QirResourceSetLoader;

class QirResourcePhaseManager {
public:
    enum {
        KEEP_FORGET = 0,
        KEEP_WITH_PHASE = 1,
        KEEP_ALWAYS = 2,
    };

    struct Entry {
        int loaderArgument = 0;
        int keepMode = 0;
        NuvString loadedName;  // empty while not loaded
        NuvString path;
        int loadOrder = 0;
        bool loaded = false;  // keep mode 2 only, once loaded
    };

    struct Phase {
        char group[33] = {};
        NuvVector<Entry> loaded;
        NuvVector<Entry> pending;
    };

    // Called by LoadPhase after the old phase is unloaded, before the new one
    // loads, so the caller can still change the pending sets.
    typedef void (*Callback)(QirResourcePhaseManager* manager, const char* phase, void* context);

    explicit QirResourcePhaseManager(QirResourceSetLoader* loader);
    // Unloads every loaded set that holds a reference, the most recently
    // loaded first (sets read for piecewise loading that no loading node has
    // finished hold none).
    ~QirResourcePhaseManager();
    QirResourcePhaseManager(const QirResourcePhaseManager&) = delete;
    QirResourcePhaseManager& operator=(const QirResourcePhaseManager&) = delete;

    // A name already present keeps its phase.
    void AddPhase(const char* name, const char* group);
    void AddResourceSet(const char* phase, const char* path, int loaderArgument, int keepMode);
    int HasResourceSet(const char* phase, const char* path);
    void RemoveResourceSet(const char* phase, const char* path);
    // Null for an unknown phase name.
    Phase* FindPhase(const char* name);

    // Unloads the current phase's sets (keep mode 2 excepted), calls the
    // callback, then loads the named phase: whole when list is null, else
    // read only, with the names of the sets still to be loaded appended to the
    // list. An unknown phase name is logged and changes nothing.
    void LoadPhase(const char* name, Callback callback, void* context, NuvVector<NuvString>* list);

    const char* GetCurrentPhase() const { return m_currentPhase; }
    const NuvString& GetRequestedPhase() const { return m_requestedPhase; }
    int GetLoadCounter() const { return m_loadCounter; }

    // Lets the UI redraw the loading screen between unloading and loading.
    static void SetRedrawHook(void (*hook)());

private:
    QirResourceSetLoader* m_loader;
    NuvString m_requestedPhase;
    NuvMap<NuvString, Phase> m_phases;
    char m_currentPhase[32] = {};
    int m_loadCounter = 0;
};
