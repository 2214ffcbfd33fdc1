// The application's short version text, sent as "app_version" in every
// request body. Read once by the client root from the application parameter
// "app_version" (this platform's bundle carries no version record).
#pragma once

#include "NuvNamedValueList.h"
#include "NuvString.h"

class VantryAppVersion {
public:
    static void Read(const NuvNamedValueList& parameters);
    static const NuvString& Get();
};
