#pragma once
// The platform's application main: starts SDL (saying so on stderr when no
// display answers and it runs headless), launches the delegate and runs the
// event and frame loop until the window closes or, with --frames=N (read from
// the command-line object), until N frames have run; then terminates, shuts
// the application down and returns the exit status (1 when SDL or the window
// cannot start). The process entry has checked the arguments and the bundle
// folder before (QirLaunchOptions).

int NuvApplicationMain(int argc, char** argv);

// The first argument that is a "zov2:" URL (the scheme in any case), as a
// desktop passes it through the launcher's %u; null when there is none.
const char* NuvFindLaunchURL(int argc, char** argv);
