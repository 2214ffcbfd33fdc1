// The device account: a random GUID made on the first start and kept in the
// client's storage under "device_guid", so the identity survives restarts.
#pragma once

#include "VantryAuthService.h"

class VantryAuthServiceGUID : public VantryAuthService {
    NUV_RUNTIME_TYPE(VantryAuthServiceGUID, VantryAuthService)
public:
    explicit VantryAuthServiceGUID(VantryOnlineServices* root);

    bool LoadCredentials(std::shared_ptr<VantryUser>& out, VantryOnlineServices* root) override;
    uint64_t Login(std::shared_ptr<VantryUser>& user) override;
    // A device account is never bound to another: sends nothing, returns 0.
    uint64_t Bind(std::shared_ptr<VantryUser>& user) override;

    // A new random UUID text, 8-4-4-4-12 hexadecimal digits.
    static NuvString CreateDeviceGuid();
};
