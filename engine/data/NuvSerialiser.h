#pragma once

#include <cstdint>

#include "NuvString.h"

class NuvStream;
class NuvStreamer;

// Engine type ids shared by serialisers, attributes and typed values.
enum NuvEngineTypeId : uint32_t {
    NUV_TYPEID_BOOL = 2,
    NUV_TYPEID_CHAR = 3,
    NUV_TYPEID_SHORT = 4,
    NUV_TYPEID_INT = 5,
    NUV_TYPEID_INT64 = 6,
    NUV_TYPEID_UCHAR = 8,
    NUV_TYPEID_USHORT = 9,
    NUV_TYPEID_UINT = 10,
    NUV_TYPEID_FLOAT = 13,
    NUV_TYPEID_DOUBLE = 14,
    NUV_TYPEID_STRING = 15,
    NUV_TYPEID_VECTOR2 = 16,
    NUV_TYPEID_VECTOR3 = 17,
    NUV_TYPEID_VECTOR4 = 18,
    NUV_TYPEID_QUATERNION = 19,
    NUV_TYPEID_COLOUR = 20,
    NUV_TYPEID_VARIANT = 21,
    NUV_TYPEID_CSTRING = 23,
    NUV_TYPEID_INTVECTOR = 101,
    NUV_TYPEID_FLOATVECTOR = 102,
    NUV_TYPEID_STRINGVECTOR = 103,
};

enum NuvSerialiserMode {
    NUV_SERIALISER_BINARY = 0,
    NUV_SERIALISER_TEXT = 1,
};

// Moves one value of a type between memory and a stream. Text serialisers
// take the stream's whole content as the value's text.
class NuvSerialiser {
public:
    virtual ~NuvSerialiser() {}
    virtual bool Read(NuvStream* stream, void* value) = 0;
    virtual bool Write(const void* value, NuvStream* stream) = 0;
    // Size of the in-memory value in bytes (0 for lists).
    virtual int GetSize() = 0;
};

// Text serialiser for a caller-owned character buffer of a fixed maximum.
class NuvSerialiserTextCString : public NuvSerialiser {
public:
    explicit NuvSerialiserTextCString(int maxLength) : m_maxLength(maxLength) {}
    bool Read(NuvStream* stream, void* value) override;
    bool Write(const void* value, NuvStream* stream) override;
    int GetSize() override { return (int)sizeof(char*); }
    int GetMaxLength() const { return m_maxLength; }

private:
    int m_maxLength;
};

// Creates the built-in serialiser of an engine type id for the mode, or null
// when the type has none in that mode. Text serialisers of C strings are
// created with the 255-character limit.
NuvSerialiser* NuvCreateSerialiser(int mode, uint32_t typeId);
// True when a built-in serialiser exists for the pair.
bool NuvHasBuiltinSerialiser(int mode, uint32_t typeId);
// The type ids with built-in serialisers in the mode, in table order; returns
// the count and sets *ids to a static array.
int NuvGetBuiltinSerialiserTypeIds(int mode, const uint32_t** ids);
// Creates the serialiser registered by type name in the central database
// ("bool", "int", "char", "float", "string", "NuvVector2", "NuvVector3",
// "NuvVector4", "NuvQuaternion", "NuvColour", "NuvVariant" (text only),
// "char*"), or null.
NuvSerialiser* NuvCreateSerialiserByName(int mode, const char* typeName);

// Engine type name of a type id ("bool", "int", ...), or null.
const char* NuvGetEngineTypeName(uint32_t typeId);

// In-place byte-order reversal.
void NuvSwapBytes16(void* value);
void NuvSwapBytes32(void* value);
void NuvSwapBytes64(void* value);

// Visits a list attribute element by element.
class NuvSubObjectSerialiser {
public:
    virtual ~NuvSubObjectSerialiser() {}
    virtual bool ReadElement(NuvStreamer* streamer, void* container, int index, int count,
                             const NuvString& tag, NuvStream* text) = 0;
    virtual bool WriteElement(NuvStreamer* streamer, void* container, int index, NuvString& elementName,
                              NuvStream* out) = 0;
    virtual int GetCount(void* container) = 0;
    virtual bool ReadElementDefault(NuvStreamer* streamer, void* container, int index, int count,
                                    const NuvString& tag, NuvStream* text) {
        return ReadElement(streamer, container, index, count, tag, text);
    }
    virtual bool WriteElementDefault(NuvStreamer* streamer, void* container, int index,
                                     NuvString& elementName) {
        WriteElement(streamer, container, index, elementName, nullptr);
        return false;
    }
    virtual bool RemoveElement(void* /*container*/, const char* /*name*/) { return false; }
    virtual void* GetElement(void* container, int index) = 0;
};
