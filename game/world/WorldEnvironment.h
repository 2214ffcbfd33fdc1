#pragma once
// The three worlds of the course, indexed by the world index of the game
// profile (0 sky, 1 ice, 2 lava): their resource sets, environment folders,
// short names and background layers. The short name builds the world's
// model names ("platform_01_ice"); the environment folder names the folder
// of the platform collision files ("environments/env_02_platforms").

#include "NuvString.h"

struct WorldEnvironment {
    static constexpr int kMaxLayers = 7;

    int index;
    const char* environmentResourceSet;
    const char* menuResourceSet;
    const char* menuResourceSetName;
    const char* lowQualityEnvironmentFolder;
    const char* environmentFolder;
    const char* environmentModel;
    const char* levelNameFormat;
    const char* shortName;
    bool environmentAnimated;
    bool environmentAnimationLoops;
    bool layerAnimationsLoop;
    int layerCount;
    const char* layers[kMaxLayers];
    bool layerAnimated[kMaxLayers];
    bool layerVerticalParallax[kMaxLayers];
    float parallaxTop;
    float parallaxBase;
    float tileStartX;
};

inline constexpr int kWorldEnvironmentCount = 3;

// The row of world index 0, 1 or 2; null for any other index.
const WorldEnvironment* GetWorldEnvironment(int worldIndex);

// The format with its one "%s" replaced by the text ("prop_star_%s", "ice"
// gives "prop_star_ice"); a format without "%s" is returned as it stands.
NuvString FormatWorldName(const char* format, const char* shortName);
