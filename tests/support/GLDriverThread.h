// The GL driver's own thread, where the driver runs one (Mesa's threaded
// dispatch names it "<program>:gl0").
#pragma once

#include <dirent.h>

#include <fstream>
#include <string>

namespace zovtest {

// The folder of that thread under /proc/self/task, or "" when the process
// has none.
inline std::string GLDriverThreadFolder() {
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return "";
    std::string found;
    while (dirent* task = readdir(tasks)) {
        if (task->d_name[0] == '.') continue;
        const std::string folder = std::string("/proc/self/task/") + task->d_name;
        std::string name;
        std::getline(std::ifstream(folder + "/comm"), name);
        if (name.find(":gl") != std::string::npos) {
            found = folder;
            break;
        }
    }
    closedir(tasks);
    return found;
}

}  // namespace zovtest
