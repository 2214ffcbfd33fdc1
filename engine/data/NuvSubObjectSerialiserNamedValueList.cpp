/*
 * Turns the values of a NuvNamedValueList into pairs of element name and text, and back. Since
 * ReadElement stores a string whatever the value was before, a number written here comes back as
 * its text.
 */
#include "NuvSubObjectSerialiserNamedValueList.h"

#include <string>

#include "NuvNamedValueList.h"
#include "NuvStream.h"

// Collects the text in pieces of up to 1024 bytes until Read returns 0, so 2500 bytes need at
// least three passes. A null text stores an empty value, but an empty tag fails because it is the
// value's name.
bool NuvSubObjectSerialiserNamedValueList::ReadElement(NuvStreamer* /*streamer*/, void* container,
                                                       int /*index*/, int /*count*/, const NuvString& tag,
                                                       NuvStream* text) {
    NuvNamedValueList* list = static_cast<NuvNamedValueList*>(container);
    if (!list || tag.empty()) return false;
    std::string value;
    if (text) {
        char piece[1024];
        size_t got;
        while ((got = text->Read(piece, sizeof(piece))) > 0) value.append(piece, got);
    }
    list->SetValue(tag.c_str(), NuvString(value.data(), value.size()));
    return true;
}

bool NuvSubObjectSerialiserNamedValueList::WriteElement(NuvStreamer* /*streamer*/, void* container, int index,
                                                        NuvString& elementName, NuvStream* out) {
    NuvNamedValueList* list = static_cast<NuvNamedValueList*>(container);
    if (!list || index < 0 || index >= list->GetCount()) return false;
    NuvNamedValue& value = list->GetByIndex(index);
    elementName = value.GetName() ? value.GetName() : "";
    // With no output stream the call only yields the element name.
    if (!out) return true;
    NuvString text = value.GetAsString();
    // A short write counts as a failure.
    return out->Write(text.c_str(), text.length()) == text.length();
}

int NuvSubObjectSerialiserNamedValueList::GetCount(void* container) {
    return container ? static_cast<NuvNamedValueList*>(container)->GetCount() : 0;
}

bool NuvSubObjectSerialiserNamedValueList::RemoveElement(void* container, const char* name) {
    return container && name && static_cast<NuvNamedValueList*>(container)->Remove(name);
}

// The index is passed on unchecked, so it must be below GetCount.
void* NuvSubObjectSerialiserNamedValueList::GetElement(void* container, int index) {
    return container ? &static_cast<NuvNamedValueList*>(container)->GetByIndex(index) : nullptr;
}
