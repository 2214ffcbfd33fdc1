#pragma once
// The "UIFX" script functions: named UI animations played, reversed, queried
// and stopped on nodes; tweens that move, resize, fade, scale, recolour or
// rotate a node from its current value to a target; the focus animation of a
// menu item and the coin trail.
//
//     UIFXNodeFadeTo(node, 0, 0.5, 0.25)        -- from the current alpha, after 0.25 s
//     UIFXNodeSlideBy(node, {10, 0, 0}, 0.3, 0)
//     UIFXSimpleRunFocusAnimation(item, true)   -- the item's "focus_animation" on its parent
//
// A tween is a two-point EVDS container per animated component, eased with
// 3u^2 - 2u^3, ending with an event "end"; its start values are read when the
// function is called, and it does not stop other animations on the node.
// Every function does nothing for a nil node (the queries answer false).

class NuvEVDSContainer;
class NuvUINode;

// The "UIFX" group.
void RegisterUIFXLuaFunctions();

// The tween of one attribute: components empty for a single value, else one
// start and one target per component name. Ownership of the result passes
// to the caller (normally the animation manager).
NuvEVDSContainer* QirUIFXBuildTween(const char* attribute, const char* const* components, int count,
                                    const float* starts, const float* targets, float duration, float delay);
