/*
 * Loads a whole file into the memory stream that a resource owns, and creates such resources from
 * a parameter text. The instancer parses name, path and auto_delete and returns a resource whose
 * stream is still empty. Allocate then reads the file in chunks and leaves the stream rewound for
 * its reader, or emptied when the read failed.
 */
#include "NuvStreamMemoryResource.h"

#include "NuvLog.h"
#include "NuvStreamFile.h"

// Laid out as NuvBuildParameterText splits it: entries end at '|', fields at ',', and a '*' after
// the name is dropped.
const char* const NuvStreamMemoryResourceInstancer::kSpec =
    "name*,String,The internal name of the resource |path*,String,The file path to the resource "
    "set|auto_delete,Boolean,whether this resource deletes itself when refcount=0";

NuvStreamMemoryResource::NuvStreamMemoryResource(int heap, const char* name, const char* path,
                                                 bool autoDelete)
    : NuvResourceBase(heap, name, autoDelete),
      m_path(path ? path : ""),
      m_stream(new NuvStreamMemory(heap)) {}

NuvStreamMemoryResource::~NuvStreamMemoryResource() {
    delete m_stream;
}

void NuvStreamMemoryResource::GetCreationParameters(NuvNamedValueList& parameters) const {
    NuvResourceBase::GetCreationParameters(parameters);
    parameters.SetValue("path", m_path.GetFullPath());
    parameters.SetValue("heap", GetHeap());
}

bool NuvStreamMemoryResource::Allocate(int /*heap*/, int /*flag*/) {
    NuvStreamFile file(m_path, "rb");
    if (!file.IsOpen()) {
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_ERROR,
               " NuvStreamMemoryResource::Allocate - Unable to open file %s", m_path.GetFullPath().c_str());
        return false;
    }
    int64_t size = file.GetSize();
    // Reserving the file's size up front spares the chunk loop from growing the buffer again and
    // again.
    m_stream->Reserve(m_stream->GetLength() + (size > 0 ? (size_t)size : 0));
    char chunk[1024];
    for (;;) {
        size_t got = file.Read(chunk, sizeof(chunk));
        if (got > 0) m_stream->Write(chunk, got);
        // A short read ends the loop: a 2500-byte file arrives as 1024, 1024 and 452 bytes.
        // Whether the end or an error caused it is settled by HasError below.
        if (got < sizeof(chunk)) break;
    }
    m_stream->Rewind();
    // A damaged or cut-short file (a pack entry that fails its checks) is not
    // a loaded resource.
    const bool intact = !file.HasError();
    // HasError also answers true for a closed stream, so it has to be asked before this Close.
    file.Close();
    if (!intact) {
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_ERROR, "NuvStreamMemoryResource::Allocate - Error reading file %s",
               m_path.GetFullPath().c_str());
        m_stream->Clear();
    }
    return intact;
}

void NuvStreamMemoryResource::Deallocate() {
    // The loaded bytes stay until the resource is destroyed.
}

const char* NuvStreamMemoryResourceInstancer::GetTypeName() const {
    return "NuvStreamMemoryResource";
}

NuvResourceBase* NuvStreamMemoryResourceInstancer::Instance(int heap, int /*flag*/, const char* parameters) {
    NuvNamedValueList list(10, m_heap);
    NuvString name, path;
    if (!ParseNameAndPath(parameters, list, name, path)) return nullptr;
    return new NuvStreamMemoryResource(heap, name.c_str(), path.c_str(),
                                       GetBoolParameter(list, "auto_delete", false));
}
