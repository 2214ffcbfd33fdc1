#pragma once
// What a text-entry box asks and tells while it has the keyboard. Ranges are
// byte offsets into the box's UTF-8 text.

#include <cstddef>

class NuvTextEntryField;

class INuvTextEntryDelegate {
public:
    virtual ~INuvTextEntryDelegate() = default;

    // Asked before every change: the bytes [start, start + length) are to be
    // replaced by replacement. False keeps the box's text as it is (the
    // delegate may have set one itself).
    virtual bool ShouldChangeCharacters(NuvTextEntryField* field, size_t start, size_t length,
                                        const char* replacement) = 0;
    // The return key was pressed; true lets it stand.
    virtual bool ShouldReturn(NuvTextEntryField* field) = 0;
    // The box stopped having the keyboard.
    virtual void DidEndEditing(NuvTextEntryField* field) = 0;
};
