/*
 * Runs the game's UI: it builds the root windows, fills the window slots above them and drives the
 * UI manager each frame. Update advances animations, touches, timers and helpers, then turns key
 * presses into UI actions; LateUpdate reports a newly opened window and syncs the nodes, and
 * Render draws them. A change of the current, foreground or notification slot runs handlers of the
 * old and new window, shows and hides the two and settles the focus. The windows belong to their
 * resources, so Shutdown empties the slots before it releases them.
 */
#include "QirWindowSystem.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "GryCamera.h"
#include "QirActivityIndicator.h"
#include "GryContext.h"
#include "GryRenderInterfaceOGLES2.h"
#include "INuvUIEventHandler.h"
#include "NuvAny.h"
#include "NuvFont.h"
#include "NuvLog.h"
#include "NuvMem.h"
#include "NuvNamedValueList.h"
#include "NuvResourceSet.h"
#include "NuvSDLKeyboardMouseController.h"
#include "NuvUIMultidirectionalNode.h"
#include "NuvTimeSource.h"
#include "NuvUIAnimationManager.h"
#include "NuvUIInheritDimensionsParameters.h"
#include "NuvUIManager.h"
#include "NuvUINode.h"
#include "NuvUITextInterface.h"
#include "QirApplication.h"
#include "QirEventsManager.h"
#include "QirMenuLua.h"
#include "QirUIForegroundWindowQueue.h"
#include "QirUILuaEventHandler.h"
#include "QirUILuaLibrary.h"
#include "QirUIPopUpButtonPopulator.h"
#include "QirUIPopulatorManager.h"
#include "QirUIPopupWindow.h"
#include "QirUITimers.h"
#include "QirUITouchAdapter.h"
#include "QirUIUpdatableNode.h"
#include "QirWindow.h"
#include "QirWindowResource.h"
#include "UINodeTypeUpdater.h"

QirWindowSystem* QirWindowSystem::s_instance = nullptr;
QirWindowSystem::TextMeasure QirWindowSystem::s_textMeasure = nullptr;

bool QirWindowSystem::MeasureTextNode(NuvUINode* node, float* width, float* height) {
    NuvUITextInterface* text = NuvCast<NuvUITextInterface>(node);
    if (!text) return false;
    float w = text->GetTextWidth();
    // The wider of the node's own text width and the font's measure of the displayed string
    // counts; without a font the node's width stands alone. Either output pointer may be null.
    if (NuvFont* font = text->GetFont())
        w = std::max(w, font->MeasureText(text->GetDisplayText().c_str(), 0).x);
    if (width) *width = w;
    if (height) *height = text->GetTextHeight();
    return true;
}

namespace {

// Phase tags of the memory layer around the frame calls.
enum { TAG_UPDATE = 31, TAG_LATE_UPDATE = 32, TAG_RENDER = 33 };

// FindRoot looks the roots up by these names, which SetUpRootWindow gives them as node names.
const char* const kEmptyRoot = "RootEmptyWindow";
const char* const kBackgroundRoot = "RootBackgroundWindow";
const char* const kMenuRoot = "RootMenuWindow";
const char* const kForegroundRoot = "RootForegroundMenuWindow";
const char* const kNotificationRoot = "RootNotificationWindow";
const char* const kPopupRoot = "RootPopupWindow";
const char* const kCursorRoot = "RootCursorWindow";

// Screen figures the root windows and the camera are laid out by.
struct ScreenLayout {
    NuvRect<int> screen{0, 480, 0, 640};
    float offsetX = 0.0f, offsetY = 0.0f;
    float scaleX = 1.0f, scaleY = 1.0f;
    float widthPixels = 640.0f, heightPixels = 480.0f;
};

ScreenLayout GetScreenLayout() {
    // Without an application the defaults stand: a 640 by 480 pixel framebuffer, no offset and a
    // scale of 1.
    ScreenLayout layout;
    if (QirApplication* application = QirApplication::Get()) {
        const QirApplicationParameters& p = application->m_parameters;
        layout.screen = p.m_virtualScreen;
        layout.offsetX = p.m_pixelOffsetX;
        layout.offsetY = p.m_pixelOffsetY;
        layout.scaleX = p.m_uiScaleX;
        layout.scaleY = p.m_uiScaleY;
        layout.widthPixels = float(p.m_framebufferWidth);
        layout.heightPixels = float(p.m_framebufferHeight);
    }
    return layout;
}

void PlaceRootWindow(NuvUINode* root, const ScreenLayout& layout) {
    // The offset is added to the screen's corner unscaled: a left edge of 0 with an offset of 12
    // puts the root at x = 12, whatever the scale.
    root->SetPosition(
        {float(layout.screen.left) + layout.offsetX, float(layout.screen.top) + layout.offsetY, 0.0f});
    root->SetScale({layout.scaleX, layout.scaleY, 1.0f});
}

void SetUpRootWindow(NuvUINode* root, const char* name, bool selectable, const ScreenLayout& layout) {
    root->SetNodeName(name);
    root->SetEnabled(true);
    root->SetVisible(true);
    root->SetSelectable(selectable);
    PlaceRootWindow(root, layout);
    // The root takes its size from the safe zone, with a factor of 1 on the first two axes and 0
    // on the third.
    auto* inherit = new NuvUIInheritDimensionsParameters();
    inherit->SetFactors({1.0f, 1.0f, 0.0f});
    inherit->SetDirection("both");
    inherit->SetSource("safe_zone");
    inherit->SetAxisMeaning(NuvUITypes::DIMS_AXIS_MEANING_PROPORTIONAL);
    root->SetDimensionsInheritanceParams(inherit);
}

QirEventsManager* GetEventHub() {
    QirApplication* application = QirApplication::Get();
    return application ? application->m_eventsManager : nullptr;
}

// A property's number: texts are read as decimal numbers (as atof does).
float PropertyAsFloat(const NuvAny& value) {
    // Text such as "12px" gives 12, and text that starts with no number gives 0, as does a
    // property of another type.
    if (const NuvString* text = value.Get<NuvString>()) return float(std::atof(text->c_str()));
    if (const float* f = value.Get<float>()) return *f;
    if (const int* i = value.Get<int>()) return float(*i);
    return 0.0f;
}

NuvUINode* RootOf(QirWindow* window) {
    return window ? window->GetRootNode() : nullptr;
}

// The registrars of the game's populators, in the order added.
std::vector<QirWindowSystem::PopulatorRegistrar>& PopulatorRegistrars() {
    // Being a local static, the list is built at its first use, so registrars can be added before
    // the window system exists.
    static std::vector<QirWindowSystem::PopulatorRegistrar> registrars;
    return registrars;
}

}  // namespace

