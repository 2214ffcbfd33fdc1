#pragma once
// A variant with a name interned in the global string pool.

#include "NuvString.h"
#include "NuvVariant.h"

class NuvNamedValue : public NuvVariant {
public:
    explicit NuvNamedValue(int heap = -1);
    // The value is copied into the heap holding the new named value; the name
    // is interned again.
    NuvNamedValue(const NuvNamedValue& other);
    ~NuvNamedValue() override;

    // Copies the value (keeping this heap) and the name.
    NuvNamedValue& operator=(const NuvNamedValue& other);

    // Releases the old name and interns the new one; null or no name clears it.
    virtual void SetName(const NuvString& name);
    virtual void SetName(const char* name);
    // The pooled text, or null.
    virtual const char* GetName() const;

    // Builds a named value from one item "name=value" (see the list's parsing).
    static void Parse(NuvNamedValue& out, const char* text);

private:
    const char* m_Name = nullptr;
};
