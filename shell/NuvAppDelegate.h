#pragma once
// The application delegate: launches the view controller and turns window
// and quit events into the four life-cycle messages (3 will resign active,
// 2 did enter background, 1 will enter foreground, 4 did become active) and
// the termination message.
//
//   Active --focus lost--> Inactive (3)          Inactive --focus gained--> Active (4)
//   Active --minimise--> Background (3, 2)       Inactive --minimise--> Background (2)
//   Background --restore or focus--> Active (1, 4)
//   quit: walk to Background, then termination (type 4).
// The launch sends 4 once after the first frame even when no focus event comes.

#include "NuvViewController.h"

union SDL_Event;

enum class NuvLifeState {
    Active,
    Inactive,
    Background,
};

class NuvAppDelegate {
public:
    // Owns the view controller.
    explicit NuvAppDelegate(NuvViewController* controller);
    ~NuvAppDelegate();
    NuvAppDelegate(const NuvAppDelegate&) = delete;
    NuvAppDelegate& operator=(const NuvAppDelegate&) = delete;

    // Loads the controller's view (opening the window when openView), fires
    // OnLaunchOptions (with no options), runs the first layout, which runs
    // the first frame, then opens url when one is given (the desktop's
    // "zov2:" link the game was started with). Returns true.
    bool DidFinishLaunching(bool openView = true, const char* url = nullptr);
    // An opened URL: fires OnOpenURL with a handled flag that starts false
    // and returns the flag; false without the platform-event object. The
    // source application and the annotation may be null.
    bool OpenURL(const char* url, const char* sourceApplication = nullptr, const char* annotation = nullptr);
    // Called after every frame the loop ran; the first one completes the launch.
    void FrameDone();

    // Window, quit and input events. Returns false once quit was asked.
    bool HandleEvent(const SDL_Event& event);
    // Walks to the background and sends the termination message (once).
    void Terminate();
    bool IsQuitRequested() const { return m_quitRequested; }

    NuvLifeState GetState() const { return m_state; }
    bool IsLaunched() const { return m_launched; }
    NuvViewController* GetViewController() const { return m_controller; }

    // The platform's life-cycle calls.
    void ApplicationWillResignActive();
    void ApplicationDidEnterBackground();
    void ApplicationWillEnterForeground();
    void ApplicationDidBecomeActive();
    void ApplicationWillTerminate();

private:
    void FocusGained();
    void FocusLost();
    void Minimised();
    void Restored();

    NuvViewController* m_controller;
    NuvLifeState m_state = NuvLifeState::Inactive;
    bool m_launched = false;
    bool m_quitRequested = false;
    bool m_terminated = false;
};
