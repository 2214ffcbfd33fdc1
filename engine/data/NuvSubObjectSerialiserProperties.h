#pragma once

#include <cstdint>

#include "NuvObject.h"
#include "NuvSerialiser.h"
#include "NuvString.h"

class NuvTypeRegistry;

// One entry of an object's extra properties as it appears in object XML: the
// reflected type "property".
class NuvObjectPropertyRecord : public NuvObject {
    NUV_RUNTIME_TYPE_NAMED(NuvObjectPropertyRecord, NuvObject, "property")
public:
    NuvString name;
    NuvString type;
    NuvString val;
    NuvObject* object = nullptr;  // not owned
    uint32_t hash = 0;

    // Registers the class "property" with its attributes in the registry.
    static void Register(NuvTypeRegistry* registry);
};

// The "properties" attribute of every object: each element is a "property"
// record whose value is parsed from "val" by "type" (or is its "object").
// The container is the NuvObjectProperties of the object.
class NuvSubObjectSerialiserProperties : public NuvSubObjectSerialiser {
public:
    bool ReadElement(NuvStreamer* streamer, void* container, int index, int count, const NuvString& tag,
                     NuvStream* text) override;
    bool WriteElement(NuvStreamer* streamer, void* container, int index, NuvString& elementName,
                      NuvStream* out) override;
    int GetCount(void* container) override;
    void* GetElement(void* container, int index) override;

    // Stores the value a record describes in the properties; false when the
    // record names no value this reader knows.
    static bool ApplyRecord(const NuvObjectPropertyRecord& record, class NuvObjectProperties* properties);
    // Describes the index-th property as a record (empty name, its hash).
    static bool DescribeProperty(const class NuvObjectProperties* properties, int index,
                                 NuvObjectPropertyRecord& record);
};
