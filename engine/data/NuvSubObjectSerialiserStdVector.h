#pragma once

#include <type_traits>

#include "NuvObject.h"
#include "NuvSerialiser.h"
#include "NuvStreamer.h"
#include "NuvVector.h"

// A vector of T held by value.
//
// T a reflected object: reading element 0 resizes the vector to the element
// count; every element is read in place by the streamer.
//
// T a plain value (a 3-vector, a float, ...): the serialiser given at
// construction (owned) reads and writes each element's text; reading element
// 0 resets the vector to the element count, and elements are written as
// "entry".
template <class T, class Container = NuvVector<T>>
class NuvSubObjectSerialiserStdVector : public NuvSubObjectSerialiser {
    static constexpr bool kObjects = std::is_base_of_v<NuvObject, T>;

public:
    NuvSubObjectSerialiserStdVector() { static_assert(kObjects, "value vectors need a value serialiser"); }
    explicit NuvSubObjectSerialiserStdVector(NuvSerialiser* value) : m_value(value) {
        static_assert(!kObjects, "object vectors are read by the streamer");
    }
    ~NuvSubObjectSerialiserStdVector() override { delete m_value; }
    NuvSubObjectSerialiserStdVector(const NuvSubObjectSerialiserStdVector&) = delete;
    NuvSubObjectSerialiserStdVector& operator=(const NuvSubObjectSerialiserStdVector&) = delete;

    bool ReadElement(NuvStreamer* streamer, void* container, int index, int count, const NuvString& /*tag*/,
                     NuvStream* text) override {
        Container* items = static_cast<Container*>(container);
        if constexpr (kObjects) {
            if (!items || !streamer || count < 0) return false;
            if (index == 0) items->resize((size_t)count);
        } else {
            if (!items || !m_value || count < 0) return false;
            if (index == 0) items->assign((size_t)count, T());
        }
        if (index < 0 || (size_t)index >= items->size()) return false;
        if constexpr (kObjects)
            return streamer->ReadObjectElement(&(*items)[(size_t)index]) != nullptr;
        else
            return m_value->Read(text, &(*items)[(size_t)index]);
    }
    bool WriteElement(NuvStreamer* streamer, void* container, int index, NuvString& elementName,
                      NuvStream* out) override {
        elementName.clear();
        Container* items = static_cast<Container*>(container);
        if (!items || index < 0 || (size_t)index >= items->size()) return false;
        if constexpr (kObjects)
            return streamer && streamer->WriteObjectElement(&(*items)[(size_t)index]);
        else {
            if (!m_value || !out) return false;
            elementName = "entry";
            return m_value->Write(&(*items)[(size_t)index], out);
        }
    }
    int GetCount(void* container) override {
        return container ? (int)static_cast<Container*>(container)->size() : 0;
    }
    void* GetElement(void* container, int index) override {
        return &(*static_cast<Container*>(container))[(size_t)index];
    }

private:
    NuvSerialiser* m_value = nullptr;
};