void QirWindowSystem::AddPopulatorRegistrar(PopulatorRegistrar registrar) {
    std::vector<PopulatorRegistrar>& registrars = PopulatorRegistrars();
    // Null and repeated registrars are dropped. One added after the constructor has run does not
    // reach the system already built.
    if (registrar && std::find(registrars.begin(), registrars.end(), registrar) == registrars.end())
        registrars.push_back(registrar);
}

QirWindowSystem::QirWindowSystem(QirMenuLua* menuLua, NuvTypeRegistry* registry)
    : m_typeRegistry(registry), m_menuLua(menuLua) {
    // Set before the parts are built, so code called from here on may find a system whose later
    // members are not assigned yet.
    s_instance = this;
    m_camera = new GryCamera();
    m_uiManager = new NuvUIManager(0, 8);
    m_animationManager = new NuvUIAnimationManager(2, registry, m_uiManager);
    m_nodeTypeUpdater = new UINodeTypeUpdater();
    QirWindowResourceInstancer::RegisterUIManager("ui_manager", m_uiManager, true);
    m_populatorManager = new QirUIPopulatorManager();
    m_populatorManager->Register("system_popup", new QirUIPopUpButtonPopulator());
    // The game's populators (status bar, currencies, boosts, ranks, goals,
    // leaderboard, community, daily rewards...) come from the registrars the
    // application added (AddPopulatorRegistrar), in the order it added them.
    for (PopulatorRegistrar registrar : PopulatorRegistrars()) registrar(m_populatorManager);
    // One handler takes both the UI events and the animation events, so the destructor has to
    // unhook it in both places before deleting it.
    m_luaEventHandler = new QirUILuaEventHandler(m_menuLua, m_nodeTypeUpdater);
    m_uiManager->SetEventHandler(m_luaEventHandler);
    m_animationManager->SetAnimationEventHandler(m_luaEventHandler);
    m_touchAdapter = new QirUITouchAdapter(m_uiManager);
    RegisterUIClasses(this, registry);
    RegisterLuaFunctionGroups();
    m_timers = new QirUITimers();
    // The indicator below is given the cursor root, which FindRoot can find only once the roots
    // have been added.
    CreateRootWindows();
    m_activityIndicator = new QirActivityIndicator(FindRoot(kCursorRoot));
    m_foregroundQueue = new QirUIForegroundWindowQueue(this);

    // y grows downwards and one unit is one pixel.
    m_camera->SetOrthographic(1);
    m_camera->m_eye = {0.0f, 0.0f, 1.0f};
    m_camera->m_target = {0.0f, 0.0f, 0.0f};
    LayOutScreen();
}

void QirWindowSystem::LayOutScreen() {
    const ScreenLayout layout = GetScreenLayout();
    m_camera->SetOrthographicExtents(-1.0f, 1.0f, 0.0f, layout.widthPixels, layout.heightPixels, 0.0f);
    m_camera->Update();
    // Every root takes its place and scale again; the windows under them take
    // their sizes from the safe zone again.
    for (int i = 0; i < m_uiManager->GetRootCount(); ++i) {
        NuvUINode* root = m_uiManager->GetRoot(i);
        if (!root) continue;
        PlaceRootWindow(root, layout);
        m_uiManager->QueueUpdate(NuvUINode::UPDATE_DIMENSIONS, root);
    }
}

// The destructor runs this again, so each step has to bear a second call; by then the slots are
// normally empty and the windows released.
void QirWindowSystem::Shutdown() {
    // The slots are cleared directly, without exit handlers or change events. With no current
    // window left, Deallocate does not start a window switch for the windows released below.
    m_currentWindow = m_foregroundWindow = m_notificationWindow = m_backgroundWindow = nullptr;
    // Popups dismissed in the last frame hold textures of resource sets that
    // the application releases after this: they go now, not with the window
    // system.
    if (m_popupWindow) m_popupWindow->DeleteRemoved();
    if (m_activityIndicator) m_activityIndicator->ReleaseTexture();
    QirWindowResource::ReleaseWindowsOf(m_uiManager);
}

