// A resource holding every curve of one spline file by name.
#pragma once

#include <cstdint>
#include <map>

#include "NuvFilePath.h"
#include "NuvNURBSSpline.h"
#include "NuvResourceBase.h"
#include "NuvString.h"
#include "NuvXDS.h"

class NuvResourceFactory;

// Holds no curves until Allocate runs. The second base lets the resource receive the nodes of its
// own file during that read.
class NuvNURBSSplineResource : public NuvResourceBase, public NuvXDSNodeHandler {
    NUV_RUNTIME_TYPE(NuvNURBSSplineResource, NuvResourceBase)
public:
    NuvNURBSSplineResource(int heap, const char* name, const char* path, int approximationResolution,
                           bool autoDelete);
    ~NuvNURBSSplineResource() override;

    void GetCreationParameters(NuvNamedValueList& parameters) const override;
    void DeleteSelf() override;
    void Deallocate() override;
    bool Allocate(int heap, int flag) override;
    // Called back with the nodes while Allocate reads; it adds to the map or replaces entries in
    // it.
    void OnNode(uint16_t id, void* data, uint32_t length) override;

    // The curve of that name, or null.
    NuvNURBSSpline* FindSpline(const char* name) const;
    const std::map<NuvString, NuvNURBSSpline*>& GetSplines() const { return m_splines; }
    const NuvFilePath& GetPath() const { return m_path; }
    int GetApproximationResolution() const { return m_approximationResolution; }

private:
    NuvFilePath m_path;
    // Owns the curves. Keys come from a 32-byte field, so a longer name never matches an entry
    // read from a file.
    std::map<NuvString, NuvNURBSSpline*> m_splines;
    // Samples per curve. At 0 or below Allocate skips the tables; at 1 BuildApproximation runs but
    // leaves the table invalid, so 2 is the smallest useful value.
    int32_t m_approximationResolution;
};

class NuvNURBSSplineResourceInstancer : public NuvResourceInstancerBase {
public:
    explicit NuvNURBSSplineResourceInstancer(int heap) : NuvResourceInstancerBase(heap) {}

    const char* GetTypeName() const override;
    NuvResourceBase* Instance(int heap, int flag, const char* parameters) override;

    static const char* const kSpec;

protected:
    const char* GetBuiltInParameterSpec() const override { return kSpec; }
};

// Registers the instancer under "NuvNURBSSplineResource"; false when the
// factory refused it.
bool NuvRegisterNURBSSplineResource(NuvResourceFactory* factory, int heap);
