/*
 * Gives menu scripts their hold on the UI: finding nodes and reading their properties, popups,
 * timers, the window slots and populated nodes. Most functions fetch the window system at each
 * call and do nothing, or return a neutral value, when it is missing. The code also holds two
 * start-up steps, RegisterLuaFunctionGroups for the script functions and RegisterUIClasses for the
 * node classes. Both read what other code handed over through SetLuaFunctionGroup and
 * SetCreditsClassRegistrar, so those setters must be called first. The handed groups, the credits
 * registrar, the browser opener and the table of user texts are static state that outlives a
 * single call.
 */
#include "QirUILuaLibrary.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "NuvAny.h"
#include "NuvLocaleInterface.h"
#include "NuvLog.h"
#include "NuvLuaTypeDatabase.h"
#include "NuvNamedValueList.h"
#include "NuvResourceSet.h"
#include "NuvTypeRegistry.h"
#include "NuvUIListBox.h"
#include "NuvUIManager.h"
#include "NuvUINode.h"
#include "NuvUITextInterface.h"
#include "NuvUITypeRegistration.h"
#include "NuvVector.h"
#include "QirAudio.h"
#include "QirMenuLua.h"
#include "QirUICarousel.h"
#include "QirUIFXLuaLibrary.h"
#include "QirIGLuaLibrary.h"
#include "QirUIContinuousSlider.h"
#include "QirUIDiscreteSlider.h"
#include "QirUIPageControl.h"
#include "QirUIForegroundWindowQueue.h"
#include "QirUIPopulatorManager.h"
#include "QirUIPopupWindow.h"
#include "QirUIScrollBar.h"
#include "QirUIScrollingTextLine.h"
#include "QirUITimers.h"
#include "QirUIUnlockableListBox.h"
#include "QirWindow.h"
#include "QirWindowResource.h"
#include "QirWindowSystem.h"
#include "ZOV2UIForegroundWindow.h"

