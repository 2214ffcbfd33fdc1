/*
 * Passes a motion report on to the platform-event object, narrowing the quaternion to floats.
 */
#include "NuvSensors.h"

#include "NuvPlatformEvents.h"

NuvSensors::NuvSensors() = default;

NuvSensors::~NuvSensors() = default;

void NuvSensors::OnDeviceMotion(const NuvMotionData* data, const char* error) {
    // An error drops the report even when data came with it.
    if (!data || error) return;
    NuvPlatformEvents* events = NuvPlatformEvents::Get();
    if (!events) return;
    NuvPlatform::Attitude attitude;
    attitude.x = (float)data->x;
    attitude.y = (float)data->y;
    attitude.z = (float)data->z;
    attitude.w = (float)data->w;
    events->OnDeviceMotion.Fire(attitude);
}
