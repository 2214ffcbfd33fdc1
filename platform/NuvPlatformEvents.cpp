#include "NuvPlatformEvents.h"

namespace
{
NuvPlatformEvents* g_platformEvents = nullptr;
}

NuvPlatformEvents* NuvPlatformEvents::Create()
{
    if (!g_platformEvents)
        g_platformEvents = new NuvPlatformEvents();
    return g_platformEvents;
}

void NuvPlatformEvents::Destroy()
{
    delete g_platformEvents;
    g_platformEvents = nullptr;
}

NuvPlatformEvents* NuvPlatformEvents::Get()
{
    return g_platformEvents;
}
