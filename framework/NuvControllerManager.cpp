/*
 * Owns the controllers, steps them with the time measured between updates, and relays their events
 * to its own observers. It also turns INP text macros into glyph text: the translator calls a
 * macro callback, which finds the action in the registered action sets and asks a glyph provider
 * for the picture of the bound input. RegisterTranslatorMacros creates the registry these steps
 * share, so it has to run before action sets register, and after Create if the real slot count is
 * to be used. ShutdownGlyphs takes down the registry and the translator.
 */
#include "NuvControllerManager.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "NuvControlActionManager.h"
#include "NuvLog.h"
#include "NuvTouchController.h"
#include "NuvTranslationManager.h"
#include "NuvTranslatorBasic.h"
#include "NuviOSTouchController.h"

namespace {
NuvControllerManager* g_controllerManager = nullptr;
// Null before RegisterTranslatorMacros and after ShutdownGlyphs, so each user tests it first.
NuvControllerGlyphRegistry* g_glyphRegistry = nullptr;
NuvTranslator* g_macroTranslator = nullptr;

// Set by a macro callback that could not produce its text; read right after
// the callback returns (main thread only).
bool g_macroFailed = false;

// Only an unknown action raises the failure flag. An action that is found but has no glyph
// provider appends the word "unassigned" and counts as a success.
void AppendGlyphText(NuvString& output, int controllerIndex, const NuvString& action) {
    int set = -1;
    int actionIndex = -1;
    if (!NuvControllerManager::FindActionInSets(action.c_str(), set, actionIndex)) {
        g_macroFailed = true;
        return;
    }
    output += NuvControllerManager::GetActionGlyphText(controllerIndex, actionIndex, set);
}

void MacroGetAction(const NuvVector<NuvString>& arguments, NuvString& output) {
    output.clear();
    if (arguments.empty()) {
        g_macroFailed = true;
        return;
    }
    const int controller = g_glyphRegistry ? g_glyphRegistry->defaultControllerIndex : 0;
    AppendGlyphText(output, controller, arguments[0]);
}

void MacroGetActionForController(const NuvVector<NuvString>& arguments, NuvString& output) {
    output.clear();
    if (arguments.size() < 2) {
        g_macroFailed = true;
        return;
    }
    unsigned long controller = 0;
    // The second argument is the controller number, and text that does not start with a number
    // falls back to controller 0: "1" selects controller 1, "abc" selects 0.
    if (std::sscanf(arguments[1].c_str(), "%lu", &controller) != 1) controller = 0;
    AppendGlyphText(output, (int)controller, arguments[0]);
}

// The "INP" translator: a basic table whose callbacks may fail, in which case
// the reference is left as written.
class NuvControllerMacroTranslator : public NuvTranslatorBasic {
public:
    NuvControllerMacroTranslator() {
        AddEntry("GetAction", &MacroGetAction);
        AddEntry("GetActionForController", &MacroGetActionForController);
        Finalise();
    }

    // Callbacks return nothing, so failure travels through g_macroFailed, cleared beforehand so
    // that an earlier failure cannot spoil this call. The text is built in a local, which leaves
    // output untouched when false is returned.
    bool Translate(const NuvString& key, NuvString& output) override {
        g_macroFailed = false;
        NuvString text;
        const bool known = NuvTranslatorBasic::Translate(key, text);
        const bool failed = g_macroFailed;
        g_macroFailed = false;
        if (!known || failed) return false;
        output = text;
        return true;
    }
};
}  // namespace

NuvControllerManager::NuvControllerManager(int heap, const NuvControllerManagerConfig& config)
    : m_config(config),
      m_controllerSlots(config.controllerSlots > 0 ? config.controllerSlots : 1),
      m_controllers(heap),
      m_heap(heap),
      m_eventPool("NuvControllerEvents", kEventRecordSize, kEventRecordsPerChunk, heap) {
    // Four 4-byte integers and a 128-byte name make 144 bytes. AllocateEvent constructs the event
    // directly in a pool record, so the two sizes have to change together.
    static_assert(sizeof(NUV_CONTROLLER_EVENT) == kEventRecordSize, "controller event records are 144 bytes");
    ReserveObservers(8);
    // Gives the first Update a starting point; its dt runs from construction.
    NuvClockGetTime(m_previousUpdate);
}

NuvControllerManager* NuvControllerManager::Create(int heap, const NuvControllerManagerConfig& config) {
    NuvControllerManager* manager = new NuvControllerManager(heap, config);
    // Set before the touch controller is made, because the controller's constructor sends an event
    // and SendEvent looks up the manager through Get to use its pool.
    g_controllerManager = manager;
    manager->CreateTouchController();
    if (NuvFramework* framework = NuvFramework::GetGlobal())
        framework->AddObserver(static_cast<NuvObserver<NUV_FRAMEWORK_MESSAGE>*>(manager));
    return manager;
}

