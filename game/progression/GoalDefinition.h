#pragma once
// One goal's data: what it counts (type, with the extra argument some types
// take), up to which target, when its count restarts (scope) and the stem of
// its texts. Read from the goals file by QirGoalsResource, or filled by the
// micro-goals manager for the day's online goal. Goals refer to a definition
// and never own it.
//
//   <Goals>
//     <Goal id="dash_10" type="Dash" scope="SinglePlay" target_value="10" icon_name="icon_dash"/>
//   </Goals>

#include <map>
#include <string>

#include "NuvString.h"

struct GoalDefinition {
    NuvString id;
    NuvString type;          // the goal factory's key ("Dash", "AchievementRunDistance", ...)
    NuvString typeModifier;  // "BuyBoost": the boost's product id
    NuvString textKey;       // see MakeGoalTextKey
    NuvString scope;         // "SinglePlay", "SingleWish", anything else: never restarts
    NuvString iconName;
    int targetValue = 0;
    std::map<std::string, NuvString> attributes;  // every attribute of the element, by name
};

// "GOAL_<type>_<scope>_X" upper-cased, with text inside [..] and ~..~ kept as
// written ("Dash", "SinglePlay" give "GOAL_DASH_SINGLEPLAY_X").
NuvString MakeGoalTextKey(const NuvString& type, const NuvString& scope);

// A number as the C library's atoi reads it: leading blanks and a sign, then
// digits up to the first other character; none (or no text) gives 0.
int ReadGoalNumber(const char* text);
