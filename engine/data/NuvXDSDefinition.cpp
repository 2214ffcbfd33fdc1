/*
 * Keeps the definitions of an XDS data stream and loads them from a binary image. LoadImage checks
 * the header, frames each record and passes its body to DecodeDefinition, which ends in
 * DefineRecord, DefineType or DefineElement. Those check the id, work out sizes and alignment, and
 * hand the result to Store, which puts one object into both an id trie, its owner, and a name
 * trie. Ids must arrive in order and refer only to what is already defined, and a successful load
 * locks the store. A spline definition built in code uses the same image format.
 */
#include "NuvXDSDefinition.h"

#include <zlib.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "NuvLog.h"

// Formats into a fixed buffer, so text beyond 511 characters is cut off. The result goes to NuvLog
// as a "%s" argument, so a percent sign that came in with a name from the data is not read as a
// format again.
void NuvXDSError(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_ERROR, "XML Error: %s", text);
}

// zlib takes the length as a uInt, which can be narrower than size_t, so the data is fed in pieces
// of at most 0x40000000 bytes with the running crc carried over. A length of 2.5 GiB takes three
// calls: 1, 1 and 0.5 GiB. A zero length yields zlib's initial value.
uint32_t NuvXDSCrc32(const void* data, size_t length) {
    uLong crc = crc32(0L, Z_NULL, 0);
    const Bytef* bytes = static_cast<const Bytef*>(data);
    while (length > 0) {
        const uInt piece = length > 0x40000000u ? 0x40000000u : static_cast<uInt>(length);
        crc = crc32(crc, bytes, piece);
        bytes += piece;
        length -= piece;
    }
    return static_cast<uint32_t>(crc);
}

// ---------------------------------------------------------------------------
// Indexes

namespace {
// Bits are numbered from the top bit of the first byte: bit 9 is in byte 1, shifted down by 6.
// Past the end of the key every bit reads as 0, which lets keys of different lengths be compared
// and walked without a length check in the callers.
int KeyBit(const uint8_t* key, size_t length, uint32_t bit) {
    const size_t byte = bit / 8;
    if (byte >= length) return 0;
    return (key[byte] >> (7 - bit % 8)) & 1;
}
}  // namespace

// Frees the nodes only. The values belong to somebody else, and a derived trie that owns them has
// to delete them before this runs.
CTrie::~CTrie() {
    Destroy(m_root);
}

void CTrie::Destroy(Node* node) {
    if (!node) return;
    Destroy(node->child[0]);
    Destroy(node->child[1]);
    delete node;
}

// The stored values stay alive, so a caller that still needs them must gather them with Collect
// beforehand.
void CTrie::RemoveAll() {
    Destroy(m_root);
    m_root = nullptr;
    m_count = 0;
}

// A node with a value is a leaf; an inner node has none and names the one bit that picks its
// child. The walk looks only at those bits and so reaches some leaf for any key, even an absent
// one. The full comparison of length and bytes at the end decides whether it is a match.
void* CTrie::FindKey(const uint8_t* key, size_t length) const {
    const Node* node = m_root;
    if (!node) return nullptr;
    while (!node->value) node = node->child[KeyBit(key, length, node->bit)];
    const uint8_t* stored;
    size_t storedLength;
    GetKey(node->value, stored, storedLength);
    if (storedLength != length || memcmp(stored, key, length) != 0) return nullptr;
    return node->value;
}

// Returns false and leaves the trie unchanged if the key is already there. The trie keeps the
// pointer and asks GetKey for the bytes again on later walks, so the key of a stored value must
// not change. A null value can't be stored, since null marks an inner node.
bool CTrie::InsertValue(void* value) {
    const uint8_t* key;
    size_t length;
    GetKey(value, key, length);
    Node* leaf = new Node();
    leaf->value = value;
    if (!m_root) {
        m_root = leaf;
        ++m_count;
        return true;
    }
    // The nearest stored key and the first bit where the new key differs.
    const Node* near = m_root;
    while (!near->value) near = near->child[KeyBit(key, length, near->bit)];
    const uint8_t* other;
    size_t otherLength;
    GetKey(near->value, other, otherLength);
    const size_t longest = length > otherLength ? length : otherLength;
    uint32_t bit = 0;
    const uint32_t end = static_cast<uint32_t>(longest * 8);
    while (bit < end && KeyBit(key, length, bit) == KeyBit(other, otherLength, bit)) ++bit;
    // No differing bit means an equal key. Keys that differ only in trailing zero bytes also end
    // up here, because KeyBit reads missing bytes as zeros: "a" and "a" followed by a zero byte
    // agree in all 16 bits.
    if (bit == end) {
        delete leaf;
        return false;
    }
    Node* inner = new Node();
    inner->bit = bit;
    const int direction = KeyBit(key, length, bit);
    inner->child[direction] = leaf;
    // Tested bits must grow from the root down, so the new node goes above the first leaf or the
    // first node that tests a later bit. With ids 0x0100 and 0x0101 the root tests bit 15. Adding
    // 0x0102 differs from 0x0100 at bit 14, so the new node becomes the root, with 0x0102 as child
    // 1 and the old root as child 0.
    Node** link = &m_root;
    while (!(*link)->value && (*link)->bit < bit) link = &(*link)->child[KeyBit(key, length, (*link)->bit)];
    inner->child[1 - direction] = *link;
    *link = inner;
    ++m_count;
    return true;
}

