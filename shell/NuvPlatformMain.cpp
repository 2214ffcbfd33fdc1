#include "NuvPlatformMain.h"

#include <SDL.h>

#include <cstdlib>
#include <strings.h>

#include <cstring>
#include <string>

#include "NuvAppDelegate.h"
#include "NuvFolderLock.h"
#include "NuvFramework.h"
#include "NuvLog.h"
#include "NuvMainRunLoop.h"
#include "NuvPlatformEvents.h"
#include "NuvPlatformFolders.h"
#include "QirCommandLine.h"
#include "QirLinuxCloudKeyValueStore.h"

namespace {
const char kUrlScheme[] = "zov2:";
}  // namespace

const char* NuvFindLaunchURL(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (argv[i] && strncasecmp(argv[i], kUrlScheme, sizeof(kUrlScheme) - 1) == 0) return argv[i];
    }
    return nullptr;
}

namespace {
// --frames=N ends the run after N frames (0: run until closed). The value was
// checked at start (QirLaunchOptions).
long FrameLimit() {
    const QirCommandLine* commandLine = QirCommandLine::Get();
    const NuvNamedValue* option = commandLine ? commandLine->GetOption("frames") : nullptr;
    const char* text = option ? option->GetText() : nullptr;
    return text ? std::strtol(text, nullptr, 10) : 0;
}

// SDL falls back to a driver without a window when no display answers; unless
// that was asked for (SDL_VIDEODRIVER), the person is told the game runs
// headless.
void ReportHeadless() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0)) return;
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (asked && asked[0]) return;
    const char* display = std::getenv("DISPLAY");
    if (!display || !display[0]) display = std::getenv("WAYLAND_DISPLAY");
    if (display && display[0])
        NuvLog(LOGCHANNEL_GFX, LOGTYPE_WARN, "zovrun2: no display at %s: running headless", display);
    else
        NuvLog(LOGCHANNEL_GFX, LOGTYPE_WARN, "zovrun2: no display: running headless");
}
}  // namespace

int NuvApplicationMain(int argc, char** argv) {
    const long frameLimit = FrameLimit();
    // One game on a home folder at a time, held from here to the end (the
    // system lets go of it however the game ends): a second would write the
    // same profile, downloads and server database.
    NuvFolderLock homeLock;
    const std::string home = NuvPlatformFolders::GetHomeRoot();
    const NuvFolderLock::Result locked = home.empty() ? NuvFolderLock::kFailed : homeLock.Take(home, 0755);
    if (locked == NuvFolderLock::kHeld) {
        NuvLog(LOGCHANNEL_FILE, LOGTYPE_ERROR,
               "zovrun2: the home folder '%s' %s; one game runs on a home folder at a time", home.c_str(),
               homeLock.GetProblem().c_str());
        return 2;
    }
    if (locked == NuvFolderLock::kFailed && !home.empty())
        NuvLog(LOGCHANNEL_FILE, LOGTYPE_WARN,
               "zovrun2: the home folder '%s' %s; nothing keeps a second game off it", home.c_str(),
               homeLock.GetProblem().c_str());
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_ERROR, "zovrun2: SDL could not start: %s", SDL_GetError());
        return 1;
    }
    ReportHeadless();

    NuvAppDelegate* delegate = new NuvAppDelegate(new NuvViewController());
    delegate->DidFinishLaunching(true, NuvFindLaunchURL(argc, argv));
    NuvViewController* controller = delegate->GetViewController();
    int status = 0;
    if (!controller->GetView()) {
        NuvLog(LOGCHANNEL_GFX, LOGTYPE_ERROR, "zovrun2: no window with an OpenGL ES 2.0 context: %s",
               SDL_GetError());
        status = 1;
    }

    long frames = controller->GetUpdateCount();
    while (status == 0 && !delegate->IsQuitRequested()) {
        if (frameLimit > 0 && frames >= frameLimit) break;
        NuvFramePacer& pacer = controller->GetPacer();
        SDL_Event event;
        const int wait = pacer.GetWaitMilliseconds();
        // Paused: sleep until an event comes; otherwise until the next frame.
        int got = wait < 0 ? SDL_WaitEvent(&event)
                           : (wait > 0 ? SDL_WaitEventTimeout(&event, wait) : SDL_PollEvent(&event));
        while (got) {
            if (!delegate->HandleEvent(event)) break;
            got = SDL_PollEvent(&event);
        }
        if (delegate->IsQuitRequested()) break;
        if (pacer.IsFrameDue()) {
            // The run loop's other source: changes other devices made in the cloud.
            QirLinuxCloudKeyValueStore::PollAll();
            // Payment queue, HTTP transfers and payload extraction.
            NuvMainRunLoop::RunOnce();
            controller->Update();
            pacer.FrameDone();
            delegate->FrameDone();
            ++frames;
        }
    }

    delegate->Terminate();
    if (NuvFramework* framework = NuvFramework::GetGlobal()) framework->Shutdown();
    delete delegate;
    NuvPlatformEvents::Destroy();
    SDL_Quit();
    return status;
}
