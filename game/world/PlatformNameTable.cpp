/*
 * Keeps the names of the course's pieces in one constant table and looks them up by position or by
 * name.
 */
#include "PlatformNameTable.h"

#include <cstring>

namespace {

// The written index must match the row's position: GetPlatformName goes by position, while
// FindPlatformIndex returns the stored index. A new row also needs kPlatformNameCount raised. Too
// many rows do not compile; too few leave rows with a null name, which strcmp cannot take.
const PlatformNameRow kPieces[kPlatformNameCount] = {
    {0, "platform_01"},
    {1, "platform_03"},
    {2, "platform_05"},
    {3, "platform_06"},
    {4, "platform_09"},
    {5, "platform_11"},
    {6, "platform_13"},
    {7, "platform_16"},
    {8, "platform_17"},
    {9, "platform_20"},
    {10, "platform_23"},
    {11, "platform_24"},
    {12, "platform_28"},
    {13, "platform_29"},
    {14, "platform_30"},
    {15, "platform_32"},
    {16, "platform_33"},
    {17, "platform_35"},
    {18, "platform_37"},
    {19, "platform_39"},
    {20, "platform_41"},
    {21, "platform_49"},
    {22, "platform_53"},
    {23, "platform_59"},
    {24, "platform_60"},
    {25, "platform_61"},
    {26, "platform_62"},
    {27, "platform_cave_01"},
    {28, "platform_cave_02"},
    {29, "platform_cave_03"},
    {30, "platform_cave_01_entrance"},
    {31, "platform_cave_02_entrance"},
    {32, "platform_cave_03_entrance"},
    {33, "platform_dashable_01"},
    {34, "platform_menu"},
    {35, "platform_tutorial"},
    {36, "platform_tutorial_small"},
};

}  // namespace

int GetPlatformNameCount() {
    return kPlatformNameCount;
}

const PlatformNameRow* GetPlatformName(int index) {
    return (index >= 0 && index < kPlatformNameCount) ? &kPieces[index] : nullptr;
}

int FindPlatformIndex(const char* name) {
    if (!name) return -1;
    // The whole name must match, case included: "platform_cave_01" gives 27, although
    // "platform_cave_01_entrance" (30) begins the same way.
    for (const PlatformNameRow& row : kPieces) {
        if (std::strcmp(row.name, name) == 0) return row.index;
    }
    return -1;
}
