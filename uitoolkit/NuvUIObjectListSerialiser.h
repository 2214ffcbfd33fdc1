#pragma once
// A list attribute holding owned pointers to objects of class T
// (NuvVector<T*>): each element is read as an object and appended, and an
// element that is not a T fails the read; writing writes each object.

#include "NuvObject.h"
#include "NuvSerialiser.h"
#include "NuvStreamer.h"
#include "NuvVector.h"

template <class T>
class NuvUIObjectListSerialiser : public NuvSubObjectSerialiser {
public:
    bool ReadElement(NuvStreamer* streamer, void* container, int, int, const NuvString&,
                     NuvStream*) override {
        auto* items = static_cast<NuvVector<T*>*>(container);
        if (!items || !streamer) return false;
        NuvObject* object = streamer->ReadObjectElement(nullptr);
        T* item = NuvCast<T>(object);
        if (!item) {
            delete object;
            return false;
        }
        items->push_back(item);
        return true;
    }
    bool WriteElement(NuvStreamer* streamer, void* container, int index, NuvString& elementName,
                      NuvStream*) override {
        elementName.clear();
        auto* items = static_cast<NuvVector<T*>*>(container);
        if (!items || !streamer || index < 0 || (size_t)index >= items->size()) return false;
        return streamer->WriteObjectElement((*items)[(size_t)index]);
    }
    int GetCount(void* container) override {
        return container ? (int)static_cast<NuvVector<T*>*>(container)->size() : 0;
    }
    void* GetElement(void* container, int index) override {
        return (*static_cast<NuvVector<T*>*>(container))[(size_t)index];
    }
};
