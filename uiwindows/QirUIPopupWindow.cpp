/*
 * Keeps a window's popups and shows one at a time, the one with the highest priority. A launch
 * finds the record, builds the popup from its template, fills it and queues it for attachment;
 * AddChild then refreshes the choice and runs the enter handlers. Dismissing only sets a property,
 * and PrepareForRender takes the popup out once its animations have ended and deletes it one
 * preparation later. Between launch and attachment the newest popup is reachable only through
 * m_lastLaunched.
 */
#include "QirUIPopupWindow.h"

#include <climits>
#include <cstring>

#include "NuvAny.h"
#include "NuvLog.h"
#include "NuvNamedValueList.h"
#include "NuvResourceSet.h"
#include "NuvStreamMemory.h"
#include "NuvStreamMemoryResource.h"
#include "NuvStreamerXML2.h"
#include "NuvUIAnimationManager.h"
#include "NuvUITextInterface.h"
#include "QirMenuLua.h"
#include "QirUIPopUpButtonPopulator.h"
#include "QirUIPopulatorManager.h"
#include "QirUIPopupDefinition.h"
#include "QirWindow.h"
#include "QirWindowSystem.h"

namespace {

// State is kept as properties on the popup nodes. A child without an integer priority is never
// chosen for display.
const char* const kPriority = "POPUP_PRIORITY";
const char* const kDismissing = "dismiss_in_progress";
const char* const kOpenSoundPlayed = "open_sound_played";
// Set while the window-enter handlers of a popup whose opening sounded run.
bool s_enteringWithOpenSound = false;

// A missing flag, or one that is not a bool, reads as not dismissing.
bool IsDismissing(const NuvUINode* node) {
    const NuvAny* value = node->GetProperty(kDismissing);
    const bool* flag = value ? value->Get<bool>() : nullptr;
    return flag && *flag;
}

// The popup's priority, or false when it has none.
bool GetPriority(const NuvUINode* node, int32_t* priority) {
    const NuvAny* value = node->GetProperty(kPriority);
    const int* number = value ? value->Get<int>() : nullptr;
    if (!number) return false;
    *priority = *number;
    return true;
}

const NuvString* GetTextProperty(const NuvUINode* node, const char* name) {
    const NuvAny* value = node->GetProperty(name);
    return value ? value->Get<NuvString>() : nullptr;
}

// Depth first in child order: every text node takes the text.
void GiveText(NuvUINode* node, const NuvString& text) {
    if (auto* textNode = NuvCast<NuvUITextInterface>(node)) textNode->SetText(text);
    for (int i = 0; i < node->GetNumChildren(); ++i) GiveText(node->GetChildByIndex(i), text);
}

}  // namespace

QirUIPopupWindow::QirUIPopupWindow() = default;

QirUIPopupWindow::~QirUIPopupWindow() {
    // These nodes have already left the child list, so the window has to delete them itself.
    DeleteRemoved();
    // A popup still waiting to be attached: its queue entry went with this
    // window's removal from the UI manager.
    if (m_lastLaunched && !m_lastLaunched->GetParent()) delete m_lastLaunched;
    m_lastLaunched = nullptr;
}

void QirUIPopupWindow::AddPopupDefinitions(const QirUIPopupRecord* records, uint32_t count) {
    // The records are borrowed; whoever adds them must remove them before freeing the image.
    m_definitions.push_back(DefinitionTable{count, records});
}

void QirUIPopupWindow::RemovePopupDefinitions(const QirUIPopupRecord* records) {
    for (size_t i = 0; i < m_definitions.size(); ++i) {
        // Tables are matched by address, and an unknown one is ignored. A resource can therefore
        // detach even if it was never attached.
        if (m_definitions[i].m_records == records) {
            m_definitions.erase(m_definitions.begin() + (std::ptrdiff_t)i);
            return;
        }
    }
}

// Tables are searched in the order they were added, so the earliest definition wins when a name
// occurs twice.
const QirUIPopupRecord* QirUIPopupWindow::FindDefinition(const char* name) const {
    if (!name) return nullptr;
    for (const DefinitionTable& table : m_definitions) {
        for (uint32_t i = 0; table.m_records && i < table.m_count; ++i)
            if (std::strcmp(table.m_records[i].GetName(), name) == 0) return &table.m_records[i];
    }
    return nullptr;
}

