#pragma once
// The built-in table of the game's visual effects, one row per id (0..40):
// how many pooled objects the game prepares, the model per team and how the
// effect behaves. Each model's clips are in "<model>_defanim".
//
//     const EffectDefinition& dash = GetEffectDefinition(9);
//     const char* model = GetEffectModelName(dash, camp);

struct EffectDefinition {
    int id;
    int instanceCount;
    const char* campModel;
    const char* metalModel;  // null: the camp model serves both teams
    bool skyWorld, iceWorld, lavaWorld;
    // "anim" plays once and the object ends with it; otherwise it loops.
    bool destroysItself;
    bool followsUnicorn;
    bool uiCamera;
    bool enabled;
};

constexpr int kEffectCount = 41;

// The row of that id; callers pass 0..40.
const EffectDefinition& GetEffectDefinition(int id);
// The id of the first row whose camp model is the name, or -1.
int FindEffectIdByName(const char* name);
// The metal model when not camp and the row has one, else the camp model.
const char* GetEffectModelName(const EffectDefinition& effect, bool camp);
