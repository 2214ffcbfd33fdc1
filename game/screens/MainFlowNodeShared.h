#pragma once
// What the main flow node's source files share; not for use elsewhere.

// The heap the flow node's world objects (unicorn, props, effects) come from.
inline constexpr int kWorldHeap = 4;

#include "QirAudio.h"

// Plays a sound event through the application's audio layer, when there is one.
inline void PlayFlowSound(const char* path) {
    if (QirAudio* audio = QirAudio::Get()) audio->PlayEvent(path);
}