QirWindowSystem::~QirWindowSystem() {
    Shutdown();
    delete m_foregroundQueue;
    m_foregroundQueue = nullptr;
    delete m_timers;
    m_timers = nullptr;
    // Its ring belongs to the top root, deleted with the roots.
    delete m_activityIndicator;
    m_activityIndicator = nullptr;
    // The system owns the helpers that are left and deletes them whether or not their nodes still
    // exist.
    for (QirUIUpdatableNode* updatable : m_updatableNodes) delete updatable;
    m_updatableNodes.clear();
    // The popup root has to leave the manager before it is deleted, or DeleteAllRoots further down
    // would meet a deleted node.
    if (m_popupWindow) {
        m_uiManager->RemoveNode(m_popupWindow);
        delete m_popupWindow;
        m_popupWindow = nullptr;
    }
    // These four go while the event handler is still hooked up; the notification and cursor roots
    // stay until DeleteAllRoots.
    for (const char* name : {kBackgroundRoot, kMenuRoot, kForegroundRoot, kEmptyRoot}) {
        if (NuvUINode* root = FindRoot(name)) {
            m_uiManager->RemoveNode(root);
            delete root;
        }
    }
    // Unhooked before the handler is deleted, so that taking down the remaining roots cannot call
    // into it.
    m_uiManager->SetEventHandler(nullptr);
    // The UI controller listener goes with the windows it served.
    NuvUIManager::SetUIControllerListener(nullptr);
    m_animationManager->SetAnimationEventHandler(nullptr);
    delete m_luaEventHandler;
    m_luaEventHandler = nullptr;
    delete m_touchAdapter;
    m_touchAdapter = nullptr;
    delete m_populatorManager;
    m_populatorManager = nullptr;
    m_uiManager->DeleteAllRoots();
    delete m_nodeTypeUpdater;
    m_nodeTypeUpdater = nullptr;
    // The animation manager was built on the UI manager, so it goes first.
    delete m_animationManager;
    m_animationManager = nullptr;
    // The instancer keeps a plain pointer to the manager. Left there, it would be handed to window
    // resources made after the manager is gone.
    QirWindowResourceInstancer::UnregisterUIManager(m_uiManager);
    delete m_uiObjectFactory;
    m_uiObjectFactory = nullptr;
    delete m_uiManager;
    m_uiManager = nullptr;
    delete m_camera;
    m_camera = nullptr;
    // The check keeps the entry of another system that was made before this one was destroyed.
    if (s_instance == this) s_instance = nullptr;
}

void QirWindowSystem::CreateRootWindows() {
    const ScreenLayout layout = GetScreenLayout();
    struct RootSpec {
        const char* name;
        bool selectable;
    };
    // The order counts: roots are added as listed, and FocusWindow walks them from the last to the
    // first, so a popup on show blocks the focus for the roots before it. Only the background root
    // is not selectable.
    const RootSpec roots[] = {{kEmptyRoot, true},      {kBackgroundRoot, false},  {kMenuRoot, true},
                              {kForegroundRoot, true}, {kNotificationRoot, true}, {kPopupRoot, true},
                              {kCursorRoot, true}};
    for (const RootSpec& spec : roots) {
        NuvUINode* root;
        if (std::strcmp(spec.name, kPopupRoot) == 0) {
            m_popupWindow = new QirUIPopupWindow();
            m_popupWindow->SetRenderLayer(40);
            root = m_popupWindow;
        } else {
            root = new NuvUIRootWindow();
        }
        SetUpRootWindow(root, spec.name, spec.selectable, layout);
        m_uiManager->AddRoot(root);
    }
}

QirWindow* QirWindowSystem::FindWindow(const char* resourceName) {
    // A null name is looked up as an empty one. Null comes back both for an unknown resource and
    // for one that is not loaded, since a resource drops its window when it is unloaded.
    auto* resource = NuvCast<QirWindowResource>(NuvResourceSet::FindGlobal(resourceName ? resourceName : ""));
    return resource ? resource->GetWindow() : nullptr;
}

QirWindow* QirWindowSystem::FindWindowOrWarn(const char* resourceName) {
    QirWindow* window = FindWindow(resourceName);
    if (window) return window;
    static std::set<std::string> warned;
    const std::string name = resourceName ? resourceName : "";
    // insert tells whether the name was new, so a lookup repeated every frame logs each missing
    // name once for the life of the program.
    if (warned.insert(name).second)
        NuvLog(LOGCHANNEL_UI, LOGTYPE_WARN, "QirWindowSystem: no window resource %s; skipped", name.c_str());
    return nullptr;
}

bool QirWindowSystem::RunLuaCommon() {
    if (!m_menuLua) return false;
    NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_INFO, "Running the common menu script %s", "LuaCommon");
    return m_menuLua->RunScriptResource("LuaCommon");
}

NuvUINode* QirWindowSystem::FindRoot(const char* name) const {
    const NuvString wanted(name);
    for (int i = 0; i < m_uiManager->GetRootCount(); ++i) {
        NuvUINode* root = m_uiManager->GetRoot(i);
        if (root && root->GetNodeName() == wanted) return root;
    }
    return nullptr;
}

