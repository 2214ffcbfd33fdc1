// SDL input events as the platform shell receives them, made by tests.
#pragma once

#include <SDL.h>

namespace sdltest {

// A left-button press or release, or a motion with the given buttons held
// (state); ms is the event's timestamp.
inline SDL_Event Mouse(Uint32 type, int x, int y, Uint32 ms = 0, Uint32 state = SDL_BUTTON_LMASK) {
    SDL_Event e;
    SDL_zero(e);
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.timestamp = ms;
        e.motion.x = x;
        e.motion.y = y;
        e.motion.state = state;
    } else {
        e.button.timestamp = ms;
        e.button.x = x;
        e.button.y = y;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.clicks = 1;
    }
    return e;
}

// A key press or release (repeat: SDL's auto-repeat of a held key); ms is
// the event's timestamp.
inline SDL_Event Key(Uint32 type, SDL_Keycode sym, bool repeat = false, Uint32 ms = 0) {
    SDL_Event e;
    SDL_zero(e);
    e.type = type;
    e.key.timestamp = ms;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.sym = sym;
    return e;
}

}  // namespace sdltest
