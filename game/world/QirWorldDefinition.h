#pragma once
// The three game worlds of the course, in index order: sky, ice, lava.

#include <cstdint>

struct QirWorldDefinition {
    const char* name;
    // Unlock feature key.
    const char* featureKey;
    // Unlock id of the world; null for the sky world, which is always open.
    const char* shortName;
    // Id of the music track the menu plays for the world; null for the sky.
    const char* menuMusicId;
    int index;
};

// The first row whose name equals the text byte for byte, else null.
const QirWorldDefinition* GetWorldDefinitionByName(const char* name);
// The row of index 0, 1 or 2; any other index gives null.
const QirWorldDefinition* GetWorldDefinition(int index);