bool QirWindowSystem::EmptyRootHasFocus() const {
    NuvUINode* empty = FindRoot(kEmptyRoot);
    return empty && m_uiManager->IsInFocusPath(empty);
}

void QirWindowSystem::CallHandlers(NuvUINode* node, const char* property) {
    if (!m_menuLua || !node || !node->GetProperty(property)) return;
    NuvNamedValueList values(3, 2);
    m_menuLua->CallNodeHandlers(node, property, &values);
}

bool QirWindowSystem::CallHandlersBool(NuvUINode* node, const char* property) {
    // False stands both for no handlers to run and for handlers that returned false. The window
    // switches read true as a wish to put off showing or hiding the window.
    if (!m_menuLua || !node || !node->GetProperty(property)) return false;
    NuvNamedValueList values(3, 2);
    return m_menuLua->CallNodeHandlersBool(node, property, &values);
}

// ---------------------------------------------------------------------------
// Frame

void QirWindowSystem::Update(const NuvTimeStep& step) {
    NuvMemScopedTag tag(TAG_UPDATE);
    NuvTimeStep clamped = step;
    float seconds = clamped.delta.ToSeconds();
    // A long frame, after a stall for instance, is cut to kMaxFrameSeconds, so animations and
    // timers fall behind instead of jumping ahead. Everything below works with the cut step.
    if (seconds > kMaxFrameSeconds) {
        seconds = kMaxFrameSeconds;
        clamped.delta.FromSeconds(seconds);
    }
    m_animationManager->Update(clamped);
    m_nodeTypeUpdater->Update(clamped);
    m_touchAdapter->Update(clamped);
    m_timers->Update(m_uiManager, m_menuLua, clamped.delta.ToSeconds());
    // The size is read again on each pass, so a helper may add others during its Update, and those
    // are ticked in the same frame. The index moves on only after a tick; after an erase the next
    // helper already sits at i.
    for (size_t i = 0; i < m_updatableNodes.size();) {
        QirUIUpdatableNode* updatable = m_updatableNodes[i];
        // Checked right before the tick, so a helper's Update starts with a node that exists.
        if (!updatable->IsValid()) {
            delete updatable;
            m_updatableNodes.erase(m_updatableNodes.begin() + ptrdiff_t(i));
            continue;
        }
        updatable->Update(clamped);
        ++i;
    }
    m_activityIndicator->Update(seconds);
    // Keys come last, so they meet the windows as this frame's animations, touches, timers and
    // helpers have left them.
    TakeKeyboardActions();
}

namespace {
// A multidirectional node (a menu made for keys) is on the focus chain.
bool HasKeyNavigation(const NuvVector<NuvUINode*>& focusChain) {
    for (NuvUINode* node : focusChain)
        if (NuvCast<NuvUIMultidirectionalNode>(node)) return true;
    return false;
}

// Escape closes the topmost popup: the popup on show, else the notification
// window, else the foreground window. Its root's "onback" handlers (what its
// close button does) run when it names them; a slot window without them is
// cleared; a popup without them stays (a wait, or a question only its own
// buttons answer) and takes the press all the same; a current window goes
// back only by its "onback". True when the press was taken.
bool BackOutOfTopPopup(QirWindowSystem* windows) {
    QirMenuLua* menuLua = windows->GetMenuLua();
    // The result says whether there were handlers to run, not what they returned.
    const auto callBack = [menuLua](NuvUINode* root) {
        if (!menuLua || !root || !root->GetProperty("onback")) return false;
        NuvNamedValueList values(3, 2);
        menuLua->CallNodeHandlers(root, "onback", &values);
        return true;
    };
    if (NuvUINode* popup = windows->GetCurrentPopUp()) {
        callBack(popup);
        return true;
    }
    if (QirWindow* notification = windows->GetNotificationWindow()) {
        if (!callBack(RootOf(notification))) windows->SetNotificationWindow(nullptr, 1);
        return true;
    }
    if (QirWindow* foreground = windows->GetForegroundWindow()) {
        if (!callBack(RootOf(foreground))) windows->SetForegroundWindow(nullptr, 1);
        return true;
    }
    return callBack(RootOf(windows->GetCurrentWindow()));
}
}  // namespace

