/*
 * Keeps the one registered player, null until SetCurrent is first called.
 */
#include "GameMusic.h"

namespace {
GameMusic* s_current = nullptr;
}

void GameMusic::SetCurrent(GameMusic* music) {
    s_current = music;
}

GameMusic* GameMusic::Current() {
    return s_current;
}
