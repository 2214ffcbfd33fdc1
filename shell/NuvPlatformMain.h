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
