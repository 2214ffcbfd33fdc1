#pragma once
// Draws a text-entry box that is shown over the game, with its blocker: the
// blocker as a translucent rectangle, the box as its background rectangle
// with the box's text in the field's font, all above the rest of the UI. The
// overlay keeps its own small UI tree and manager; the box and the blocker
// stay the text-entry layer's.
//
//     NuvUITextEntryOverlay overlay;                         // while editing
//     overlay.Draw(blocker, box, font, contentScale, args);  // from the field's Draw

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

    NuvUITextEntryOverlay();
    ~NuvUITextEntryOverlay();
    NuvUITextEntryOverlay(const NuvUITextEntryOverlay&) = delete;
    NuvUITextEntryOverlay& operator=(const NuvUITextEntryOverlay&) = delete;

    // Follows the blocker (may be null) and the box as they are now and
    // submits what shows; a hidden box shows nothing. Frames are view points,
    // contentScale the pixels per point; font is borrowed.
    void Draw(const NuvTextEntryBlocker* blocker, const NuvTextEntryField& box, NuvFont* font,
              float contentScale, const NuvUIDrawArguments& arguments);

    // The overlay's nodes, for tests.
    NuvUIImage* GetBlockerNode() const { return m_blocker; }
    NuvUIImage* GetBoxNode() const { return m_box; }
    NuvUITextLine* GetTextNode() const { return m_text; }

private:
    NuvUIManager m_manager;
    NuvUINode* m_root;      // owned by the manager
    NuvUIImage* m_blocker;  // in the root
    NuvUIImage* m_box;      // in the root
    NuvUITextLine* m_text;  // in the root
};
