#pragma once
// The text-entry layer over SDL: the first responder gets SDL text input
// (SDL_StartTextInput), typed text arrives as SDL_TEXTINPUT, an input
// method's unfinished composition as SDL_TEXTEDITING, and the keys Return
// (Done), keypad Enter and Backspace as key events. While a box is first
// responder every key event goes to it; presses that begin on a blocker or
// a shown box are kept from the game.
//
//     NuvSDLTextEntryLayer* layer = NuvSDLTextEntryLayer::Get();
//     if (layer->HandleEvent(event)) continue;    // before the touch adapter

#include <cstdint>
#include <set>

#include "NuvTextEntryLayer.h"

union SDL_Event;

class NuvSDLTextEntryLayer : public NuvTextEntryLayer {
public:
    // The process's SDL layer.
    static NuvSDLTextEntryLayer* Get();

    // Sets the view size in points and the content scale; unset (0), they
    // are read from the main view (or the default view size at scale 1).
    void SetViewSize(float width, float height, float contentScale);

    void GetViewFrameSize(float& width, float& height) const override;
    float GetContentScale() const override;

    // Text, key, mouse and finger events; true when the layer used the event
    // up (nothing else should see it).
    bool HandleEvent(const SDL_Event& event);
    // The input method's text still being composed (not yet part of the text).
    const NuvString& GetComposition() const { return m_composition; }

protected:
    void ShowKeyboard(NuvTextEntryField* field) override;
    void HideKeyboard() override;

private:
    static constexpr int64_t kMousePress = -1;

    // The landscape size of the view in points.
    void GetViewSize(float& width, float& height) const;
    // Whether a press event (mouse button or finger) is kept from the game.
    bool CatchPress(int64_t press, bool down, bool up, float x, float y);

    float m_width = 0.0f;
    float m_height = 0.0f;
    float m_contentScale = 0.0f;
    NuvString m_composition;
    std::set<int64_t> m_caughtPresses;
};
