#pragma once
// The framework's user interface: the UI manager with seven root windows
// stacked in a fixed order, four window slots (current, foreground,
// notification, background) switched with the menu scripts' exit and enter
// handlers, the foreground queue, UI timers, text autosizing, focus repair,
// the UI camera and the forwarding of popups to the popup root.
//
//     QirWindowSystem ui(menuLua);                          // one per process
//     ui.SetCurrentWindowByName("RootMenuWindow/Main", 1);  // with transitions
//     ui.Update(step); ui.LateUpdate(); ui.Render();        // every frame
//
// Windows belong to their window resources; the slots borrow them. Handler
// properties of window roots name ";"-separated menu script functions, each
// called with (root, values) through the menu script host (borrowed).
//
// Slot switches run, in order: "onwindowexit" of the old root,
// "ontransitionoffscreen" (true keeps the old window shown), the hub's
// window-changed event, "onwindowenter" and "ontransitiononscreen" (true
// keeps the new window hidden until the script activates it) of the new root,
// focus repair, autosizing, activation of the new and deactivation of the old.
// A window made current has opened at the next late update: its root's
// "onwindowopened" handlers run there once, while it is still current, after
// the code that opened it has done with it. Asking for the current window
// again changes nothing.

#include <cstdint>

#include "IQirKeyFlow.h"
#include "NuvEvent.h"
#include "NuvObjectFactory.h"
#include "NuvVector.h"

class GryCamera;
class NuvNamedValueList;
class NuvUIAnimationManager;
struct NuvUIActionList;
class NuvObject;
class NuvTypeRegistry;
class NuvUIManager;
class QirActivityIndicator;
class NuvUINode;
class QirEventsManager;
class QirMenuLua;
class QirUIForegroundWindowQueue;
class QirUILuaEventHandler;
class QirUIPopulatorManager;
class QirUIPopupWindow;
class QirUITimers;
class QirUITouchAdapter;
class QirUIUpdatableNode;
class QirWindow;
class UINodeTypeUpdater;
struct NuvTimeStep;

class QirWindowSystem {
public:
    using UIObjectFactory = NuvObjectFactory<NuvObject, 50>;
    // Seconds of the longest frame the UI advances by.
    static constexpr float kMaxFrameSeconds = 0.083333336f;

    // Builds the UI manager, registers the UI classes (into the registry)
    // and script functions and creates the root windows. menuLua is the
    // application's host; both are borrowed.
    QirWindowSystem(QirMenuLua* menuLua, NuvTypeRegistry* registry);
    virtual ~QirWindowSystem();
    QirWindowSystem(const QirWindowSystem&) = delete;
    QirWindowSystem& operator=(const QirWindowSystem&) = delete;

    // The process's window system, or null.
    static QirWindowSystem* Get() { return s_instance; }
    // Adds a function that registers list populators of the layers above
    // (the game's) with each new window system, after the system popup's, in
    // the order added; adding one twice keeps the first.
    using PopulatorRegistrar = void (*)(QirUIPopulatorManager* populators);
    static void AddPopulatorRegistrar(PopulatorRegistrar registrar);
    // The window of the loaded window resource of that name, or null.
    static QirWindow* FindWindow(const char* resourceName);
    // FindWindow for callers that skip a missing window: the first miss of
    // each name is logged as a warning, so a window the bundle lacks shows.
    static QirWindow* FindWindowOrWarn(const char* resourceName);

    // Runs the script resource "LuaCommon" in the menu script state.
    bool RunLuaCommon();
    // Lets go of every loaded window before the resources go (the windows'
    // pictures belong to resource sets, a set still loading among them).
    void Shutdown();
    void OnWindowContentChanged() {}

