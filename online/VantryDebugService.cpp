/*
 * Settles the device identifier once, in the constructor, so later platform changes do not alter
 * it.
 */
#include "VantryDebugService.h"

#include "NuviOSDeviceIdentifierTools.h"

VantryDebugService::VantryDebugService() : VantryOnlineService("debug_service", 0x8001) {
    m_deviceId = NuvGetIdentifierForVendor();
    if (m_deviceId.empty()) m_deviceId = NuvGetMacAddressHash();
}