namespace {

// Not cached, and null while there is no window system, so callers test it at each use.
QirWindowSystem* UI() {
    return QirWindowSystem::Get();
}

NuvUINode* AsNode(NuvObject* object) {
    return NuvCast<NuvUINode>(object);
}

// Scripts never get a QirWindow itself: a window is shown to them as its root node, and an empty
// slot as nil.
NuvObject* RootObject(QirWindow* window) {
    return window ? window->GetRootNode() : nullptr;
}

// A node without a parent is its own topmost ancestor; null gives null.
NuvUINode* TopmostAncestor(NuvUINode* node) {
    while (node && node->GetParent()) node = node->GetParent();
    return node;
}

// The window of the resource "<root>/<name>", or null.
QirWindow* WindowUnder(const char* root, const char* name) {
    // With "RootMenuWindow" and "main" this looks for the resource "RootMenuWindow/main". A
    // resource that is not found, or is not a window resource, gives null. The name is appended
    // untested, so callers must rule out a null name first.
    NuvString resourceName;
    NuvString::Format(resourceName, "%s/", root);
    resourceName += name;
    auto* resource = NuvCast<QirWindowResource>(NuvResourceSet::FindGlobal(resourceName.c_str()));
    return resource ? resource->GetWindow() : nullptr;
}

// ---- nodes -----------------------------------------------------------------

void Message(const char*) {}

NuvObject* UIGetNode(const char* path) {
    return FindUINode(path);
}

// A child already under this parent is left alone, so repeating the call does not disturb the
// order of the children.
void UINodeAddChild(NuvObject* parentObject, NuvObject* childObject) {
    NuvUINode* parent = AsNode(parentObject);
    NuvUINode* child = AsNode(childObject);
    if (parent && child && child->GetParent() != parent) parent->AddChild(child);
}

// Calls the handler on a node before its children. A false answer skips the children of that node
// only: the result of the inner calls is ignored, so the walk goes on with the next sibling. The
// handler is called even for a null node; the test in the loop only keeps the walk from going
// further.
bool VisitDepthFirst(QirMenuLua* menuLua, const char* function, NuvUINode* node, NuvNamedValueList* list) {
    if (!menuLua->CallHandler(function, node, list)) return false;
    // Children added or removed by the handler are seen: the count is read again.
    for (int i = 0; node && i < node->GetNumChildren(); ++i)
        VisitDepthFirst(menuLua, function, node->GetChildByIndex(i), list);
    return true;
}

void UINodeDepthFirstSearch(NuvObject* object, const char* function) {
    QirWindowSystem* ui = UI();
    if (!ui || !ui->GetMenuLua()) return;
    // One list serves the whole walk, so every handler call gets the same object.
    NuvNamedValueList list(1, 2);
    VisitDepthFirst(ui->GetMenuLua(), function ? function : "", AsNode(object), &list);
}

NuvString UINodeGetTypeName(NuvObject* object) {
    return object ? NuvString(object->GetClassName()) : NuvString();
}

// True when the object can be cast to the named class; a nil object or name answers false.
bool UINodeIsSubclassOf(NuvObject* object, const char* className) {
    return object && className && object->CastByName(className) != nullptr;
}

void UIExecuteNodeParameter(NuvObject* object, const char* property) {
    QirWindowSystem* ui = UI();
    NuvUINode* node = AsNode(object);
    if (!ui || !node || !property || !ui->GetMenuLua()) return;
    NuvNamedValueList values(3, 2);
    ui->GetMenuLua()->CallNodeHandlers(node, property, &values);
}

// A nil object, a nil name and a property that cannot be read as text all give the text "none". A
// script therefore cannot tell them from a property whose text really is "none".
NuvString UINodeGetProperty(NuvObject* object, const char* name) {
    const char* text = nullptr;
    if (!object || !name || !QirGetTextProperty(object, name, &text)) return NuvString("none");
    return NuvString(text);
}

// Get hands back a pointer, so a value it cannot give as an int counts as 0, just like a missing
// property.
int UINodeGetPropertyInt(NuvObject* object, const char* name) {
    const NuvAny* value = (object && name) ? object->GetProperty(name) : nullptr;
    const int* number = value ? value->Get<int>() : nullptr;
    return number ? *number : 0;
}

// A nil text is stored as an empty text; the property is set and not removed.
void UINodeSetProperty(NuvObject* object, const char* name, const char* text) {
    if (object && name) object->SetProperty(name, NuvAny(NuvString(text ? text : "")));
}

// Stored as an int and not as text, which is the type UINodeGetPropertyInt asks for.
void UINodeSetPropertyInt(NuvObject* object, const char* name, int value) {
    if (object && name) object->SetProperty(name, NuvAny(value));
}

void UINodeSetFocus(NuvObject* object) {
    NuvUINode* node = AsNode(object);
    if (node && UI()) UI()->FocusWindow(node);
}

NuvString UIGetLoadingText() {
    NuvLocaleInterface* locale = QirMenuLua::GetLocale();
    return locale ? locale->GetLoadingText() : NuvString();
}

// The text as laid out: its layout width and height (the window system's
// autosizing measures differently, see QirWindowSystem::MeasureText).
NuvVector3 UITextGetRenderedDimensions(NuvObject* object) {
    // The object is cast to a node first and then to the text interface, so it has to be both.
    // Anything else measures 0 by 0; z is unused and stays 0.
    NuvUITextInterface* text = NuvCast<NuvUITextInterface>(AsNode(object));
    if (!text) return {0.0f, 0.0f, 0.0f};
    return {text->GetTextWidth(), text->GetTextHeight(), 0.0f};
}

// ---- popups ----------------------------------------------------------------

void UIDismissPopUpByName(const char* name) {
    // With no current popup the name is not passed on at all.
    if (UI() && UI()->GetCurrentPopUp()) UI()->DismissPopUp(name);
}

NuvObject* UIGetParentPopup(NuvObject* object) {
    // Popups sit directly below the popup window, so the answer is the ancestor one level under
    // the root. In popup window > shop > panel > button, both the button and the shop itself give
    // the shop, while the popup window gives nil. The loop is sure to end: the root was reached by
    // climbing from this same node, and the node is known not to be the root.
    NuvUINode* node = AsNode(object);
    NuvUINode* root = TopmostAncestor(node);
    if (!node || node == root || !NuvCast<QirUIPopupWindow>(root)) return nullptr;
    while (node->GetParent() != root) node = node->GetParent();
    return node;
}

NuvObject* UIGetCurrentActivePopUp() {
    return UI() ? UI()->GetCurrentPopUp() : nullptr;
}

// Passes on the node as given, not the popup it belongs to. Nothing happens when the top of its
// tree is not the popup window.
void UIDismissLowerPriorityPopups(NuvObject* object) {
    NuvUINode* node = AsNode(object);
    if (auto* popups = NuvCast<QirUIPopupWindow>(TopmostAncestor(node)))
        popups->DismissLowerPriorityPopUps(node);
}

// ---- timers ------------------------------------------------------------------

QirUITimers* Timers() {
    // Null both without a window system and without timers, so one test covers the two cases.
    return UI() ? UI()->GetTimers() : nullptr;
}

// A timer needs a node; for any other object none is set.
void UISetTimer(const char* name, NuvObject* object, float seconds) {
    NuvUINode* node = AsNode(object);
    if (Timers() && node) Timers()->SetTimer(name, node, seconds);
}

// The 0 returned without a timer store looks the same to a script as a timer that stands at 0.
float UIGetTimer(const char* name) {
    return Timers() ? Timers()->GetTimer(name) : 0.0f;
}

void UIPauseTimer(const char* name, bool paused) {
    if (Timers()) Timers()->PauseTimer(name, paused);
}

void UIPauseAllTimers(bool paused) {
    if (Timers()) Timers()->PauseAllTimers(paused);
}

void UIClearTimer(const char* name) {
    if (Timers()) Timers()->ClearTimer(name);
}

void UIExpireTimer(const char* name) {
    if (Timers()) Timers()->ExpireTimer(name);
}

// ---- controllers -------------------------------------------------------------
// The UI controller listener is never installed in this game: the listener
// functions find none and change nothing.

void UISetCurrentMasterController(int id) {
    if (UI()) UI()->SetCurrentMasterController(id);
}

// Answers -1 when there is no window system to ask.
int UIGetCurrentMasterController() {
    return UI() ? UI()->GetCurrentMasterController() : -1;
}

// Registered all the same: in Lua, calling a name that is not defined raises an error, which would
// stop a script that still uses these.
void UIListenToAllControllers() {}
void UIListenToNoControllers() {}
void UIListenToController(int, bool) {}

bool UIListeningToController(int) {
    return false;
}

void UISetMCListenerEnabled(bool) {}
void UIFlushMappedInputs(char*) {}
void UISetActionLockState(int, bool) {}

// A fixed answer: UISetPointerEnabled has an empty body, so a script that switches the pointer on
// still reads false here.
bool UIGetUIMousePointerEnabled() {
    return false;
}

void UISetPointerEnabled(bool) {}

// ---- window slots --------------------------------------------------------------

NuvObject* UIGetCurrentWindow() {
    return UI() ? RootObject(UI()->GetCurrentWindow()) : nullptr;
}

void UISetCurrentWindow(const char* name) {
    SetCurrentMenuWindow(name);
}

NuvObject* UIGetCurrentBackground() {
    return UI() ? RootObject(UI()->GetBackgroundWindow()) : nullptr;
}

// A nil or empty name clears the background. A name with no window behind it does the same,
// because the lookup then gives null.
void UISetCurrentBackground(const char* name) {
    if (!UI()) return;
    QirWindow* window = (name && *name) ? WindowUnder("RootBackgroundWindow", name) : nullptr;
    UI()->SetBackgroundWindow(window);
}

NuvObject* UIGetCurrentForegroundWindow() {
    return UI() ? RootObject(UI()->GetForegroundWindow()) : nullptr;
}

// Only a nil name skips the lookup here; an empty one is looked up as "RootForegroundMenuWindow/".
// An unknown name clears the slot. The notification setter works the same way under its own root.
void UISetCurrentForegroundWindow(const char* name) {
    if (!UI()) return;
    UI()->SetForegroundWindow(name ? WindowUnder("RootForegroundMenuWindow", name) : nullptr, 1);
}

void UIClearForegroundWindow() {
    if (UI()) UI()->SetForegroundWindow(nullptr, 1);
}

NuvObject* UIGetCurrentNotificationWindow() {
    return UI() ? RootObject(UI()->GetNotificationWindow()) : nullptr;
}

void UISetCurrentNotificationWindow(const char* name) {
    if (!UI()) return;
    UI()->SetNotificationWindow(name ? WindowUnder("RootNotificationWindow", name) : nullptr, 1);
}

void UIClearNotificationWindow() {
    if (UI()) UI()->SetNotificationWindow(nullptr, 1);
}

// Only the name is queued; no window is looked up here.
void UIQueueForegroundWindow(const char* name) {
    if (UI()) UI()->GetForegroundWindowQueue()->Push(name);
}

void UIClearForegroundWindowQueue() {
    if (UI()) UI()->GetForegroundWindowQueue()->Clear();
}

// Acts only while the foreground slot is empty, so a window that is up is not taken away. It sets
// null once more and does not touch the queue itself, so a queued window can appear only through
// what SetForegroundWindow does.
void UIShowForegroundWindowQueueWindow() {
    if (UI() && !UI()->GetForegroundWindow()) UI()->SetForegroundWindow(nullptr, 1);
}

// ---- populated nodes -------------------------------------------------------------

QirUIPopulatorManager* Populators() {
    return UI() ? UI()->GetPopulatorManager() : nullptr;
}

// The 0 is the user value for "no text", see PopulatorUserTextValue.
void UIRefreshPopulatedNode(NuvObject* object) {
    NuvUINode* node = NuvCast<NuvUINode>(object);
    if (node && Populators()) Populators()->PopulateNode(node, 0);
}

// The node is refreshed before its children are counted, and the count is read again at each step,
// so children made by refreshing the parent are refreshed too.
void UIRefreshPopulatedNodeRecursive(NuvObject* object) {
    NuvUINode* node = NuvCast<NuvUINode>(object);
    if (!node) return;
    UIRefreshPopulatedNode(node);
    for (int i = 0; i < node->GetNumChildren(); ++i)
        UIRefreshPopulatedNodeRecursive(node->GetChildByIndex(i));
}

// User values are 32-bit numbers: a text travels as its number in a table of
// the texts handed over so far (1 for the first; 0 is no text).
NuvVector<NuvString>& UserTexts() {
    // Created at first use and kept until the program ends. Entries are only ever appended, so a
    // number once given out keeps its meaning.
    static NuvVector<NuvString> texts;
    return texts;
}

// The text travels as its number; a nil text gives 0 and so equals a plain UIRefreshPopulatedNode.
void UIRefreshPopulatedNodeWithUserdata(NuvObject* object, const char* text) {
    NuvUINode* node = NuvCast<NuvUINode>(object);
    if (node && Populators()) Populators()->PopulateNode(node, PopulatorUserTextValue(text));
}

void UIClearPopulatedNode(NuvObject* object) {
    NuvUINode* node = NuvCast<NuvUINode>(object);
    if (node && Populators()) Populators()->ClearNode(node);
}

// ---- the rest ----------------------------------------------------------------------

bool (*g_webBrowserOpener)(const NuvString& address) = nullptr;

// Does nothing until SetWebBrowserOpener has been given a function. A nil address is passed on as
// an empty one, and the opener's result is dropped.
void UIOpenWebBrowser(const char* address) {
    if (g_webBrowserOpener) g_webBrowserOpener(NuvString(address ? address : ""));
}

// The list lays its cells and children out again at its next position update.
void UIForceListboxRefresh(NuvObject* object) {
    if (auto* list = NuvCast<NuvUIListBox>(AsNode(object)))
        list->SetPendingBits(NuvUIListBox::LAYOUT_PLACEMENTS | NuvUIListBox::LAYOUT_CELLS |
                             NuvUIListBox::LAYOUT_REBUILD_WINDOW);
}

// Sets the layer on the node and everything below it.
void UISetRenderLayer(NuvObject* object, int layer) {
    NuvUINode* node = AsNode(object);
    if (UI() && node) UI()->SetRenderLayerRecursive(node, layer);
}

// The order counts: the late update runs before the autosizing, so the texts are measured with
// what that update has changed.
void UIAutosizeTextNodeRecursive(NuvObject* object) {
    if (!UI()) return;
    UI()->LateUpdate();
    UI()->AutosizeTextNodeRecursive(AsNode(object));
}

// Groups whose owners are not part of the game yet register nothing.
void NoFunctions() {}

// One row of the fixed table in RegisterLuaFunctionGroups. The name is written to the log and is
// also the key under which SetLuaFunctionGroup can fill a row that holds NoFunctions.
struct Group {
    const char* name;
    void (*registerFunctions)();
};
// The groups of the layers above, filled in by SetLuaFunctionGroup.
using HandedGroup = std::pair<std::string, void (*)()>;
// Null until SetCreditsClassRegistrar is called; RegisterUIClasses then leaves the step out.
void (*g_creditsClassRegistrar)(QirWindowSystem*, NuvTypeRegistry*) = nullptr;

// The list is a static inside a function, so it exists as soon as it is first asked for, even if a
// group is handed over while other files' globals are still being constructed.
std::vector<HandedGroup>& HandedGroups() {
    static std::vector<HandedGroup> groups;
    return groups;
}

}  // namespace

