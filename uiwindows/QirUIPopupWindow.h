#pragma once
// The root window "RootPopupWindow": popups are its children, and the one it
// has selected is the popup on show. Popups are built from the records of
// popup definition images (QirUIPopupDefinition.h) that popup definitions
// resources hand in; several may be children at once, the one of highest
// "POPUP_PRIORITY" is shown (the earlier child on equal priorities), and a
// dismissed popup stays, hidden, until no UI animation plays on it.
//
//     window->AddPopupDefinitions(records, count);   // by the resource
//     NuvUINode* popup = window->LaunchPopUp("quit_confirm");
//     ...                                            // attached at the UI manager's next update
//     window->DismissPopUp("quit_confirm");          // deleted once its exit animation ended
//
// Popups are owned by the window (as children, or while built and not yet
// attached); the definition images belong to their resources.

#include <cstdint>

#include "NuvUIManager.h"
#include "NuvVector.h"

struct QirUIPopupRecord;

class QirUIPopupWindow : public NuvUIRootWindow {
    NUV_RUNTIME_TYPE(QirUIPopupWindow, NuvUIRootWindow)
public:
    QirUIPopupWindow();
    // Deletes the popups dismissed in the last render preparation.
    ~QirUIPopupWindow() override;

    void AddPopupDefinitions(const QirUIPopupRecord* records, uint32_t count);
    // Removes the first table that starts at records.
    void RemovePopupDefinitions(const QirUIPopupRecord* records);
    // The first record of that name (exact), or null.
    const QirUIPopupRecord* FindDefinition(const char* name) const;

    // The popup on show (the selected child), or null.
    NuvUINode* GetCurrentPopUp() const { return GetSelectedNode(); }
    // The popup built by the last launch until it is attached, else null.
    NuvUINode* GetLastLaunchedPopUp() const { return m_lastLaunched; }

    // The popup of that name: the child that is already there (revived,
    // nothing refilled), else a new one built from its definition and queued
    // under this window. Null when no definition has the name, or (logged)
    // when its template resource is missing or holds no node tree.
    NuvUINode* LaunchPopUp(const char* name);
    // LaunchPopUp, then the text goes into the popup's main text context (and
    // help, when given, into its help text context).
    NuvUINode* LaunchPopUpWithText(const char* name, const char* text, const char* help = nullptr);
    // The popup-open sound was played as the popup was launched (by name,
    // from a script): its window-enter handlers, run when it is attached, find
    // the opening already sounded. Nothing for a popup already attached.
    static void MarkOpenSoundPlayed(NuvUINode* popup);
    // True while the window-enter handlers of a popup marked so run: a
    // popup-open sound asked for then would be the same opening's second.
    static bool IsEnteringWithOpenSoundPlayed();
    void DismissPopUp(const char* name);
    void DismissPopUpNode(NuvUINode* popup);
    // Dismisses every other child with a lower priority than the popup's.
    void DismissLowerPriorityPopUps(NuvUINode* popup);
    // Shows the popup of highest priority that is not being dismissed and
    // moves the focus to the topmost popup window or window slot.
    void RefreshActivePopUp();
    // Every popup leaves and is deleted.
    void RemoveAllPopUps();
    // Deletes the popups the last render preparation took out. Only once no
    // draw list names them: at the next preparation, or as the window system
    // shuts down (before the resources their nodes hold are released).
    void DeleteRemoved();

    // Fills the popup's texts, properties, priority, flags and name from the
    // record and queues it under this window.
    void FillPopup(const QirUIPopupRecord* record, NuvUINode* popup);

    // Removes and deletes the dismissed popups on which no animation plays.
    void PrepareForRender() override;
    // Attaches a popup, refreshes the active one and runs its "onwindowenter".
    void AddChild(NuvUINode* child) override;

private:
    struct DefinitionTable {
        uint32_t m_count = 0;
        const QirUIPopupRecord* m_records = nullptr;
    };

    // The text goes to the node at the context path and every node below it.
    void SetContextText(NuvUINode* popup, const char* contextProperty, const char* text);
    // A new popup tree from the template resource, or null (logged).
    NuvUINode* ReadTemplate(const char* popupName, const char* templateName);
    NuvUINode* FindFocusTarget() const;

    NuvVector<DefinitionTable> m_definitions;
    NuvUINode* m_lastLaunched = nullptr;
    // Popups taken out by the last render preparation: the draw lists may
    // still name them until the next one.
    NuvVector<NuvUINode*> m_removed;
};
