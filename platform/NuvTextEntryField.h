#pragma once
// A text-entry box over the game's view: the stand-in for the platform's text
// field and its keyboard. It sits at a frame in view points, is shown or
// hidden, holds a UTF-8 text, and while it is first responder takes typed text
// and keys, asking its delegate before every change.
//
//     NuvTextEntryField* field = NuvTextEntryLayer::Get()->CreateField();  // caller deletes
//     field->SetText("Ada");
//     field->SetFrame({10, 20, 200, 40});
//     field->SetDelegate(&delegate);                                       // borrowed
//     field->AddToView();
//     field->BecomeFirstResponder();                                       // keyboard up
//     ...
//     field->ResignFirstResponder();                                       // DidEndEditing
//     field->RemoveFromView();
//
// Deleting a field takes it off the view without telling the delegate.

#include <cstdint>

#include "NuvColour.h"
#include "NuvString.h"

class INuvTextEntryDelegate;
class NuvTextEntryLayer;

// A rectangle in view points, origin top left.
struct NuvTextEntryRect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;

    bool Contains(float px, float py) const {
        return px >= x && py >= y && px < x + width && py < y + height;
    }
};

class NuvTextEntryField {
public:
    // Keyboard kinds, numbered as the platform numbers them.
    enum KeyboardType : int32_t { KEYBOARD_DEFAULT = 0, KEYBOARD_NAME_PHONE_PAD = 6, KEYBOARD_EMAIL = 7 };
    enum ReturnKeyType : int32_t { RETURN_KEY_DEFAULT = 0, RETURN_KEY_DONE = 9 };
    enum AutocorrectionType : int32_t { AUTOCORRECTION_DEFAULT = 0, AUTOCORRECTION_NO = 1 };
    enum BorderStyle : int32_t { BORDER_NONE = 0, BORDER_ROUNDED_RECT = 3 };

    explicit NuvTextEntryField(NuvTextEntryLayer* layer) : m_layer(layer) {}
    virtual ~NuvTextEntryField();
    NuvTextEntryField(const NuvTextEntryField&) = delete;
    NuvTextEntryField& operator=(const NuvTextEntryField&) = delete;

    // ---- appearance ----------------------------------------------------------
    virtual void SetFrame(const NuvTextEntryRect& frame) { m_frame = frame; }
    const NuvTextEntryRect& GetFrame() const { return m_frame; }
    virtual void SetHidden(bool hidden) { m_hidden = hidden; }
    bool IsHidden() const { return m_hidden; }
    virtual void SetText(const NuvString& text) { m_text = text; }
    const NuvString& GetText() const { return m_text; }
    void SetTextColour(const NuvColour& colour) { m_textColour = colour; }
    const NuvColour& GetTextColour() const { return m_textColour; }
    void SetBackgroundColour(const NuvColour& colour) { m_backgroundColour = colour; }
    const NuvColour& GetBackgroundColour() const { return m_backgroundColour; }
    void SetFont(const NuvString& name, float size) {
        m_fontName = name;
        m_fontSize = size;
    }
    const NuvString& GetFontName() const { return m_fontName; }
    float GetFontSize() const { return m_fontSize; }
    void SetKeyboardType(int32_t type) { m_keyboardType = type; }
    int32_t GetKeyboardType() const { return m_keyboardType; }
    void SetReturnKeyType(int32_t type) { m_returnKeyType = type; }
    int32_t GetReturnKeyType() const { return m_returnKeyType; }
    void SetAutocorrectionType(int32_t type) { m_autocorrectionType = type; }
    int32_t GetAutocorrectionType() const { return m_autocorrectionType; }
    void SetBorderStyle(int32_t style) { m_borderStyle = style; }
    int32_t GetBorderStyle() const { return m_borderStyle; }
    void SetDelegate(INuvTextEntryDelegate* delegate) { m_delegate = delegate; }
    INuvTextEntryDelegate* GetDelegate() const { return m_delegate; }

    // ---- view and keyboard -----------------------------------------------------
    // On the view: drawn (unless hidden) and catching touches in its frame.
    void AddToView();
    // Leaves the view; a first responder resigns first.
    void RemoveFromView();
    bool IsOnView() const { return m_onView; }
    // Takes the keyboard from any other field; false when not on the view.
    virtual bool BecomeFirstResponder();
    // Gives the keyboard up and tells the delegate DidEndEditing.
    virtual void ResignFirstResponder();
    bool IsFirstResponder() const;

    // ---- input (what the keyboard delivers) ---------------------------------------
    // Asks the delegate about replacing [start, start + length) and applies
    // the change when it agrees. Ranges past the end are clipped.
    void ReplaceCharacters(size_t start, size_t length, const char* replacement);
    // Typed text goes to the end of the text.
    void InsertText(const char* text);
    // Deletes the last character (all of its UTF-8 bytes).
    void DeleteBackward();
    // The return key: asks the delegate.
    void Return();

    // text with the bytes [start, start + length) replaced; a range past the
    // end is clipped to it.
    static NuvString Replaced(const NuvString& text, size_t start, size_t length, const char* replacement);

protected:
    NuvTextEntryLayer* m_layer;  // borrowed

private:
    NuvTextEntryRect m_frame;
    bool m_hidden = false;
    NuvString m_text;
    NuvColour m_textColour{0.0f, 0.0f, 0.0f, 1.0f};
    NuvColour m_backgroundColour{1.0f, 1.0f, 1.0f, 1.0f};
    NuvString m_fontName;
    float m_fontSize = 17.0f;
    int32_t m_keyboardType = KEYBOARD_DEFAULT;
    int32_t m_returnKeyType = RETURN_KEY_DEFAULT;
    int32_t m_autocorrectionType = AUTOCORRECTION_DEFAULT;
    int32_t m_borderStyle = BORDER_NONE;
    INuvTextEntryDelegate* m_delegate = nullptr;
    bool m_onView = false;
};
