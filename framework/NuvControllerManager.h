#pragma once
// The process-wide owner of the controllers: creates them, updates them once
// per frame, relays their events, and provides the "INP" text macros that
// show the glyph of the button bound to an action.

#include <cstdint>

#include "NuvController.h"
#include "NuvFramework.h"
#include "NuvMap.h"
#include "NuvPoolIterableMemory.h"
#include "NuvString.h"
#include "NuvTime.h"
#include "NuvVector.h"

class NuvControlActionManager;
class NuvTouchController;
class NuvTranslator;

// Creation record of the manager. Only the slot count is read; the other
// values are kept as given.
struct NuvControllerManagerConfig {
    int controllerSlots = 1;
    int value1 = 0;
    int value2 = 0;
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
};

// Answers, for an input index of a controller, the glyph text to show and
// its font page.
class NuvControllerGlyphProvider {
public:
    virtual ~NuvControllerGlyphProvider() = default;
    // False when the input has no glyph.
    virtual bool GetGlyph(int inputIndex, NuvString& text, int& page) = 0;
};

// Where the glyph macros look: providers by controller type and per slot,
// and the action managers in the order they registered. Owns the providers.
struct NuvControllerGlyphRegistry {
    NuvMap<NuvTypeToken, NuvControllerGlyphProvider*> providersByType;
    NuvVector<NuvControllerGlyphProvider*> providersBySlot;
    NuvVector<NuvControlActionManager*> actionManagers;
    int defaultControllerIndex = 0;
};

class NuvControllerManager : public NuvObservable<NUV_CONTROLLER_EVENT>,
                             public NuvObserver<NUV_CONTROLLER_EVENT>,
                             public NuvObserver<NUV_FRAMEWORK_MESSAGE> {
public:
    static constexpr uint32_t kEventRecordSize = 144;
    static constexpr uint32_t kEventRecordsPerChunk = 32;

    // Makes the manager the global instance, creates the touch controller and
    // registers with the framework's observers.
    static NuvControllerManager* Create(int heap, const NuvControllerManagerConfig& config);
    // The global instance, or null.
    static NuvControllerManager* Get();

    // Unregisters from the framework, deletes every controller, clears the
    // global instance and releases the event pool.
    ~NuvControllerManager() override;
    NuvControllerManager(const NuvControllerManager&) = delete;
    NuvControllerManager& operator=(const NuvControllerManager&) = delete;

    // A touch controller with the next controller index; the manager observes it.
    NuvController* CreateTouchController();

    // Takes the time since the previous call from the engine clock and
    // updates every controller in order.
    void Update();

    int GetControllerSlotCount() const { return m_controllerSlots; }
    int GetControllerCount() const { return (int)m_controllers.size(); }
    // The controller, or null beyond the count.
    NuvController* GetController(int index) const;
    // The first controller that is a touch controller, or null.
    NuvTouchController* GetTouchController() const;

    // Relays a controller's event to the manager's own observers.
    virtual void OnControllerEvent(NuvObservable<NUV_CONTROLLER_EVENT>* sender,
                                   const NUV_CONTROLLER_EVENT& event);
    void OnNotify(NuvObservable<NUV_CONTROLLER_EVENT>* sender, const NUV_CONTROLLER_EVENT& event) override {
        OnControllerEvent(sender, event);
    }
    // Framework messages change nothing here.
    virtual void OnFrameworkMessage(NuvObservable<NUV_FRAMEWORK_MESSAGE>* sender,
                                    const NUV_FRAMEWORK_MESSAGE& message);
    void OnNotify(NuvObservable<NUV_FRAMEWORK_MESSAGE>* sender,
                  const NUV_FRAMEWORK_MESSAGE& message) override {
        OnFrameworkMessage(sender, message);
    }

    // Event records: taken, filled, sent and returned at once.
    NUV_CONTROLLER_EVENT* AllocateEvent();
    void FreeEvent(NUV_CONTROLLER_EVENT* event);
    const NuvPoolIterableMemory& GetEventPool() const { return m_eventPool; }

    int GetHeap() const { return m_heap; }

    // Text macros -------------------------------------------------------------

    // Creates the glyph registry and registers the translator of the group
    // "INP" ("GetAction(action)", "GetActionForController(action,controller)")
    // with the global translation manager.
    static void RegisterTranslatorMacros();
    // Deletes the providers and the registry and takes the macros back.
    static void ShutdownGlyphs();
    // The registry, or null outside RegisterTranslatorMacros / ShutdownGlyphs.
    static NuvControllerGlyphRegistry* GetGlyphRegistry();
    // Adds or removes an action manager from the registry (no registry: nothing).
    static void RegisterActionManager(NuvControlActionManager* manager);
    static void UnregisterActionManager(NuvControlActionManager* manager);

    // "<PAGE=%d,ORIG>%s</PAGE>" with the glyph bound to the action of the set
    // (index into the registered action managers) for the controller, or
    // "unassigned". The text lives in one static buffer that the next call
    // overwrites.
    static const char* GetActionGlyphText(int controllerIndex, int action, int set);
    // The first registered action manager that knows the action: its set
    // index and the action index. False, logging "Unable to find %s", when
    // none does.
    static bool FindActionInSets(const char* action, int& set, int& actionIndex);

private:
    NuvControllerManager(int heap, const NuvControllerManagerConfig& config);

    NuvControllerManagerConfig m_config;
    int m_controllerSlots = 1;
    NuvVector<NuvController*> m_controllers;
    int m_heap = -1;
    NuvPoolIterableMemory m_eventPool;
    NuvTime m_previousUpdate;
};