// The sound function is looked up by name at every call, so it starts to play as soon as it is
// registered, with no change here. It is invoked before the launch, and so does not depend on
// whether a popup comes of it.
NuvObject* UILaunchPopUpByName(const char* name) {
    // The game's popup-open sound, once its script functions are registered.
    if (NuvLuaTypeDatabase::Function* sound = NuvLuaTypeDatabase::FindFunction("GAPopupOpenSound"))
        sound->Invoke(0, nullptr, nullptr, 0, nullptr);
    QirWindowSystem* windows = QirWindowSystem::Get();
    NuvUINode* popup = windows ? windows->LaunchPopUp(name) : nullptr;
    // One sound an opening: the popup's own window-enter sound is this one.
    QirUIPopupWindow::MarkOpenSoundPlayed(popup);
    return popup;
}

// Looks inside the current window first, taking the path as relative to its root, and asks the UI
// manager only when that finds nothing. If a path fits in both places, the node of the current
// window wins.
NuvUINode* FindUINode(const char* path) {
    QirWindowSystem* ui = UI();
    if (!ui || !path) return nullptr;
    const NuvString text(path);
    if (QirWindow* current = ui->GetCurrentWindow()) {
        if (NuvUINode* node = current->GetRootNode()->GetChildByContext(text)) return node;
    }
    return ui->GetUIManager()->FindNode(text);
}

