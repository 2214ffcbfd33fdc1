// Process entry of the game.
#include "NuvPlatformFolders.h"
#include "NuvPlatformMain.h"
#include "QirApplication.h"
#include "QirCommandLine.h"

int main(int argc, char** argv) {
    // The folders the platform gives the process (home root, bundle) are known
    // before anything starts.
    NuvPlatformFolders::Configure(argc, argv);

    int result = 0;
    {
        QirApplication application;
        QirCommandLine::Create(0, 32);
        QirCommandLine::Get()->Parse(nullptr, argc, argv);
        result = NuvApplicationMain(argc, argv);
        QirCommandLine::Destroy();
    }
    return result;
}