void QirWindowSystem::TakeKeyboardActions() {
    NuvSDLKeyboardMouseController* keys = NuvSDLKeyboardMouseController::Get();
    if (!keys) return;
    // What is on top: a key that changes it ends the frame's keys.
    const auto top = [this] {
        // The pointers are only compared and never followed, so it does no harm if a handler has
        // deleted what one of them pointed to.
        return std::array<const void*, 4>{GetCurrentPopUp(), m_notificationWindow, m_foregroundWindow,
                                          m_currentWindow};
    };
    NuvUIActionList list;
    list.m_controller = 0;
    for (NuvSDLKeyboardMouseController::UIAction action : keys->TakeUIActions()) {
        // A run changing (a restart asked for by this frame's keys or taps)
        // leaves no key for what it replaces or for the new run.
        if (m_keyFlow && m_keyFlow->IsRunChanging()) break;
        // Left, Right and Return go to menus made for keys only (a
        // multidirectional node on the focus chain); elsewhere they would
        // step or press whatever happens to be selected.
        const bool menuKey = action == NuvSDLKeyboardMouseController::UI_ACTION_LEFT ||
                             action == NuvSDLKeyboardMouseController::UI_ACTION_RIGHT ||
                             action == NuvSDLKeyboardMouseController::UI_ACTION_ACCEPT;
        if (menuKey && !HasKeyNavigation(m_uiManager->GetFocusChain())) continue;
        // An action added to the controller's enum needs a case below, or it goes out as
        // ACTION_TYPE_UP.
        int32_t type = ACTION_TYPE_UP;
        switch (action) {
            case NuvSDLKeyboardMouseController::UI_ACTION_UP:
                type = ACTION_TYPE_UP;
                break;
            case NuvSDLKeyboardMouseController::UI_ACTION_DOWN:
                type = ACTION_TYPE_DOWN;
                break;
            case NuvSDLKeyboardMouseController::UI_ACTION_BACK:
                type = ACTION_TYPE_BACK;
                break;
            case NuvSDLKeyboardMouseController::UI_ACTION_LEFT:
                type = ACTION_TYPE_LEFT;
                break;
            case NuvSDLKeyboardMouseController::UI_ACTION_RIGHT:
                type = ACTION_TYPE_RIGHT;
                break;
            case NuvSDLKeyboardMouseController::UI_ACTION_ACCEPT:
                type = ACTION_TYPE_ACTION;
                break;
        }
        const auto before = top();
        // One press a list: each is its own step (two presses, two steps).
        // A key press is both the press a menu's directional navigation
        // takes (state 1) and the press the widgets and scripts take (state 0).
        list.m_actions.clear();
        list.m_actions.push_back(NuvUIAction{type, 1, 0});
        list.m_actions.push_back(NuvUIAction{type, 0, 0});
        const bool taken = ProcessActions(list);
        // A back press no window answered is the flow's (its pause, or the
        // way back out of its menus); one it does not take goes nowhere.
        if (action == NuvSDLKeyboardMouseController::UI_ACTION_BACK && !taken && !BackOutOfTopPopup(this) &&
            m_keyFlow)
            m_keyFlow->OnBackKey();
        // The frame's other keys were meant for the window this one closed,
        // replaced or covered.
        if (top() != before) break;
    }
}

bool QirWindowSystem::ProcessActions(const NuvUIActionList& actions) {
    if (actions.m_actions.empty()) return false;
    // A handler may move the focus: the chain is walked as it was, by handle.
    NuvVector<NuvHandle> chain;
    // A handle resolves to null once its node is destroyed, where a stored pointer would dangle;
    // such nodes are passed over below.
    for (NuvUINode* node : m_uiManager->GetFocusChain()) chain.push_back(node->GetHandle());
    // Goes from the last entry to the first and stops at the first node that takes the list. With
    // three entries it visits 2, 1 and 0; an empty chain gives false.
    for (size_t i = chain.size(); i-- > 0;) {
        NuvUINode* node = NuvCast<NuvUINode>(m_uiManager->GetHandleTable()->Resolve(chain[i]));
        if (node && node->ProcessActions(actions)) return true;
    }
    return false;
}

void QirWindowSystem::AddUpdatableNode(QirUIUpdatableNode* updatable) {
    // The same helper must not be handed over twice, because each entry is deleted on its own.
    if (updatable) m_updatableNodes.push_back(updatable);
}

void QirWindowSystem::LateUpdate() {
    NuvMemScopedTag tag(TAG_LATE_UPDATE);
    // The member is cleared before the handlers run, so a window they open is kept for the next
    // LateUpdate. A window that has left the current slot in the meantime is dropped without the
    // call. The handlers come before the sync so that it covers what they change.
    if (QirWindow* opened = m_openedWindow) {
        m_openedWindow = nullptr;
        if (opened == m_currentWindow) CallHandlers(opened->GetRootNode(), "onwindowopened");
    }
    m_uiManager->SyncUpdate();
}

void QirWindowSystem::Render() {
    NuvMemScopedTag tag(TAG_RENDER);
    GryContext* renderer = GryContext::GetInstance();
    if (GryRenderInterfaceOGLES2* renderInterface = renderer ? renderer->GetRenderInterface() : nullptr)
        renderInterface->SetCamera(m_camera);
    m_uiManager->Draw(0);
}

// ---------------------------------------------------------------------------
// Window slots

bool QirWindowSystem::RunOffscreenHandlers(NuvUINode* oldRoot, int transition) {
    // Returns whether the caller should deactivate the old window at once. Handlers are asked only
    // for transition 1; if they return true the window stays active, and the switch does not come
    // back to hide it.
    if (transition != 1 || !oldRoot->GetProperty("ontransitionoffscreen")) return true;
    return !CallHandlersBool(oldRoot, "ontransitionoffscreen");
}

