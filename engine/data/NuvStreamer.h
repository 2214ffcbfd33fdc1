#pragma once

class NuvObject;
class NuvStream;

// Abstract object streamer. Sub-object serialisers call back into it to read
// or write one list element as an object.
class NuvStreamer {
public:
    virtual ~NuvStreamer() {}

    virtual NuvObject* ReadObject(NuvStream* stream, int heap, NuvObject* existing) = 0;
    virtual bool WriteObject(NuvObject* object, NuvStream* stream) = 0;

    // Reads the element currently being visited as an object (into existing
    // when given). Returns the object or null.
    virtual NuvObject* ReadObjectElement(NuvObject* existing) = 0;
    // Writes one object as an element at the current output position.
    virtual bool WriteObjectElement(NuvObject* object) = 0;
};
