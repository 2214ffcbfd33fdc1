/*
 * Turns SDL key events into two held buttons and a queue of UI actions. HandleEvent runs as events
 * arrive and notes which keys hold a button; Update turns those notes into the previous and
 * current values of the button records. The UI actions wait in a list of their own until
 * TakeUIActions empties it. BuildMapping fills a mapping inside the object at construction, and
 * Attach registers it, hangs the controller under the touch controller and applies the mapping.
 */
#include "NuvSDLKeyboardMouseController.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "NuvLog.h"

namespace {
NuvSDLKeyboardMouseController* s_instance = nullptr;

// Stores the distance from the field itself to its target: a field at address 100 with its target
// at 140 holds 40. A copy of the whole image keeps these distances right, but a record copied out
// alone would point astray.
void Point(NuvSelfRelativeOffset& field, const void* target) {
    field.offset = (int32_t)(reinterpret_cast<const char*>(target) - reinterpret_cast<const char*>(&field));
}

template <size_t N>
const char* Text(char (&to)[N], const char* text) {
    // Writes at most N - 1 characters and leaves the last byte alone; the text ends in a zero
    // because m_image starts zeroed.
    std::strncpy(to, text, N - 1);
    return to;
}
}  // namespace

NuvSDLKeyboardMouseController::NuvSDLKeyboardMouseController() : NuvController(-1, 0) {
    // Update relies on records for indexes 0 and 1, so both buttons must be added here.
    AddButton(0);
    AddButton(0);
    BuildMapping();
    s_instance = this;
}

NuvSDLKeyboardMouseController::~NuvSDLKeyboardMouseController() {
    // An older instance going away must not unset a newer one.
    if (s_instance == this) s_instance = nullptr;
}

NuvSDLKeyboardMouseController* NuvSDLKeyboardMouseController::Get() {
    return s_instance;
}

void NuvSDLKeyboardMouseController::BuildMapping() {
    MappingImage& m = m_image;
    Point(m.record.name, Text(m.name, kMappingName));
    Point(m.record.groups, m.groups);
    m.record.groupCount = 2;
    const char* controllerClass = Text(m.controllerClass, "NuviOSTouchController");
    const char* input = Text(m.input, kInputName);
    const char* actions[2] = {Text(m.jumpAction, "SP_JUMP"), Text(m.dashAction, "SP_DASH")};
    const char* values[2] = {Text(m.jumpValue, "JUMP"), Text(m.dashValue, "DASH")};
    for (int i = 0; i < 2; ++i) {
        Point(m.groups[i].actionName, actions[i]);
        Point(m.groups[i].bindings, &m.bindings[i]);
        m.groups[i].bindingCount = 1;
        Point(m.bindings[i].controllerClassName, controllerClass);
        Point(m.bindings[i].inputName, input);
        Point(m.bindings[i].inputValueName, values[i]);
    }
}

bool NuvSDLKeyboardMouseController::Attach(NuvController* touchController, NuvControlActionManager* actions) {
    // A refused mapping returns before AddChild, so a failed call leaves the touch controller as
    // it was.
    if (!touchController || !actions || !actions->AddMapping(GetMapping())) {
        NuvLog(LOGCHANNEL_CONTROLLER, LOGTYPE_WARN, "NuvSDLKeyboardMouseController: keys not bound");
        return false;
    }
    touchController->AddChild(this);
    actions->ApplyMapping(kMappingName, 0);
    return true;
}

// The names are the input value names that BuildMapping writes into the bindings; change them
// together.
int NuvSDLKeyboardMouseController::GetInputIndex(const char* name) const {
    if (name && std::strcmp(name, "JUMP") == 0) return BUTTON_JUMP;
    if (name && std::strcmp(name, "DASH") == 0) return BUTTON_DASH;
    return -1;
}

void NuvSDLKeyboardMouseController::Press(int button, uint32_t source) {
    // A second key on a button already held is no new press.
    if (m_held[button] == 0)
        if (NuvControllerButton* record = GetButtonRecord(button)) ++record->presses;
    // With Space (1) and Up (2) down the mask is 3; letting go of Space leaves 2, so the button
    // stays held until Up is released too.
    m_held[button] |= source;
    m_pressedSinceUpdate[button] = true;
}

