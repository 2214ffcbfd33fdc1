/*
 * Converts an object's extra properties to and from "property" records, which hold a type name, a
 * text and, for object values, a pointer. On writing, DescribeProperty chooses the text form by
 * the type the NuvAny holds, and the streamer writes that temporary record. On reading, the
 * streamer builds a record and ApplyRecord parses its text by the type name. The two chains of
 * type tests have to stay in step, or a value that was written cannot be read again.
 */
#include "NuvSubObjectSerialiserProperties.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "NuvAny.h"
#include "NuvMath.h"
#include "NuvObjectProperties.h"
#include "NuvStreamer.h"
#include "NuvTypeRegistry.h"
#include "NuvVector.h"

namespace {

// Items of a list text separated by ',' (a trailing separator ends the list).
void SplitItems(const char* text, NuvVector<NuvString>& out) {
    // Empty items between separators are kept: "1,,2," gives "1", "" and "2". An empty text gives
    // no items.
    const char* p = text;
    while (*p) {
        const char* end = std::strchr(p, ',');
        if (!end) end = p + std::strlen(p);
        out.push_back(NuvString(p, (size_t)(end - p)));
        // At the last item without a separator p stays on the terminating zero, which ends the
        // loop instead of stepping past the text.
        p = *end ? end + 1 : end;
    }
}

// A char is written as its character; texts of two or more digits are the
// older decimal-code form.
char ReadChar(const char* text) {
    size_t length = std::strlen(text);
    // "65" is taken as code 65, the letter A, while "7" is the character 7 itself, because a
    // single digit is also what the character form writes.
    if (length >= 2 && std::strspn(text, "0123456789") == length) return (char)std::atoi(text);
    // An empty text leaves c at 0. That is also how DescribeProperty writes a zero char, so the
    // value survives the round trip.
    char c = 0;
    std::sscanf(text, "%c", &c);
    return c;
}

// Type names match in any letter case.
bool Is(const NuvString& type, const char* name) {
    return strcasecmp(type.c_str(), name) == 0;
}

}  // namespace

// The strings are the attribute names used in the XML, so renaming one makes existing data
// unreadable even if the C++ field stays the same. A null registry is ignored.
void NuvObjectPropertyRecord::Register(NuvTypeRegistry* registry) {
    if (!registry) return;
    NuvLuaClassBinder::Begin<NuvObjectPropertyRecord>(registry, "NuvObject")
        .AddVariable("name", &NuvObjectPropertyRecord::name)
        .AddVariable("type", &NuvObjectPropertyRecord::type)
        .AddVariable("val", &NuvObjectPropertyRecord::val)
        .AddObjectPointer("object", &NuvObjectPropertyRecord::object)
        .AddVariable("hash", &NuvObjectPropertyRecord::hash);
}

