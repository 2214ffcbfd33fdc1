// The debug service: holds the device identifier that every request body
// carries as "device_id" (the identifier for vendor, else the SHA-1 of the
// MAC address text).
#pragma once

#include "VantryOnlineService.h"

class VantryDebugService : public VantryOnlineService {
    NUV_RUNTIME_TYPE(VantryDebugService, VantryOnlineService)
public:
    VantryDebugService();
    const NuvString& GetDeviceId() const { return m_deviceId; }

private:
    NuvString m_deviceId;
};