bool QirWindowSystem::EnterWindow(QirWindow* window, int transition, WindowChangedEvent changed) {
    QirEventsManager* hub = GetEventHub();
    // Clearing a slot still fires the event, with null, so listeners learn that it is empty; no
    // handlers run and the focus is not touched here.
    if (!window) {
        // The hub may not exist yet while the first windows are set.
        if (hub) (hub->*changed).Fire(nullptr);
        return false;
    }
    NuvUINode* root = window->GetRootNode();
    // Callers have stored the window in its slot by now but not yet activated it. Listeners hear
    // of it first, then the enter handlers run, then the transition handlers, whose true result
    // tells the caller to leave the window inactive.
    if (hub) (hub->*changed).Fire(root);
    CallHandlers(root, "onwindowenter");
    bool hold = false;
    if (transition == 1 && root->GetProperty("ontransitiononscreen"))
        hold = CallHandlersBool(root, "ontransitiononscreen");
    // The focus goes to the topmost filled slot, which need not be the window entered: while a
    // notification is up, a new current window does not take the focus from it.
    RefreshFocus();
    return hold;
}

void QirWindowSystem::SetCurrentWindow(QirWindow* window, int transition) {
    // Only one request can wait. If handlers ask for window A and then for B during a switch, B
    // overwrites A and A is never entered.
    if (m_switchingCurrent) {
        // A handler of the switch under way asks for another window: it
        // follows once this switch is done, so only one window is ever current.
        m_pendingCurrent = PendingSwitch{true, window, transition};
        return;
    }
    m_switchingCurrent = true;
    SwitchCurrentWindow(window, transition);
    for (int chained = 0; m_pendingCurrent.requested; ++chained) {
        // Copied and cleared before the switch, so that a request made during it shows up as a new
        // one in the loop condition.
        const PendingSwitch next = m_pendingCurrent;
        m_pendingCurrent = PendingSwitch{};
        // The limit counts the switches after the first. Were it 3, requests 0, 1 and 2 would run
        // and the next would be logged and dropped; having been cleared above, it does not come up
        // again in a later call.
        if (chained == kMaxChainedSwitches) {
            NuvLog(LOGCHANNEL_UI, LOGTYPE_ERROR,
                   "SetCurrentWindow: window handlers keep switching windows; stopped after %d switches",
                   kMaxChainedSwitches);
            break;
        }
        SwitchCurrentWindow(next.window, next.transition);
    }
    m_switchingCurrent = false;
}

void QirWindowSystem::SwitchCurrentWindow(QirWindow* window, int transition) {
    // Setting the window that is already current changes nothing: its timers go on and no handler
    // runs.
    if (window == m_currentWindow) return;
    // Cleared before any handler runs, so timers started by the exit or enter handlers outlast the
    // switch.
    m_timers->ClearAll();
    QirWindow* old = m_currentWindow;
    bool deactivateOld = true;
    if (old) {
        NuvUINode* oldRoot = old->GetRootNode();
        CallHandlers(oldRoot, "onwindowexit");
        // With no window to follow, EnterWindow leaves the focus alone, so it is moved to the
        // empty root here and the old root's parent drops its selection. RefreshFocus and
        // RestoreLowerWindow later look for that root in the focus path.
        if (!window) {
            if (NuvUINode* empty = FindRoot(kEmptyRoot)) FocusWindow(empty);
            if (NuvUINode* parent = oldRoot->GetParent()) parent->SelectNode(nullptr, false, false);
        }
        deactivateOld = RunOffscreenHandlers(oldRoot, transition);
    }
    // Has to come before EnterWindow, whose RefreshFocus picks the window to focus from the slots.
    m_currentWindow = window;
    const bool holdNew = EnterWindow(window, transition, &QirEventsManager::CurrentWindowChanged);
    // Texts are fitted before the window is shown, and after the enter handlers, which may have
    // changed them.
    if (m_currentWindow) AutosizeTextNodeRecursive(m_currentWindow->GetRootNode());
    // The new window is shown before the old one is hidden. One whose transition handlers returned
    // true is not activated here.
    if (!holdNew && m_currentWindow) m_currentWindow->SetActive(true);
    if (old && deactivateOld) old->SetActive(false);
    // LateUpdate runs this window's "onwindowopened" handlers. Clearing the slot stores null,
    // which also cancels a call still due for the old window.
    m_openedWindow = m_currentWindow;
}

void QirWindowSystem::SetForegroundWindow(QirWindow* window, int transition) {
    // Clearing a slot that is already empty still moves a waiting queue on; setting the same
    // window again does nothing.
    if (window == m_foregroundWindow) {
        if (!window && !m_foregroundQueue->IsEmpty()) m_foregroundQueue->ShowNext();
        return;
    }
    QirWindow* old = m_foregroundWindow;
    bool deactivateOld = true;
    if (old) {
        NuvUINode* oldRoot = old->GetRootNode();
        CallHandlers(oldRoot, "onwindowexit");
        // The queue counts as complete only when no window follows and none waits. Both the
        // closing window and the current window below it are told, before the slot changes.
        if (!window && m_foregroundQueue->IsEmpty()) {
            CallHandlers(oldRoot, "onforegroundqueuecomplete");
            if (m_currentWindow) CallHandlers(m_currentWindow->GetRootNode(), "onforegroundqueuecomplete");
        }
        deactivateOld = RunOffscreenHandlers(oldRoot, transition);
    }
    m_foregroundWindow = window;
    const bool holdNew = EnterWindow(window, transition, &QirEventsManager::ForegroundWindowChanged);
    if (!holdNew && m_foregroundWindow) m_foregroundWindow->SetActive(true);
    if (old && deactivateOld) old->SetActive(false);

    if (m_foregroundWindow) {
        NuvUINode* root = m_foregroundWindow->GetRootNode();
        AutosizeTextNodeRecursive(root);
        // The current window is disabled but not hidden, so it stays in view under the foreground
        // window until RestoreLowerWindow enables it again.
        if (m_currentWindow) m_currentWindow->GetRootNode()->SetEnabled(false);
        m_uiManager->SetFocusNode(root, false);
        // Called out of turn so that the nodes are synced at once; a current window still waiting
        // for its "onwindowopened" call gets it here too.
        LateUpdate();
    } else if (!m_foregroundQueue->IsEmpty()) {
        // While windows wait in the queue the current window is not enabled again; that is left to
        // the time when the queue is empty.
        m_foregroundQueue->ShowNext();
    } else if (m_currentWindow) {
        RestoreLowerWindow(m_currentWindow, kMenuRoot);
    }
}