NuvControllerManager* NuvControllerManager::Get() {
    return g_controllerManager;
}

NuvControllerManager::~NuvControllerManager() {
    if (NuvFramework* framework = NuvFramework::GetGlobal())
        framework->RemoveObserver(static_cast<NuvObserver<NUV_FRAMEWORK_MESSAGE>*>(this));
    for (NuvController* controller : m_controllers) {
        // Unsubscribed before deletion, so that an event sent while the controller goes away does
        // not reach a manager that is itself being destroyed.
        controller->RemoveObserver(static_cast<NuvObserver<NUV_CONTROLLER_EVENT>*>(this));
        delete controller;
    }
    m_controllers.clear();
    // A manager created later may have taken over the global; in that case it must stay.
    if (g_controllerManager == this) g_controllerManager = nullptr;
}

NuvController* NuvControllerManager::CreateTouchController() {
    // The size before the push is the new controller's position in m_controllers, so its index in
    // events matches what GetController expects; the first one gets 0.
    NuviOSTouchController* touch = new NuviOSTouchController(m_heap, (int)m_controllers.size());
    NuvController* controller = touch;
    m_controllers.push_back(controller);
    controller->AddObserver(static_cast<NuvObserver<NUV_CONTROLLER_EVENT>*>(this));
    return controller;
}

void NuvControllerManager::Update() {
    NuvTime now;
    NuvClockGetTime(now);
    // There is no upper limit on dt: after a long gap between calls the controllers receive the
    // whole gap at once.
    const float dt = (now - m_previousUpdate).ToSeconds();
    m_previousUpdate = now;
    for (NuvController* controller : m_controllers) controller->Update(dt);
}

NuvController* NuvControllerManager::GetController(int index) const {
    // There can be more slots than controllers. With 4 configured slots and one touch controller,
    // indices 1 to 3 return null here.
    if (index < 0 || index >= (int)m_controllers.size()) return nullptr;
    return m_controllers[(size_t)index];
}

NuvTouchController* NuvControllerManager::GetTouchController() const {
    for (NuvController* controller : m_controllers) {
        if (NuvTouchController* touch =
                static_cast<NuvTouchController*>(controller->Cast(NuvTouchController::GetStaticTypeToken())))
            return touch;
    }
    return nullptr;
}

void NuvControllerManager::OnControllerEvent(NuvObservable<NUV_CONTROLLER_EVENT>*,
                                             const NUV_CONTROLLER_EVENT& event) {
    // The same record is passed on by reference and SendEvent returns it to the pool afterwards,
    // so an observer has to copy whatever it wants to keep.
    Notify(event);
}

void NuvControllerManager::OnFrameworkMessage(NuvObservable<NUV_FRAMEWORK_MESSAGE>*,
                                              const NUV_FRAMEWORK_MESSAGE&) {}

NUV_CONTROLLER_EVENT* NuvControllerManager::AllocateEvent() {
    void* node = m_eventPool.Allocate();
    // Placement new resets a reused record to its default values. Null tells SendEvent to use its
    // own local record.
    return node ? new (node) NUV_CONTROLLER_EVENT() : nullptr;
}

void NuvControllerManager::FreeEvent(NUV_CONTROLLER_EVENT* event) {
    if (event) {
        // The memory belongs to the pool, so the destructor is called by hand and the record is
        // handed back rather than deleted.
        event->~NUV_CONTROLLER_EVENT();
        m_eventPool.Free(event);
    }
}

// ---------------------------------------------------------------------------
// Text macros

void NuvControllerManager::RegisterTranslatorMacros() {
    if (!g_glyphRegistry) g_glyphRegistry = new NuvControllerGlyphRegistry();
    const int slots = g_controllerManager ? g_controllerManager->GetControllerSlotCount() : 1;
    g_glyphRegistry->providersBySlot.assign((size_t)slots, nullptr);

    NuvTranslationManager* translations = NuvTranslationManager::GetGlobal();
    if (!translations) {
        NuvLog(LOGCHANNEL_CONTROLLER, LOGTYPE_WARN,
               "NuvControllerManager: no translation manager for the INP macros");
        return;
    }
    // The old translator is deleted only if the translation manager still had it and gave it up;
    // otherwise it is not ours to delete and the pointer is just replaced.
    if (g_macroTranslator && translations->RemoveTranslator(g_macroTranslator)) delete g_macroTranslator;
    g_macroTranslator = new NuvControllerMacroTranslator();
    translations->AddTranslator("INP", g_macroTranslator);
}

