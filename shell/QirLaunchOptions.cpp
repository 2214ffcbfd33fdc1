/*
 * Turns the raw argument vector into one normalised list, or into a refusal, with a single option
 * table behind the lookup, the value checks and the help text. Check calls Read first, passes its
 * list to NuvPlatformFolders::Configure, and only then asks that class about the bundle and home
 * folders. A fault travels back as text in problem and is logged through Refuse, while a request
 * for help travels in a flag of its own.
 */
#include "QirLaunchOptions.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "NuvFilePath.h"
#include "NuvLog.h"
#include "NuvPlatformFolders.h"
#include "NuvServiceAddress.h"

namespace QirLaunchOptions {

namespace {

const char kLinkScheme[] = "zov2:";
const char kHelpPointer[] = "zovrun2 --help lists the options";

// A number of frames as --frames takes it: digits only, 1 to a billion.
bool ReadCount(const std::string& text) {
    // Ten characters are enough for 1000000000 and few enough that std::stoll cannot overflow and
    // throw. Signs and blanks fail the digit test, so "+5" and "-1" are refused; leading zeros
    // pass.
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const long long n = std::stoll(text);
    // The length test alone still lets 9999999999 and 0 through; the range refuses both.
    return n >= 1 && n <= 1000000000LL;
}

bool ReadPort(const std::string& text) {
    // Five digits at most keep std::stoi within int: "70000" is converted and then fails the
    // range, "123456" is never converted.
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const int port = std::stoi(text);
    return port >= 1 && port <= 65535;
}

// What the option takes, as a fault names it.
std::string Expected(const Option& option) {
    switch (option.kind) {
        case Kind::kCount:
            return "a whole number of frames, 1 or more";
        case Kind::kFolder:
            return "a folder";
        case Kind::kFile:
            return "a file";
        case Kind::kPort:
            return "a TCP port (1-65535)";
        case Kind::kText:
            return std::string("a value (") + option.value + ")";
        case Kind::kSwitch:
        case Kind::kHelp:
            break;
    }
    return std::string();
}

// Names match whole and in exact case, so "frame" does not find "frames". The result points into
// the static table and stays valid; null means there is no such option.
const Option* Find(const std::string& name) {
    for (const Option& option : Options())
        if (name == option.name) return &option;
    return nullptr;
}

bool IsLink(const char* arg) {
    // The size less one leaves out the terminating NUL, so just the five characters of the scheme
    // are compared and anything may follow them.
    return strncasecmp(arg, kLinkScheme, sizeof(kLinkScheme) - 1) == 0;
}

// Whether inner is folder or lies inside it, symbolic links followed.
bool LiesInside(const std::string& inner, const std::string& folder) {
    std::error_code error;
    // weakly_canonical accepts a path whose last parts do not exist yet, so a home folder can be
    // compared before it is made. A path that cannot be resolved counts as outside.
    const std::filesystem::path a = std::filesystem::weakly_canonical(inner, error);
    if (error) return false;
    const std::filesystem::path b = std::filesystem::weakly_canonical(folder, error);
    if (error) return false;
    auto ai = a.begin();
    for (auto bi = b.begin(); bi != b.end(); ++bi, ++ai) {
        if (bi->empty()) continue;  // a trailing separator
        // Whole path components are compared, not characters: with the folder /opt/zov/data,
        // /opt/zov/data/home lies inside and /opt/zov/database does not.
        if (ai == a.end() || *ai != *bi) return false;
    }
    return true;
}

void Refuse(const std::string& problem) {
    NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_ERROR, "zovrun2: %s", problem.c_str());
}

}  // namespace

const std::vector<Option>& Options() {
    // Built on the first call and never changed, which keeps the pointers from Find valid. A new
    // row is found and listed without further code; a new Kind also needs a case in Expected and,
    // if its value has a form, a test in Read.
    static const std::vector<Option> options = {
        {"frames", "N", Kind::kCount, "quit after N frames (a whole number, 1 or more)"},
        {"home", "DIR", Kind::kFolder, "the home folder (default: $XDG_DATA_HOME/zovrun2)"},
        {"bundle", "DIR", Kind::kFolder, "the game's data folder (default: data/ beside the executable)"},
        {"cloud-dir", "DIR", Kind::kFolder, "mirror the profile through a folder shared by several homes"},
        {"server", "URL", Kind::kText, "the game's server, https://HOST[:PORT] (default: embedded, its own)"},
        {"server-ca", "FILE", Kind::kFile, "the certificate authority (PEM) to trust for --server"},
        {"script-debugger", "PORT", Kind::kPort, "open the script debugger on 127.0.0.1:PORT (developers)"},
        {"debug-menu", nullptr, Kind::kSwitch, "show the debug menu over the main menu (developers)"},
        {"skip_tutorial", nullptr, Kind::kSwitch, "count the tutorial as seen (developers)"},
        {"environment_2", nullptr, Kind::kSwitch, "start in the second world (developers)"},
        {"help", nullptr, Kind::kHelp, "print these lines and exit"},
    };
    return options;
}

