#pragma once
// The settings class of the application's type registry: registered at
// start-up between the popup definitions and the customisation ribbon types,
// under "QirSettings" with the base "NuvObject". It carries no fields of its
// own.

#include "NuvObject.h"

class NuvTypeRegistry;

class QirSettings : public NuvObject {
    NUV_RUNTIME_TYPE(QirSettings, NuvObject)
public:
    // The class record "QirSettings" under "NuvObject" (once; nothing for a
    // null registry).
    static void RegisterClass(NuvTypeRegistry* registry);
};
