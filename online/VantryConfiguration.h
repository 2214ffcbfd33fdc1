// What the game tells the online client at construction (copied by the root).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "NuvNamedValueList.h"
#include "NuvString.h"

class VantryRequestManager;

struct VantryConfiguration {
    NuvString gameId;
    NuvString appVersion = "1.0";
    // 32 lower-case hex digits identifying the game; sent in every signed envelope.
    NuvString applicationKey;
    // 16 bytes of raw material for the request-signing key; read once by the root.
    const uint8_t* digestKeySource = nullptr;
    NuvString baseAddress;
    std::shared_ptr<VantryRequestManager> requestManager;
    // Tried in order when the storage file does not open with storagePassword.
    std::vector<NuvString> previousStoragePasswords;
    NuvString storagePassword;  // 16 bytes
    uint64_t enabledServices = 0x00000000FFFFFFFFull;
    bool encryptStorage = true;
    NuvNamedValueList applicationParameters;
    NuvString upgradeAlertTitle;
    NuvString upgradeAlertMessage;
    NuvString upgradeAlertButton;
    NuvString upgradeAddress;
};
