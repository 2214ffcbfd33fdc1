#pragma once
// A text line that the user edits through a text-entry box and its keyboard.
// A touch that ends on it, the action input, a mouse click or the script
// method "StartEditingText" opens the box; Done, the end of editing,
// "StopEditingText" or deleting the node closes it.
//
//     <NuvUIEditableTextField><name>player_name</name><font_resource>font_regular</font_resource>
//         <max_characters>12</max_characters><edit_inplace>false</edit_inplace>
//         <keyboard_type>EMAIL</keyboard_type>
//     </NuvUIEditableTextField>
//
// Every change typed is filtered: a text longer than "max_characters" bytes
// (a negative limit is no limit) or whose last character the font has no
// glyph for is refused. Every SetText tells the manager's event handler
// OnTextChanged. With "edit_inplace" the box lies hidden over the node, which
// shows the text as it is typed; otherwise it is shown at a fixed place over
// a darkened screen. The edit state lives in the editor the node owns.

#include <cstdint>

#include "NuvUITextLine.h"

class NuvUIEditableTextFieldImp;

class NuvUIEditableTextField : public NuvUITextLine {
    NUV_RUNTIME_TYPE(NuvUIEditableTextField, NuvUITextLine)
public:
    NuvUIEditableTextField();
    // Stops editing first.
    ~NuvUIEditableTextField() override;

    // Registers the class, its attributes and script methods (after NuvUITextLine).
    static void RegisterClass(NuvTypeRegistry* registry);

    // ---- attributes -------------------------------------------------------------
    int32_t GetMaxCharacters() const { return m_maxCharacters; }
    void SetMaxCharacters(int32_t bytes) { m_maxCharacters = bytes; }
    bool GetEditInPlace() const { return m_editInPlace != 0; }
    void SetEditInPlace(bool on) { m_editInPlace = on ? 1 : 0; }
    const NuvString& GetNextField() const { return m_nextField; }
    void SetNextField(const NuvString& name) { m_nextField = name; }
    const NuvString& GetPrevField() const { return m_prevField; }
    void SetPrevField(const NuvString& name) { m_prevField = name; }
    // "EMAIL" and "PHONE" (exactly) choose those keyboards; anything else the default one.
    const NuvString& GetKeyboardType() const { return m_keyboardType; }
    void SetKeyboardType(const NuvString& type) { m_keyboardType = type; }

    // ---- script methods ---------------------------------------------------------
    void StartEditingText();
    // Stops and reports OnTextChanged once more.
    void StopEditingText();
    bool IsEditingText() const;
    // Whether the next start of editing puts a blocker behind the box.
    void SetEnableBackgroundBlocker(bool on);

    NuvUIEditableTextFieldImp* GetEditor() const { return m_editor; }
    // The manager's event handler, or null.
    INuvUIEventHandler* GetEventHandler() const;

    // ---- node and text ----------------------------------------------------------
    void SetText(const NuvString& text) override;
    void ResetHitRect() override;
    bool ProcessActions(const NuvUIActionList& actions) override;
    bool ProcessMouse(const NuvUIMouseEvent& event) override;
    bool ProcessTouch(const NuvUITouchEvent& touch) override;
    // The line, then the editor's box (or in place its caret) while editing.
    void Draw(NuvUIDrawArguments& arguments) override;
    // Runs the caret's blink.
    void Update(const NuvTimeStep& step) override;
    void CopyFrom(const NuvUINode& other) override;

private:
    NuvUIEditableTextFieldImp* m_editor;  // owned
    // Unset in UI files: no limit and the box at its fixed place.
    int32_t m_maxCharacters = -1;
    uint8_t m_editInPlace = 0;
    NuvString m_nextField;
    NuvString m_prevField;
    NuvString m_keyboardType;
    uint8_t m_notifying = 0;
};