// Builds the value completely before storing it, so an unknown type returns false with the
// properties untouched. A scalar number whose text does not parse keeps its preset 0 and is still
// stored as a success.
bool NuvSubObjectSerialiserProperties::ApplyRecord(const NuvObjectPropertyRecord& record,
                                                   NuvObjectProperties* properties) {
    if (!properties) return false;
    NuvAny value;
    const char* val = record.val.c_str();
    const NuvString& type = record.type;
    // The pointer is tested before the type because DescribeProperty leaves the type empty for
    // object values.
    if (record.object)
        value = NuvAny(record.object);
    else if (Is(type, "bool")) {
        unsigned char b = 0;
        NuvString::ToBool(record.val, b);
        value = NuvAny(b != 0);
    } else if (Is(type, "float") || Is(type, "double")) {
        float f = 0.0f;
        std::sscanf(val, "%f", &f);
        value = Is(type, "float") ? NuvAny(f) : NuvAny((double)f);
    } else if (Is(type, "char"))
        value = NuvAny(ReadChar(val));
    else if (Is(type, "uchar"))
        value = NuvAny((unsigned char)ReadChar(val));
    else if (Is(type, "short") || Is(type, "ushort")) {
        short s = 0;
        std::sscanf(val, "%hd", &s);
        value = Is(type, "short") ? NuvAny(s) : NuvAny((unsigned short)s);
    } else if (Is(type, "int")) {
        int i = 0;
        std::sscanf(val, "%d", &i);
        value = NuvAny(i);
    } else if (Is(type, "uint")) {
        unsigned u = 0;
        std::sscanf(val, "%u", &u);
        value = NuvAny(u);
    } else if (Is(type, "string"))
        value = NuvAny(record.val);
    else if (Is(type, "vector3")) {
        NuvVector3 v;
        std::sscanf(val, "%f,%f,%f", &v.x, &v.y, &v.z);
        value = NuvAny(v);
    } else if (Is(type, "vector4")) {
        NuvVector4 v;
        std::sscanf(val, "%f,%f,%f,%f", &v.x, &v.y, &v.z, &v.w);
        value = NuvAny(v);
    } else if (Is(type, "quaternion")) {
        NuvQuaternion q;
        std::sscanf(val, "%f,%f,%f,%f", &q.x, &q.y, &q.z, &q.w);
        value = NuvAny(q);
    } else if (Is(type, "intvector") || Is(type, "floatvector") || Is(type, "stringvector")) {
        // The list types share one split and differ only in how an item is converted. atoi and
        // atof give 0 for an item that is not a number, so "1,x,3" as an intvector becomes 1, 0, 3
        // and keeps its length.
        NuvVector<NuvString> items;
        SplitItems(val, items);
        if (Is(type, "stringvector"))
            value = NuvAny(items);
        else if (Is(type, "intvector")) {
            NuvVector<int> ints;
            for (const NuvString& item : items) ints.push_back(std::atoi(item.c_str()));
            value = NuvAny(ints);
        } else {
            NuvVector<float> floats;
            for (const NuvString& item : items) floats.push_back((float)std::atof(item.c_str()));
            value = NuvAny(floats);
        }
    } else
        return false;

    // A name takes precedence over the hash. Records made by DescribeProperty have no name, so
    // they find their property again through the hash.
    if (!record.name.empty())
        properties->SetValue(record.name.c_str(), value);
    else
        properties->SetValueByHash(record.hash, value);
    return true;
}

// Overwrites every field of the record, so a record from an earlier call can be reused. The chain
// relies on Get returning null for a type other than the one held; a new type needs a branch here
// and one in ApplyRecord.
bool NuvSubObjectSerialiserProperties::DescribeProperty(const NuvObjectProperties* properties, int index,
                                                        NuvObjectPropertyRecord& record) {
    const NuvAny* value = properties ? properties->GetValueAt(index) : nullptr;
    // Leaves before the record is touched when there is no container or no value at this index.
    if (!value) return false;
    record.name.clear();
    record.hash = properties->GetHashAt(index);
    record.object = nullptr;
    record.val.clear();
    record.type = value->GetTypeName() ? value->GetTypeName() : "";
    char buffer[128];
    // An empty buffer means that no branch formatted into it. The test after the chain depends on
    // this, since strings, lists and objects bypass the buffer.
    buffer[0] = 0;
    if (const bool* b = value->Get<bool>())
        std::snprintf(buffer, sizeof(buffer), "%s", *b ? "1" : "0");
    else if (const char* c = value->Get<char>())
        std::snprintf(buffer, sizeof(buffer), "%c", *c);
    else if (const unsigned char* uc = value->Get<unsigned char>())
        std::snprintf(buffer, sizeof(buffer), "%c", (char)*uc);
    else if (const short* s = value->Get<short>())
        std::snprintf(buffer, sizeof(buffer), "%d", *s);
    else if (const unsigned short* us = value->Get<unsigned short>())
        std::snprintf(buffer, sizeof(buffer), "%d", *us);
    else if (const int* i = value->Get<int>())
        std::snprintf(buffer, sizeof(buffer), "%d", *i);
    else if (const unsigned* u = value->Get<unsigned>())
        std::snprintf(buffer, sizeof(buffer), "%u", *u);
    else if (const float* f = value->Get<float>())
        std::snprintf(buffer, sizeof(buffer), "%f", (double)*f);
    else if (const double* d = value->Get<double>())
        std::snprintf(buffer, sizeof(buffer), "%f", *d);
    else if (const NuvString* text = value->Get<NuvString>())
        record.val = *text;
    else if (const NuvVector3* v3 = value->Get<NuvVector3>())
        std::snprintf(buffer, sizeof(buffer), "%f,%f,%f", (double)v3->x, (double)v3->y, (double)v3->z);
    else if (const NuvVector4* v4 = value->Get<NuvVector4>())
        std::snprintf(buffer, sizeof(buffer), "%f,%f,%f,%f", (double)v4->x, (double)v4->y, (double)v4->z,
                      (double)v4->w);
    else if (const NuvQuaternion* q = value->Get<NuvQuaternion>())
        std::snprintf(buffer, sizeof(buffer), "%f,%f,%f,%f", (double)q->x, (double)q->y, (double)q->z,
                      (double)q->w);
    else if (const NuvVector<int>* ints = value->Get<NuvVector<int>>())
        for (int item : *ints) record.val.append(NuvString(16, "%d,", item));
    else if (const NuvVector<float>* floats = value->Get<NuvVector<float>>())
        for (float item : *floats) record.val.append(NuvString(32, "%f,", (double)item));
    else if (const NuvVector<NuvString>* strings = value->Get<NuvVector<NuvString>>())
        for (const NuvString& item : *strings) {
            // Each item gets a separator, the last one too. "a" and "b" become "a,b,", which
            // SplitItems reads as two items, and a final empty string is kept as well: "a" and ""
            // become "a,,".
            record.val.append(item);
            record.val.push_back(',');
        }
    else if (NuvObject* const* object = value->Get<NuvObject*>()) {
        // ApplyRecord needs only the pointer for an object, so the type name is dropped.
        record.type.clear();
        record.object = *object;
    } else
        record.type.clear();  // no text form (64-bit integers and the like)
    // Copied only when something was formatted; otherwise a string or list already placed in val
    // would be replaced by an empty text.
    if (buffer[0]) record.val = buffer;
    return true;
}

