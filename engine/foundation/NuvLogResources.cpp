// Resource listing of the log; kept apart from NuvLog.cpp because it reads
// the global resource set of the data layer.
#include "NuvLog.h"
#include "NuvResourceBase.h"
#include "NuvResourceSet.h"

void NuvLogListResources() {
    NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_INFO, "Listing all resources currently allocated:");
    const NuvResourceSet* set = NuvResourceSet::GetGlobal();
    if (!set) {
        return;
    }
    const int count = set->GetCount();
    for (int i = 0; i < count; ++i) {
        const NuvResourceBase* resource = set->GetResourceByIndex(i);
        if (resource) {
            NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_INFO, " - '%s' (%d, %s)", resource->GetName(),
                   resource->GetReferenceCount(), resource->IsAutoDelete() ? "auto-delete" : "");
        }
    }
}
