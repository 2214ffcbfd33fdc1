/*
 * Manages the one global event object by raw pointer: Get returns null before Create and after
 * Destroy, and Create may then make a new one.
 */
#include "NuvPlatformEvents.h"

#include "NuvSensors.h"

namespace {
NuvPlatformEvents* g_platformEvents = nullptr;
}

NuvPlatformEvents::NuvPlatformEvents() : m_sensors(new NuvSensors()) {}

NuvPlatformEvents::~NuvPlatformEvents() {
    // The sensors go first: their callbacks fire this object's events.
    delete m_sensors;
    m_sensors = nullptr;
}

NuvPlatformEvents* NuvPlatformEvents::Create() {
    if (!g_platformEvents) g_platformEvents = new NuvPlatformEvents();
    return g_platformEvents;
}

void NuvPlatformEvents::Destroy() {
    // The global still points at the object while its destructor runs; with no object, the delete
    // does nothing.
    delete g_platformEvents;
    g_platformEvents = nullptr;
}

NuvPlatformEvents* NuvPlatformEvents::Get() {
    return g_platformEvents;
}
