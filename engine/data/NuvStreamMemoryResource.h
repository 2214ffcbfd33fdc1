/*
 * Pairs a resource that keeps a file's bytes in a memory stream with the instancer that builds it
 * from a parameter text.
 */
#pragma once

#include "NuvFilePath.h"
#include "NuvResourceBase.h"
#include "NuvStreamMemory.h"

// A resource that loads a whole file into a memory stream.
class NuvStreamMemoryResource : public NuvResourceBase {
public:
    NUV_RUNTIME_TYPE(NuvStreamMemoryResource, NuvResourceBase)

    NuvStreamMemoryResource(int heap, const char* name, const char* path, bool autoDelete);
    virtual ~NuvStreamMemoryResource();

    void GetCreationParameters(NuvNamedValueList& parameters) const override;
    bool Allocate(int heap, int flag) override;
    void Deallocate() override;

    // The resource keeps ownership and deletes the stream in its destructor, so the pointer must
    // not outlive it.
    NuvStreamMemory* GetStream() { return m_stream; }
    const NuvFilePath& GetPath() const { return m_path; }

private:
    NuvFilePath m_path;
    NuvStreamMemory* m_stream;
};

// Makes NuvStreamMemoryResource objects from a parameter text whose entries kSpec describes;
// loading the file is left to Allocate.
class NuvStreamMemoryResourceInstancer : public NuvResourceInstancerBase {
public:
    explicit NuvStreamMemoryResourceInstancer(int heap) : NuvResourceInstancerBase(heap) {}

    const char* GetTypeName() const override;
    NuvResourceBase* Instance(int heap, int flag, const char* parameters) override;

    static const char* const kSpec;

protected:
    const char* GetBuiltInParameterSpec() const override { return kSpec; }
};
