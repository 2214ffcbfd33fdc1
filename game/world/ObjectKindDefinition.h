#pragma once
// The 21 kinds of level object a section can place, indexed by kind id. Ids
// are stable: gameplay and goals compare them (stars 0 and 18, fairies 1,
// crystals 2, giants 3 to 5, hoops 6, barrier 7, spawn points 17, premium
// crystals 20).
//
//     const ObjectKindDefinition* star = GetObjectKindDefinition(kKindStar);
//     NuvString model = GetKindModelName(kKindStar, team, world);   // "prop_star_ice"

#include "NuvString.h"

enum ObjectKindCategory {
    kKindCategoryPickup = 0,
    kKindCategoryObstacle = 1,
    kKindCategoryGiant = 2,
    kKindCategoryBarrier = 3,
    kKindCategoryTutorialTrigger = 4,
    kKindCategoryActivatedOnScreen = 5,
    kKindCategoryMarker = 6,
    kKindCategoryEruptor = 7,
};

enum ObjectKindId {
    kKindStar = 0,
    kKindFairy = 1,
    kKindCrystal = 2,
    kKindGiantSmall = 3,
    kKindGiantMedium = 4,
    kKindGiantLarge = 5,
    kKindHoop = 6,
    kKindBarrier = 7,
    kKindTutorialStart = 8,
    kKindTutorialComplete = 9,
    kKindTutorialJump = 10,
    kKindTutorialHoldToJump = 11,
    kKindTutorialDash = 12,
    kKindTutorialDoubleJump = 13,
    kKindTutorialJumpDash = 14,
    kKindTutorialFly = 15,
    kKindTutorialCollect = 16,
    kKindSpawnPoint = 17,
    kKindHangingStar = 18,
    kKindEruptor = 19,
    kKindPremiumCrystal = 20,
    kObjectKindCount = 21,
};

struct ObjectKindDefinition {
    int id;
    int count;
    // Objects made in advance for the object-group registry.
    int poolSize;
    int category;
    // Key of the kind: its group in the object-group registry and its locator.
    const char* name;
    // Null when the kind has no model.
    const char* model;
    // Replaces the model for a player of the metal team; null when none.
    const char* metalModel;
    // The model name is a format whose "%s" takes the world's short name.
    bool worldFlag;
    // On-screen test radius; sensor half height of obstacles, circle radius of pickups.
    float radius;
    float offsetX;
    float offsetY;
    // Currency of a crystal, 100 for a fairy.
    int value;
    bool vacuumable;
    // Null when the kind plays none.
    const char* animation;
    // Played when the object is smashed or collected; null when none.
    const char* hitAnimation;
};

int GetObjectKindCount();
// The row of the id; null for an id outside 0..20.
const ObjectKindDefinition* GetObjectKindDefinition(int id);
// Id of the first kind whose name equals on at most 64 characters; -1 when none.
int FindObjectKindByName(const char* name);

// The model of a kind for a team and world: empty without a model; the metal
// model for team 1 when the kind has one, else the normal one; with the
// world flag, "%s" replaced by the world's short name.
NuvString GetKindModelName(int id, int team, int worldIndex);