NuvUINode* QirUIPopupWindow::ReadTemplate(const char* popupName, const char* templateName) {
    auto* resource = NuvCast<NuvStreamMemoryResource>(NuvResourceSet::FindGlobal(templateName));
    NuvStreamMemory* stream = resource ? resource->GetStream() : nullptr;
    QirWindowSystem* windowSystem = QirWindowSystem::Get();
    NuvTypeRegistry* registry = windowSystem ? windowSystem->GetTypeRegistry() : nullptr;
    if (!stream || !registry) {
        NuvLog(LOGCHANNEL_UI, LOGTYPE_ERROR, "QirUIPopupWindow::LaunchPopUp() %s: no template resource %s",
               popupName, templateName);
        return nullptr;
    }
    NuvObject* object = nullptr;
    {
        NuvStreamerXML2 reader(2, registry, nullptr, false);
        object = reader.ReadObject(stream, 2, nullptr);
    }
    // The stream belongs to the shared resource and is rewound so that the next launch can read
    // the template again.
    stream->Seek(0, 0);
    NuvUINode* popup = NuvCast<NuvUINode>(object);
    if (!popup) {
        NuvLog(LOGCHANNEL_UI, LOGTYPE_ERROR, "QirUIPopupWindow::LaunchPopUp() %s: template %s holds no node",
               popupName, templateName);
        // The object is of another type or null; deleting null does nothing.
        delete object;
    }
    return popup;
}

// Returns null for an unknown name or an unusable template, the existing node when the popup is
// already a child, and otherwise a new, hidden popup that is still waiting to be attached.
NuvUINode* QirUIPopupWindow::LaunchPopUp(const char* name) {
    const QirUIPopupRecord* record = FindDefinition(name);
    if (!record) {
        NuvLog(LOGCHANNEL_UI, LOGTYPE_WARN, "QirUIPopupWindow::LaunchPopUp() no popup definition %s",
               name ? name : "");
        return nullptr;
    }
    if (NuvUINode* shown = GetChildByContext(name)) {
        if (!IsDismissing(shown)) return shown;
        // On its way out: called back whole, in front again, instead of
        // staying hidden until some other popup comes or goes.
        shown->SetProperty(kDismissing, NuvAny(false));
        QirWindowSystem* windowSystem = QirWindowSystem::Get();
        if (NuvUIAnimationManager* animations = windowSystem ? windowSystem->GetAnimationManager() : nullptr)
            animations->StopAllAnimations(shown);
        // A dismissal animation that was stopped midway may have left the popup partly faded.
        shown->SetAlpha(1.0f);
        RefreshActivePopUp();
        return shown;
    }
    NuvUINode* popup = ReadTemplate(name, record->GetTemplate());
    if (!popup) return nullptr;
    // Comes before the button lookup, so "button_context" may come from the record's properties as
    // well as from the template.
    FillPopup(record, popup);

    if (const NuvString* context = GetTextProperty(popup, "button_context")) {
        NuvUINode* buttons = popup->GetChildByContext(*context);
        QirWindowSystem* windowSystem = QirWindowSystem::Get();
        QirUIPopulatorManager* populators = windowSystem ? windowSystem->GetPopulatorManager() : nullptr;
        auto* populator = dynamic_cast<QirUIPopUpButtonPopulator*>(
            populators ? populators->FindPopulator("system_popup") : nullptr);
        if (populator) populator->Refresh(buttons, record);
        // An index outside the built buttons selects nothing: with two buttons, 0 and 1 are
        // accepted, -1 and 2 are not.
        if (buttons && record->m_defaultButton >= 0 && record->m_defaultButton < buttons->GetNumChildren())
            buttons->SelectNodeByIndex(record->m_defaultButton, false);
    }
    if (QirWindowSystem* windowSystem = QirWindowSystem::Get())
        windowSystem->SetRenderLayerRecursive(popup, GetRenderLayer());
    // Lets DismissPopUp find the popup before it becomes a child; AddChild clears it.
    m_lastLaunched = popup;
    return popup;
}