// Puts the menu root in front: "main/title" becomes "RootMenuWindow/main/title". The search still
// goes through FindUINode, so the current window is tried with the full path first.
NuvUINode* FindMenuNode(const char* path) {
    NuvString full;
    NuvString::Format(full, "%s/%s", "RootMenuWindow", path ? path : "");
    return FindUINode(full.c_str());
}

// Also what scripts reach as UISetCurrentWindow. A null, empty or unknown name leaves no current
// window, since each of them ends in a null window being set.
void SetCurrentMenuWindow(const char* name) {
    if (!UI()) return;
    QirWindow* window = (name && *name) ? WindowUnder("RootMenuWindow", name) : nullptr;
    UI()->SetCurrentWindow(window, 1);
}

// Replaces the earlier opener; null makes UIOpenWebBrowser do nothing again.
void SetWebBrowserOpener(bool (*opener)(const NuvString& address)) {
    g_webBrowserOpener = opener;
}

// Binds the functions above to the names scripts use. The second text is the result type and the
// third lists the parameters in order, with "void" for none; NuvString results are declared as
// "string". These texts are written by hand, so a changed signature needs its line changed as
// well.
void RegisterUILuaFunctions() {
    NuvLuaRegisterFunction("Message", "void", "const char*", &Message);
    NuvLuaRegisterFunction("UIGetNode", "NuvObject", "const char*", &UIGetNode);
    NuvLuaRegisterFunction("UINodeAddChild", "void", "NuvObject,NuvObject", &UINodeAddChild);
    NuvLuaRegisterFunction("UINodeDepthFirstSearch", "void", "NuvObject,const char*",
                           &UINodeDepthFirstSearch);
    NuvLuaRegisterFunction("UINodeGetTypeName", "string", "NuvObject", &UINodeGetTypeName);
    NuvLuaRegisterFunction("UINodeIsSubclassOf", "bool", "NuvObject,const char*", &UINodeIsSubclassOf);
    NuvLuaRegisterFunction("UIExecuteNodeParameter", "void", "NuvObject,const char*",
                           &UIExecuteNodeParameter);
    NuvLuaRegisterFunction("UINodeGetProperty", "string", "NuvObject,const char*", &UINodeGetProperty);
    NuvLuaRegisterFunction("UINodeGetPropertyInt", "int", "NuvObject,const char*", &UINodeGetPropertyInt);
    NuvLuaRegisterFunction("UINodeSetProperty", "void", "NuvObject,const char*,const char*",
                           &UINodeSetProperty);
    NuvLuaRegisterFunction("UINodeSetPropertyInt", "void", "NuvObject,const char*,int",
                           &UINodeSetPropertyInt);
    NuvLuaRegisterFunction("UINodeSetFocus", "void", "NuvObject", &UINodeSetFocus);
    NuvLuaRegisterFunction("UIGetLoadingText", "string", "void", &UIGetLoadingText);
    NuvLuaRegisterFunction("UITextGetRenderedDimensions", "NuvVector3", "NuvObject",
                           &UITextGetRenderedDimensions);
    NuvLuaRegisterFunction("UILaunchPopUpByName", "NuvObject", "const char*", &UILaunchPopUpByName);
    NuvLuaRegisterFunction("UIDismissPopUpByName", "void", "const char*", &UIDismissPopUpByName);
    NuvLuaRegisterFunction("UIGetParentPopup", "NuvObject", "NuvObject", &UIGetParentPopup);
    NuvLuaRegisterFunction("UIGetCurrentActivePopUp", "NuvObject", "void", &UIGetCurrentActivePopUp);
    NuvLuaRegisterFunction("UIDismissLowerPriorityPopups", "void", "NuvObject",
                           &UIDismissLowerPriorityPopups);
    NuvLuaRegisterFunction("UISetTimer", "void", "const char*,NuvObject,float", &UISetTimer);
    NuvLuaRegisterFunction("UIGetTimer", "float", "const char*", &UIGetTimer);
    NuvLuaRegisterFunction("UIPauseTimer", "void", "const char*,bool", &UIPauseTimer);
    NuvLuaRegisterFunction("UIPauseAllTimers", "void", "bool", &UIPauseAllTimers);
    NuvLuaRegisterFunction("UIClearTimer", "void", "const char*", &UIClearTimer);
    NuvLuaRegisterFunction("UIExpireTimer", "void", "const char*", &UIExpireTimer);
    NuvLuaRegisterFunction("UISetCurrentMasterController", "void", "int", &UISetCurrentMasterController);
    NuvLuaRegisterFunction("UIGetCurrentMasterController", "int", "void", &UIGetCurrentMasterController);
    NuvLuaRegisterFunction("UIListenToAllControllers", "void", "void", &UIListenToAllControllers);
    NuvLuaRegisterFunction("UIListenToNoControllers", "void", "void", &UIListenToNoControllers);
    NuvLuaRegisterFunction("UIListenToController", "void", "int,bool", &UIListenToController);
    NuvLuaRegisterFunction("UIListeningToController", "bool", "int", &UIListeningToController);
    NuvLuaRegisterFunction("UISetMCListenerEnabled", "void", "bool", &UISetMCListenerEnabled);
    NuvLuaRegisterFunction("UIFlushMappedInputs", "void", "char*", &UIFlushMappedInputs);
    NuvLuaRegisterFunction("UIGetCurrentWindow", "NuvObject", "void", &UIGetCurrentWindow);
    NuvLuaRegisterFunction("UISetCurrentWindow", "void", "const char*", &UISetCurrentWindow);
    NuvLuaRegisterFunction("UIGetCurrentBackground", "NuvObject", "void", &UIGetCurrentBackground);
    NuvLuaRegisterFunction("UISetCurrentBackground", "void", "const char*", &UISetCurrentBackground);
    NuvLuaRegisterFunction("UIGetCurrentForegroundWindow", "NuvObject", "void",
                           &UIGetCurrentForegroundWindow);
    NuvLuaRegisterFunction("UISetCurrentForegroundWindow", "void", "const char*",
                           &UISetCurrentForegroundWindow);
    NuvLuaRegisterFunction("UIClearForegroundWindow", "void", "void", &UIClearForegroundWindow);
    NuvLuaRegisterFunction("UIGetCurrentNotificationWindow", "NuvObject", "void",
                           &UIGetCurrentNotificationWindow);
    NuvLuaRegisterFunction("UISetCurrentNotificationWindow", "void", "const char*",
                           &UISetCurrentNotificationWindow);
    NuvLuaRegisterFunction("UIClearNotificationWindow", "void", "void", &UIClearNotificationWindow);
    NuvLuaRegisterFunction("UIQueueForegroundWindow", "void", "const char*", &UIQueueForegroundWindow);
    NuvLuaRegisterFunction("UIClearForegroundWindowQueue", "void", "void", &UIClearForegroundWindowQueue);
    NuvLuaRegisterFunction("UIShowForegroundWindowQueueWindow", "void", "void",
                           &UIShowForegroundWindowQueueWindow);
    NuvLuaRegisterFunction("UIRefreshPopulatedNode", "void", "NuvObject", &UIRefreshPopulatedNode);
    NuvLuaRegisterFunction("UIRefreshPopulatedNodeRecursive", "void", "NuvObject",
                           &UIRefreshPopulatedNodeRecursive);
    NuvLuaRegisterFunction("UIRefreshPopulatedNodeWithUserdata", "void", "NuvObject,const char*",
                           &UIRefreshPopulatedNodeWithUserdata);
    NuvLuaRegisterFunction("UIClearPopulatedNode", "void", "NuvObject", &UIClearPopulatedNode);
    NuvLuaRegisterFunction("UISetActionLockState", "void", "int,bool", &UISetActionLockState);
    NuvLuaRegisterFunction("UIGetUIMousePointerEnabled", "bool", "void", &UIGetUIMousePointerEnabled);
    NuvLuaRegisterFunction("UISetPointerEnabled", "void", "bool", &UISetPointerEnabled);
    NuvLuaRegisterFunction("UIOpenWebBrowser", "void", "const char*", &UIOpenWebBrowser);
    NuvLuaRegisterFunction("UIForceListboxRefresh", "void", "NuvObject", &UIForceListboxRefresh);
    NuvLuaRegisterFunction("UISetRenderLayer", "void", "NuvObject,int", &UISetRenderLayer);
    NuvLuaRegisterFunction("UIAutosizeTextNodeRecursive", "void", "NuvObject", &UIAutosizeTextNodeRecursive);
}

