// The application's platform half: what the desktop does for it.
#include <SDL.h>

#include "NuvLog.h"
#include "QirApplication.h"

void QirApplicationPlatform::RequestExit() {
    if (m_exitRequested) return;
    m_exitRequested = true;
    NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_INFO, "QirApplicationPlatform::RequestExit()");
    // The shell's run loop ends on the quit event, as when the window closes.
    if (SDL_WasInit(SDL_INIT_EVENTS) == 0) return;
    SDL_Event quit;
    SDL_zero(quit);
    quit.type = SDL_QUIT;
    if (SDL_PushEvent(&quit) < 0)
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_ERROR, "QirApplicationPlatform: the quit event was refused: %s",
               SDL_GetError());
}
