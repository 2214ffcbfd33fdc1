/*
 * Feeds SDL events to the focused text box and tells the caller which of them to keep from the
 * game. HandleEvent asks for the first responder: text and keys go to it, while pointer events go
 * through CatchPress whether or not a box has focus. The composition text is shared by the event
 * handling and the keyboard calls, and it decides who gets Backspace. The view size turns finger
 * positions into points.
 */
#include "NuvSDLTextEntryLayer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "NuvView.h"

NuvSDLTextEntryLayer* NuvSDLTextEntryLayer::Get() {
    static NuvSDLTextEntryLayer s_layer;
    return &s_layer;
}

void NuvSDLTextEntryLayer::SetViewSize(float width, float height, float contentScale) {
    m_width = width;
    m_height = height;
    m_contentScale = contentScale;
}

// The result is above zero on each path, which lets GetViewSize divide by it.
float NuvSDLTextEntryLayer::GetContentScale() const {
    if (m_contentScale > 0.0f) return m_contentScale;
    const NuvView* view = NuvView::GetMain();
    const float scale = view ? view->GetContentScale() : 1.0f;
    return scale > 0.0f ? scale : 1.0f;
}

void NuvSDLTextEntryLayer::GetViewSize(float& width, float& height) const {
    width = m_width;
    height = m_height;
    // Both set sizes must be positive to count. Otherwise the main view's drawable size is used:
    // 2048 by 1536 pixels at scale 2 give 1024 by 768 points.
    if (width > 0.0f && height > 0.0f) return;
    width = (float)NuvView::kDefaultWidth;
    height = (float)NuvView::kDefaultHeight;
    if (const NuvView* view = NuvView::GetMain()) {
        int w = 0, h = 0;
        view->GetDrawableSize(w, h);
        const float scale = GetContentScale();
        if (w > 0 && h > 0) {
            width = (float)w / scale;
            height = (float)h / scale;
        }
    }
}

void NuvSDLTextEntryLayer::GetViewFrameSize(float& width, float& height) const {
    GetViewSize(width, height);
}

void NuvSDLTextEntryLayer::ShowKeyboard(NuvTextEntryField* field) {
    m_composition.clear();
    // Input methods place their candidate window by this rectangle.
    const NuvTextEntryRect& frame = field->GetFrame();
    SDL_Rect rect{(int)std::lround(frame.x), (int)std::lround(frame.y), (int)std::lround(frame.width),
                  (int)std::lround(frame.height)};
    SDL_SetTextInputRect(&rect);
    SDL_StartTextInput();
}

void NuvSDLTextEntryLayer::HideKeyboard() {
    m_composition.clear();
    SDL_StopTextInput();
}

bool NuvSDLTextEntryLayer::HandleEvent(const SDL_Event& event) {
    NuvTextEntryField* field = GetFirstResponder();
    switch (event.type) {
        case SDL_TEXTINPUT:
            if (!field) return false;
            // Committed text replaces the composition; left in place, it would keep Backspace from
            // the field.
            m_composition.clear();
            field->InsertText(event.text.text);
            return true;
        case SDL_TEXTEDITING:
            if (!field) return false;
            m_composition = event.edit.text;
            return true;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            if (!field) return false;
            if (event.type == SDL_KEYDOWN) {
                switch (event.key.keysym.sym) {
                    case SDLK_RETURN:
                    case SDLK_KP_ENTER:
                        // A held Return counts once, while a held Backspace goes on deleting.
                        if (!event.key.repeat) field->Return();
                        break;
                    case SDLK_BACKSPACE:
                        // While composing, the input method edits its own text.
                        if (m_composition.empty()) field->DeleteBackward();
                        break;
                    default:
                        break;
                }
            }
            // Other keys and releases are used up too, so a space typed into a box is not also
            // taken as a game key.
            return true;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            // SDL can also report touches as mouse events under this id; the finger cases handle
            // those presses.
            if (event.button.which == SDL_TOUCH_MOUSEID) return false;
            return CatchPress(kMousePress, event.type == SDL_MOUSEBUTTONDOWN, event.type == SDL_MOUSEBUTTONUP,
                              (float)event.button.x, (float)event.button.y);
        case SDL_MOUSEMOTION:
            if (event.motion.which == SDL_TOUCH_MOUSEID) return false;
            return CatchPress(kMousePress, false, false, (float)event.motion.x, (float)event.motion.y);
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            float w = 0.0f, h = 0.0f;
            GetViewSize(w, h);
            // Finger positions come as fractions of the window: an x of 0.5 in a view 1024 points
            // wide is 512.
            return CatchPress(event.tfinger.fingerId, event.type == SDL_FINGERDOWN,
                              event.type == SDL_FINGERUP, event.tfinger.x * w, event.tfinger.y * h);
        }
        default:
            return false;
    }
}

bool NuvSDLTextEntryLayer::CatchPress(int64_t press, bool down, bool up, float x, float y) {
    // A press is kept from the game as a whole: when it began on a blocker or
    // a shown box its moves and release are kept too, and a press that began
    // elsewhere is let through to its end.
    if (down) {
        if (!CatchesPoint(x, y)) return false;
        m_caughtPresses.insert(press);
        return true;
    }
    // Read before the erase, so that the release itself is still kept. Finger 7 pressed on a box
    // enters the set, its moves return true, and its release returns true and takes it out.
    const bool caught = m_caughtPresses.count(press) != 0;
    if (up) m_caughtPresses.erase(press);
    return caught;
}