void QirWindowSystem::SetNotificationWindow(QirWindow* window, int transition) {
    if (window == m_notificationWindow) return;
    QirWindow* old = m_notificationWindow;
    bool deactivateOld = true;
    if (old) {
        NuvUINode* oldRoot = old->GetRootNode();
        CallHandlers(oldRoot, "onwindowexit");
        deactivateOld = RunOffscreenHandlers(oldRoot, transition);
    }
    m_notificationWindow = window;
    const bool holdNew = EnterWindow(window, transition, &QirEventsManager::NotificationWindowChanged);
    if (window && !holdNew) window->SetActive(true);
    if (old && deactivateOld) old->SetActive(false);

    if (m_notificationWindow) {
        NuvUINode* root = m_notificationWindow->GetRootNode();
        AutosizeTextNodeRecursive(root);
        // Both lower slots are disabled while the notification is up; their visible flags are left
        // as they are.
        if (m_currentWindow) m_currentWindow->GetRootNode()->SetEnabled(false);
        if (m_foregroundWindow) m_foregroundWindow->GetRootNode()->SetEnabled(false);
        m_uiManager->SetFocusNode(root, false);
        LateUpdate();
    } else if (m_foregroundWindow) {
        // Only the next lower window comes back: with a foreground window set, the current one
        // stays disabled until that closes too.
        RestoreLowerWindow(m_foregroundWindow, kForegroundRoot);
    } else if (m_currentWindow) {
        RestoreLowerWindow(m_currentWindow, kMenuRoot);
    }
}

void QirWindowSystem::RestoreLowerWindow(QirWindow* window, const char* rootName) {
    NuvUINode* root = window->GetRootNode();
    root->SetEnabled(true);
    // If the focus is still parked on the empty root, it first moves to the root of the window's
    // slot, then to the window itself.
    if (EmptyRootHasFocus()) {
        if (NuvUINode* slotRoot = FindRoot(rootName)) FocusWindow(slotRoot);
    }
    // For a node with a parent, FocusWindow only selects the path down to it, so SetFocusNode then
    // names the window as the focus.
    FocusWindow(root);
    m_uiManager->SetFocusNode(root, false);
}

void QirWindowSystem::SetBackgroundWindow(QirWindow* window) {
    if (window == m_backgroundWindow) return;
    // This slot runs no handlers, fires no event and leaves the focus alone; the swap just hides
    // one window and shows the other.
    if (m_backgroundWindow) m_backgroundWindow->SetActive(false);
    m_backgroundWindow = window;
    if (m_backgroundWindow) m_backgroundWindow->SetActive(true);
}

// A name that names no loaded window resource clears the slot; the log says
// which name did not resolve.
static QirWindow* ResolveWindowName(const char* function, const char* resourceName) {
    QirWindow* window = QirWindowSystem::FindWindow(resourceName);
    if (!window)
        NuvLog(LOGCHANNEL_UI, LOGTYPE_WARN, "QirWindowSystem::%s() no window resource %s, slot cleared",
               function, resourceName ? resourceName : "");
    return window;
}

void QirWindowSystem::SetCurrentWindowByName(const char* resourceName, int transition) {
    SetCurrentWindow(ResolveWindowName("SetCurrentWindowByName", resourceName), transition);
}

void QirWindowSystem::SetForegroundWindowByName(const char* resourceName, int transition) {
    SetForegroundWindow(ResolveWindowName("SetForegroundWindowByName", resourceName), transition);
}

void QirWindowSystem::SetNotificationWindowByName(const char* resourceName, int transition) {
    SetNotificationWindow(ResolveWindowName("SetNotificationWindowByName", resourceName), transition);
}

// ---------------------------------------------------------------------------
// Focus and layout

void QirWindowSystem::FocusWindow(NuvUINode* node) {
    if (!node) return;
    if (node->GetParent()) {
        NuvUINode* root = node;
        while (root->GetParent()) root = root->GetParent();
        const NuvString context = node->GetContext();
        // The part up to the first slash is cut off because the selection starts at the root: a
        // context "a/b/c" gives the path "b/c", and one without a slash gives an empty path.
        const size_t slash = context.find('/');
        const NuvString path = slash == NuvString::npos ? NuvString() : context.substr(slash + 1);
        root->SelectByPath(path, false);
        return;
    }
    // The node is looked for from the last root to the first. A popup on show ends the search, so
    // a root added before the popup root cannot take the focus from it; the popup root itself and
    // the cursor root are reached earlier and still can.
    for (int i = m_uiManager->GetRootCount() - 1; i >= 0; --i) {
        NuvUINode* root = m_uiManager->GetRoot(i);
        if (root == node) {
            m_uiManager->SetFocusNode(node, false);
            return;
        }
        auto* popups = NuvCast<QirUIPopupWindow>(root);
        if (popups && popups->GetCurrentPopUp()) return;
    }
}

