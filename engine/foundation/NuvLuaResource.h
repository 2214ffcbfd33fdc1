#pragma once
// A script file as a resource: holds the script as a compiled chunk ("luc"
// files are taken as they are, "lua" files are compiled at load).

#include "NuvFilePath.h"
#include "NuvResourceBase.h"

class NuvStreamMemory;

class NuvLuaResource : public NuvResourceBase {
public:
    NUV_RUNTIME_TYPE(NuvLuaResource, NuvResourceBase)

    NuvLuaResource(int heap, const char* name, const char* path, bool autoDelete);
    ~NuvLuaResource() override;

    void GetCreationParameters(NuvNamedValueList& parameters) const override;
    void Deallocate() override;
    // False only when the file could not be read; a compile error leaves the
    // resource loaded without a chunk.
    bool Allocate(int heap, int flag) override;

    // The compiled chunk, or null.
    NuvStreamMemory* GetChunk() const { return m_chunk; }
    const NuvFilePath& GetPath() const { return m_path; }

private:
    NuvStreamMemory* m_chunk = nullptr;
    NuvFilePath m_path;
};

class NuvLuaResourceInstancer : public NuvResourceInstancerBase {
public:
    explicit NuvLuaResourceInstancer(int heap = -1) : NuvResourceInstancerBase(heap) {}

    const char* GetTypeName() const override { return "NuvLuaResource"; }
    // "name" and "path" are required; "auto_delete" defaults to false.
    NuvResourceBase* Instance(int heap, int flag, const char* parameters) override;

protected:
    const char* GetBuiltInParameterSpec() const override;
};
