#pragma once
// What the main flow node's source files share; not for use elsewhere.

// The heap the flow node's world objects (unicorn, props, effects) come from.
inline constexpr int kWorldHeap = 4;
