// The platform's Game Center local player as the Game Center sign-in sees
// it. This platform has no Game Center, so the player is never available and
// its id and alias are empty.
#pragma once

#include "NuvString.h"

class VantryAuthServiceGameCenter;

class VantryGameCenterPlayer {
public:
    explicit VantryGameCenterPlayer(VantryAuthServiceGameCenter* service);

    bool IsAvailable() const { return m_available; }
    // "G:" in front unless the id already begins with it; empty when not available.
    NuvString GetPlayerId() const;
    NuvString GetAlias() const;

    // The id the backend knows a Game Center player by.
    static NuvString PrefixPlayerId(const NuvString& id);

private:
    bool m_available;
    [[maybe_unused]] VantryAuthServiceGameCenter* m_service;
};
