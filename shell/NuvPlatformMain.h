#pragma once
// The platform's application main: starts SDL, launches the delegate and runs
// the event and frame loop until the window closes or, with --frames=N, until
// N frames have run; then terminates, shuts the application down and returns
// the exit status (2 when the bundle folder is missing or empty, 1 when SDL
// or the window cannot start).

int NuvApplicationMain(int argc, char** argv);

// The first argument that is a "zov2:" URL (the scheme in any case), as a
// desktop passes it through the launcher's %u; null when there is none.
const char* NuvFindLaunchURL(int argc, char** argv);

// The game's heap policy, set once at start: blocks of 256 KB and more
// (decoded pictures, files read whole, loading buffers) are mapped from the
// system and go back to it when freed, and a free top of the heap over 1 MB
// is handed back. Left to itself the C library raises its mapping threshold
// each time such a block is freed, after which they come from a heap that a
// long session keeps growing. An environment that sets the C library's
// tunables keeps its own. True when the policy was set.
bool NuvSetHeapPolicy();
