#pragma once
// Draws a text-entry box that is shown over the game, with its blocker: the
// blocker as a translucent rectangle, the box as its background rectangle
// with the box's text in the field's font and the caret after it, all above
// the rest of the UI. For a field edited in place (its box hidden) it draws
// the caret alone, where the field's own text ends. The overlay keeps its
// own small UI tree and manager; the box and the blocker stay the text-entry
// layer's.
//
//     NuvUITextEntryOverlay overlay;                                 // while editing
//     overlay.Draw(blocker, box, font, contentScale, caretOn, args);  // from the field's Draw

#include "NuvUIManager.h"

class NuvFont;
class NuvTextEntryBlocker;
class NuvTextEntryField;
class NuvUIImage;
class NuvUITextLine;
struct NuvUIDrawArguments;

class NuvUITextEntryOverlay {
public:
    // Above every layer the UI files use.
    static constexpr int kRenderLayer = 127;
    // Space between the box's left edge and its text, in view points.
    static constexpr float kTextInset = 8.0f;
    // The caret's width in pixels, and its height as a share of the box's.
    static constexpr float kCaretWidth = 2.0f;
    static constexpr float kCaretHeightShare = 0.7f;

    NuvUITextEntryOverlay();
    ~NuvUITextEntryOverlay();
    NuvUITextEntryOverlay(const NuvUITextEntryOverlay&) = delete;
    NuvUITextEntryOverlay& operator=(const NuvUITextEntryOverlay&) = delete;

    // Follows the blocker (may be null) and the box as they are now and
    // submits what shows; a hidden box shows nothing. Frames are view points,
    // contentScale the pixels per point; font is borrowed.
    // caretOn: the caret is in the shown half of its blink.
    void Draw(const NuvTextEntryBlocker* blocker, const NuvTextEntryField& box, NuvFont* font,
              float contentScale, bool caretOn, const NuvUIDrawArguments& arguments);
    // The caret alone: a bar from top (screen pixels) down height pixels.
    void DrawCaret(const NuvVector3& top, float height, const NuvColour& colour,
                   const NuvUIDrawArguments& arguments);

    // The overlay's nodes, for tests.
    NuvUIImage* GetBlockerNode() const { return m_blocker; }
    NuvUIImage* GetBoxNode() const { return m_box; }
    NuvUITextLine* GetTextNode() const { return m_text; }
    NuvUIImage* GetCaretNode() const { return m_caret; }

private:
    NuvUIManager m_manager;
    NuvUINode* m_root;      // owned by the manager
    NuvUIImage* m_blocker;  // in the root
    NuvUIImage* m_box;      // in the root
    NuvUITextLine* m_text;  // in the root
    NuvUIImage* m_caret;    // in the root
};
