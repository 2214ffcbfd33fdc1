/*
 * Reads and writes the members of a NuvResourceSet by handing each one to the streamer as a whole
 * object, so nothing here depends on the concrete resource class.
 */
#include "NuvSubObjectSerialiserResourceSet.h"

#include "NuvResourceSet.h"
#include "NuvStreamer.h"

bool NuvSubObjectSerialiserResourceSet::ReadElement(NuvStreamer* streamer, void* container, int /*index*/,
                                                    int /*count*/, const NuvString& /*tag*/,
                                                    NuvStream* /*text*/) {
    NuvResourceSet* set = static_cast<NuvResourceSet*>(container);
    if (!set || !streamer) return false;
    NuvObject* object = streamer->ReadObjectElement(nullptr);
    if (!object) return true;
    // An object that is not a resource has no other holder yet and is deleted here. A resource
    // must not be, because the set now refers to it.
    if (NuvResourceBase* resource = NuvCast<NuvResourceBase>(object))
        set->Add(resource);
    else
        delete object;
    return true;
}

bool NuvSubObjectSerialiserResourceSet::WriteElement(NuvStreamer* streamer, void* container, int index,
                                                     NuvString& elementName, NuvStream* /*out*/) {
    elementName.clear();
    NuvResourceSet* set = static_cast<NuvResourceSet*>(container);
    // A null member stands for a missing set as well as an index without a resource; both make the
    // write fail.
    NuvResourceBase* member = set ? set->GetResourceByIndex(index) : nullptr;
    return member && streamer && streamer->WriteObjectElement(member);
}

int NuvSubObjectSerialiserResourceSet::GetCount(void* container) {
    return container ? static_cast<NuvResourceSet*>(container)->GetCount() : 0;
}

void* NuvSubObjectSerialiserResourceSet::GetElement(void* container, int index) {
    return container ? static_cast<NuvResourceSet*>(container)->GetResourceByIndex(index) : nullptr;
}