bool CTrie::RemoveKey(const uint8_t* key, size_t length) {
    // The walk below would end at a leaf for an absent key too and remove the wrong entry, so the
    // exact match is settled first.
    if (!FindKey(key, length)) return false;
    Node** link = &m_root;
    Node** parentLink = nullptr;
    while (!(*link)->value) {
        parentLink = link;
        link = &(*link)->child[KeyBit(key, length, (*link)->bit)];
    }
    Node* leaf = *link;
    if (!parentLink)
        m_root = nullptr;
    else {
        // Inner nodes have exactly two children. With one leaf gone the parent has nothing left to
        // decide, so the sibling takes its place in the grandparent, or in m_root.
        Node* parent = *parentLink;
        *parentLink = parent->child[0] == leaf ? parent->child[1] : parent->child[0];
        delete parent;
    }
    delete leaf;
    --m_count;
    return true;
}

// Visiting child 0 before child 1 yields the values in ascending key order, because the bits are
// tested from the most significant down.
void CTrie::CollectFrom(const Node* node, std::vector<void*>& out) {
    if (!node) return;
    if (node->value) {
        out.push_back(node->value);
        return;
    }
    CollectFrom(node->child[0], out);
    CollectFrom(node->child[1], out);
}

void CTrie::Collect(std::vector<void*>& out) const {
    CollectFrom(m_root, out);
}

// The base destructor would free only the nodes, so the definitions have to be deleted here.
CIdTrie::~CIdTrie() {
    Clear();
}

// GetKey hands out a pointer, so the two bytes must live in the definition itself and not in a
// local. Insert fills them in before the trie asks for them.
void CIdTrie::GetKey(const void* value, const uint8_t*& bytes, size_t& length) const {
    bytes = static_cast<const CxdsDefinition*>(value)->idKey;
    length = 2;
}

CxdsDefinition* CIdTrie::Find(uint16_t id) const {
    // High byte first, the same order as Insert uses; 0x0104 becomes 01 04. With this order
    // Collect returns the definitions by ascending id.
    const uint8_t key[2] = {static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id)};
    return static_cast<CxdsDefinition*>(FindKey(key, 2));
}

// On success the trie owns the definition and Clear deletes it. On false, when the id is taken,
// the caller still owns it.
bool CIdTrie::Insert(CxdsDefinition* definition) {
    definition->idKey[0] = static_cast<uint8_t>(definition->id >> 8);
    definition->idKey[1] = static_cast<uint8_t>(definition->id);
    return InsertValue(definition);
}

void CIdTrie::Clear() {
    // The trie holds the pointers that lead to the definitions, so they are copied out before the
    // nodes go.
    std::vector<void*> all;
    Collect(all);
    RemoveAll();
    for (void* definition : all) delete static_cast<CxdsDefinition*>(definition);
}

// Points straight into the definition's string, so a name must stay unchanged while it is in this
// trie.
void CNameTrie::GetKey(const void* value, const uint8_t*& bytes, size_t& length) const {
    const std::string& name = static_cast<const CxdsDefinition*>(value)->name;
    bytes = reinterpret_cast<const uint8_t*>(name.data());
    length = name.size();
}

CxdsDefinition* CNameTrie::Find(const char* name) const {
    if (!name) return nullptr;
    return static_cast<CxdsDefinition*>(FindKey(reinterpret_cast<const uint8_t*>(name), strlen(name)));
}

// The latest definition wins: an entry with the same name is taken out first, as InsertValue would
// refuse the new one. The older definition is not deleted; it stays in the id trie and can still
// be found by its id.
void CNameTrie::Insert(CxdsDefinition* definition) {
    RemoveKey(reinterpret_cast<const uint8_t*>(definition->name.data()), definition->name.size());
    InsertValue(definition);
}

// ---------------------------------------------------------------------------
// Reader

bool CxdsReader::U8(uint8_t& v) {
    if (Remaining() < 1) return false;
    v = m_data[m_position++];
    return true;
}

// Multi-byte values are little-endian and are put together byte by byte, so neither the alignment
// of the data nor the byte order of the host matters. On failure the position does not move.
bool CxdsReader::U16(uint16_t& v) {
    if (Remaining() < 2) return false;
    v = static_cast<uint16_t>(m_data[m_position] | (m_data[m_position + 1] << 8));
    m_position += 2;
    return true;
}

