#pragma once

#include "NuvObservable.h"

// Message record broadcast by the framework to its observers.
struct NUV_FRAMEWORK_MESSAGE {
    int type;    // NUV_FRAMEWORK_MESSAGE_APPSTATE or NUV_FRAMEWORK_MESSAGE_TERMINATE
    void* data;  // APPSTATE: points to an int holding a NUV_APPSTATE_* value; TERMINATE: null
};

enum {
    NUV_FRAMEWORK_MESSAGE_APPSTATE = 1,
    NUV_FRAMEWORK_MESSAGE_TERMINATE = 4,
};

enum {
    NUV_APPSTATE_WILL_ENTER_FOREGROUND = 1,
    NUV_APPSTATE_DID_ENTER_BACKGROUND = 2,
    NUV_APPSTATE_WILL_RESIGN_ACTIVE = 3,
    NUV_APPSTATE_DID_BECOME_ACTIVE = 4,
};

using NuvFrameworkObserver = NuvObserver<NUV_FRAMEWORK_MESSAGE>;

// The application seam driven by the platform shell. Exactly one instance exists
// per process; the constructor publishes it and the destructor withdraws it.
class NuvFramework : public NuvObservable<NUV_FRAMEWORK_MESSAGE> {
public:
    NuvFramework();
    // Destroys the global resource set when the framework was initialised.
    virtual ~NuvFramework();

    // One display frame; the base does nothing.
    virtual void Tick();
    // Seeds the C pseudo-random generator from the calendar time; returns 1.
    virtual int Initialise();
    virtual int InitialiseRenderer();
    virtual int PostInitialise();
    // Destroys the global resource set; overrides release what they built and
    // then call the base.
    virtual void Shutdown();

    // Called once by the shell when its view has loaded. Runs Initialise and,
    // only when that returned exactly 1, InitialiseRenderer. Returns 1 when both
    // succeeded, else 0.
    int Start();

    // Called by the shell on its first layout pass. Runs PostInitialise, sets
    // the initialised flag when it returned exactly 1, marks the framework as
    // post-started and returns 0.
    int PostStart();

    bool IsInitialised() const { return m_initialised; }
    bool IsPostStarted() const { return m_postStarted; }

    // The process-wide framework, or null when none exists.
    static NuvFramework* GetGlobal();

protected:
    void SetInitialised(bool initialised) { m_initialised = initialised; }
    // An application that asks to exit clears the post-started flag.
    void SetPostStarted(bool postStarted) { m_postStarted = postStarted; }

private:
    bool m_initialised = false;
    bool m_postStarted = false;
};