void NuvControllerManager::ShutdownGlyphs() {
    if (g_glyphRegistry) {
        // One provider may serve several slots and types; delete each once.
        NuvVector<NuvControllerGlyphProvider*> deleted;
        auto release = [&deleted](NuvControllerGlyphProvider* provider) {
            if (!provider) return;
            for (NuvControllerGlyphProvider* gone : deleted)
                if (gone == provider) return;
            deleted.push_back(provider);
            delete provider;
        };
        for (NuvControllerGlyphProvider* provider : g_glyphRegistry->providersBySlot) release(provider);
        // Action managers in the registry are not owned and are not deleted. They may be destroyed
        // after this, since UnregisterActionManager returns early without a registry.
        for (auto& entry : g_glyphRegistry->providersByType) release(entry.second);
        delete g_glyphRegistry;
        g_glyphRegistry = nullptr;
    }
    // The translation manager owns the macro translator; take it back when it
    // is still registered (the manager may have gone already).
    if (g_macroTranslator) {
        NuvTranslationManager* translations = NuvTranslationManager::GetGlobal();
        if (translations && translations->RemoveTranslator(g_macroTranslator)) delete g_macroTranslator;
        g_macroTranslator = nullptr;
    }
}

NuvControllerGlyphRegistry* NuvControllerManager::GetGlyphRegistry() {
    return g_glyphRegistry;
}

void NuvControllerManager::RegisterActionManager(NuvControlActionManager* manager) {
    // The position in this list is the set number used by FindActionInSets and GetActionGlyphText.
    // Without a registry the call has no effect.
    if (g_glyphRegistry && manager) g_glyphRegistry->actionManagers.push_back(manager);
}

void NuvControllerManager::UnregisterActionManager(NuvControlActionManager* manager) {
    if (!g_glyphRegistry) return;
    auto& managers = g_glyphRegistry->actionManagers;
    for (auto it = managers.begin(); it != managers.end(); ++it) {
        if (*it == manager) {
            // Later sets move down by one: removing set 0 of three turns sets 1 and 2 into 0 and
            // 1. A set number should therefore not be kept across this call.
            managers.erase(it);
            return;
        }
    }
}

bool NuvControllerManager::FindActionInSets(const char* action, int& set, int& actionIndex) {
    if (g_glyphRegistry && action) {
        const auto& managers = g_glyphRegistry->actionManagers;
        // Sets are searched in the order they registered, and the first one that knows the name
        // wins. set and actionIndex are written only on success.
        for (size_t i = 0; i < managers.size(); ++i) {
            const int found = managers[i]->FindAction(action);
            if (found >= 0) {
                set = (int)i;
                actionIndex = found;
                return true;
            }
        }
    }
    NuvLog(LOGCHANNEL_CONTROLLER, LOGTYPE_WARN, "Unable to find %s", action ? action : "");
    return false;
}

const char* NuvControllerManager::GetActionGlyphText(int controllerIndex, int action, int set) {
    // One buffer serves all calls, so the result holds only until the next call and has to be
    // copied at once, as AppendGlyphText does by appending it.
    static char s_text[512];
    if (!g_glyphRegistry || set < 0 || set >= (int)g_glyphRegistry->actionManagers.size())
        return "unassigned";
    const NuvControlActionManager* manager = g_glyphRegistry->actionManagers[(size_t)set];
    const int inputIndex = manager->GetActionMapping(controllerIndex, action);

    // A provider set for the slot takes precedence. Only when there is none is the type of the
    // controller in that slot looked up.
    NuvControllerGlyphProvider* provider = nullptr;
    if (controllerIndex >= 0 && controllerIndex < (int)g_glyphRegistry->providersBySlot.size())
        provider = g_glyphRegistry->providersBySlot[(size_t)controllerIndex];
    if (!provider && g_controllerManager) {
        if (NuvController* controller = g_controllerManager->GetController(controllerIndex)) {
            auto found = g_glyphRegistry->providersByType.find(controller->GetTypeToken());
            if (found != g_glyphRegistry->providersByType.end()) provider = found->second;
        }
    }
    if (!provider) return "unassigned";
    NuvString glyph;
    int page = 0;
    // An unbound action arrives as input index -1 and is still offered to the provider. If the
    // provider has no glyph, the page tags are written with nothing between them.
    if (!provider->GetGlyph(inputIndex, glyph, page)) glyph.clear();
    std::snprintf(s_text, sizeof(s_text), "<PAGE=%d,ORIG>%s</PAGE>", page, glyph.c_str());
    return s_text;
}