    // ---- frame ---------------------------------------------------------
    // Timers and the UI's per-frame work, with the frame clamped to 1/12 s;
    // the keyboard's UI actions since the last frame are taken here, each
    // once and in the order it came: by the window on top when it answers it
    // (ProcessActions, then a popup's back), else a back key by the key flow.
    // Once a key changed the window on top (closed, replaced or covered it)
    // or the run, the frame's other keys are dropped, and so is a key that
    // nothing took: none is kept for a later frame.
    void Update(const NuvTimeStep& step);
    // The flow the back keys no window takes go to; null: none (they are
    // dropped). Borrowed.
    void SetKeyFlow(IQirKeyFlow* flow) { m_keyFlow = flow; }
    IQirKeyFlow* GetKeyFlow() const { return m_keyFlow; }
    // Offers one controller's actions to the focus chain, its deepest node
    // first and then each ancestor, until one handles them; true when one did.
    bool ProcessActions(const NuvUIActionList& actions);
    // "onwindowopened" of a current window that opened since the last call,
    // then the UI manager's sync pass (also for code that needs changes
    // applied now).
    void LateUpdate();
    // The UI camera becomes the render interface's camera; every root's draw
    // list is drawn.
    // Lays the root windows and the UI camera out for the current screen
    // metrics (at start-up and after every resize of the frame buffer).
    void LayOutScreen();
    void Render();

    // ---- window slots (transition 1 runs the transition handlers) ---------
    void SetCurrentWindow(QirWindow* window, int transition);
    void SetForegroundWindow(QirWindow* window, int transition);
    void SetNotificationWindow(QirWindow* window, int transition);
    void SetBackgroundWindow(QirWindow* window);
    // A name that is not a loaded window resource clears the slot (logged).
    void SetCurrentWindowByName(const char* resourceName, int transition);
    void SetForegroundWindowByName(const char* resourceName, int transition);
    void SetNotificationWindowByName(const char* resourceName, int transition);
    QirWindow* GetCurrentWindow() const { return m_currentWindow; }
    QirWindow* GetForegroundWindow() const { return m_foregroundWindow; }
    QirWindow* GetNotificationWindow() const { return m_notificationWindow; }
    QirWindow* GetBackgroundWindow() const { return m_backgroundWindow; }
    void SetCurrentMasterController(int id) { m_currentMasterController = id; }
    int GetCurrentMasterController() const { return m_currentMasterController; }

    // ---- focus, layout, events --------------------------------------------
    void FocusWindow(NuvUINode* node);
    void RefreshFocus();
    // Nodes with "max_text_width" shrink their text to fit it.
    void AutosizeTextNodeRecursive(NuvUINode* node);
    // How text nodes are measured: false when the node is not a text node,
    // else the drawn text's width (the larger of the laid-out width and the
    // font's measure of the displayed text on page 0) and height. Tests may
    // install a measure of their own; null restores the text nodes' one.
    using TextMeasure = bool (*)(NuvUINode* node, float* width, float* height);
    static void SetTextMeasure(TextMeasure measure) { s_textMeasure = measure; }
    static bool MeasureText(NuvUINode* node, float* width, float* height) {
        return s_textMeasure ? s_textMeasure(node, width, height) : MeasureTextNode(node, width, height);
    }
    static bool MeasureTextNode(NuvUINode* node, float* width, float* height);
    // The scale that makes a text of width fit max width, from the node's
    // default scale (32-bit float arithmetic): the default while it fits,
    // else default x ((max width / default) / width).
    static float AutosizeScale(float maxWidth, float defaultScale, float width);
    void SetRenderLayerRecursive(NuvUINode* node, int layer);
    // "onsystemevent" of the popup on show, then the notification, foreground
    // and current roots, until one answers true.
    bool OnSystemEvent(NuvNamedValueList* event);

    // Takes ownership: the helper is ticked every frame and deleted once its
    // node is gone (or with the window system).
    void AddUpdatableNode(QirUIUpdatableNode* updatable);
    int GetUpdatableNodeCount() const { return (int)m_updatableNodes.size(); }

    // ---- popups -----------------------------------------------------------
    NuvUINode* LaunchPopUp(const char* name);
    // The popup's texts shrink into their frames where its text nodes carry
    // "max_text_width"; help, when given, is the popup's second line.
    NuvUINode* LaunchPopUpWithText(const char* name, const char* text, const char* help = nullptr);
    void DismissPopUp(const char* name);
    NuvUINode* GetCurrentPopUp() const;
    NuvUINode* GetLastLaunchedPopUp() const;
    void RemoveAllPopUps();