NuvUINode* QirUIPopupWindow::LaunchPopUpWithText(const char* name, const char* text, const char* help) {
    NuvUINode* popup = LaunchPopUp(name);
    // A null text empties the main text, while a null help keeps the record's help text. A popup
    // that was already showing gets the new texts too.
    if (popup) SetContextText(popup, "main_text_context", text ? text : "");
    if (popup && help) SetContextText(popup, "help_text_context", help);
    return popup;
}

void QirUIPopupWindow::SetContextText(NuvUINode* popup, const char* contextProperty, const char* text) {
    const NuvString* context = GetTextProperty(popup, contextProperty);
    // A popup that lacks the property or the named node simply goes without this text.
    NuvUINode* target = context ? popup->GetChildByContext(*context) : nullptr;
    if (target) GiveText(target, NuvString(text));
}

void QirUIPopupWindow::FillPopup(const QirUIPopupRecord* record, NuvUINode* popup) {
    // The three texts find their nodes through properties the template must already carry, because
    // the record's own properties are set only afterwards.
    SetContextText(popup, "title_context", record->GetTitle());
    SetContextText(popup, "main_text_context", record->GetMainText());
    SetContextText(popup, "help_text_context", record->GetHelpText());
    const QirUIPopupProperty* properties = record->m_propertyCount ? record->GetProperties() : nullptr;
    for (uint32_t i = 0; properties && i < record->m_propertyCount; ++i)
        popup->SetProperty(properties[i].m_name, NuvAny(NuvString(properties[i].GetValue())));
    // Set after the record's properties, so an entry of the same name cannot replace the integer
    // with a string.
    popup->SetProperty(kPriority, NuvAny((int)record->m_priority));
    popup->SetEnabled(true);
    // Stays hidden and unselectable until RefreshActivePopUp chooses it.
    popup->SetVisible(false);
    popup->SetSelectable(false);
    // Later launches and dismissals find the popup by this name.
    popup->SetNodeName(record->GetName());
    if (NuvUIManager* manager = GetManager()) manager->AddRootDeferred(this, popup);
}

void QirUIPopupWindow::DismissPopUp(const char* name) {
    if (!name) return;
    if (NuvUINode* popup = GetChildByContext(name)) {
        DismissPopUpNode(popup);
        return;
    }
    // A waiting popup is only marked. When it is attached, the refresh passes over it and
    // PrepareForRender takes it out.
    if (m_lastLaunched && m_lastLaunched->GetNodeName() == name)
        m_lastLaunched->SetProperty(kDismissing, NuvAny(true));
}

void QirUIPopupWindow::DismissPopUpNode(NuvUINode* popup) {
    if (!popup) return;
    // The mark must precede the refresh, which passes over marked popups and so picks the next
    // one.
    popup->SetProperty(kDismissing, NuvAny(true));
    RefreshActivePopUp();
}

void QirUIPopupWindow::DismissLowerPriorityPopUps(NuvUINode* popup) {
    int32_t priority = 0;
    if (!popup || !GetPriority(popup, &priority)) return;
    // Dismissing refreshes, which does not change the children.
    for (int i = 0; i < GetNumChildren(); ++i) {
        NuvUINode* child = GetChildByIndex(i);
        int32_t other = 0;
        // Only strictly lower priorities go: a popup of priority 5 dismisses one of 3 but leaves
        // others of 5 or 7.
        if (child != popup && GetPriority(child, &other) && other < priority) DismissPopUpNode(child);
    }
}

NuvUINode* QirUIPopupWindow::FindFocusTarget() const {
    NuvUIManager* manager = GetManager();
    if (manager) {
        // Searched from the last root backwards, so the latest popup window with a current popup
        // gets the focus ahead of the ordinary windows below.
        for (int i = manager->GetRootCount() - 1; i >= 0; --i) {
            auto* popups = NuvCast<QirUIPopupWindow>(manager->GetRoot(i));
            if (popups && popups->GetCurrentPopUp()) return popups;
        }
    }
    QirWindowSystem* windowSystem = QirWindowSystem::Get();
    if (!windowSystem || !manager) return nullptr;
    const char* root = "RootEmptyWindow";
    if (windowSystem->GetNotificationWindow())
        root = "RootNotificationWindow";
    else if (windowSystem->GetForegroundWindow())
        root = "RootForegroundMenuWindow";
    else if (windowSystem->GetCurrentWindow())
        root = "RootMenuWindow";
    return manager->FindNode(root);
}

