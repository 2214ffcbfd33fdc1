/*
 * Loads a resource set from an XML file and holds a reference on it while the owning resource is
 * loaded. Allocate guards against a file that includes itself, Load reads the file through
 * ReadSetFile and takes the reference, and Deallocate gives it back. The guard is a per-thread
 * stack of file paths, so the push and pop around Load have to stay paired.
 */
#include "NuvResourceSetResource.h"

#include <algorithm>
#include <vector>

#include "NuvFileSystem.h"
#include "NuvLog.h"
#include "NuvMem.h"
#include "NuvResourceSet.h"
#include "NuvStreamFile.h"
#include "NuvStreamerXML.h"

const char* const NuvResourceSetResourceInstancer::kSpec =
    "name*,String,The internal name of the resource set resource|path*,String,The file path to the resource "
    "set|heap,String,The name of the heap we should load this resource into.|auto_delete,Boolean,whether "
    "this "
    "resource deletes itself when refcount=0";

NuvResourceSetResource::NuvResourceSetResource(int heap, int streamerHeap, const char* name, const char* path,
                                               int setHeap, bool autoDelete)
    : NuvResourceBase(heap, name, autoDelete),
      m_path(path),
      m_set(nullptr),
      m_streamerHeap(streamerHeap),
      m_setHeap(setHeap) {}

NuvResourceSetResource::~NuvResourceSetResource() {}

namespace {

// The files of the resource-set resources being loaded on this thread,
// outermost first.
thread_local std::vector<NuvString> t_loading;

// The path a file is found under, for telling two spellings of one file apart.
NuvString ResolvedPath(const NuvFilePath& path) {
    NuvFilePath resolved;
    // A file that is not found is keyed by the path as given, which leaves the failure to be
    // reported by ReadSetFile.
    return NuvFileSystem::FindFile(path, &resolved) ? resolved.GetFullPath() : path.GetFullPath();
}

}  // namespace

bool NuvResourceSetResource::Allocate(int heap, int /*flag*/) {
    NuvString path = m_path.GetFullPath();
    // A set that includes itself, directly or through other sets, would load
    // itself again until the stack runs out.
    const NuvString file = ResolvedPath(m_path);
    if (std::find(t_loading.begin(), t_loading.end(), file) != t_loading.end()) {
        NuvLog(LOGCHANNEL_ALWAYS, LOGTYPE_ERROR, "Resource set %s includes itself; not loaded again",
               path.c_str());
        return false;
    }
    // The entry stays for the whole of Load, including its AddReference call on the new set. If
    // a.xml includes b.xml and b.xml includes a.xml, the stack holds both when a.xml comes up
    // again, and that third load is refused.
    t_loading.push_back(file);
    const bool loaded = Load(path, heap);
    t_loading.pop_back();
    return loaded;
}

NuvResourceSet* NuvResourceSetResource::ReadSetFile(const NuvFilePath& file, const char* name,
                                                    int streamerHeap, int heap) {
    NuvStreamFile stream(file, "r");
    NuvResourceBase* resource = nullptr;
    if (stream.IsOpen()) {
        NuvStreamerXML streamer(streamerHeap, true);
        streamer.SetSourceName(name);
        resource = streamer.ReadResource(&stream, heap);
        // The stream's error state is checked after parsing, since a resource may have been built
        // from a file whose damage shows only while it is read.
        if (resource && stream.HasError()) {
            // Read from a damaged file (a pack entry that fails its checks).
            NuvLog(LOGCHANNEL_ALWAYS, LOGTYPE_ERROR, "Resource set file %s is damaged", name);
            resource->DeleteSelf();
            resource = nullptr;
        }
    }
    stream.Close();
    NuvResourceSet* set = NuvCast<NuvResourceSet>(resource);
    if (resource && !set) {
        NuvLog(LOGCHANNEL_ALWAYS, LOGTYPE_ERROR, "Resource set file %s holds a %s, not a NuvResourceSet",
               name, resource->GetClassName());
        resource->DeleteSelf();
    }
    // Reached on each kind of failure, so a damaged file or one of the wrong type logs this line
    // after its own.
    if (!set) NuvLog(LOGCHANNEL_ALWAYS, LOGTYPE_ERROR, "Unable to process resource set %s", name);
    return set;
}

bool NuvResourceSetResource::Load(const NuvString& path, int heap) {
    NuvResourceSet* set =
        ReadSetFile(m_path, path.c_str(), m_streamerHeap, m_setHeap == -1 ? heap : m_setHeap);
    if (!set) return false;
    m_set = set;
    m_set->AddReference(0);
    return true;
}

void NuvResourceSetResource::Deallocate() {
    // After a failed load there is no set to release.
    NuvResourceSet* set = m_set;
    // Cleared before the reference goes, so nothing reached from RemoveReference finds the old set
    // through this resource.
    m_set = nullptr;
    if (set && NuvResourceIsLive(set)) set->RemoveReference();
}

const char* NuvResourceSetResourceInstancer::GetTypeName() const {
    return "NuvResourceSetResource";
}

NuvResourceBase* NuvResourceSetResourceInstancer::Instance(int heap, int /*flag*/, const char* parameters) {
    NuvNamedValueList list(10, m_heap);
    NuvString name, path;
    if (!ParseNameAndPath(parameters, list, name, path)) return nullptr;
    int setHeap = -1;
    if (HasParameter(list, "heap"))
        setHeap = NuvMemGetHeapIndexByName(GetStringParameter(list, "heap", "").c_str());
    // The instancer's own heap becomes the streamer's heap. auto_delete defaults to false here,
    // while NuvResourceSetInstancer defaults it to true.
    return new NuvResourceSetResource(heap, m_heap, name.c_str(), path.c_str(), setHeap,
                                      GetBoolParameter(list, "auto_delete", false));
}
