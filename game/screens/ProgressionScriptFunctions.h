#pragma once
// The menu scripts' view of the player's progression: rank, the rank-up
// popups, goal skips, unlockables and customisations, the team choice, the
// rating prompt and the platform questions.
//
//     RegisterProgressionScriptFunctions();   // with the game's other script functions
//     -- Lua: if GACanAffordToSkipGoal(button) then GASkipGoal(button) end

class NuvObject;
class NuvString;

void RegisterProgressionScriptFunctions();

// The goal slot of a goal card's skip button: the "index" property of the
// button's third ancestor, -1 when it cannot be read.
int GetSkipGoalSlotIndex(NuvObject* button);
// Completes the slot's micro-goal at once; nothing without a goal.
void SkipMicroGoal(int slot);
// The effect named at the node's place: in the game's world, or in the
// store's preview world while the store shows; null otherwise.
NuvObject* GAAddEffectAtNode(NuvObject* node, const NuvString& effect);
bool GACanAffordToSkipGoal(NuvObject* button);
void GASkipGoal(NuvObject* button);
