#pragma once
// Where the game keeps its files on this platform: a home root holding
// "Documents/", "Library/Private Documents/" and "Library/Caches/", and the
// bundle folder of read-only data.
//
// Home root: --home=DIR, else $XDG_DATA_HOME/zovrun2/, else
// ~/.local/share/zovrun2/. Bundle: --bundle=DIR, else the "data" folder beside
// the executable, else the installed one (PREFIX/share/zovrun2/data for
// PREFIX/bin/zovrun2), else the one in the source tree.

#include <string>

namespace NuvPlatformFolders {

// Reads --home and --bundle from the arguments (both "--x=DIR" and "--x DIR").
void Configure(int argc, char** argv);
void SetHomeRoot(const std::string& folder);
void SetBundleFolder(const std::string& folder);
// Back to the environment's defaults.
void Reset();

// Folders without a trailing '/'; empty when there is none.
std::string GetHomeRoot();
std::string GetDocumentsFolder();
std::string GetLibraryFolder();
std::string GetBundleFolder();

// Whether the bundle folder exists, is a folder and holds anything; otherwise
// problem says which and names the folder.
bool CheckBundle(std::string& problem);

// Creates every missing folder along the path with the given mode. False when
// one cannot be created (the rest are not tried).
bool CreateFolderPath(const std::string& path, unsigned mode);

}  // namespace NuvPlatformFolders
