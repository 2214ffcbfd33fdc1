// Process entry of the game.
#include <string>
#include <vector>

#include "NuvPlatformMain.h"
#include "QirApplication.h"
#include "QirCommandLine.h"
#include "QirLaunchOptions.h"

int main(int argc, char** argv) {
    // The arguments are checked, and the folders the platform gives the
    // process (home root, bundle) known, before anything starts; from here on
    // everything reads the checked arguments.
    std::vector<std::string> checked;
    const int refused = QirLaunchOptions::Check(argc, argv, checked);
    if (refused >= 0) return refused;
    std::vector<char*> args;
    for (std::string& arg : checked) args.push_back(arg.data());
    args.push_back(nullptr);
    const int count = int(checked.size());

    int result = 0;
    {
        QirApplication application;
        QirCommandLine::Create(0, 32);
        QirCommandLine::Get()->Parse(nullptr, count, args.data());
        result = NuvApplicationMain(count, args.data());
        QirCommandLine::Destroy();
    }
    return result;
}