// Runs through a fixed table in order. Groups must be handed over before this call: one that comes
// later has no effect until the function runs again.
void RegisterLuaFunctionGroups() {
    // A NoFunctions group registers what its owner handed over
    // (SetLuaFunctionGroup: the application hands over GA and analytics);
    // the other owners (store, leaderboards, daily rewards, debug, Facebook,
    // Twitter...) register their functions themselves when they are made.
    const Group groups[] = {
        {"UI", &RegisterUILuaFunctions},
        {"UIFX", &RegisterUIFXLuaFunctions},
        {"GA", &NoFunctions},
        {"IG", &RegisterIGLuaFunctions},
        {"store", &NoFunctions},
        {"loading tips", &NoFunctions},
        {"leaderboards", &NoFunctions},
        {"daily-goal rewards", &NoFunctions},
        {"daily rewards", &NoFunctions},
        {"debug", &NoFunctions},
        {"analytics", &NoFunctions},
        {"audio", &QirAudio::RegisterLuaFunctions},
        {"Facebook", &NoFunctions},
        {"Twitter", &NoFunctions},
    };
    for (const Group& group : groups) {
        NuvLog(LOGCHANNEL_SCRIPT, LOGTYPE_DEBUG, "RegisterLuaFunctionGroups() %s", group.name);
        void (*registerFunctions)() = group.registerFunctions;
        // The address of NoFunctions marks a row that may be filled from outside. A row with a
        // function of its own is never replaced, so handing over a group named "UI" changes
        // nothing, and neither does a name that is not in the table.
        if (registerFunctions == &NoFunctions) {
            // There is no break, but SetLuaFunctionGroup keeps at most one entry per name, so at
            // most one can match.
            for (const HandedGroup& handed : HandedGroups())
                if (handed.first == group.name) registerFunctions = handed.second;
        }
        // With nothing handed over this calls NoFunctions itself, which is harmless, so no null
        // test is needed.
        registerFunctions();
    }
}

