/*
 * Reads one object tree from an XML file and owns it until Deallocate or destruction. Allocate
 * opens the file, lets a NuvStreamerXML2 build the tree with the type registry, and succeeds only
 * if an object remains after the stream's error check. The instancer supplies the registry and its
 * own heap for the streamer.
 */
#include "NuvObjectResource.h"

#include "NuvLog.h"
#include "NuvStreamFile.h"
#include "NuvStreamerXML2.h"

const char* const NuvObjectResourceInstancer::kSpec =
    "name*,String,The internal name of the object resource|path*,String,The file path to the object "
    "data|auto_delete,Boolean,whether this resource deletes itself when refcount=0";

NuvObjectResource::NuvObjectResource(int heap, const char* name, const char* path, bool autoDelete,
                                     int streamerHeap, NuvTypeRegistry* registry)
    : NuvResourceBase(heap, name, autoDelete),
      m_object(nullptr),
      m_path(path),
      m_allocateHeap(heap),
      m_streamerHeap(streamerHeap),
      m_registry(registry) {}

NuvObjectResource::~NuvObjectResource() {
    delete m_object;
}

// Expects no object to be held on entry, since the read overwrites m_object without deleting it;
// call Deallocate before loading again.
bool NuvObjectResource::Allocate(int heap, int /*flag*/) {
    m_allocateHeap = heap;
    NuvStreamerXML2 streamer(m_streamerHeap, m_registry, nullptr, true);
    streamer.SetSourceName(m_path.GetFullPath().c_str());
    NuvStreamFile stream(m_path, "rb");
    if (stream.IsOpen()) m_object = streamer.ReadObject(&stream, heap, nullptr);
    // Checked after the read, because a tree can come out of a stream that also reported an error;
    // it is discarded then and Allocate returns false.
    if (m_object && stream.HasError()) {
        // Read from a damaged file (a pack entry that fails its checks).
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_ERROR, "NuvObjectResource::Allocate - Error reading file %s",
               m_path.GetFullPath().c_str());
        delete m_object;
        m_object = nullptr;
    }
    stream.Close();
    if (m_object)
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_INFO, "NuvObjectResource %s: %s read from %s", GetName(),
               m_object->GetClassName(), m_path.GetFullPath().c_str());
    return m_object != nullptr;
}

void NuvObjectResource::Deallocate() {
    delete m_object;
    // Cleared so that the destructor's delete does nothing afterwards.
    m_object = nullptr;
}

const char* NuvObjectResourceInstancer::GetTypeName() const {
    return "NuvObjectResource";
}

NuvResourceBase* NuvObjectResourceInstancer::Instance(int heap, int /*flag*/, const char* parameters) {
    NuvNamedValueList list(10, m_heap);
    NuvString name, path;
    if (!ParseNameAndPath(parameters, list, name, path)) return nullptr;
    return new NuvObjectResource(heap, name.c_str(), path.c_str(),
                                 GetBoolParameter(list, "auto_delete", false), m_heap, m_registry);
}
