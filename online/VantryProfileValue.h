// One named, typed value of the synchronised profile: it produces its current
// value for an upload and takes a value decoded from the server's copy.
#pragma once

#include "NuvAny.h"

class VantryProfileValue {
public:
    virtual ~VantryProfileValue() = default;
    // A type name of the client's codec ("int", "string", ...).
    virtual const char* GetTypeName() const = 0;
    virtual NuvAny GetValue() const = 0;
    virtual void SetValue(const NuvAny& value) = 0;
};
