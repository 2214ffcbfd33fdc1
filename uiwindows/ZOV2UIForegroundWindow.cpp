/*
 * Registers the alias on every call, even without a registry, but binds the class only where the
 * registry lacks it.
 */
#include "ZOV2UIForegroundWindow.h"

#include "NuvLuaTypeDatabase.h"
#include "NuvTypeRegistry.h"

void ZOV2UIForegroundWindow::RegisterClass(NuvTypeRegistry* registry) {
    NuvLuaTypeDatabase::RegisterAlias(GetStaticClassName(), "NuvObject");
    if (!registry || registry->FindType(GetStaticClassName())) return;
    NuvLuaClassBinder::Begin<ZOV2UIForegroundWindow>(registry, "NuvUINode");
}