std::string Usage() {
    std::string text = "usage: zovrun2 [OPTION]... [zov2://play]\n";
    for (const Option& option : Options()) {
        std::string form =
            option.kind == Kind::kHelp ? std::string("-h, --help") : std::string("--") + option.name;
        if (option.value) form += std::string("=") + option.value;
        char line[256];
        // The column of 24 holds the longest form, "--script-debugger=PORT" with 22 characters. A
        // row too long for the buffer would be cut and lose its line end.
        std::snprintf(line, sizeof line, "  %-24s %s\n", form.c_str(), option.help);
        text += line;
    }
    return text;
}

bool Read(int argc, char** argv, std::vector<std::string>& checked, bool& help, std::string& problem) {
    help = false;
    problem.clear();
    // Slot 0 is filled even without a program name, since the list is later used as an argument
    // vector. After a refusal the list holds this entry alone.
    checked.assign(1, argc > 0 && argv[0] ? argv[0] : "zovrun2");
    // --help wins over whatever else is there: the person asked what to type.
    for (int i = 1; i < argc; ++i) {
        // Every position is looked at, even one where a value would stand, so "--home -h" asks for
        // help.
        if (argv[i] && (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)) {
            help = true;
            return false;
        }
    }
    std::vector<std::string> links, options;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i] ? argv[i] : "";
        if (arg[0] != '-') {
            if (!IsLink(arg)) {
                problem = "unexpected argument " + NuvServiceAddress::Quote(arg) +
                          " (options begin with --; " + kHelpPointer + ")";
                return false;
            }
            links.push_back(arg);
            continue;
        }
        // "--name", "-name", "--name=value": the forms the command-line object reads.
        const char* body = arg[1] == '-' ? arg + 2 : arg + 1;
        // The first "=" splits the argument, so the value may contain others.
        const char* equals = std::strchr(body, '=');
        const std::string name = equals ? std::string(body, size_t(equals - body)) : std::string(body);
        const Option* option = Find(name);
        if (!option) {
            problem = "unknown option " + NuvServiceAddress::Quote(arg) + "; " + kHelpPointer;
            return false;
        }
        const std::string shown = std::string("--") + option->name;
        if (option->kind == Kind::kSwitch) {
            if (equals) {
                problem = shown + " is a switch and takes no value, not " + NuvServiceAddress::Quote(arg);
                return false;
            }
            options.push_back(shown);
            continue;
        }
        std::string value;
        if (equals) {
            value = equals + 1;
        } else if (i + 1 < argc && argv[i + 1] && argv[i + 1][0] != '\0' && argv[i + 1][0] != '-') {
            // Steps over the argument just used, or the loop would read it again. One that begins
            // with "-" is not taken, so "--frames --debug-menu" reports a missing value; such a
            // value has to be written inline.
            value = argv[++i];
        }
        // Reached both by "--home=" and by "--home" with nothing usable after it.
        if (value.empty()) {
            problem = shown + " needs " + Expected(*option) + " (" + shown + "=" + option->value + ")";
            return false;
        }
        // Just numbers have a form to test here; whether a folder or file exists is not looked at.
        const bool fits = option->kind == Kind::kCount  ? ReadCount(value)
                          : option->kind == Kind::kPort ? ReadPort(value)
                                                        : true;
        if (!fits) {
            problem = shown + " takes " + Expected(*option) + ", not " + NuvServiceAddress::Quote(value);
            return false;
        }
        if ((option->kind == Kind::kFolder || option->kind == Kind::kFile) &&
            !NuvFilePath::MakeAbsolute(value, value)) {
            problem = shown + " " + NuvServiceAddress::Quote(value) +
                      ": the working folder cannot be read to make it absolute";
            return false;
        }
        // A repeated option is kept each time, in the order typed.
        options.push_back(shown + "=" + value);
    }
    checked.insert(checked.end(), links.begin(), links.end());
    checked.insert(checked.end(), options.begin(), options.end());
    return true;
}

int Check(int argc, char** argv, std::vector<std::string>& checked) {
    bool help = false;
    std::string problem;
    if (!Read(argc, argv, checked, help, problem)) {
        // Help also makes Read return false, with problem empty, so it must be told apart before
        // Refuse.
        if (help) {
            std::fputs(Usage().c_str(), stdout);
            return 0;
        }
        Refuse(problem);
        return 2;
    }
    std::vector<char*> args;
    // The pointers lead into the strings of checked, so the list must not change while they are in
    // use.
    for (std::string& arg : checked) args.push_back(arg.data());
    NuvPlatformFolders::Configure(int(args.size()), args.data());
    // Without its data the game cannot show anything: say so before anything
    // is made in the home folder.
    if (!NuvPlatformFolders::CheckBundle(problem)) {
        Refuse(problem + "; build the game (its data goes beside the executable) or pass --bundle=DIR");
        return 2;
    }
    // Asked after Configure, so that --home and --bundle count in the comparison.
    const std::string home = NuvPlatformFolders::GetHomeRoot();
    const std::string bundle = NuvPlatformFolders::GetBundleFolder();
    if (!home.empty() && LiesInside(home, bundle)) {
        Refuse("the home folder " + NuvServiceAddress::Quote(home) + " lies inside the game data folder " +
               NuvServiceAddress::Quote(bundle) +
               ", which the game never writes into; pass another --home=DIR");
        return 2;
    }
    // Negative, so it cannot be mistaken for an exit status; main goes on only then.
    return -1;
}

}  // namespace QirLaunchOptions
