#pragma once

#include <vector>

#include "NuvParseTree.h"
#include "NuvStreamer.h"
#include "NuvString.h"
#include "NuvXMLElementWriter.h"

class NuvTypeRegistry;
class NuvTypeRecord;
class NuvHandleManager;
class NuvObject;
class NuvStream;

// Reads and writes reflected objects in element-based XML through the type
// registry (object files: UI trees, containers, object resources).
class NuvStreamerXML2 : public NuvParseTree, public NuvStreamer, private NuvXMLElementWriter {
public:
    NuvStreamerXML2(int heap, NuvTypeRegistry* registry, NuvHandleManager* handles, bool prettyPrint);
    virtual ~NuvStreamerXML2();

    NuvObject* ReadObject(NuvStream* stream, int heap, NuvObject* existing) override;
    bool WriteObject(NuvObject* object, NuvStream* stream) override;
    NuvObject* ReadObjectElement(NuvObject* existing) override;
    bool WriteObjectElement(NuvObject* object) override;

private:
    // Whether an element may fill an empty object-pointer attribute: its tag
    // names no type, or the attribute's class or one derived from it (else
    // logged).
    bool Fits(NuvParseTreeNode* element, const struct NuvTypeAttribute* attribute) const;
    bool ReadAttributes(NuvObject* object, const NuvTypeRecord* record);
    bool WriteAttributes(NuvObject* object, const NuvTypeRecord* record);

    NuvTypeRegistry* m_registry;
    int m_objectHeap;
    NuvParseTreeNode* m_node;
    NuvHandleManager* m_handles;
};
