/*
 * Represents a player who is unavailable from construction on, so both getters return empty text.
 */
#include "VantryGameCenterPlayer.h"

#include "NuvLog.h"

VantryGameCenterPlayer::VantryGameCenterPlayer(VantryAuthServiceGameCenter* service)
    : m_available(false), m_service(service) {
    NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_INFO, "VantryGameCenterPlayer: no Game Center on this platform");
}

NuvString VantryGameCenterPlayer::PrefixPlayerId(const NuvString& id) {
    // The test keeps the prefix from doubling: "12" becomes "G:12", and "G:12" stays as it is.
    if (NuvString::StartsWith(id, "G:", 1)) return id;
    return NuvString("G:") + id;
}

NuvString VantryGameCenterPlayer::GetPlayerId() const {
    if (!m_available) return NuvString();
    return PrefixPlayerId(NuvString());
}

NuvString VantryGameCenterPlayer::GetAlias() const {
    return NuvString();
}
