/*
 * Loads a script file and keeps it as one compiled chunk in memory. Allocate picks the file, reads
 * it whole, and either keeps bytes that are already compiled or compiles the source in a temporary
 * interpreter and dumps the result. The chunk belongs to the resource: Deallocate, the destructor
 * and the next Allocate delete it, so a pointer got from GetChunk lasts no longer than that. The
 * instancer builds resources from a parameter text.
 */
#include "NuvLuaResource.h"

#include <cstring>

#include <lua.hpp>

#include "NuvFileSystem.h"
#include "NuvLog.h"
#include "NuvLuaInterpreter.h"
#include "NuvStreamMemory.h"

namespace {

// lua_dump hands the chunk over in pieces. A nonzero return stops it and becomes its own result,
// so Allocate drops a chunk that was only partly written.
int WriteChunk(lua_State*, const void* bytes, size_t size, void* userData) {
    NuvStreamMemory* stream = static_cast<NuvStreamMemory*>(userData);
    return stream->Write(bytes, size) == size ? 0 : 1;
}

}  // namespace

NuvLuaResource::NuvLuaResource(int heap, const char* name, const char* path, bool autoDelete)
    : NuvResourceBase(heap, name, autoDelete), m_path(path ? path : "") {}

NuvLuaResource::~NuvLuaResource() {
    delete m_chunk;
    m_chunk = nullptr;
}

void NuvLuaResource::GetCreationParameters(NuvNamedValueList& parameters) const {
    NuvResourceBase::GetCreationParameters(parameters);
    parameters.SetValue("path", m_path.GetFullPath());
}

void NuvLuaResource::Deallocate() {
    NuvLog(LOGCHANNEL_DEBUG, LOGTYPE_DEBUG, "NuvLuaResource::FreeAllocated: %s", m_path.GetFileName());
    delete m_chunk;
    m_chunk = nullptr;
}

bool NuvLuaResource::Allocate(int heap, int) {
    NuvLog(LOGCHANNEL_DEBUG, LOGTYPE_DEBUG, "NuvLuaResource::Allocate: %s", m_path.GetFileName());
    delete m_chunk;
    m_chunk = nullptr;

    // A compiled file beside the source wins: asked for main.lua, with main.luc present, m_path
    // becomes main.luc and keeps that name afterwards. When neither exists the path stays as given
    // and the open below decides.
    NuvFilePath source(m_path);
    source.SetExtension("lua");
    NuvFilePath compiled(m_path);
    compiled.SetExtension("luc");
    if (NuvFileSystem::FindFile(compiled))
        m_path = compiled;
    else if (NuvFileSystem::FindFile(source))
        m_path = source;

    NuvFileHandle* file = NuvFileSystem::Open(m_path, "rb");
    if (!file) {
        NuvLog(LOGCHANNEL_ALWAYS, LOGTYPE_ERROR, "Could not find %s: %s", GetName(),
               m_path.GetFullPath().c_str());
        return false;
    }
    int64_t size = NuvFileSystem::GetSize(file);
    if (size < 0) size = 0;
    // The extra byte keeps the buffer from being zero-sized for an empty file.
    NuvStreamMemory* text = new NuvStreamMemory(size_t(size) + 1, heap);
    bool intact = true;
    if (size > 0) {
        size_t read = NuvFileSystem::Read(text->GetWritePointer(), 1, size_t(size), file);
        text->CommitWrite(read);
        intact = read == size_t(size);
    }
    // A short read or a damaged file (a pack entry that fails its checks)
    // would run a script other than the one written.
    intact = intact && NuvFileSystem::Error(file) == 0;
    NuvFileSystem::Close(file);
    if (!intact) {
        NuvLog(LOGCHANNEL_ALWAYS, LOGTYPE_ERROR, "Could not read %s: %s", GetName(),
               m_path.GetFullPath().c_str());
        delete text;
        return false;
    }

    static const unsigned char kSignature[4] = {0x1B, 0x4C, 0x75, 0x61};
    // The leading bytes decide, not the extension, so a compiled chunk under a lua name is kept as
    // it is and source under a luc name gets compiled.
    if (text->GetLength() >= 4 && std::memcmp(text->GetBuffer(), kSignature, 4) == 0) {
        m_chunk = text;
        return true;
    }

    NuvString chunkName = m_path.GetFullPath();
    for (size_t i = 0; i < chunkName.size(); ++i)
        if (chunkName[i] == '/') chunkName[i] = '\\';
    // Compiling in an interpreter of its own leaves the running scripts' state untouched; loading
    // does not run the script.
    NuvLuaInterpreter* compiler = new NuvLuaInterpreter(heap);
    lua_State* L = compiler->GetState();
    if (L) {
        int height = lua_gettop(L);
        if (luaL_loadbuffer(L, reinterpret_cast<const char*>(text->GetBuffer()), text->GetLength(),
                            chunkName.c_str()) != 0) {
            NuvLog(LOGCHANNEL_ALWAYS, LOGTYPE_ERROR, "Error compiling %s: %s", chunkName.c_str(),
                   lua_tostring(L, -1));
        } else {
            NuvStreamMemory* chunk = new NuvStreamMemory(heap);
            if (lua_dump(L, &WriteChunk, chunk) == 0)
                m_chunk = chunk;
            else
                delete chunk;
        }
        lua_settop(L, height);
    }
    delete text;
    delete compiler;
    return true;
}

const char* NuvLuaResourceInstancer::GetBuiltInParameterSpec() const {
    return "name*,String,The internal name of the lua resource|path*,String,The file path to the lua "
           "resource|auto_delete,Boolean,whether this resource deletes itself when refcount=0";
}

NuvResourceBase* NuvLuaResourceInstancer::Instance(int heap, int, const char* parameters) {
    NuvNamedValueList list(0, m_heap);
    NuvString name, path;
    if (!ParseNameAndPath(parameters, list, name, path)) return nullptr;
    bool autoDelete = GetBoolParameter(list, "auto_delete", false);
    return new NuvLuaResource(heap, name.c_str(), path.c_str(), autoDelete);
}
