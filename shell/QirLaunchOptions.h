#pragma once
// The game's command line, checked once at start, before anything runs: the
// one reader of the arguments a person types. Every option must be one of
// Options(); one that takes a value must have one ("--home=DIR" or
// "--home DIR") and a switch must not ("--debug-menu=1"); a number must be a
// number; the only other arguments are "zov2:" links (the scheme in any
// case). A fault stops the game with exit status 2 and one line on stderr
// naming the argument and what was expected; --help (or -h) prints the
// options, one a line, and exits 0.
//
//     std::vector<std::string> checked;
//     const int status = QirLaunchOptions::Check(argc, argv, checked);
//     if (status >= 0) return status;
//     // checked: {"zovrun2", "zov2://play", "--home=/home/p/game", "--frames=600"}
//
// The checked arguments are what the rest of the start-up reads (the platform
// folders, the command-line object, the shell's frame limit): the program,
// the links, then every option in its inline form "--name=value" with a
// relative folder or file made absolute against the working folder, so that
// no later reader can take an argument differently.

#include <string>
#include <vector>

namespace QirLaunchOptions {

enum class Kind {
    kSwitch,  // no value
    kCount,   // a whole number, 1 or more
    kFolder,  // a path, made absolute
    kFile,    // a path, made absolute
    kText,    // any text that is not empty (read by its own reader later)
    kPort,    // 1 to 65535
    kHelp,
};

struct Option {
    const char* name;   // without the leading "--"
    const char* value;  // what --help shows after "=" ("N", "DIR"); null for a switch
    Kind kind;
    const char* help;  // one line
};

// Every option the game takes, in the order --help lists them.
const std::vector<Option>& Options();

// --help's text: a usage line, then one line an option.
std::string Usage();

// Reads the arguments. True with checked as described above; false with the
// problem ("--frames takes a whole number of frames, 1 or more, not \"abc\"")
// or, with help set and no problem, when --help or -h is among them.
bool Read(int argc, char** argv, std::vector<std::string>& checked, bool& help, std::string& problem);

// The process entry's check: Read, then the folders the arguments name (the
// bundle folder holds the game's data; the home is not inside it). -1 when
// the game is to start, with the platform folders set from checked; else the
// exit status, after the usage on stdout (0) or the problem on stderr (2).
int Check(int argc, char** argv, std::vector<std::string>& checked);

}  // namespace QirLaunchOptions