void QirWindowSystem::RefreshFocus() {
    QirWindow* window = nullptr;
    const char* rootName = nullptr;
    // Notification goes before foreground and foreground before current. The background window is
    // never chosen, and with the three slots empty the focus stays where it is.
    if (m_notificationWindow) {
        window = m_notificationWindow;
        rootName = kNotificationRoot;
    } else if (m_foregroundWindow) {
        window = m_foregroundWindow;
        rootName = kForegroundRoot;
    } else if (m_currentWindow) {
        window = m_currentWindow;
        rootName = kMenuRoot;
    } else {
        return;
    }
    if (EmptyRootHasFocus()) {
        if (NuvUINode* slotRoot = FindRoot(rootName)) FocusWindow(slotRoot);
    }
    FocusWindow(window->GetRootNode());
}

float QirWindowSystem::AutosizeScale(float maxWidth, float defaultScale, float width) {
    // The ratio is the widest unscaled text that fits. With maxWidth 200 and defaultScale 0.5 it
    // is 400: a text 300 wide keeps 0.5, while one 800 wide gets 0.5 * (400 / 800) = 0.25 and so
    // fills 800 * 0.25 = 200. The scale is never raised above the default.
    const float ratio = maxWidth / defaultScale;
    if (width <= ratio) return defaultScale;
    return defaultScale * (ratio / width);
}

void QirWindowSystem::AutosizeTextNodeRecursive(NuvUINode* node) {
    if (!node) return;
    if (const NuvAny* maxProperty = node->GetProperty("max_text_width")) {
        // Read before any property is added: adding may move the values.
        const float maxWidth = PropertyAsFloat(*maxProperty);
        float width = 0.0f, height = 0.0f;
        // A node that asks for autosizing but carries no text ends the walk here.
        if (!MeasureText(node, &width, &height)) return;
        // The x scale found on the first visit is kept as the default, so later calls start from
        // it and not from a scale already shrunk: a text that becomes shorter grows back.
        if (!node->GetProperty("default_scale"))
            node->SetProperty("default_scale", NuvAny(node->GetScale().x));
        // A default_scale stored as anything but a float, as text for instance, counts as 1.
        const float* defaultScale = node->GetProperty("default_scale")->Get<float>();
        const float scale = AutosizeScale(maxWidth, defaultScale ? *defaultScale : 1.0f, width);
        node->SetScale({scale, scale, 1.0f});
    }
    for (int i = 0; i < node->GetNumChildren(); ++i) AutosizeTextNodeRecursive(node->GetChildByIndex(i));
}

void QirWindowSystem::SetRenderLayerRecursive(NuvUINode* node, int layer) {
    if (!node) return;
    // Overwrites whatever layer each node of the tree had, the node itself included.
    node->SetRenderLayer(layer);
    for (int i = 0; i < node->GetNumChildren(); ++i) SetRenderLayerRecursive(node->GetChildByIndex(i), layer);
}

bool QirWindowSystem::OnSystemEvent(NuvNamedValueList* event) {
    // Asked from the top down. The first window whose handlers return true keeps the event from
    // those below; one without handlers, or whose handlers return false, passes it on. The
    // background window is not asked.
    NuvUINode* candidates[] = {GetCurrentPopUp(), RootOf(m_notificationWindow), RootOf(m_foregroundWindow),
                               RootOf(m_currentWindow)};
    for (NuvUINode* node : candidates) {
        if (!node || !m_menuLua || !node->GetProperty("onsystemevent")) continue;
        if (m_menuLua->CallNodeHandlersBool(node, "onsystemevent", event)) return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Popups

NuvUINode* QirWindowSystem::LaunchPopUp(const char* name) {
    // The destructor sets the popup root to null once it is deleted; from then on the popup calls
    // return null or do nothing.
    return m_popupWindow ? m_popupWindow->LaunchPopUp(name) : nullptr;
}

NuvUINode* QirWindowSystem::LaunchPopUpWithText(const char* name, const char* text, const char* help) {
    NuvUINode* popup = m_popupWindow ? m_popupWindow->LaunchPopUpWithText(name, text, help) : nullptr;
    // Has to follow the launch, since the scale depends on the width of the texts just set; a null
    // popup is ignored.
    AutosizeTextNodeRecursive(popup);
    return popup;
}

void QirWindowSystem::DismissPopUp(const char* name) {
    if (m_popupWindow) m_popupWindow->DismissPopUp(name);
}

NuvUINode* QirWindowSystem::GetCurrentPopUp() const {
    return m_popupWindow ? m_popupWindow->GetCurrentPopUp() : nullptr;
}

NuvUINode* QirWindowSystem::GetLastLaunchedPopUp() const {
    return m_popupWindow ? m_popupWindow->GetLastLaunchedPopUp() : nullptr;
}

void QirWindowSystem::RemoveAllPopUps() {
    if (m_popupWindow) m_popupWindow->RemoveAllPopUps();
}
