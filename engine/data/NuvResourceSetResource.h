#pragma once

#include "NuvFilePath.h"
#include "NuvResourceBase.h"

class NuvResourceSet;

// A resource that reads a resource-set file into a set and keeps that set
// referenced (so its members loaded) while it is loaded itself.
class NuvResourceSetResource : public NuvResourceBase {
public:
    NUV_RUNTIME_TYPE(NuvResourceSetResource, NuvResourceBase)

    // setHeap -1 means the heap passed to Allocate.
    NuvResourceSetResource(int heap, int streamerHeap, const char* name, const char* path, int setHeap,
                           bool autoDelete);
    virtual ~NuvResourceSetResource();

    // Refuses (false, logged) a file that is being loaded already on this
    // thread: a set that includes itself.
    bool Allocate(int heap, int flag) override;
    void Deallocate() override;

    // Reads a resource-set file (name is used in log lines). Returns the set, or
    // null with an error log when the file is missing, damaged or holds another
    // type.
    static NuvResourceSet* ReadSetFile(const NuvFilePath& file, const char* name, int streamerHeap, int heap);

    NuvResourceSet* GetResourceSet() const { return m_set; }
    const NuvFilePath& GetPath() const { return m_path; }
    int GetSetHeap() const { return m_setHeap; }

private:
    // Reads the file into the set and references it.
    bool Load(const NuvString& path, int heap);

    NuvFilePath m_path;
    NuvResourceSet* m_set;
    int m_streamerHeap;
    int m_setHeap;
};

class NuvResourceSetResourceInstancer : public NuvResourceInstancerBase {
public:
    explicit NuvResourceSetResourceInstancer(int heap) : NuvResourceInstancerBase(heap) {}

    const char* GetTypeName() const override;
    NuvResourceBase* Instance(int heap, int flag, const char* parameters) override;

    static const char* const kSpec;

protected:
    const char* GetBuiltInParameterSpec() const override { return kSpec; }
};