// Must run after each change to the children or their dismissing marks, since visibility,
// selection and focus all follow from the choice made here.
void QirUIPopupWindow::RefreshActivePopUp() {
    NuvUINode* chosen = nullptr;
    int32_t best = INT32_MIN;
    for (NuvUINode* child : GetChildren()) {
        int32_t priority = 0;
        if (!GetPriority(child, &priority) || IsDismissing(child)) continue;
        // Equal priorities keep the earlier child: with 10, 20 and 20 the second is shown. Testing
        // for no choice yet lets even a priority of INT32_MIN win.
        if (!chosen || priority > best) {
            chosen = child;
            best = priority;
        }
    }
    for (NuvUINode* child : GetChildren()) {
        child->SetVisible(child == chosen);
        child->SetSelectable(child == chosen);
    }
    SelectNode(chosen, false, false);
    NuvUINode* target = FindFocusTarget();
    NuvUIManager* manager = GetManager();
    // With a popup to show, focus moves only if this window is the target, so it is not taken from
    // a later popup window. With none, focus passes to whichever window is next in line.
    if (manager && target && ((chosen && target == this) || !chosen)) manager->SetFocusNode(target, false);
}

void QirUIPopupWindow::RemoveAllPopUps() {
    RemoveAllChildren();
    m_lastLaunched = nullptr;
}

void QirUIPopupWindow::DeleteRemoved() {
    for (NuvUINode* node : m_removed) delete node;
    m_removed.clear();
}

void QirUIPopupWindow::PrepareForRender() {
    // Frees the nodes taken out at the previous preparation. It also empties the list, so the
    // loops below handle only this pass's nodes.
    DeleteRemoved();
    QirWindowSystem* windowSystem = QirWindowSystem::Get();
    NuvUIAnimationManager* animations = windowSystem ? windowSystem->GetAnimationManager() : nullptr;
    for (NuvUINode* child : GetChildren()) {
        // Waits for a closing animation to finish; without an animation manager the popup goes at
        // once.
        if (IsDismissing(child) && !(animations && animations->IsAnimationPlaying(child, "")))
            m_removed.push_back(child);
    }
    // Taken out now; deleted at the next preparation, because the draw list
    // being walked still names them and their descendants.
    for (NuvUINode* child : m_removed) RemoveChild(child);
}

void QirUIPopupWindow::AddChild(NuvUINode* child) {
    NuvUIRootWindow::AddChild(child);
    RefreshActivePopUp();
    if (QirWindowSystem* windowSystem = QirWindowSystem::Get()) windowSystem->OnWindowContentChanged();
    // The popup is now found among the children, so the reference for waiting popups is no longer
    // needed.
    m_lastLaunched = nullptr;
    // The handlers run only for a child that is really attached here after the calls above.
    if (child->GetParent() != this || !child->GetProperty("onwindowenter")) return;
    QirWindowSystem* windowSystem = QirWindowSystem::Get();
    if (QirMenuLua* menuLua = windowSystem ? windowSystem->GetMenuLua() : nullptr) {
        const NuvAny* sounded = child->GetProperty(kOpenSoundPlayed);
        const bool* flag = sounded ? sounded->Get<bool>() : nullptr;
        // Saved and restored because a handler may attach another popup, and that nested call must
        // not change the flag for the rest of the outer one.
        const bool wasEntering = s_enteringWithOpenSound;
        s_enteringWithOpenSound = flag && *flag;
        NuvNamedValueList values(3, 2);
        menuLua->CallNodeHandlers(child, "onwindowenter", &values);
        s_enteringWithOpenSound = wasEntering;
    }
}

void QirUIPopupWindow::MarkOpenSoundPlayed(NuvUINode* popup) {
    // Has an effect only between launch and attachment, because AddChild reads the mark once on
    // entry. A popup that already has a parent is left unmarked.
    if (popup && !popup->GetParent()) popup->SetProperty(kOpenSoundPlayed, NuvAny(true));
}

// Meant to be asked from within an "onwindowenter" handler; once the outermost handler call has
// returned, the answer is false again.
bool QirUIPopupWindow::IsEnteringWithOpenSoundPlayed() {
    return s_enteringWithOpenSound;
}