// The old entry of the name is erased before the new one is added, so the last call wins. Handing
// over f and then g for "GA" leaves only g; handing over null afterwards leaves the group empty
// again.
void SetLuaFunctionGroup(const char* name, void (*registerFunctions)()) {
    if (!name) return;
    std::vector<HandedGroup>& groups = HandedGroups();
    groups.erase(std::remove_if(groups.begin(), groups.end(),
                                [name](const HandedGroup& group) { return group.first == name; }),
                 groups.end());
    if (registerFunctions) groups.emplace_back(name, registerFunctions);
}

// Only stores the pointer. It has to be set before RegisterUIClasses, which reads it once in the
// middle of its run.
void SetCreditsClassRegistrar(void (*registrar)(QirWindowSystem* windowSystem, NuvTypeRegistry* registry)) {
    g_creditsClassRegistrar = registrar;
}

void RegisterUIClasses(QirWindowSystem* windowSystem, NuvTypeRegistry* registry) {
    // One factory is shared by the window system and the registry. The window system gets it
    // first, so it is already in place when the credits registrar is called with that window
    // system.
    auto* factory = new QirWindowSystem::UIObjectFactory();
    windowSystem->SetUIObjectFactory(factory);
    // Without a registry the window system still has its factory, but no node class has been added
    // to it.
    if (!registry) return;
    NuvUIRegisterValueTypes(registry);
    NuvUIRegisterNodeTypes(registry, factory);
    // The framework's classes in their fixed order, the game's credits object
    // among them.
    QirUIUnlockableListBox::RegisterClass(registry);
    QirUIScrollingTextLine::RegisterClass(registry);
    QirUIContinuousSlider::RegisterClass(registry);
    QirUIDiscreteSlider::RegisterClass(registry);
    ZOV2UIForegroundWindow::RegisterClass(registry);
    if (g_creditsClassRegistrar) g_creditsClassRegistrar(windowSystem, registry);
    QirUICarousel::RegisterClass(registry);
    QirUIPageControl::RegisterClass(registry);
    QirUIScrollBar::RegisterClass(registry);
    // The second half of the work: the registry now knows the classes, and here the factory learns
    // how to make them. A framework class appears in both lists. The credits class has no line
    // here, so its instancer is up to its registrar.
    NuvUIRegisterInstancer<QirUIUnlockableListBox>(factory);
    NuvUIRegisterInstancer<QirUIScrollingTextLine>(factory);
    NuvUIRegisterInstancer<QirUIContinuousSlider>(factory);
    NuvUIRegisterInstancer<QirUIDiscreteSlider>(factory);
    NuvUIRegisterInstancer<ZOV2UIForegroundWindow>(factory);
    NuvUIRegisterInstancer<QirUICarousel>(factory);
    NuvUIRegisterInstancer<QirUIPageControl>(factory);
    NuvUIRegisterInstancer<QirUIScrollBar>(factory);
    // Added last, when the factory has received its instancers.
    registry->AddObjectFactory(factory);
}

