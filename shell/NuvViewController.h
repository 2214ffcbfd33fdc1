#pragma once
// The root view controller: records the folders, opens the view, starts the
// application, runs its frames through the frame pacer and turns mouse and
// finger input into touch events.

#include "NuvFramePacer.h"
#include "NuvPlatformEvents.h"
#include "NuvSDLTouchAdapter.h"
#include "NuvView.h"

union SDL_Event;
class NuvView;

class NuvViewController {
public:
    explicit NuvViewController(NuvFramePacer::Clock clock = nullptr);
    ~NuvViewController();
    NuvViewController(const NuvViewController&) = delete;
    NuvViewController& operator=(const NuvViewController&) = delete;

    static constexpr int kViewWidth = NuvView::kDefaultWidth;
    static constexpr int kViewHeight = NuvView::kDefaultHeight;

    // Records the bundle, private-documents and caches folders in the
    // parameters, creates the platform-event object, opens the view (when
    // openView) and starts the framework (Initialise, InitialiseRenderer).
    // Returns the start result.
    int LoadView(bool openView = true);
    // Sets the single-touch mode and starts the frame pacer.
    void ViewDidLoad();
    // First pass only: post-start the framework, then run the first frame when
    // it is initialised. Returns whether a frame ran.
    bool ViewDidLayoutSubviews();

    // One frame of the framework.
    void Update();
    int GetUpdateCount() const { return m_updateCount; }

    void SetPaused(bool paused) { m_pacer.SetPaused(paused); }
    bool GetPaused() const { return m_pacer.IsPaused(); }
    void SetFrameInterval(int interval) { m_pacer.SetFrameInterval(interval); }
    NuvFramePacer& GetPacer() { return m_pacer; }
    NuvView* GetView() const { return m_view; }

    // Text and key events go to the text box that has the keyboard; mouse
    // and finger events become touch events unless they press on a text box
    // or its blocker; focus loss cancels the held touches. False for other
    // events.
    bool HandleInputEvent(const SDL_Event& event);

private:
    NuvFramePacer m_pacer;
    NuvView* m_view = nullptr;
    bool m_laidOut = false;
    bool m_singleTouch = false;
    int m_updateCount = 0;
    NuvSDLTouchAdapter m_touchAdapter;
};
