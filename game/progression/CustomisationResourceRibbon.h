#pragma once
// A resource that names a ribbon description file (object XML of
// CustomisationRibbonContainer). It records the path only: loading reports
// success without reading, unloading does nothing.

#include "NuvFilePath.h"
#include "NuvResourceBase.h"

class CustomisationResourceRibbon : public NuvResourceBase {
public:
    NUV_RUNTIME_TYPE(CustomisationResourceRibbon, NuvResourceBase)

    CustomisationResourceRibbon(int heap, const char* name, const char* path)
        : NuvResourceBase(heap, name, false), m_path(path) {}

    bool Allocate(int, int) override { return true; }
    void Deallocate() override {}
    const NuvFilePath& GetPath() const { return m_path; }

private:
    NuvFilePath m_path;
};
