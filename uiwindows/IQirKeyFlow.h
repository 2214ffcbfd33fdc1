#pragma once
// The flow's own answer to the back key where no window answers it (the
// game's: a pause, the way back out of its pause and settings menus), and
// whether the run is changing under the keys. The game registers it with the
// window system (SetKeyFlow); without one such a key is dropped.
class IQirKeyFlow {
public:
    virtual ~IQirKeyFlow() = default;
    // The back key in its turn among the frame's keys: true when it acted.
    virtual bool OnBackKey() = 0;
    // A restart or a way out of the run is asked for and not yet made.
    virtual bool IsRunChanging() const = 0;
};
