#pragma once

#include "NuvSerialiser.h"

// A NuvNamedValueList in object XML: each child element is one value, its tag
// the name and its text the value (stored as text).
class NuvSubObjectSerialiserNamedValueList : public NuvSubObjectSerialiser {
public:
    bool ReadElement(NuvStreamer* streamer, void* container, int index, int count, const NuvString& tag,
                     NuvStream* text) override;
    bool WriteElement(NuvStreamer* streamer, void* container, int index, NuvString& elementName,
                      NuvStream* out) override;
    int GetCount(void* container) override;
    bool RemoveElement(void* container, const char* name) override;
    void* GetElement(void* container, int index) override;
};
