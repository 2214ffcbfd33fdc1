// XDS data stream definitions: the type system, layout rules, the binary
// definition image (DSD) with its CRC-32 signature, and the definition store
// every stream context holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Identifier space of XDS streams.
enum : uint16_t {
    XDS_ID_END = 0,
    XDS_ID_STREAM_NAME = 2,
    XDS_ID_RECORD_DEF = 3,
    XDS_ID_TYPE_DEF = 4,
    XDS_ID_ELEMENT_DEF = 5,
    XDS_ID_ATTRIBUTE_DEF = 6,
    XDS_ID_SIGNATURE = 7,
    XDS_ID_BLOB = 8,
    XDS_ID_DYN_BEGIN = 9,
    XDS_ID_ANON_RECORD = 15,
    XDS_ID_DYN_END = 28,
    XDS_ID_NOP1 = 240,
    XDS_ID_NOP2 = 241,
    XDS_ID_FIRST_DEFINED = 256,
};

// Type-kind codes.
enum : uint16_t {
    XDS_KIND_INTEGER = 16,
    XDS_KIND_ENUMERATED = 17,
    XDS_KIND_STRING = 18,
    XDS_KIND_FLOAT = 19,
    XDS_KIND_REAL4 = 20,
    XDS_KIND_ARRAY = 22,
    XDS_KIND_STRUCTURE = 23,
    XDS_KIND_PARAM16 = 25,
    XDS_KIND_DYN_ARRAY = 26,
    XDS_KIND_DYN_STRING = 27,
};

// Built-in types.
enum : uint16_t {
    XDS_TYPE_CHAR = 32,
    XDS_TYPE_U8 = 33,
    XDS_TYPE_S16 = 34,
    XDS_TYPE_U16 = 35,
    XDS_TYPE_S32 = 36,
    XDS_TYPE_U32 = 37,
    XDS_TYPE_STRING8 = 38,
    XDS_TYPE_STRING16 = 39,
    XDS_TYPE_FLOAT32 = 40,
    XDS_TYPE_FLOAT64 = 41,
    XDS_TYPE_BLOB16 = 42,
};

// Definition kinds (the kind of an id).
enum : uint16_t {
    XDS_DEF_NONE = 0,
    XDS_DEF_RECORD = 3,
    XDS_DEF_TYPE = 4,
    XDS_DEF_ELEMENT = 5,
    XDS_DEF_ATTRIBUTE = 6,
};

// Definition flags.
enum : uint8_t {
    XDS_FLAG_FIXED = 1,
    XDS_FLAG_VARIABLE = 2,
    XDS_FLAG_COUNTS_ENTRIES = 4,
};

constexpr uint32_t XDS_CONFIGURATION_WORD = 0x0001046Cu;

struct CxdsField {
    std::string name;
    uint16_t typeId = 0;
    uint16_t count = 1;
    uint32_t offset = 0;
};

struct CxdsEnumEntry {
    std::string name;
    int32_t value = 0;
};

// One record, type, element or attribute definition.
struct CxdsDefinition {
    uint16_t kind = XDS_DEF_NONE;  // XDS_DEF_*
    uint16_t id = 0;
    std::string name;
    uint32_t size = 0;       // of one value (fixed) or one entry (variable)
    uint8_t lengthSize = 0;  // count prefix width, or a record's length width
    uint8_t flags = 0;       // XDS_FLAG_*
    uint16_t typeCode = 0;   // a type's kind code; an element's base type id
    // integer / enumerated / float / kind 20 / kind 25
    uint8_t sizeByte = 0;
    uint8_t sign = 0;  // 's' or 'u'
    uint8_t params[4] = {0, 0, 0, 0};
    int16_t param16 = -1;
    std::vector<CxdsEnumEntry> enumEntries;
    // string
    uint16_t encoding = 0;
    uint32_t fixedLength = 0;
    // array, dynamic array, dynamic string
    uint8_t lengthSizeByte = 0;
    uint16_t baseTypeId = 0;  // also an element's base type
    uint32_t fixedCount = 0;  // 0: variable
    // structure
    std::vector<CxdsField> fields;
    uint8_t alignment = 1;
    bool hasDynamicFields = false;
    uint8_t idKey[2] = {0, 0};  // the id's bytes, big end first, as its index key
    // element / attribute
    uint16_t recordId = 0;
};

