#pragma once
// The 37 platform pieces the course is built from, in load order. A row's
// index equals its position.
//
//     for (int i = 0; i < GetPlatformNameCount(); ++i) Load(GetPlatformName(i)->name);

struct PlatformNameRow {
    int index;
    const char* name;
};

inline constexpr int kPlatformNameCount = 37;

int GetPlatformNameCount();
// The row at that position; null outside 0..36.
const PlatformNameRow* GetPlatformName(int index);
// Index of the piece with exactly that name; -1 when none.
int FindPlatformIndex(const char* name);