    NuvUIManager* GetUIManager() const { return m_uiManager; }
    // The activity spinner drawn above every window.
    QirActivityIndicator* GetActivityIndicator() const { return m_activityIndicator; }
    QirUILuaEventHandler* GetLuaEventHandler() const { return m_luaEventHandler; }
    QirMenuLua* GetMenuLua() const { return m_menuLua; }
    QirUIPopupWindow* GetPopupWindow() const { return m_popupWindow; }
    NuvUIAnimationManager* GetAnimationManager() const { return m_animationManager; }
    QirUIPopulatorManager* GetPopulatorManager() const { return m_populatorManager; }
    // The registry node trees are read with (popup and button templates).
    NuvTypeRegistry* GetTypeRegistry() const { return m_typeRegistry; }
    QirUITimers* GetTimers() const { return m_timers; }
    UINodeTypeUpdater* GetNodeTypeUpdater() const { return m_nodeTypeUpdater; }
    QirUITouchAdapter* GetTouchAdapter() const { return m_touchAdapter; }
    QirUIForegroundWindowQueue* GetForegroundWindowQueue() const { return m_foregroundQueue; }
    GryCamera* GetCamera() const { return m_camera; }
    UIObjectFactory* GetUIObjectFactory() const { return m_uiObjectFactory; }
    // Takes ownership (the UI class registration makes it).
    void SetUIObjectFactory(UIObjectFactory* factory) { m_uiObjectFactory = factory; }

private:
    // The keyboard controller's UI actions, one list each, to ProcessActions.
    void TakeKeyboardActions();
    void CreateRootWindows();
    NuvUINode* FindRoot(const char* name) const;
    // "RootEmptyWindow" exists and is on the focus chain.
    bool EmptyRootHasFocus() const;
    // "ontransitionoffscreen" of an old root: whether it is to be deactivated.
    bool RunOffscreenHandlers(NuvUINode* oldRoot, int transition);
    // The hub's event, "onwindowenter", "ontransitiononscreen" and focus repair
    // for a window entering a slot (only the event for null): whether the
    // script holds the window back from activation.
    using WindowChangedEvent = NuvEvent<const NuvUINode*> QirEventsManager::*;
    bool EnterWindow(QirWindow* window, int transition, WindowChangedEvent changed);
    // SetCurrentWindow's work; handlers it runs may ask for further switches.
    void SwitchCurrentWindow(QirWindow* window, int transition);
    // Shows the slot's window again below a closed upper slot.
    void RestoreLowerWindow(QirWindow* window, const char* rootName);
    // Calls the node's handlers with a fresh empty value list.
    void CallHandlers(NuvUINode* node, const char* property);
    bool CallHandlersBool(NuvUINode* node, const char* property);

    static QirWindowSystem* s_instance;
    static TextMeasure s_textMeasure;

    NuvUIManager* m_uiManager = nullptr;
    QirActivityIndicator* m_activityIndicator = nullptr;
    NuvUIAnimationManager* m_animationManager = nullptr;
    QirUIPopulatorManager* m_populatorManager = nullptr;
    NuvTypeRegistry* m_typeRegistry = nullptr;  // borrowed
    QirUILuaEventHandler* m_luaEventHandler = nullptr;
    QirMenuLua* m_menuLua = nullptr;  // borrowed: the application's
    QirUIPopupWindow* m_popupWindow = nullptr;
    QirUITimers* m_timers = nullptr;
    UINodeTypeUpdater* m_nodeTypeUpdater = nullptr;
    QirUITouchAdapter* m_touchAdapter = nullptr;
    NuvVector<QirUIUpdatableNode*> m_updatableNodes;  // owned
    int m_currentMasterController = -1;
    QirWindow* m_currentWindow = nullptr;  // the slots borrow their windows
    // A switch asked for by a handler while the current window changes.
    struct PendingSwitch {
        bool requested = false;
        QirWindow* window = nullptr;
        int transition = 0;
    };
    static constexpr int kMaxChainedSwitches = 16;
    bool m_switchingCurrent = false;
    PendingSwitch m_pendingCurrent;
    // Made current since the last late update; its "onwindowopened" is due.
    QirWindow* m_openedWindow = nullptr;
    QirWindow* m_foregroundWindow = nullptr;
    QirWindow* m_notificationWindow = nullptr;
    QirWindow* m_backgroundWindow = nullptr;
    UIObjectFactory* m_uiObjectFactory = nullptr;
    GryCamera* m_camera = nullptr;
    QirUIForegroundWindowQueue* m_foregroundQueue = nullptr;
    IQirKeyFlow* m_keyFlow = nullptr;
};