// A bitwise radix tree (crit-bit) over byte-string keys, most significant bit
// first; bits beyond a key's end read as 0 (keys hold no zero bytes beyond
// their length, so no key is another's padded form). Values are not owned.
class CTrie {
public:
    CTrie() = default;
    virtual ~CTrie();
    CTrie(const CTrie&) = delete;
    CTrie& operator=(const CTrie&) = delete;

    // The key bytes and length of a stored value.
    virtual void GetKey(const void* value, const uint8_t*& bytes, size_t& length) const = 0;

    void* FindKey(const uint8_t* key, size_t length) const;
    // False when a value with the same key is stored.
    bool InsertValue(void* value);
    bool RemoveKey(const uint8_t* key, size_t length);
    void RemoveAll();
    size_t Count() const { return m_count; }
    // Every value in key order.
    void Collect(std::vector<void*>& out) const;

private:
    struct Node {
        uint32_t bit = 0;  // the tested bit of an inner node
        Node* child[2] = {nullptr, nullptr};
        void* value = nullptr;  // set on leaves only
    };
    static void Destroy(Node* node);
    static void CollectFrom(const Node* node, std::vector<void*>& out);

    Node* m_root = nullptr;
    size_t m_count = 0;
};

// Definitions by the two bytes of their id; owns them.
class CIdTrie : public CTrie {
public:
    ~CIdTrie() override;
    void GetKey(const void* value, const uint8_t*& bytes, size_t& length) const override;
    CxdsDefinition* Find(uint16_t id) const;
    bool Insert(CxdsDefinition* definition);
    void Clear();
};

// Definitions by the bytes of their name; borrowed from the id index.
class CNameTrie : public CTrie {
public:
    void GetKey(const void* value, const uint8_t*& bytes, size_t& length) const override;
    CxdsDefinition* Find(const char* name) const;
    // A later definition of the same name takes the name's place.
    void Insert(CxdsDefinition* definition);
    void Clear() { RemoveAll(); }
};

// A little-endian reader over a byte range that never reads past its end.
class CxdsReader {
public:
    CxdsReader(const uint8_t* data, size_t length) : m_data(data), m_length(length) {}
    bool U8(uint8_t& v);
    bool U16(uint16_t& v);
    bool U32(uint32_t& v);
    bool Width(uint32_t& v, unsigned width);  // 1, 2 or 4 bytes
    bool ShortString(std::string& out);
    bool Bytes(const uint8_t*& out, size_t n);
    bool Skip(size_t n);
    size_t Position() const { return m_position; }
    size_t Remaining() const { return m_length - m_position; }

private:
    const uint8_t* m_data;
    size_t m_length;
    size_t m_position = 0;
};

// The definition store of a stream context.
class CxdsDefinitionStore {
public:
    CxdsDefinitionStore();
    virtual ~CxdsDefinitionStore();
    CxdsDefinitionStore(const CxdsDefinitionStore&) = delete;
    CxdsDefinitionStore& operator=(const CxdsDefinitionStore&) = delete;

    // Loads a definition image; false (logged) when it does not load. After a
    // successful load the store refuses further definitions.
    bool LoadImage(const uint8_t* image, size_t length);

    CxdsDefinition* FindById(uint16_t id) const { return m_byId.Find(id); }
    CxdsDefinition* FindByName(const char* name) const { return m_byName.Find(name); }
    // XDS_DEF_* of an id: 15 counts as a record, 32..42 as types, 0 and 8 stand
    // for themselves; 0xFFFF for unknown.
    uint16_t GetKind(uint16_t id) const;
    // 1 for 8; the definition's or built-in type's size; 0 when unknown.
    uint32_t GetEntrySize(uint16_t id) const;
    // The type definition reached by following elements and attributes (null
    // for built-ins and unknown ids); baseId receives the final type id.
    const CxdsDefinition* ResolveType(uint16_t id, uint16_t* baseId = nullptr) const;
    // The kind code (16..27) of the type reached from id, or the built-in id.
    uint16_t GetBaseKind(uint16_t id) const;
    // Size, length size and flags of a type id (built-in or defined); false
    // when unknown.
    bool GetTypeLayout(uint16_t id, uint32_t& size, uint8_t& lengthSize, uint8_t& flags) const;

