#pragma once
// A plain coloured rectangle of the text-entry layer that only catches
// touches, so that nothing behind it reaches the game while a text is typed.
//
//     NuvTextEntryBlocker* blocker = layer->CreateBlocker({0, 0, w, h}, {0, 0, 0, 0.6f});  // caller deletes
//     blocker->AddToView();
//     ...
//     blocker->RemoveFromView();

#include "NuvColour.h"
#include "NuvTextEntryField.h"

class NuvTextEntryLayer;

class NuvTextEntryBlocker {
public:
    NuvTextEntryBlocker(NuvTextEntryLayer* layer, const NuvTextEntryRect& frame, const NuvColour& colour)
        : m_layer(layer), m_frame(frame), m_colour(colour) {}
    // Leaves the view.
    ~NuvTextEntryBlocker();
    NuvTextEntryBlocker(const NuvTextEntryBlocker&) = delete;
    NuvTextEntryBlocker& operator=(const NuvTextEntryBlocker&) = delete;

    void AddToView();
    void RemoveFromView();
    bool IsOnView() const { return m_onView; }
    const NuvTextEntryRect& GetFrame() const { return m_frame; }
    const NuvColour& GetColour() const { return m_colour; }

private:
    NuvTextEntryLayer* m_layer;  // borrowed
    NuvTextEntryRect m_frame;
    NuvColour m_colour;
    bool m_onView = false;
};