bool CxdsReader::U32(uint32_t& v) {
    if (Remaining() < 4) return false;
    const uint8_t* p = m_data + m_position;
    v = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
        (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
    m_position += 4;
    return true;
}

// Reads a value whose size is itself given by the data and widens it without sign extension. A
// width other than 1, 2 or 4 fails just like missing data, so callers that want a different error
// must check the width first.
bool CxdsReader::Width(uint32_t& v, unsigned width) {
    if (width == 1) {
        uint8_t b;
        if (!U8(b)) return false;
        v = b;
        return true;
    }
    if (width == 2) {
        uint16_t s;
        if (!U16(s)) return false;
        v = s;
        return true;
    }
    if (width == 4) return U32(v);
    return false;
}

// One length byte followed by that many characters, with no terminator. If the characters are
// missing, the length byte has already been consumed, so the reader can't be used to retry.
bool CxdsReader::ShortString(std::string& out) {
    uint8_t n;
    if (!U8(n) || Remaining() < n) return false;
    out.assign(reinterpret_cast<const char*>(m_data + m_position), n);
    m_position += n;
    return true;
}

// Hands out a pointer into the image and copies nothing, so it is valid only as long as the image
// is.
bool CxdsReader::Bytes(const uint8_t*& out, size_t n) {
    if (Remaining() < n) return false;
    out = m_data + m_position;
    m_position += n;
    return true;
}

bool CxdsReader::Skip(size_t n) {
    if (Remaining() < n) return false;
    m_position += n;
    return true;
}

// ---------------------------------------------------------------------------
// Store

CxdsDefinitionStore::CxdsDefinitionStore()
    : m_streamName("NuvStream"),
      m_nextFreeId(XDS_ID_FIRST_DEFINED),
      m_imageLength(0),
      m_signature(0),
      m_loading(false),
      m_locked(false) {}

CxdsDefinitionStore::~CxdsDefinitionStore() {
    // Both tries point at the same objects and clearing the id trie deletes them, so the name trie
    // is emptied while its entries are still valid.
    m_byName.Clear();
    m_byId.Clear();
}

// The reserved ids and built-in types have no definition object, so they are answered before the
// lookup. The end and blob markers are their own kind, and 0xFFFF stands for an unknown id.
uint16_t CxdsDefinitionStore::GetKind(uint16_t id) const {
    if (id == XDS_ID_END || id == XDS_ID_BLOB) return id;
    if (id == XDS_ID_ANON_RECORD) return XDS_DEF_RECORD;
    if (id >= XDS_TYPE_CHAR && id <= XDS_TYPE_BLOB16) return XDS_DEF_TYPE;
    const CxdsDefinition* def = FindById(id);
    return def ? def->kind : 0xFFFF;
}

// For a fixed type, size is the whole value and lengthSize is 0 for the built-in ones. For a
// variable type, size is that of one entry, and lengthSize is the width of its length:
// XDS_TYPE_STRING16 gives 1 and 2. Records and unknown ids have no layout, and the outputs are
// then left untouched.
bool CxdsDefinitionStore::GetTypeLayout(uint16_t id, uint32_t& size, uint8_t& lengthSize,
                                        uint8_t& flags) const {
    switch (id) {
        case XDS_TYPE_CHAR:
        case XDS_TYPE_U8:
            size = 1, lengthSize = 0, flags = XDS_FLAG_FIXED;
            return true;
        case XDS_TYPE_S16:
        case XDS_TYPE_U16:
            size = 2, lengthSize = 0, flags = XDS_FLAG_FIXED;
            return true;
        case XDS_TYPE_S32:
        case XDS_TYPE_U32:
        case XDS_TYPE_FLOAT32:
            size = 4, lengthSize = 0, flags = XDS_FLAG_FIXED;
            return true;
        case XDS_TYPE_FLOAT64:
            size = 8, lengthSize = 0, flags = XDS_FLAG_FIXED;
            return true;
        case XDS_TYPE_STRING8:
            size = 1, lengthSize = 1, flags = XDS_FLAG_VARIABLE;
            return true;
        case XDS_TYPE_STRING16:
            size = 1, lengthSize = 2, flags = XDS_FLAG_VARIABLE;
            return true;
        case XDS_TYPE_BLOB16:
            size = 1, lengthSize = 2, flags = XDS_FLAG_VARIABLE | XDS_FLAG_COUNTS_ENTRIES;
            return true;
        default:
            break;
    }
    const CxdsDefinition* def = FindById(id);
    if (!def || def->kind == XDS_DEF_RECORD) return false;
    size = def->size;
    lengthSize = def->lengthSize;
    flags = def->flags;
    return true;
}

// Returns 0 for an id without a layout, so the result must be checked before dividing by it.
uint32_t CxdsDefinitionStore::GetEntrySize(uint16_t id) const {
    if (id == XDS_ID_BLOB) return 1;
    uint32_t size;
    uint8_t lengthSize, flags;
    return GetTypeLayout(id, size, lengthSize, flags) ? size : 0;
}

// Follows elements and attributes down to the type they are based on. A null result with a nonzero
// baseId means the chain ended at an id without a definition, which is how a built-in type shows
// up. A baseId of 0 means it hit a record or ran past 64 steps.
const CxdsDefinition* CxdsDefinitionStore::ResolveType(uint16_t id, uint16_t* baseId) const {
    for (int guard = 0; guard < 64; ++guard) {
        const CxdsDefinition* def = FindById(id);
        if (!def) {
            if (baseId) *baseId = id;
            return nullptr;
        }
        if (def->kind == XDS_DEF_TYPE) {
            if (baseId) *baseId = id;
            return def;
        }
        if (def->kind != XDS_DEF_ELEMENT && def->kind != XDS_DEF_ATTRIBUTE) break;
        id = def->baseTypeId;
    }
    if (baseId) *baseId = 0;
    return nullptr;
}

// Gives the type code for a defined type and the id itself for a built-in one. In the spline
// definition, element 0x104 leads to type 0x103 and so yields XDS_KIND_DYN_ARRAY.
uint16_t CxdsDefinitionStore::GetBaseKind(uint16_t id) const {
    uint16_t baseId = 0;
    const CxdsDefinition* type = ResolveType(id, &baseId);
    return type ? type->typeCode : baseId;
}

// Ids have to be handed in without gaps. Lower ones are already taken, so in practice the next id
// must equal m_nextFreeId: after 0x100 to 0x103, 0x105 is out of order and 0x103 is a duplicate. A
// locked store refuses without logging.
bool CxdsDefinitionStore::CheckId(uint16_t id) {
    if (m_locked) return false;
    if (id > m_nextFreeId || id < XDS_ID_FIRST_DEFINED) {
        NuvXDSError("Out of order ID in data stream definition");
        return false;
    }
    if (FindById(id)) {
        NuvXDSError("Duplicate ID in data stream definition");
        return false;
    }
    return true;
}

// Takes ownership in either case: the definition is deleted if its id is taken, so callers must
// not touch it after a false result.
bool CxdsDefinitionStore::Store(CxdsDefinition* definition) {
    if (!m_byId.Insert(definition)) {
        delete definition;
        return false;
    }
    m_byName.Insert(definition);
    if (definition->id >= m_nextFreeId) m_nextFreeId = static_cast<uint16_t>(definition->id + 1);
    return true;
}

// Like the other Define methods, returns the id on success and 0 on failure, after logging the
// reason unless the store is locked.
uint16_t CxdsDefinitionStore::DefineRecord(const char* name, uint16_t id, uint8_t lengthSize) {
    if (!CheckId(id)) return 0;
    if (lengthSize != 1 && lengthSize != 2 && lengthSize != 4) {
        NuvXDSError("Invalid record length size in record definition");
        return 0;
    }
    CxdsDefinition* def = new CxdsDefinition();
    def->kind = XDS_DEF_RECORD;
    def->id = id;
    def->name = name ? name : "";
    def->lengthSize = lengthSize;
    return Store(def) ? id : 0;
}

// Alignment never exceeds 4, so an 8-byte value is aligned to 4. Sizes that fit no machine word,
// such as 3, get 1.
static uint8_t AlignmentOfSize(uint32_t size) {
    if (size >= 4) return 4;
    if (size == 2) return 2;
    return 1;
}

// Fills in size, flags, alignment and lengthSize from the raw bytes that DecodeDefinition read.
// The base of an array must already be stored, since its layout is looked up by id.
bool CxdsDefinitionStore::ComputeTypeLayout(CxdsDefinition* type) {
    switch (type->typeCode) {
        case XDS_KIND_INTEGER:
        case XDS_KIND_ENUMERATED:
        case XDS_KIND_FLOAT:
        case XDS_KIND_REAL4:
        case XDS_KIND_PARAM16:
            type->size = type->sizeByte;
            type->flags = XDS_FLAG_FIXED;
            type->alignment = AlignmentOfSize(type->size);
            return true;
        case XDS_KIND_STRING:
            // The top bit of the size byte marks a variable string, and the value then selects the
            // width of its length: 0xFF for 1 byte, 0xFE for 2, others for 4. Without that bit the
            // byte is the fixed size, so 0x20 means 32 bytes.
            if (type->sizeByte & 0x80) {
                type->size = 1;
                type->flags = XDS_FLAG_VARIABLE;
                type->lengthSize = type->sizeByte == 0xFF ? 1 : type->sizeByte == 0xFE ? 2 : 4;
            } else {
                type->size = type->sizeByte;
                type->flags = XDS_FLAG_FIXED;
            }
            type->alignment = 1;
            return true;
        case XDS_KIND_ARRAY:
        case XDS_KIND_DYN_ARRAY:
        case XDS_KIND_DYN_STRING: {
            uint32_t baseSize;
            uint8_t baseLength, baseFlags;
            if (!GetTypeLayout(type->baseTypeId, baseSize, baseLength, baseFlags) ||
                !(baseFlags & XDS_FLAG_FIXED)) {
                NuvXDSError("Attempted to use unsupported feature: variable size array elements");
                return false;
            }
            const CxdsDefinition* base = FindById(type->baseTypeId);
            type->alignment =
                base && base->typeCode == XDS_KIND_STRUCTURE ? base->alignment : AlignmentOfSize(baseSize);
            if (type->fixedCount > 0) {
                // Multiplied in 64 bits so that a large count can't wrap to a small size before
                // the limit is tested. Ten entries of 12 bytes give a fixed size of 120.
                const uint64_t total = static_cast<uint64_t>(baseSize) * type->fixedCount;
                if (total > 0x7FFFFFFFu) {
                    NuvXDSError("Unsupported type in data stream definition");
                    return false;
                }
                type->size = static_cast<uint32_t>(total);
                type->flags = XDS_FLAG_FIXED;
            } else {
                // Without a fixed count, size stays that of one entry, because the number of
                // entries is known only from the data.
                type->size = baseSize;
                type->flags = XDS_FLAG_VARIABLE | XDS_FLAG_COUNTS_ENTRIES;
                type->lengthSize = type->lengthSizeByte;
            }
            return true;
        }
        case XDS_KIND_STRUCTURE:
            return true;  // laid out by the field list
        default:
            NuvXDSError("Unsupported type in data stream definition");
            return false;
    }
}

// Places the fields in order, each at the next multiple of its alignment, and rounds the total up
// to that of the structure. A 4-byte field followed by a 1-byte one gets offsets 0 and 4; the
// running total of 5 becomes a size of 8, which keeps entries of an array aligned. The field types
// must already be defined.
void CxdsDefinitionStore::CompleteStructure(CxdsDefinition* type) {
    uint32_t running = 0;
    uint8_t alignment = 1;
    for (CxdsField& field : type->fields) {
        uint32_t size = 0;
        uint8_t lengthSize = 0, flags = 0;
        const bool known = GetTypeLayout(field.typeId, size, lengthSize, flags);
        uint32_t fieldSize;
        uint8_t fieldAlign;
        const CxdsDefinition* fieldType = ResolveType(field.typeId);
        // A repeated fixed field takes up size times count. A variable one takes a 4-byte slot
        // whatever its count, so the structure as a whole keeps a fixed size.
        if (known && (flags & XDS_FLAG_FIXED))
            fieldSize = size * field.count;
        else
            fieldSize = 4;
        // Alignment follows a single entry and not the repeated total: 32 one-byte entries are
        // still aligned to 1. A nested structure brings its own alignment, which can be smaller
        // than its size suggests.
        if (fieldType && fieldType->typeCode == XDS_KIND_STRUCTURE)
            fieldAlign = fieldType->alignment;
        else
            fieldAlign = AlignmentOfSize(known ? size : 4);
        if (fieldType &&
            (fieldType->typeCode == XDS_KIND_DYN_ARRAY || fieldType->typeCode == XDS_KIND_DYN_STRING)) {
            type->hasDynamicFields = true;
            fieldAlign = 4;
        }
        if (known && size == 0) {
            printf("\n\nERROR: Got field size 0.");
            field.offset = 0;
            continue;
        }
        if (fieldAlign > alignment) alignment = fieldAlign;
        running = (running + fieldAlign - 1) / fieldAlign * fieldAlign;
        field.offset = running;
        running += fieldSize;
    }
    type->alignment = alignment > 4 ? 4 : alignment;
    type->size = (running + type->alignment - 1) / type->alignment * type->alignment;
    type->flags = XDS_FLAG_FIXED;

    // Each dynamic array needs its entry count in the field directly before it, called "num_" plus
    // the field's name and typed XDS_TYPE_S32, as with num_points and points. A mismatch is only
    // logged; the structure is still accepted.
    for (size_t i = 0; i < type->fields.size(); ++i) {
        const CxdsField& field = type->fields[i];
        const CxdsDefinition* fieldType = ResolveType(field.typeId);
        if (!fieldType || fieldType->typeCode != XDS_KIND_DYN_ARRAY) continue;
        const CxdsDefinition* named = FindById(field.typeId);
        const char* typeName = named ? named->name.c_str() : "";
        const std::string expected = "num_" + field.name;
        if (i == 0 || type->fields[i - 1].name != expected)
            NuvXDSError("Dynamic Array %s missing corresponding size variable 'num_%s'", typeName, typeName);
        else if (type->fields[i - 1].typeId != XDS_TYPE_S32)
            NuvXDSError("Dynamic Array size variable '%s' is incorrect type, should be 4 byte integer",
                        expected.c_str());
    }
}

// Takes ownership of the type in every case, and deletes it when it is refused. The layout must be
// complete before Store, since later definitions copy it from the stored object.
uint16_t CxdsDefinitionStore::DefineType(CxdsDefinition* type) {
    if (!type) return 0;
    if (!CheckId(type->id)) {
        delete type;
        return 0;
    }
    type->kind = XDS_DEF_TYPE;
    if (type->typeCode == XDS_KIND_STRUCTURE) {
        // Fields refer only to types defined before, which keeps definitions
        // free of cycles.
        for (const CxdsField& field : type->fields) {
            uint32_t size;
            uint8_t lengthSize, flags;
            // The type is not stored yet, so its own id is not found either and a structure can't
            // contain itself.
            if (!GetTypeLayout(field.typeId, size, lengthSize, flags)) {
                NuvXDSError("Unsupported type in data stream definition");
                delete type;
                return 0;
            }
        }
        CompleteStructure(type);
    } else if (!ComputeTypeLayout(type)) {
        delete type;
        return 0;
    }
    // Copied beforehand because Store deletes the type when it fails.
    const uint16_t id = type->id;
    return Store(type) ? id : 0;
}

static bool IsSimpleAttributeBase(uint16_t id) {
    return (id >= XDS_TYPE_CHAR && id <= XDS_TYPE_BLOB16) || id == 16 || id == 17 || id == 18 || id == 20 ||
           id == 21 || id == 25;
}

// An element may be based on anything that has a layout, including another element, whereas an
// attribute must lead to a simple base without a defined type. The layout is copied into the
// definition, so later queries needn't follow the chain.
uint16_t CxdsDefinitionStore::DefineElement(uint16_t kind, const char* name, uint16_t id, uint16_t baseType,
                                            uint16_t recordId) {
    if (!CheckId(id)) return 0;
    const bool element = kind == XDS_DEF_ELEMENT;
    // Both of these ids mean that there is no stored record to check.
    if (recordId != 0 && recordId != XDS_ID_ANON_RECORD) {
        const CxdsDefinition* record = FindById(recordId);
        if (!record || record->kind != XDS_DEF_RECORD) {
            NuvXDSError(element ? "Invalid record ID in element definition"
                                : "Invalid record ID in attribute definition");
            return 0;
        }
    }
    uint32_t size = 0;
    uint8_t lengthSize = 0, flags = 0;
    if (element) {
        if (!GetTypeLayout(baseType, size, lengthSize, flags)) {
            NuvXDSError("Invalid base type in element definition");
            return 0;
        }
    } else {
        uint16_t finalId = 0;
        // A non-null result means the chain ends in a defined type, which attributes can't use.
        // Otherwise finalId holds the id where the chain ended, and the checks below judge that
        // id, not baseType.
        const CxdsDefinition* type = ResolveType(baseType, &finalId);
        if (type) {
            NuvXDSError("Non-simple base type in attribute definition");
            return 0;
        }
        if (!IsSimpleAttributeBase(finalId)) {
            NuvXDSError("Invalid base type in attribute definition");
            return 0;
        }
        // Some of the accepted simple bases have no layout of their own; they are stored with size
        // 0, and GetEntrySize then returns 0 for such an attribute.
        if (!GetTypeLayout(finalId, size, lengthSize, flags)) {
            size = 0;
            lengthSize = 0;
            flags = XDS_FLAG_FIXED;
        }
    }
    CxdsDefinition* def = new CxdsDefinition();
    def->kind = kind;
    def->id = id;
    def->name = name ? name : "";
    def->typeCode = baseType;
    def->baseTypeId = baseType;
    def->recordId = recordId;
    def->size = size;
    def->lengthSize = lengthSize;
    def->flags = flags;
    return Store(def) ? id : 0;
}

// Decodes one record body. Breaking out of the outer switch means the body was too short and leads
// to the truncation error at the end, while the other failures log their own reason and return
// directly. Bytes left over after the known fields are ignored.
bool CxdsDefinitionStore::DecodeDefinition(uint16_t code, CxdsReader& body) {
    std::string name;
    uint16_t id = 0;
    switch (code) {
        case XDS_ID_STREAM_NAME:
            if (!body.ShortString(name)) break;
            // The store starts out with the name "NuvStream", so an image that carries another
            // name is refused.
            if (!m_streamName.empty() && m_streamName != name) {
                NuvXDSError("Mismatched XDS stream name");
                return false;
            }
            m_streamName = name;
            return true;
        case XDS_ID_RECORD_DEF: {
            uint8_t lengthSize;
            if (!body.ShortString(name) || !body.U16(id) || !body.U8(lengthSize)) break;
            return DefineRecord(name.c_str(), id, lengthSize) != 0;
        }
        case XDS_ID_TYPE_DEF: {
            uint16_t kindCode;
            if (!body.ShortString(name) || !body.U16(id) || !body.U16(kindCode)) break;
            CxdsDefinition* type = new CxdsDefinition();
            type->id = id;
            type->name = name;
            type->typeCode = kindCode;
            bool ok = true;
            switch (kindCode) {
                case XDS_KIND_INTEGER:
                    ok = body.U8(type->sign) && body.U8(type->sizeByte);
                    break;
                case XDS_KIND_ENUMERATED: {
                    uint16_t count = 0;
                    ok = body.U8(type->sign) && body.U8(type->sizeByte) && body.U16(count);
                    // Checked before the entries are read, because Width would fail on an odd size
                    // and the error would wrongly speak of truncation.
                    if (ok && type->sizeByte != 1 && type->sizeByte != 2 && type->sizeByte != 4) {
                        delete type;
                        NuvXDSError("Unsupported type in data stream definition");
                        return false;
                    }
                    for (uint16_t i = 0; ok && i < count; ++i) {
                        CxdsEnumEntry entry;
                        uint32_t value = 0;
                        ok = body.ShortString(entry.name) && body.Width(value, type->sizeByte);
                        entry.value = static_cast<int32_t>(value);
                        if (ok) type->enumEntries.push_back(entry);
                    }
                    break;
                }
                case XDS_KIND_STRING: {
                    ok = body.U8(type->sizeByte) && body.U16(type->encoding);
                    if (ok && type->encoding != 240) {
                        delete type;
                        NuvXDSError("Unsupported type in data stream definition");
                        return false;
                    }
                    if (ok && (type->sizeByte & 0x80)) {
                        const unsigned width = type->sizeByte == 0xFF ? 1 : type->sizeByte == 0xFE ? 2 : 4;
                        ok = body.Width(type->fixedLength, width);
                    }
                    break;
                }
                case XDS_KIND_FLOAT:
                    ok = body.U8(type->sizeByte) && body.U8(type->params[0]);
                    break;
                case XDS_KIND_REAL4:
                    ok = body.U8(type->sizeByte) && body.U8(type->params[0]) && body.U8(type->params[1]) &&
                         body.U8(type->params[2]);
                    break;
                case XDS_KIND_ARRAY:
                case XDS_KIND_DYN_ARRAY:
                case XDS_KIND_DYN_STRING:
                    ok = body.U8(type->lengthSizeByte) && body.U16(type->baseTypeId);
                    // As with strings, the top bit changes the meaning. The bytes FF, base id, 0A
                    // describe a fixed array of 10 entries, with the count following the base id.
                    // Plain 1, 2 or 4 is the width of the length stored with a variable array, and
                    // no count follows.
                    if (ok && (type->lengthSizeByte & 0x80)) {
                        const unsigned width = type->lengthSizeByte == 0xFF   ? 1
                                               : type->lengthSizeByte == 0xFE ? 2
                                                                              : 4;
                        ok = body.Width(type->fixedCount, width);
                    } else if (ok && type->lengthSizeByte != 1 && type->lengthSizeByte != 2 &&
                               type->lengthSizeByte != 4) {
                        delete type;
                        NuvXDSError("Unsupported type in data stream definition");
                        return false;
                    }
                    break;
                case XDS_KIND_STRUCTURE: {
                    uint16_t count = 0;
                    ok = body.U16(count);
                    for (uint16_t i = 0; ok && i < count; ++i) {
                        CxdsField field;
                        ok = body.ShortString(field.name) && body.U16(field.typeId) && body.U16(field.count);
                        // A count of 0 is taken as a single value, so later size calculations
                        // never multiply by zero.
                        if (field.count == 0) field.count = 1;
                        if (ok) type->fields.push_back(field);
                    }
                    break;
                }
                case XDS_KIND_PARAM16: {
                    uint16_t param = 0;
                    ok = body.U16(param) && body.U8(type->sizeByte);
                    type->param16 = static_cast<int16_t>(param);
                    break;
                }
                default:
                    delete type;
                    NuvXDSError("Unsupported type in data stream definition");
                    return false;
            }
            if (!ok) {
                delete type;
                break;
            }
            // DefineType owns the type from here on, so there is no delete on this path.
            return DefineType(type) != 0;
        }
        case XDS_ID_ELEMENT_DEF:
        case XDS_ID_ATTRIBUTE_DEF: {
            uint16_t baseType, recordId;
            if (!body.ShortString(name) || !body.U16(id) || !body.U16(baseType) || !body.U16(recordId)) break;
            return DefineElement(code, name.c_str(), id, baseType, recordId) != 0;
        }
        default:
            NuvXDSError("Unsupported record type (%d) in data stream definition: file %s", code,
                        m_streamName.c_str());
            return false;
    }
    NuvXDSError("Truncated definition record in data stream definition");
    return false;
}

// The image is a 12-byte header followed by records up to XDS_ID_END. Loading stops at the first
// error; definitions stored up to then remain, and the store is not locked.
bool CxdsDefinitionStore::LoadImage(const uint8_t* image, size_t length) {
    CxdsReader reader(image, length);
    const uint8_t* magic = nullptr;
    if (!reader.Bytes(magic, 4) || memcmp(magic, "XDS!", 4) != 0) {
        NuvXDSError("Bad magic number in DSD header");
        return false;
    }
    uint32_t version = 0, config = 0;
    // Only the upper 16 bits of the version must match, the lower ones are free. The characters
    // "0303" read as 0x33303330, and the XOR leaves 0x3330, which is below 0x10000.
    if (!reader.U32(version) || (version ^ 0x33300000u) >= 0x10000u) {
        NuvXDSError("Bad XDS Engine version in DSD header");
        return false;
    }
    if (!reader.U32(config) || config != XDS_CONFIGURATION_WORD) {
        NuvXDSError("Bad configuration values in DSD header");
        return false;
    }
    m_loading = true;
    for (;;) {
        uint16_t code;
        if (!reader.U16(code)) {
            NuvXDSError("Truncated data stream definition");
            m_loading = false;
            return false;
        }
        if (code == XDS_ID_END) break;
        // A blob has a 32-bit length where definition records have a 16-bit one, so it must be
        // handled before the common framing below. Its content is skipped.
        if (code == XDS_ID_BLOB) {
            uint32_t n;
            if (!reader.U32(n) || !reader.Skip(n)) {
                NuvXDSError("Truncated data stream definition");
                m_loading = false;
                return false;
            }
            continue;
        }
        if (code < XDS_ID_STREAM_NAME || code > XDS_ID_ATTRIBUTE_DEF) {
            NuvXDSError("Unsupported record type (%d) in data stream definition: file %s", code,
                        m_streamName.c_str());
            m_loading = false;
            return false;
        }
        uint16_t bodyLength;
        const uint8_t* body = nullptr;
        if (!reader.U16(bodyLength) || !reader.Bytes(body, bodyLength)) {
            NuvXDSError("Truncated data stream definition");
            m_loading = false;
            return false;
        }
        // The body gets a reader of its own, so a malformed definition can't read into the next
        // record, and the outer reader is already past the body whatever the decoder consumes.
        CxdsReader bodyReader(body, bodyLength);
        if (!DecodeDefinition(code, bodyReader)) {
            m_loading = false;
            return false;
        }
    }
    m_loading = false;
    // The position is just past the end marker, so length and signature cover the header and the
    // marker but not any bytes that follow in the buffer.
    m_imageLength = static_cast<uint32_t>(reader.Position());
    m_signature = NuvXDSCrc32(image, reader.Position());
    // From here on CheckId refuses every new definition, which keeps the definitions in step with
    // the signature.
    m_locked = true;
    return true;
}

// ---------------------------------------------------------------------------
// The compiled-in spline definition

namespace {
// Writes an image in the format that LoadImage reads. Each method gathers one record in body, and
// Flush then puts the code and the length in front, since the length is known only once the body
// is complete.
class ImageBuilder {
public:
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> body;

    void U8(std::vector<uint8_t>& v, uint8_t b) { v.push_back(b); }
    void U16(std::vector<uint8_t>& v, uint16_t s) {
        v.push_back(static_cast<uint8_t>(s));
        v.push_back(static_cast<uint8_t>(s >> 8));
    }
    // The length is written as a single byte, so names must stay below 256 characters.
    void Str(std::vector<uint8_t>& v, const char* s) {
        const size_t n = strlen(s);
        v.push_back(static_cast<uint8_t>(n));
        v.insert(v.end(), s, s + n);
    }
    // Clears the body at the end, as the next record would otherwise start with the bytes of this
    // one.
    void Flush(uint16_t code) {
        U16(bytes, code);
        U16(bytes, static_cast<uint16_t>(body.size()));
        bytes.insert(bytes.end(), body.begin(), body.end());
        body.clear();
    }
    void StreamName(const char* name) {
        Str(body, name);
        Flush(XDS_ID_STREAM_NAME);
    }
    void Record(const char* name, uint16_t id, uint8_t lengthSize) {
        Str(body, name);
        U16(body, id);
        U8(body, lengthSize);
        Flush(XDS_ID_RECORD_DEF);
    }
    struct Field {
        const char* name;
        uint16_t type;
        uint16_t count;
    };
    void Structure(const char* name, uint16_t id, std::initializer_list<Field> fields) {
        Str(body, name);
        U16(body, id);
        U16(body, XDS_KIND_STRUCTURE);
        U16(body, static_cast<uint16_t>(fields.size()));
        for (const Field& f : fields) {
            Str(body, f.name);
            U16(body, f.type);
            U16(body, f.count);
        }
        Flush(XDS_ID_TYPE_DEF);
    }
    void Array(const char* name, uint16_t id, uint16_t kind, uint16_t base) {
        Str(body, name);
        U16(body, id);
        U16(body, kind);
        // The length size is 2 without the top bit, so DecodeDefinition expects no count and
        // arrays made here are variable.
        U8(body, 2);
        U16(body, base);
        Flush(XDS_ID_TYPE_DEF);
    }
    void Element(const char* name, uint16_t id, uint16_t type) {
        Str(body, name);
        U16(body, id);
        U16(body, type);
        // A record id of 0 ties the element to no record.
        U16(body, 0);
        Flush(XDS_ID_ELEMENT_DEF);
    }
};

// The order matters: ids run from 0x100 to 0x111 without a gap, and every type comes before its
// first use, or CheckId and the layout lookups would refuse the image. A new entry belongs at the
// end, or the ids after it and their references must be renumbered.
std::vector<uint8_t> BuildSplineDefinition() {
    ImageBuilder b;
    // Magic, version and configuration word, written as bytes in little-endian order; the last
    // four read as 0x0001046C.
    b.bytes = {'X', 'D', 'S', '!', '0', '3', '0', '3', 0x6C, 0x04, 0x01, 0x00};
    b.StreamName("NuvStream");
    b.Record("NuvNURBSSpline", 0x100, 4);
    b.Structure("NuvVector3", 0x101, {{"x", 40, 1}, {"y", 40, 1}, {"z", 40, 1}});
    b.Structure("NuvReal", 0x102, {{"f", 40, 1}});
    b.Array("_xdsType1", 0x103, XDS_KIND_DYN_ARRAY, 0x101);
    b.Element("NUVNURBSSPLINE_cvpositions", 0x104, 0x103);
    b.Array("_xdsType2", 0x105, XDS_KIND_DYN_ARRAY, 0x102);
    b.Element("NUVNURBSSPLINE_cvweights", 0x106, 0x105);
    b.Element("NUVNURBSSPLINE_knotpositions", 0x107, 0x105);
    b.Element("NUVNURBSSPLINE_surfacenormals", 0x108, 0x103);
    // Each num_ field stands directly before its array, as CompleteStructure expects. The arrays
    // are elements based on dynamic array types, so each takes a 4-byte slot here.
    b.Structure("NUVNURBSSPLINE", 0x109,
                {{"name", 32, 32},
                 {"degree", 36, 1},
                 {"spans", 36, 1},
                 {"arclength", 40, 1},
                 {"num_cvpositions", 36, 1},
                 {"cvpositions", 0x104, 1},
                 {"cvcount", 36, 1},
                 {"num_cvweights", 36, 1},
                 {"cvweights", 0x106, 1},
                 {"num_knotpositions", 36, 1},
                 {"knotpositions", 0x107, 1},
                 {"num_surfacenormals", 36, 1},
                 {"surfacenormals", 0x108, 1},
                 {"min_u", 40, 1},
                 {"max_u", 40, 1},
                 {"units", 32, 16}});
    b.Element("NUVNURBSSPLINE_APPROX_INFO_points", 0x10A, 0x103);
    b.Element("NUVNURBSSPLINE_APPROX_INFO_distances", 0x10B, 0x105);
    b.Element("NUVNURBSSPLINE_APPROX_INFO_parametrics", 0x10C, 0x105);
    b.Element("NUVNURBSSPLINE_APPROX_INFO_nonuniform_parametrics", 0x10D, 0x105);
    b.Element("NUVNURBSSPLINE_APPROX_INFO_normals", 0x10E, 0x103);
    b.Structure("NUVNURBSSPLINE_APPROX_INFO", 0x10F,
                {{"resolution", 37, 1},
                 {"num_points", 36, 1},
                 {"points", 0x10A, 1},
                 {"num_distances", 36, 1},
                 {"distances", 0x10B, 1},
                 {"num_parametrics", 36, 1},
                 {"parametrics", 0x10C, 1},
                 {"num_nonuniform_parametrics", 36, 1},
                 {"nonuniform_parametrics", 0x10D, 1},
                 {"num_normals", 36, 1},
                 {"normals", 0x10E, 1}});
    b.Array("_xdsType3", 0x110, XDS_KIND_ARRAY, 0x109);
    b.Element("nurbs_curve", 0x111, 0x110);
    b.U16(b.bytes, XDS_ID_END);
    return b.bytes;
}
}  // namespace

// Finds the length of an image by walking the same framing as LoadImage without decoding any
// record. For an image that LoadImage accepts, the result equals the stored image length, end
// marker included. On a bad header or a truncated record it returns how far it got, such as 4 for
// a wrong magic, so a nonzero result doesn't prove the image is valid.
size_t NuvXDSMeasureDefinition(const uint8_t* image, size_t maxLength) {
    if (!image) return 0;
    CxdsReader reader(image, maxLength);
    const uint8_t* header = nullptr;
    uint32_t version = 0, config = 0;
    if (!reader.Bytes(header, 4) || memcmp(header, "XDS!", 4) != 0 || !reader.U32(version) ||
        (version ^ 0x33300000u) >= 0x10000u || !reader.U32(config) || config != XDS_CONFIGURATION_WORD)
        return reader.Position();
    for (;;) {
        uint16_t code;
        if (!reader.U16(code) || code == XDS_ID_END) break;
        if (code == XDS_ID_BLOB) {
            uint32_t n;
            if (!reader.U32(n) || !reader.Skip(n)) break;
        } else if (code >= XDS_ID_STREAM_NAME && code <= XDS_ID_ATTRIBUTE_DEF) {
            uint16_t bodyLength;
            if (!reader.U16(bodyLength) || !reader.Skip(bodyLength)) break;
        } else {
            break;
        }
    }
    return reader.Position();
}

// The image is built on the first call and kept until the program ends. Callers share the one
// buffer and must not free it; length may be null.
const uint8_t* NuvXDSGetSplineDefinition(size_t* length) {
    static const std::vector<uint8_t> s_image = BuildSplineDefinition();
    if (length) *length = s_image.size();
    return s_image.data();
}