void NuvSDLKeyboardMouseController::Release(int button, uint32_t source) {
    m_held[button] &= ~source;
}

void NuvSDLKeyboardMouseController::AddUIAction(UIAction action) {
    if (m_uiActions.size() >= kMaxUIActions) m_uiActions.erase(m_uiActions.begin());
    m_uiActions.push_back(action);
}

void NuvSDLKeyboardMouseController::HandleEvent(const SDL_Event& event) {
    switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            // SDL repeats the down event of a held key; without this a held arrow would fill the
            // UI list.
            if (event.key.repeat) return;
            if (event.key.keysym.sym == SDLK_ESCAPE) {
                if (event.type == SDL_KEYDOWN) AddUIAction(UI_ACTION_BACK);
                return;
            }
            if (event.key.keysym.sym == SDLK_DOWN) {
                if (event.type == SDL_KEYDOWN) AddUIAction(UI_ACTION_DOWN);
                return;
            }
            if (event.key.keysym.sym == SDLK_LEFT) {
                if (event.type == SDL_KEYDOWN) AddUIAction(UI_ACTION_LEFT);
                return;
            }
            if (event.key.keysym.sym == SDLK_RETURN || event.key.keysym.sym == SDLK_KP_ENTER) {
                if (event.type == SDL_KEYDOWN) AddUIAction(UI_ACTION_ACCEPT);
                return;
            }
            if (event.type == SDL_KEYDOWN) {
                // Up and Right also hold the jump and the dash below.
                if (event.key.keysym.sym == SDLK_UP) AddUIAction(UI_ACTION_UP);
                if (event.key.keysym.sym == SDLK_RIGHT) AddUIAction(UI_ACTION_RIGHT);
            }
            // Space and Up keep this default and set just their source bit; keys without a source
            // return before Press or Release.
            int button = BUTTON_JUMP;
            uint32_t source = 0;
            switch (event.key.keysym.sym) {
                case SDLK_SPACE:
                    source = SOURCE_SPACE;
                    break;
                case SDLK_UP:
                    source = SOURCE_UP;
                    break;
                case SDLK_RIGHT:
                    button = BUTTON_DASH, source = SOURCE_RIGHT;
                    break;
                case SDLK_LSHIFT:
                    button = BUTTON_DASH, source = SOURCE_LEFT_SHIFT;
                    break;
                case SDLK_RSHIFT:
                    button = BUTTON_DASH, source = SOURCE_RIGHT_SHIFT;
                    break;
                default:
                    return;
            }
            if (event.type == SDL_KEYDOWN)
                Press(button, source);
            else
                Release(button, source);
            return;
        }
        case SDL_MOUSEWHEEL: {
            // One action a notch; a flipped wheel reports its turns reversed.
            int notches = event.wheel.y;
            if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
            // The cast comes before the minus because kMaxUIActions is unsigned. More than 32
            // notches would just push earlier ones out of the list, so 100 is cut to 32.
            notches = std::clamp(notches, -int(kMaxUIActions), int(kMaxUIActions));
            // A y of -2 adds two DOWN actions, or two UP actions when the wheel is flipped.
            for (; notches > 0; --notches) AddUIAction(UI_ACTION_UP);
            for (; notches < 0; ++notches) AddUIAction(UI_ACTION_DOWN);
            return;
        }
        case SDL_WINDOWEVENT:
            // Keys released while another window has focus never arrive.
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                // m_pressedSinceUpdate is left alone, so a key tapped just before the focus went
                // still counts in the next Update.
                m_held[BUTTON_JUMP] = m_held[BUTTON_DASH] = 0;
            }
            return;
        default:
            return;
    }
}

void NuvSDLKeyboardMouseController::Update(float dt) {
    for (int i = 0; i < 2; ++i) {
        NuvControllerButton* button = GetButtonRecord(i);
        // Must come before current is overwritten. A tap between two updates gives a current of
        // 1000 in the first and 0 in the next, with previous one update behind.
        button->previous = button->current;
        button->current = m_held[i] || m_pressedSinceUpdate[i] ? kHeldValue : 0;
        m_pressedSinceUpdate[i] = false;
    }
    NuvController::Update(dt);
}