// Lets the streamer create the record, then moves its content into the properties. The result of
// ApplyRecord is not passed on, so a record of unknown type is skipped and still returns true;
// false means that no property record was read.
bool NuvSubObjectSerialiserProperties::ReadElement(NuvStreamer* streamer, void* container, int /*index*/,
                                                   int /*count*/, const NuvString& /*tag*/,
                                                   NuvStream* /*text*/) {
    NuvObjectProperties* properties = static_cast<NuvObjectProperties*>(container);
    if (!streamer || !properties) return false;
    NuvObject* object = streamer->ReadObjectElement(nullptr);
    NuvObjectPropertyRecord* record = NuvCast<NuvObjectPropertyRecord>(object);
    if (!record) {
        // The cast fails both for an object of another class and for a null object, and deleting
        // null does nothing.
        delete object;
        return false;
    }
    ApplyRecord(*record, properties);
    record->object = nullptr;  // the value keeps the pointer; the record never owned it
    delete record;
    return true;
}

// The element name stays empty because the streamer writes the record as an object element of its
// own. The record lives on the stack and is needed only during that call.
bool NuvSubObjectSerialiserProperties::WriteElement(NuvStreamer* streamer, void* container, int index,
                                                    NuvString& elementName, NuvStream* /*out*/) {
    elementName.clear();
    NuvObjectPropertyRecord record;
    if (!streamer || !DescribeProperty(static_cast<NuvObjectProperties*>(container), index, record))
        return false;
    bool ok = streamer->WriteObjectElement(&record);
    // The property still refers to the object, so the pointer is detached before the record is
    // destroyed.
    record.object = nullptr;
    return ok;
}

int NuvSubObjectSerialiserProperties::GetCount(void* container) {
    return container ? static_cast<NuvObjectProperties*>(container)->GetCount() : 0;
}

// Returns the stored NuvAny, not a NuvObjectPropertyRecord, so a caller must cast the pointer
// accordingly.
void* NuvSubObjectSerialiserProperties::GetElement(void* container, int index) {
    return container ? static_cast<NuvObjectProperties*>(container)->GetValueAt(index) : nullptr;
}
