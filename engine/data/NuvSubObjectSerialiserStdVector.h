#pragma once

#include "NuvObject.h"
#include "NuvSerialiser.h"
#include "NuvStreamer.h"
#include "NuvVector.h"

// A vector of reflected T objects held by value. Reading element 0 resizes
// the vector to the element count; every element is read in place.
template <class T, class Container = NuvVector<T>>
class NuvSubObjectSerialiserStdVector : public NuvSubObjectSerialiser
{
public:
    bool ReadElement(NuvStreamer* streamer, void* container, int index, int count, const NuvString& /*tag*/,
                     NuvStream* /*text*/) override
    {
        Container* items = static_cast<Container*>(container);
        if (!items || !streamer || count < 0)
            return false;
        if (index == 0)
            items->resize((size_t)count);
        if (index < 0 || (size_t)index >= items->size())
            return false;
        NuvObject* element = &(*items)[(size_t)index];
        return streamer->ReadObjectElement(element) != nullptr;
    }
    bool WriteElement(NuvStreamer* streamer, void* container, int index, NuvString& elementName,
                      NuvStream* /*out*/) override
    {
        elementName.clear();
        Container* items = static_cast<Container*>(container);
        if (!items || !streamer || index < 0 || (size_t)index >= items->size())
            return false;
        return streamer->WriteObjectElement(&(*items)[(size_t)index]);
    }
    int GetCount(void* container) override
    {
        return container ? (int)static_cast<Container*>(container)->size() : 0;
    }
    void* GetElement(void* container, int index) override
    {
        return &(*static_cast<Container*>(container))[(size_t)index];
    }
};
