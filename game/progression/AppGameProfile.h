#pragma once
// The record the store screens work on: the one a caller injected (tests,
// tools), else the application's, else null.
//
//     GameProfile* profile = AppGameProfile(m_profile);

#include "QirApplication.h"

class GameProfile;

inline GameProfile* AppGameProfile(GameProfile* injected = nullptr) {
    if (injected) return injected;
    QirApplication* application = QirApplication::Get();
    return application ? application->m_gameProfile : nullptr;
}
