/*
 * Keeps one unowned pointer to the active game, null until set.
 */
#include "IGameFlow.h"

namespace {
IGameFlow* s_active = nullptr;
}

IGameFlow* IGameFlow::GetActive() {
    return s_active;
}

void IGameFlow::SetActive(IGameFlow* game) {
    s_active = game;
}
