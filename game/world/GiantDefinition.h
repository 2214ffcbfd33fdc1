#pragma once
// The three giant sizes (level-object kinds 3 small, 4 medium, 5 large): their
// clips, head and body shapes, hit effect and hit sound, and the word that
// names their settings.
//
//     const GiantDefinition* size = GetGiantDefinition(kKindGiantMedium);
//     // "giant_" + size->sizeWord + "_beam_width"

#include "NuvMath.h"

struct GiantDefinition {
    int kind;
    const char* sizeWord;
    const char* idleAnimation;
    const char* aimAnimation;
    // World units; the body box is centred at bodyCentre relative to the giant.
    float headRadius;
    float bodyHeight;
    float bodyWidth;
    NuvVector3 bodyCentre;
    int hitEffect;
    const char* hitSound;
};

// The row of a giant kind; null for any other kind.
const GiantDefinition* GetGiantDefinition(int kind);