    // Decodes one definition record body (codes 2 to 6). False after logging.
    bool DecodeDefinition(uint16_t code, CxdsReader& body);

    // Definition operations; each returns the new id or 0 when refused.
    uint16_t DefineRecord(const char* name, uint16_t id, uint8_t lengthSize);
    uint16_t DefineType(CxdsDefinition* type);  // takes ownership in every case
    uint16_t DefineElement(uint16_t kind, const char* name, uint16_t id, uint16_t baseType,
                           uint16_t recordId);

    const std::string& GetStreamName() const { return m_streamName; }
    void SetStreamName(const std::string& name) { m_streamName = name; }
    uint16_t GetNextFreeId() const { return m_nextFreeId; }
    uint32_t GetImageLength() const { return m_imageLength; }
    uint32_t GetSignature() const { return m_signature; }
    bool HasImage() const { return m_imageLength != 0; }

protected:
    bool CheckId(uint16_t id);
    bool Store(CxdsDefinition* definition);
    void CompleteStructure(CxdsDefinition* type);
    bool ComputeTypeLayout(CxdsDefinition* type);

    std::string m_streamName;
    uint16_t m_nextFreeId;
    CIdTrie m_byId;
    CNameTrie m_byName;
    uint32_t m_imageLength;
    uint32_t m_signature;
    bool m_loading;
    bool m_locked;
};

// Logs an error of the XDS engine as "XML Error: %s".
void NuvXDSError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// CRC-32 (zlib polynomial) of a byte range; 0 for an empty one.
uint32_t NuvXDSCrc32(const void* data, size_t length);

// The length of a definition image given without one: its bytes from "XDS!"
// through the end record, found by walking the record lengths. A header that
// does not load ends the walk after itself, an unknown record code after the
// code, so the loader reports them; the walk stops at maxLength.
size_t NuvXDSMeasureDefinition(const uint8_t* image, size_t maxLength);

// The compiled-in NURBS spline definition image (1087 bytes).
const uint8_t* NuvXDSGetSplineDefinition(size_t* length);

// Field offsets of the NUVNURBSSPLINE structure image (104 bytes).
enum : uint32_t {
    NUVNURBSSPLINE_NAME = 0,
    NUVNURBSSPLINE_DEGREE = 32,
    NUVNURBSSPLINE_SPANS = 36,
    NUVNURBSSPLINE_ARCLENGTH = 40,
    NUVNURBSSPLINE_NUM_CVPOSITIONS = 44,
    NUVNURBSSPLINE_CVPOSITIONS = 48,
    NUVNURBSSPLINE_CVCOUNT = 52,
    NUVNURBSSPLINE_NUM_CVWEIGHTS = 56,
    NUVNURBSSPLINE_CVWEIGHTS = 60,
    NUVNURBSSPLINE_NUM_KNOTPOSITIONS = 64,
    NUVNURBSSPLINE_KNOTPOSITIONS = 68,
    NUVNURBSSPLINE_NUM_SURFACENORMALS = 72,
    NUVNURBSSPLINE_SURFACENORMALS = 76,
    NUVNURBSSPLINE_MIN_U = 80,
    NUVNURBSSPLINE_MAX_U = 84,
    NUVNURBSSPLINE_UNITS = 88,
    NUVNURBSSPLINE_SIZE = 104,
};

// Ids of the spline definition.
enum : uint16_t {
    XDS_SPLINE_RECORD = 0x100,
    XDS_SPLINE_VECTOR3 = 0x101,
    XDS_SPLINE_REAL = 0x102,
    XDS_SPLINE_CURVE_STRUCT = 0x109,
    XDS_SPLINE_CURVE_ELEMENT = 0x111,
};
