/*
 * Declares a resource that loads and owns a single object tree, and the instancer that creates it
 * from parameters. The instancer passes its registry on to each resource, which uses it when
 * Allocate reads the file.
 */
#pragma once

#include "NuvFilePath.h"
#include "NuvResourceBase.h"

class NuvTypeRegistry;

// A resource holding the object tree read from an object XML file.
class NuvObjectResource : public NuvResourceBase {
public:
    NUV_RUNTIME_TYPE(NuvObjectResource, NuvResourceBase)

    NuvObjectResource(int heap, const char* name, const char* path, bool autoDelete, int streamerHeap,
                      NuvTypeRegistry* registry);
    virtual ~NuvObjectResource();

    bool Allocate(int heap, int flag) override;
    void Deallocate() override;

    // Null before a successful Allocate and after Deallocate; the resource keeps ownership.
    NuvObject* GetObject() const { return m_object; }
    const NuvFilePath& GetPath() const { return m_path; }

private:
    NuvObject* m_object;
    NuvFilePath m_path;
    // Starts as the constructor's heap and is replaced by the one given to Allocate.
    int m_allocateHeap;
    int m_streamerHeap;
    NuvTypeRegistry* m_registry;
};

class NuvObjectResourceInstancer : public NuvResourceInstancerBase {
public:
    NuvObjectResourceInstancer(int heap, NuvTypeRegistry* registry)
        : NuvResourceInstancerBase(heap), m_registry(registry) {}

    const char* GetTypeName() const override;
    NuvResourceBase* Instance(int heap, int flag, const char* parameters) override;

    static const char* const kSpec;

protected:
    const char* GetBuiltInParameterSpec() const override { return kSpec; }

private:
    // Not deleted by this class, so it must outlive the resources created with it.
    NuvTypeRegistry* m_registry;
};
