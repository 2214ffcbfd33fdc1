#pragma once
// The edit state of an editable text field: idle, or editing with a
// text-entry box (and, when enabled, a touch blocker behind it) on the view.
// The node owns its editor; the editor borrows the node and owns the box,
// the blocker, the delegate through which the box reports and what draws
// the box over the game.

#include "NuvString.h"

class NuvTextEntryBlocker;
class NuvTextEntryField;
class NuvUIEditableTextField;
class NuvUIEditableTextFieldDelegate;
class NuvUITextEntryOverlay;
struct NuvUIDrawArguments;

class NuvUIEditableTextFieldImp {
public:
    explicit NuvUIEditableTextFieldImp(NuvUIEditableTextField* node) : m_node(node) {}
    ~NuvUIEditableTextFieldImp();
    NuvUIEditableTextFieldImp(const NuvUIEditableTextFieldImp&) = delete;
    NuvUIEditableTextFieldImp& operator=(const NuvUIEditableTextFieldImp&) = delete;

    // Both do nothing when editing already is in the state they would set.
    void StartEditing();
    void StopEditing();
    bool IsEditing() const { return m_editing; }
    // Draws the box and its blocker while they are shown, and the caret
    // where typing adds (after the box's text, or in place after the node's).
    void Draw(NuvUIDrawArguments& arguments);
    // Runs the caret's blink: shown for kCaretBlinkSeconds, hidden as long,
    // shown again at once whenever the text changes.
    void Tick(float seconds);
    bool IsCaretOn() const;

    // The change filter: the box's text with [start, start + length) replaced
    // is taken by node and box when it fits the byte limit and the font can
    // show it; otherwise both go back to the text before. Always false: the
    // box never applies the change itself.
    bool ShouldChangeCharacters(size_t start, size_t length, const char* replacement);
    // Whether the node's font has a glyph for the text's last character on
    // one of its pages. An empty text is accepted; without a font, or with a
    // font of no pages, any other text is refused.
    bool CanDisplayText(const NuvString& text) const;

    void SetBackgroundBlockerEnabled(bool on) { m_backgroundBlockerEnabled = on; }
    bool IsBackgroundBlockerEnabled() const { return m_backgroundBlockerEnabled; }
    NuvTextEntryField* GetTextField() const { return m_textField; }
    NuvTextEntryBlocker* GetBackgroundBlocker() const { return m_blocker; }
    NuvUITextEntryOverlay* GetOverlay() const { return m_overlay; }

    // The box's font and the text whose size sets the box's size.
    static constexpr const char* kFontName = "Helvetica";
    static constexpr float kFontSize = 32.0f;
    static constexpr const char* kSizingText = "WWWWWWWWWWWWWWWWWW";
    static constexpr float kCaretBlinkSeconds = 0.5f;

private:
    void PlaceTextField(float viewWidth, float viewHeight);
    void DrawCaretInPlace(NuvUIDrawArguments& arguments);

    NuvUIEditableTextField* m_node;                        // borrowed: the owner
    NuvTextEntryField* m_textField = nullptr;              // owned while editing
    NuvTextEntryBlocker* m_blocker = nullptr;              // owned while editing
    NuvUIEditableTextFieldDelegate* m_delegate = nullptr;  // owned; replaced at each start
    NuvUITextEntryOverlay* m_overlay = nullptr;            // owned while the box is drawn
    bool m_editing = false;
    bool m_backgroundBlockerEnabled = true;
    float m_caretClock = 0.0f;  // seconds since editing started or the text changed
};
