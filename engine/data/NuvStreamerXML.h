#pragma once

#include "NuvParseTree.h"
#include "NuvStreamer.h"
#include "NuvString.h"
#include "NuvXMLElementWriter.h"

class NuvCentralTypeRecord;
struct NuvCentralTypeAttribute;
class NuvObject;
class NuvResourceBase;
class NuvStream;

// Reads and writes resource-set files (and other objects described in the
// central type database); resource elements are created through the resource
// factory.
//
// An attribute of N embedded objects (declared "Type[N]") is registered with
// the size of the whole array in bytes as its limit; it is read and written
// as one "entry" element per object.
class NuvStreamerXML : public NuvStreamer, public NuvParseTree, private NuvXMLElementWriter {
public:
    NuvStreamerXML(int heap, bool prettyPrint);
    virtual ~NuvStreamerXML();

    // Parses the stream and reads the root element as a resource.
    NuvResourceBase* ReadResource(NuvStream* stream, int heap);
    bool WriteResource(NuvResourceBase* resource, NuvStream* stream);

    NuvObject* ReadObject(NuvStream* stream, int heap, NuvObject* existing) override;
    bool WriteObject(NuvObject* object, NuvStream* stream) override;
    NuvObject* ReadObjectElement(NuvObject* existing) override;
    bool WriteObjectElement(NuvObject* object) override;

private:
    bool ReadAttributes(NuvObject* object, const NuvCentralTypeRecord* record);
    // A class attribute of one object (embedded or held by pointer), and one
    // of N embedded objects ("Type[N]", its limit the array's size in bytes).
    bool ReadObjectAttribute(NuvParseTreeNode* child, void* address,
                             const NuvCentralTypeAttribute* attribute);
    bool ReadObjectArray(NuvParseTreeNode* child, void* address, const NuvCentralTypeAttribute* attribute);
    bool WriteAttributes(NuvObject* object, const NuvCentralTypeRecord* record);

    int m_heap;
    int m_objectHeap;
    [[maybe_unused]] int m_mode;
    NuvParseTreeNode* m_node;
};