// The popup is dismissed through its node name, because that is what DismissPopUp takes. A popup
// found here implies a window system, so that needs no second test.
void DismissCurrentPopUp() {
    QirWindowSystem* ui = UI();
    NuvUINode* popup = ui ? ui->GetCurrentPopUp() : nullptr;
    if (popup) ui->DismissPopUp(popup->GetNodeName().c_str());
}

// Touches the direct children only; the node's own flag and those of deeper nodes are not set.
void SetChildrenVisible(NuvUINode* node, bool visible) {
    if (!node) return;
    for (int i = 0; i < node->GetNumChildren(); ++i) node->GetChildByIndex(i)->SetVisible(visible);
}

// Forwards to SetChildrenVisible, so the two names act alike.
void ApplyChildrenVisible(NuvUINode* node, bool visible) {
    SetChildrenVisible(node, visible);
}

// Equal texts share a number: "a", "b", "a" give 1, 2, 1. Only null gives 0; an empty text is a
// text and gets a number of its own. The search compares one text after another and nothing is
// ever removed, so many different texts make both the table and the search longer.
uint32_t PopulatorUserTextValue(const char* text) {
    if (!text) return 0;
    NuvVector<NuvString>& texts = UserTexts();
    for (size_t i = 0; i < texts.size(); ++i) {
        if (texts[i] == text) return uint32_t(i + 1);
    }
    texts.push_back(NuvString(text));
    // After the append, the size equals the new entry's index plus one, the same numbering as in
    // the loop.
    return uint32_t(texts.size());
}

// The reverse of PopulatorUserTextValue. 0 and numbers not given out yet give null; 1 reads entry
// 0. The pointer leads into the table, so copy the text if it must outlast the next new entry,
// which may make the table move its strings.
const char* PopulatorUserText(uint32_t value) {
    const NuvVector<NuvString>& texts = UserTexts();
    return value >= 1 && value <= texts.size() ? texts[value - 1].c_str() : nullptr;
}
