// XDS data streams: typed structured data in a binary form (".xds") or its
// XML twin (".xml"), both described by a definition image. The reader hands
// every record start and every decoded value to a node handler.
//
// Value payloads follow the definition's layout byte for byte, including the
// 4-byte slots of dynamic fields. Those slots are too narrow for pointers on
// this platform, so the data of each dynamic field lives in a side table kept
// by this module: NuvXDS::GetDynamic answers the data and entry count behind a
// slot, and NuvXDS::FreePayload releases a payload with everything hung from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "NuvFilePath.h"
#include "NuvXDSDefinition.h"

class NuvStream;

class NuvXDSNodeHandler {
public:
    virtual ~NuvXDSNodeHandler() {}
    // Nodes in stream order: record start (id, null, 0); value (id, payload,
    // bytes; the handler owns the payload, free it with NuvXDS::FreePayload);
    // from XML, dynamic data of a value before that value (type id, data,
    // bytes; owned by the value); blob or comment (8, bytes, length; valid
    // during the call); the end (0, null, 0).
    virtual void OnNode(uint16_t id, void* data, uint32_t length) = 0;
};

class CxdsStream;

class NuvXDS {
public:
    static void Initialise(int heap);
    // 1 binary as named, 2 convert, 3 prefer XML, 4 binary if fresh else XML.
    static void SetReadMode(int mode);
    static int GetReadMode();
    // Mode 0 takes the global read mode. False when nothing could be opened,
    // the header was refused, or the stream stopped on an error.
    static bool Read(int heap, const NuvFilePath& path, const uint8_t* definition, NuvXDSNodeHandler* handler,
                     int mode = 0);
    // Same, with the definition image's length (other images given to the
    // overload above are measured up to their end record).
    static bool Read(int heap, const NuvFilePath& path, const uint8_t* definition, size_t definitionLength,
                     NuvXDSNodeHandler* handler, int mode = 0);

    // Dynamic data behind a 4-byte slot of a payload: the data (null when the
    // field is empty) and its entry count.
    static void* GetDynamic(const void* slot, uint32_t* count = nullptr);
    // Hangs data (allocated with NuvMemAlloc) from a slot inside owner; the
    // slot receives a handle; any earlier data of the slot is released.
    static void AttachDynamic(void* owner, void* slot, void* data, uint32_t count);
    // Frees a payload and every dynamic allocation hung from it.
    static void FreePayload(void* payload);
    // Live allocations made by the module (payloads and dynamic data).
    static int GetLiveAllocations();

    // Internal: allocations on the current payload heap.
    static void* AllocPayload(size_t size);
    static int GetPayloadHeap();
};

// The context's input buffer.
class CxdsBuffer {
public:
    CxdsBuffer(NuvStream* stream, uint32_t capacity);
    // Over memory (capacity -1); never refills.
    CxdsBuffer(const uint8_t* data, uint32_t length);
    ~CxdsBuffer();
    CxdsBuffer(const CxdsBuffer&) = delete;
    CxdsBuffer& operator=(const CxdsBuffer&) = delete;

    // Makes n bytes available; false when the input ends first.
    bool Ensure(uint32_t n);
    const uint8_t* Cursor() const { return m_cursor; }
    uint32_t Available() const { return m_available; }
    void Consume(uint32_t n);
    // Copies n bytes out; false at the end of input.
    bool Take(void* out, uint32_t n);
    // -1 at the end of input.
    int Peek(uint32_t offset = 0);
    // Skips white space, counting lines.
    void SkipSpace();
    uint32_t GetLine() const { return m_line; }
    uint64_t GetConsumed() const { return m_consumed; }

private:
    uint8_t* m_start;
    uint8_t* m_cursor;
    uint32_t m_available;
    int64_t m_capacity;
    NuvStream* m_stream;
    uint32_t m_line;
    uint64_t m_consumed;
    bool m_ended;
};

// One stream being read or written.
class CxdsStream : public CxdsDefinitionStore {
public:
    // mode 'r' or 'w'. Use Create, which fails when the image does not load.
    static CxdsStream* Create(const uint8_t* image, size_t imageLength, char mode);
    ~CxdsStream() override;

    // Reading: checks the header (binary or XML prolog); false when refused.
    bool OpenRead(NuvStream* stream, NuvXDSNodeHandler* handler);
    // Reads one top-level record; false at the end or on an error.
    bool ReadNext();
    bool HadError() const { return m_error; }
    bool IsEnded() const { return m_ended; }
    bool IsBinary() const { return m_binary; }

    // Writing (binary only).
    bool OpenWrite(NuvStream* stream);
    bool BeginRecord(uint16_t id);
    bool WriteElement(uint16_t id, const void* data, uint32_t entryCount);
    void Close();

private:
    explicit CxdsStream(char mode);
    void Fail(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // binary reading
    bool ReadBinaryTop();
    bool ReadRecordContent(uint32_t length, int depth = 0);
    bool ReadNode(uint16_t id, uint32_t& remaining, void* owner);
    bool ReadDynamicSection(uint16_t typeId, uint8_t* entry, void* owner, uint32_t& remaining);
    bool ReadBlock(uint8_t*& data, uint32_t entrySize, uint16_t entryType, uint32_t& count,
                   uint32_t& remaining, bool isString);
    bool TakeCounted(void* out, uint32_t n, uint32_t& remaining);

    // binary writing
    bool Put(const void* data, size_t n);
    bool PutU16(uint16_t v);
    bool PutWidth(uint32_t v, unsigned width);
    bool WriteDynamicSection(uint16_t typeId, const uint8_t* entry);

    // XML
    struct XmlNode;
    bool XmlOpen();
    bool XmlReadNext();
    bool XmlDeliverComment();
    bool XmlSkipDeclaration();
    bool XmlReadName(std::string& out);
    bool XmlReadAttribute(XmlNode* owner);
    bool XmlReadText(std::string& out);
    bool XmlProcessRecord(XmlNode* node);
    bool XmlProcElement(XmlNode* node, const CxdsDefinition* definition);
    bool XmlConvert(XmlNode* node, uint16_t typeId, uint8_t* out, uint32_t size, void* owner, bool textOnly);
    bool XmlConvertStructure(XmlNode* node, const CxdsDefinition* type, uint8_t* out, void* owner);
    static void XmlDestroy(XmlNode* node);

    CxdsBuffer* m_buffer;
    NuvStream* m_stream;
    NuvXDSNodeHandler* m_handler;
    bool m_ended;
    bool m_reading;
    bool m_binary;
    bool m_error;
    uint16_t m_openDepth;
    int64_t m_recordStart;
    uint16_t m_recordId;
    uint8_t m_recordLengthSize;
    uint64_t m_written;
    XmlNode* m_xmlTop;
    XmlNode* m_xmlOpen;
    int m_xmlDepth;
};

// Writes the binary twin of everything it forwards.
class NuvXDSInlineWriter : public NuvXDSNodeHandler {
public:
    NuvXDSInlineWriter(const NuvFilePath& path, NuvXDSNodeHandler* forward, const uint8_t* definition,
                       size_t definitionLength);
    ~NuvXDSInlineWriter() override;
    void OnNode(uint16_t id, void* data, uint32_t length) override;
    bool IsOpen() const { return m_context != nullptr; }

private:
    NuvStream* m_stream;
    CxdsStream* m_context;
    NuvXDSNodeHandler* m_forward;
};
