/*
 * Enters one class in a type registry, looking it up first so that repeated calls change nothing.
 */
#include "QirSettings.h"

#include "NuvTypeRegistry.h"

void QirSettings::RegisterClass(NuvTypeRegistry* registry) {
    if (!registry || registry->FindType(GetStaticClassName())) return;
    NuvLuaClassBinder::Begin<QirSettings>(registry, "NuvObject");
}
