#pragma once

#include "NuvSerialiser.h"

// The list serialiser of a resource set's "resources" attribute (registered
// as "NuvResourceSetAccessor"); the container is the NuvResourceSet itself.
class NuvSubObjectSerialiserResourceSet : public NuvSubObjectSerialiser {
public:
    // Reads the element as a resource and adds it to the set. An element that
    // yields no resource adds nothing and does not stop the list.
    bool ReadElement(NuvStreamer* streamer, void* container, int index, int count, const NuvString& tag,
                     NuvStream* text) override;
    // Writes the member as its own object element (no wrapper name).
    bool WriteElement(NuvStreamer* streamer, void* container, int index, NuvString& elementName,
                      NuvStream* out) override;
    int GetCount(void* container) override;
    void* GetElement(void* container, int index) override;
};
