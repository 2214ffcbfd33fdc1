/*
 * Reads typed records from a binary or XML stream, hands the decoded nodes to a NuvXDSNodeHandler,
 * and writes the binary form. NuvXDS::Read chooses the file, creates a CxdsStream from a
 * definition image and calls ReadNext until the end or an error. Bytes come through CxdsBuffer,
 * and a count of remaining bytes passes down through records, nodes and dynamic blocks.
 * Variable-length fields live outside the payload: a 4-byte slot holds a handle into a side table.
 * Writing needs OpenWrite, BeginRecord, WriteElement and Close in that order. Heaps, read mode and
 * side table are shared state.
 */
#include "NuvXDS.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <unordered_map>

#include "NuvFileSystem.h"
#include "NuvLog.h"
#include "NuvMem.h"
#include "NuvStreamFile.h"

namespace {
// Deepest nesting of records (binary) or elements (XML) that is accepted.
constexpr int kMaxNesting = 64;
int s_readMode = 1;
int s_definitionHeap = -1;
// Set by NuvXDS::Read and left set afterwards, so later AllocPayload calls use the heap of the
// latest read.
int s_payloadHeap = -1;
int s_liveAllocations = 0;
NuvXDSNodeHandler* s_currentHandler = nullptr;

// Side table of dynamic data hung from 4-byte slots.
struct DynamicBlock {
    // The payload or outer block in which the slot lies; freeing it with FreePayload releases this
    // block too.
    void* owner;
    // Address of the slot, compared on look-up so that a copied handle is not taken for the
    // original.
    void* slot;
    void* data;
    uint32_t count;
};
std::unordered_map<uint32_t, DynamicBlock> s_blocks;
// Lists the same blocks as s_blocks, by owner. AttachDynamic adds to both and ReleaseBlock removes
// from both; an entry left in just one would break FreePayload.
std::multimap<void*, uint32_t> s_blocksByOwner;
// Handle 0 is skipped, since a zeroed slot means "no data".
uint32_t s_nextHandle = 1;

uint32_t SlotHandle(const void* slot) {
    uint32_t handle;
    // Copied and not cast, because a slot inside a packed payload need not be aligned.
    memcpy(&handle, slot, 4);
    return handle;
}

// Copying a structure's bytes copies its handle but not its data. The address check makes the copy
// read as empty, so a block keeps one slot and is released once.
const DynamicBlock* FindBlock(const void* slot) {
    auto it = s_blocks.find(SlotHandle(slot));
    if (it == s_blocks.end() || it->second.slot != slot) return nullptr;
    return &it->second;
}

void FreeData(void* data) {
    if (!data) return;
    // Goes through FreePayload because the data may own nested blocks, and so that the live count
    // goes down as well.
    NuvXDS::FreePayload(data);
}

void ReleaseBlock(uint32_t handle) {
    auto it = s_blocks.find(handle);
    if (it == s_blocks.end()) return;
    // Works on a copy and leaves both tables before freeing: releasing nested blocks changes the
    // same tables and would invalidate the iterators.
    DynamicBlock block = it->second;
    s_blocks.erase(it);
    auto range = s_blocksByOwner.equal_range(block.owner);
    for (auto o = range.first; o != range.second; ++o) {
        if (o->second == handle) {
            s_blocksByOwner.erase(o);
            break;
        }
    }
    FreeData(block.data);
}

// Lowest byte first whatever the machine: 0x1234 with width 2 is stored as 34 12. Width may be at
// most 4, the size of the value.
void PutLE(uint8_t* out, uint32_t v, unsigned width) {
    for (unsigned i = 0; i < width; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t GetLE(const uint8_t* in, unsigned width) {
    uint32_t v = 0;
    for (unsigned i = 0; i < width; ++i) v |= static_cast<uint32_t>(in[i]) << (8 * i);
    return v;
}
}  // namespace

// ---------------------------------------------------------------------------
// Module

void NuvXDS::Initialise(int heap) {
    s_readMode = 1;
    s_definitionHeap = heap;
}

void NuvXDS::SetReadMode(int mode) {
    s_readMode = mode;
}

int NuvXDS::GetReadMode() {
    return s_readMode;
}

int NuvXDS::GetPayloadHeap() {
    return s_payloadHeap;
}

// Returns zeroed memory of at least 1 byte, so an empty payload still has a pointer of its own.
// Strings read by ReadBlock get their terminator from this zeroing. Release it with FreePayload,
// which also counts it off.
void* NuvXDS::AllocPayload(size_t size) {
    void* block = NuvMemAlloc(size ? size : 1, s_payloadHeap);
    if (block) {
        memset(block, 0, size ? size : 1);
        ++s_liveAllocations;
    }
    return block;
}

void NuvXDS::FreePayload(void* payload) {
    if (!payload) return;
    // Looks the owner up afresh each time round, since ReleaseBlock erases from this table and may
    // recurse into here for nested data.
    for (;;) {
        auto it = s_blocksByOwner.find(payload);
        if (it == s_blocksByOwner.end()) break;
        ReleaseBlock(it->second);
    }
    NuvMemFree(payload);
    --s_liveAllocations;
}

int NuvXDS::GetLiveAllocations() {
    return s_liveAllocations;
}

// An empty, zeroed or copied slot gives null and a count of 0, so callers need not check the slot
// first.
void* NuvXDS::GetDynamic(const void* slot, uint32_t* count) {
    const DynamicBlock* block = slot ? FindBlock(slot) : nullptr;
    if (count) *count = block ? block->count : 0;
    return block ? block->data : nullptr;
}

// Takes over the data, which must come from AllocPayload, and ties its lifetime to the owner. Data
// already hung from this slot is released first; null data just empties the slot.
void NuvXDS::AttachDynamic(void* owner, void* slot, void* data, uint32_t count) {
    if (const DynamicBlock* old = FindBlock(slot)) ReleaseBlock(SlotHandle(old->slot));
    memset(slot, 0, 4);
    if (!data) return;
    uint32_t handle = s_nextHandle++;
    // The counter wraps after 32 bits, and 0 must stay reserved for empty slots.
    if (handle == 0) handle = s_nextHandle++;
    s_blocks[handle] = DynamicBlock{owner, slot, data, count};
    s_blocksByOwner.emplace(owner, handle);
    memcpy(slot, &handle, 4);
}

// ---------------------------------------------------------------------------
// Buffer

CxdsBuffer::CxdsBuffer(NuvStream* stream, uint32_t capacity)
    : m_start(nullptr),
      m_cursor(nullptr),
      m_available(0),
      m_capacity(capacity),
      m_stream(stream),
      m_line(1),
      m_consumed(0),
      m_ended(false) {
    // When the allocation fails the capacity becomes 0, and Ensure tries to obtain memory again on
    // the first read.
    m_start = static_cast<uint8_t*>(NuvMemAlloc(capacity ? capacity : 1, s_definitionHeap));
    if (!m_start) m_capacity = 0;
    m_cursor = m_start;
}

// Reads borrowed memory. The capacity of -1 marks it: Ensure then returns before it would move or
// refill the bytes, and the destructor leaves them alone, so the caller must keep them alive.
CxdsBuffer::CxdsBuffer(const uint8_t* data, uint32_t length)
    : m_start(const_cast<uint8_t*>(data)),
      m_cursor(const_cast<uint8_t*>(data)),
      m_available(length),
      m_capacity(-1),
      m_stream(nullptr),
      m_line(1),
      m_consumed(0),
      m_ended(true) {}

CxdsBuffer::~CxdsBuffer() {
    if (m_capacity >= 0) NuvMemFree(m_start);
}

// Makes n bytes available in one piece at the cursor. Pointers taken from the cursor earlier are
// invalid afterwards, because bytes may move to the front or into a larger block. On a short
// stream it returns false but keeps the bytes it has, so OpenRead can still try the XML form.
bool CxdsBuffer::Ensure(uint32_t n) {
    if (m_available >= n) return true;
    if (m_capacity < 0 || !m_stream || m_ended) return false;
    if (m_cursor != m_start && m_available) memmove(m_start, m_cursor, m_available);
    m_cursor = m_start;
    if (m_capacity < n) {
        // Doubles until n fits: from 65536 a request for 100000 gives 131072. The 64-bit type
        // keeps the doubling from overflowing.
        int64_t capacity = m_capacity > 0 ? m_capacity : 1;
        while (capacity < n) capacity *= 2;
        uint8_t* grown =
            static_cast<uint8_t*>(NuvMemRealloc(m_start, static_cast<size_t>(capacity), s_definitionHeap));
        if (!grown) {
            NuvXDSError("Alloc failed in CxdsBuffer::ExpandToFit");
            return false;
        }
        m_start = m_cursor = grown;
        m_capacity = capacity;
    }
    // One Read may deliver fewer bytes than asked for, so it repeats until n is reached. A read of
    // 0 marks the end for good.
    while (m_available < n) {
        const size_t got =
            m_stream->Read(m_start + m_available, static_cast<size_t>(m_capacity - m_available));
        if (got == 0) {
            m_ended = true;
            break;
        }
        m_available += static_cast<uint32_t>(got);
    }
    return m_available >= n;
}

void CxdsBuffer::Consume(uint32_t n) {
    if (n > m_available) n = m_available;
    m_cursor += n;
    m_available -= n;
    // Counts bytes handed out, not bytes fetched, so it gives the logical position that
    // ReadBinaryTop subtracts from the stream size.
    m_consumed += n;
}

// Copies in pieces so that a large payload does not grow the buffer to its own size: with 65536 of
// capacity, 200000 bytes go as three full pieces and one of 3392. After a failure the earlier
// pieces stay consumed, so the caller cannot resume.
bool CxdsBuffer::Take(void* out, uint32_t n) {
    uint8_t* dest = static_cast<uint8_t*>(out);
    while (n > 0) {
        uint32_t piece = n;
        const uint32_t chunk = m_capacity > 65536 ? static_cast<uint32_t>(m_capacity) : 65536u;
        if (m_capacity >= 0 && piece > chunk) piece = chunk;
        if (!Ensure(piece)) return false;
        memcpy(dest, m_cursor, piece);
        Consume(piece);
        dest += piece;
        n -= piece;
    }
    return true;
}

// Returns the byte as 0 to 255, or -1 when the stream ends before it, which no real byte can
// equal.
int CxdsBuffer::Peek(uint32_t offset) {
    if (!Ensure(offset + 1)) return -1;
    return m_cursor[offset];
}

void CxdsBuffer::SkipSpace() {
    for (;;) {
        const int c = Peek();
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return;
        if (c == '\n') ++m_line;
        Consume(1);
    }
}

// ---------------------------------------------------------------------------
// Stream context

CxdsStream::CxdsStream(char mode)
    : m_buffer(nullptr),
      m_stream(nullptr),
      m_handler(nullptr),
      m_ended(false),
      m_reading(mode != 'w'),
      m_binary(true),
      m_error(false),
      m_openDepth(0),
      m_recordStart(0),
      m_recordId(0),
      m_recordLengthSize(0),
      m_written(0),
      m_xmlTop(nullptr),
      m_xmlOpen(nullptr),
      m_xmlDepth(0) {}

// An unknown mode is logged and treated as reading. A null image gives a context without
// definitions, whereas an image that fails to load gives null. The caller deletes the result.
CxdsStream* CxdsStream::Create(const uint8_t* image, size_t imageLength, char mode) {
    if (mode != 'r' && mode != 'w') {
        NuvXDSError("Invalid read/write mode");
        mode = 'r';
    }
    CxdsStream* context = new CxdsStream(mode);
    if (image && !context->LoadImage(image, imageLength)) {
        delete context;
        return nullptr;
    }
    return context;
}

CxdsStream::~CxdsStream() {
    XmlDestroy(m_xmlTop);
    m_xmlTop = m_xmlOpen = nullptr;
    delete m_buffer;
}

// Logs the message, cut to 399 characters, and sets the error flag. ReadNext then stops, and
// NuvXDS::Read learns through HadError that the stream did not end normally.
void CxdsStream::Fail(const char* format, ...) {
    char text[400];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    // Passed as an argument and not as the format, so percent signs in the finished text are not
    // interpreted again.
    NuvXDSError("%s", text);
    m_error = true;
}

bool CxdsStream::OpenRead(NuvStream* stream, NuvXDSNodeHandler* handler) {
    m_stream = stream;
    m_handler = handler;
    delete m_buffer;
    m_buffer = new CxdsBuffer(stream, 65536);
    // Binary streams start with 16 bytes: 8 of identification, the configuration word, then the
    // signature of the definitions. Ensure looks without consuming, so a stream without the
    // identification is still whole when the XML test begins.
    if (m_buffer->Ensure(8) && memcmp(m_buffer->Cursor(), "XDS!0303", 8) == 0) {
        m_buffer->Consume(8);
        m_binary = true;
        uint8_t word[8];
        if (!m_buffer->Take(word, 8)) return false;
        if (GetLE(word, 4) != XDS_CONFIGURATION_WORD) return false;
        // Records are decoded by the layouts in the definitions, so a stream written against
        // others would be misread; it is refused before a node is delivered.
        if (GetLE(word + 4, 4) != GetSignature()) {
            NuvXDSError("DSD Version mismatch");
            return false;
        }
        return true;
    }
    m_buffer->SkipSpace();
    if (!m_buffer->Ensure(5) || memcmp(m_buffer->Cursor(), "<?xml", 5) != 0) return false;
    m_binary = false;
    return XmlOpen();
}

bool CxdsStream::ReadNext() {
    // False means either the end or an error; the caller tells them apart with HadError.
    if (m_ended || m_error || !m_buffer) return false;
    return m_binary ? ReadBinaryTop() : XmlReadNext();
}

// Tests the record's budget before touching the buffer, so a node cannot run into the bytes of
// whatever follows its record. The budget goes down only when the bytes were really read.
bool CxdsStream::TakeCounted(void* out, uint32_t n, uint32_t& remaining) {
    if (n > remaining) {
        Fail("Node overruns its record in input stream");
        return false;
    }
    if (!m_buffer->Take(out, n)) {
        Fail("Unexpected end of input stream");
        return false;
    }
    remaining -= n;
    return true;
}

bool CxdsStream::ReadBinaryTop() {
    for (;;) {
        uint8_t codeBytes[2];
        if (!m_buffer->Take(codeBytes, 2)) {
            Fail("Unexpected end of input stream");
            return false;
        }
        const uint16_t code = static_cast<uint16_t>(GetLE(codeBytes, 2));
        if (code == XDS_ID_END) {
            m_ended = true;
            // Id 0 without data tells the handler that the stream has ended normally; on an error
            // this call does not come.
            m_handler->OnNode(0, nullptr, 0);
            return false;
        }
        if (code == XDS_ID_NOP1 || code == XDS_ID_NOP2) continue;
        // The bytes left are counted from just after the code, so they still include the length
        // field. A size below 0 means unknown, and the length checks based on it are then skipped.
        const int64_t streamSize = m_stream ? m_stream->GetSize() : -1;
        const uint64_t left = streamSize >= 0 && static_cast<uint64_t>(streamSize) > m_buffer->GetConsumed()
                                  ? static_cast<uint64_t>(streamSize) - m_buffer->GetConsumed()
                                  : 0;
        if (code >= 1 && code <= 6) {
            uint8_t lengthBytes[2];
            if (!m_buffer->Take(lengthBytes, 2)) {
                Fail("Unexpected end of input stream");
                return false;
            }
            const uint32_t bodyLength = GetLE(lengthBytes, 2);
            std::vector<uint8_t> body(bodyLength);
            if (!m_buffer->Take(body.data(), bodyLength)) {
                Fail("Unexpected end of input stream");
                return false;
            }
            // With an image loaded, inline definitions are passed over; their bodies have been
            // consumed already, so the stream stands at the next code. The stream name is still
            // decoded.
            if (HasImage() && code != XDS_ID_STREAM_NAME) return true;
            const bool wasLocked = m_locked;
            m_locked = HasImage();
            CxdsReader reader(body.data(), body.size());
            DecodeDefinition(code, reader);  // a failing inline record is logged; reading goes on
            // Puts the former state back, so the setting made above lasts for this one record.
            m_locked = wasLocked;
            return true;
        }
        if (code == XDS_ID_SIGNATURE) {
            uint8_t record[14];
            if (!m_buffer->Take(record, 14)) {
                Fail("Unexpected end of input stream");
                return false;
            }
            // A mismatch here is logged without stopping the read, unlike the signature in the
            // stream header.
            if (HasImage() &&
                (GetLE(record + 2, 4) != GetImageLength() || GetLE(record + 6, 4) != GetSignature()))
                NuvXDSError("Stream signature does not match DSD");
            return true;
        }
        if (code == XDS_ID_BLOB) {
            uint8_t lengthBytes[4];
            if (!m_buffer->Take(lengthBytes, 4)) {
                Fail("Unexpected end of input stream");
                return false;
            }
            const uint32_t length = GetLE(lengthBytes, 4);
            // Compared before the vector is sized, so a damaged length does not cause a huge
            // allocation.
            if (streamSize >= 0 && length > left) {
                Fail("Blob length exceeds input stream");
                return false;
            }
            std::vector<uint8_t> blob(length ? length : 1);
            if (!m_buffer->Take(blob.data(), length)) {
                Fail("Unexpected end of input stream");
                return false;
            }
            // The blob belongs to the local vector and dies on return, so the handler must copy
            // what it wants to keep and must not free it.
            m_handler->OnNode(XDS_ID_BLOB, blob.data(), length);
            return true;
        }
        unsigned width;
        if (code == XDS_ID_ANON_RECORD)
            width = 2;
        else {
            const CxdsDefinition* def = FindById(code);
            if (!def) {
                Fail("Bad record type in input stream");
                return false;
            }
            if (def->kind != XDS_DEF_RECORD) {
                Fail("Invalid data in input stream (expected record ID)");
                return false;
            }
            width = def->lengthSize;
        }
        uint8_t lengthBytes[4];
        if (!m_buffer->Take(lengthBytes, width)) {
            Fail("Unexpected end of input stream");
            return false;
        }
        const uint32_t length = GetLE(lengthBytes, width);
        // Adds the width because the bytes left include the length field: with 80 left and a width
        // of 2, a length of 78 fits and 79 is refused. The 64-bit sum cannot wrap.
        if (streamSize >= 0 && length + static_cast<uint64_t>(width) > left) {
            Fail("Record length exceeds input stream");
            return false;
        }
        // The record is announced before its contents, and its end is not signalled in binary
        // form.
        m_handler->OnNode(code, nullptr, 0);
        return ReadRecordContent(length);
    }
}

// Walks the nodes of one record until its length is used up exactly. The depth limit protects the
// stack, since one more level of nesting costs the stream just a few bytes.
bool CxdsStream::ReadRecordContent(uint32_t length, int depth) {
    if (depth > kMaxNesting) {
        Fail("Records nested too deeply in input stream");
        return false;
    }
    uint32_t remaining = length;
    while (remaining > 0) {
        uint8_t idBytes[2];
        if (!TakeCounted(idBytes, 2, remaining)) return false;
        const uint16_t id = static_cast<uint16_t>(GetLE(idBytes, 2));
        const uint16_t kind = GetKind(id);
        if (kind == XDS_DEF_RECORD) {
            unsigned width = 2;
            if (id != XDS_ID_ANON_RECORD) width = FindById(id)->lengthSize;
            uint8_t lengthBytes[4];
            if (!TakeCounted(lengthBytes, width, remaining)) return false;
            const uint32_t inner = GetLE(lengthBytes, width);
            // The inner record gets its own budget, deducted here afterwards. With 20 bytes
            // remaining, an id and a 2-byte length leave 16; an inner length of 10 fits and leaves
            // 6 for the nodes after it.
            if (inner > remaining) {
                Fail("Node overruns its record in input stream");
                return false;
            }
            m_handler->OnNode(id, nullptr, 0);
            if (!ReadRecordContent(inner, depth + 1)) return false;
            remaining -= inner;
        } else if (kind == XDS_DEF_ELEMENT || kind == XDS_DEF_ATTRIBUTE) {
            if (!ReadNode(id, remaining, nullptr)) return false;
        } else {
            Fail("Bad node type in input stream");
            return false;
        }
    }
    return true;
}

// Reads one element or attribute into a new payload and delivers it. It is not freed after the
// handler call, so the handler takes it over and releases it with NuvXDS::FreePayload.
bool CxdsStream::ReadNode(uint16_t id, uint32_t& remaining, void*) {
    const CxdsDefinition* def = FindById(id);
    uint64_t bytes = def->size;
    uint32_t count = 1;
    if (def->flags & XDS_FLAG_VARIABLE) {
        uint8_t countBytes[4];
        if (def->lengthSize != 1 && def->lengthSize != 2 && def->lengthSize != 4) {
            Fail("Bad node type in input stream");
            return false;
        }
        if (!TakeCounted(countBytes, def->lengthSize, remaining)) return false;
        count = GetLE(countBytes, def->lengthSize);
        // The stored count is in entries or in bytes, depending on the flag. Five entries of size
        // 12 make 60 bytes; without the flag a count of 60 means the same. The product is 64-bit,
        // so large counts do not wrap.
        bytes = (def->flags & XDS_FLAG_COUNTS_ENTRIES) ? static_cast<uint64_t>(count) * def->size : count;
    }
    // Precedes the allocation, so the payload size is bounded by what the record still holds.
    if (bytes > remaining) {
        Fail("Node overruns its record in input stream");
        return false;
    }
    uint8_t* payload = static_cast<uint8_t*>(NuvXDS::AllocPayload(static_cast<size_t>(bytes)));
    if (!payload) {
        Fail("Alloc failed for node payload");
        return false;
    }
    const CxdsDefinition* type = ResolveType(def->baseTypeId);
    // In the stream the entries of an array are not contiguous: a dynamic section follows each
    // one. They are therefore read singly into their places, and the section bytes come on top of
    // the payload size.
    if (type && type->typeCode == XDS_KIND_ARRAY) {
        const uint32_t entrySize = GetEntrySize(type->baseTypeId);
        const uint32_t entries = entrySize ? static_cast<uint32_t>(bytes / entrySize) : 0;
        for (uint32_t i = 0; i < entries; ++i) {
            if (!TakeCounted(payload + static_cast<size_t>(i) * entrySize, entrySize, remaining) ||
                !ReadDynamicSection(type->baseTypeId, payload + static_cast<size_t>(i) * entrySize, payload,
                                    remaining)) {
                // Also releases the dynamic blocks already attached for earlier entries, since the
                // payload is their owner.
                NuvXDS::FreePayload(payload);
                return false;
            }
        }
    } else if (!TakeCounted(payload, static_cast<uint32_t>(bytes), remaining)) {
        NuvXDS::FreePayload(payload);
        return false;
    }
    m_handler->OnNode(id, payload, static_cast<uint32_t>(bytes));
    return true;
}

// Reads a block as a 2-byte width, a count of that width and then the entries. On failure its data
// is freed and null, so the caller has nothing to clean up.
bool CxdsStream::ReadBlock(uint8_t*& data, uint32_t entrySize, uint16_t entryType, uint32_t& count,
                           uint32_t& remaining, bool isString) {
    uint8_t header[2];
    if (!TakeCounted(header, 2, remaining)) return false;
    const unsigned width = GetLE(header, 2);
    if (width != 1 && width != 2 && width != 4) {
        Fail("Invalid data in input stream (dynamic block length size)");
        return false;
    }
    uint8_t countBytes[4];
    if (!TakeCounted(countBytes, width, remaining)) return false;
    count = GetLE(countBytes, width);
    data = nullptr;
    const uint64_t bytes = static_cast<uint64_t>(count) * entrySize;
    if (bytes > remaining) {
        Fail("Node overruns its record in input stream");
        return false;
    }
    // An empty array has no data at all, whereas an empty string still gets a block holding its
    // terminator.
    if (count < 1 && !isString) return true;
    // A string gets room for one more entry, left zero as terminator and not counted: 5 one-byte
    // characters take 6 bytes, and the count stays 5.
    const size_t allocation =
        isString ? static_cast<size_t>((count + 1ull) * entrySize) : static_cast<size_t>(bytes + 1);
    data = static_cast<uint8_t*>(NuvXDS::AllocPayload(allocation));
    if (!data) {
        Fail("Alloc failed for dynamic data");
        return false;
    }
    if (isString)
        return TakeCounted(data, static_cast<uint32_t>(bytes), remaining) ||
               (NuvXDS::FreePayload(data), data = nullptr, false);
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* entry = data + static_cast<size_t>(i) * entrySize;
        if (!TakeCounted(entry, entrySize, remaining) ||
            !ReadDynamicSection(entryType, entry, data, remaining)) {
            NuvXDS::FreePayload(data);
            data = nullptr;
            return false;
        }
    }
    return true;
}

// Reads what follows an entry in the stream: a 0 marker when it has no dynamic data, otherwise a
// begin marker, blocks and an end marker. Blocks name a kind but no field, so they are matched to
// the fields by order.
bool CxdsStream::ReadDynamicSection(uint16_t typeId, uint8_t* entry, void* owner, uint32_t& remaining) {
    const CxdsDefinition* type = ResolveType(typeId);
    const bool dynamicStructure = type && type->typeCode == XDS_KIND_STRUCTURE && type->hasDynamicFields;
    if (dynamicStructure) {
        // The stored slot contents are meaningless; clear them before use.
        for (const CxdsField& field : type->fields) {
            const CxdsDefinition* fieldType = ResolveType(field.typeId);
            if (fieldType &&
                (fieldType->typeCode == XDS_KIND_DYN_ARRAY || fieldType->typeCode == XDS_KIND_DYN_STRING))
                memset(entry + field.offset, 0, 4);
        }
    }
    uint8_t markerBytes[2];
    if (!TakeCounted(markerBytes, 2, remaining)) return false;
    const uint16_t marker = static_cast<uint16_t>(GetLE(markerBytes, 2));
    if (marker == 0) return true;
    if (marker != XDS_ID_DYN_BEGIN || !dynamicStructure) {
        Fail("Invalid data in input stream (dynamic data section)");
        return false;
    }
    size_t next = 0;
    for (;;) {
        uint8_t codeBytes[2];
        if (!TakeCounted(codeBytes, 2, remaining)) return false;
        const uint16_t code = static_cast<uint16_t>(GetLE(codeBytes, 2));
        if (code == XDS_ID_DYN_END) return true;
        if (code != XDS_KIND_DYN_ARRAY && code != XDS_KIND_DYN_STRING) {
            Fail("Invalid data in input stream (dynamic data section)");
            return false;
        }
        const CxdsDefinition* fieldType = nullptr;
        // Moves forward only. With fields num_items, items and label, a string block met first is
        // matched to label and leaves items empty; an array block after that finds no field and
        // fails.
        while (next < type->fields.size()) {
            fieldType = ResolveType(type->fields[next].typeId);
            if (fieldType && fieldType->typeCode == code) break;
            fieldType = nullptr;
            ++next;
        }
        if (!fieldType) {
            Fail("Invalid data in input stream (no field for dynamic block)");
            return false;
        }
        const CxdsField& field = type->fields[next];
        const uint32_t entrySize = GetEntrySize(fieldType->baseTypeId);
        uint8_t* data = nullptr;
        uint32_t count = 0;
        if (!ReadBlock(data, entrySize, fieldType->baseTypeId, count, remaining, code == XDS_KIND_DYN_STRING))
            return false;
        // From here the owner is responsible for the data, so later failures in this section need
        // no freeing of their own.
        NuvXDS::AttachDynamic(owner, entry + field.offset, data, count);
        if (code == XDS_KIND_DYN_ARRAY && next > 0) {
            const CxdsField& before = type->fields[next - 1];
            // A signed 32-bit field directly before the array, named "num_" plus the array's name,
            // receives the count just read, so it agrees with the data whatever the entry bytes
            // said.
            if (before.name == "num_" + field.name && before.typeId == XDS_TYPE_S32) {
                const int32_t stored = static_cast<int32_t>(count);
                memcpy(entry + before.offset, &stored, 4);
            }
        }
        ++next;
    }
}

// ---------------------------------------------------------------------------
// Writing

bool CxdsStream::Put(const void* data, size_t n) {
    if (n == 0) return true;
    if (!m_stream || m_stream->Write(data, n) != n) {
        // Logs the first failure alone; later writes on a broken stream still return false but add
        // no messages.
        if (!m_error) Fail("Write failed on output stream");
        return false;
    }
    // Doubles as the position in the output, from which BeginRecord and Close work out where the
    // length field is.
    m_written += n;
    return true;
}

bool CxdsStream::PutU16(uint16_t v) {
    return PutWidth(v, 2);
}

bool CxdsStream::PutWidth(uint32_t v, unsigned width) {
    uint8_t bytes[4];
    PutLE(bytes, v, width);
    return Put(bytes, width);
}

bool CxdsStream::OpenWrite(NuvStream* stream) {
    m_stream = stream;
    m_binary = true;
    m_reading = false;
    uint8_t header[16];
    memcpy(header, "XDS!0303", 8);
    PutLE(header + 8, XDS_CONFIGURATION_WORD, 4);
    PutLE(header + 12, GetSignature(), 4);
    if (!Put(header, 16)) return false;
    const std::string& name = GetStreamName();
    if (!name.empty()) {
        // The name is preceded by one length byte, so it is cut at 255 characters. The record
        // length counts that byte too: a name of 5 gives 6.
        const size_t n = name.size() > 255 ? 255 : name.size();
        const uint8_t length = static_cast<uint8_t>(n);
        if (!PutU16(XDS_ID_STREAM_NAME) || !PutU16(static_cast<uint16_t>(n + 1)) || !Put(&length, 1) ||
            !Put(name.data(), n))
            return false;
    }
    return true;
}

// Refuses to start while a record is open, because there is one set of members for the length to
// be filled in. An unknown id is refused before anything is written.
bool CxdsStream::BeginRecord(uint16_t id) {
    if (m_openDepth > 0 || m_ended) return false;
    unsigned width;
    if (id == XDS_ID_ANON_RECORD)
        width = 2;
    else {
        const CxdsDefinition* def = FindById(id);
        if (!def || def->kind != XDS_DEF_RECORD) return false;
        width = def->lengthSize;
    }
    if (!PutU16(id)) return false;
    m_recordStart = static_cast<int64_t>(m_written);
    // A placeholder, since the length is not known until the contents are written; Close goes back
    // and fills it in.
    if (!PutWidth(0, width)) return false;
    m_recordId = id;
    m_recordLengthSize = static_cast<uint8_t>(width);
    m_openDepth = 1;
    return true;
}

// Mirror of ReadDynamicSection. Blocks are written in field order, which the reader depends on,
// and empty fields still get a block with count 0.
bool CxdsStream::WriteDynamicSection(uint16_t typeId, const uint8_t* entry) {
    const CxdsDefinition* type = ResolveType(typeId);
    if (!type || type->typeCode != XDS_KIND_STRUCTURE || !type->hasDynamicFields) return PutU16(0);
    if (!PutU16(XDS_ID_DYN_BEGIN)) return false;
    for (size_t i = 0; i < type->fields.size(); ++i) {
        const CxdsField& field = type->fields[i];
        const CxdsDefinition* fieldType = ResolveType(field.typeId);
        if (!fieldType ||
            (fieldType->typeCode != XDS_KIND_DYN_ARRAY && fieldType->typeCode != XDS_KIND_DYN_STRING))
            continue;
        // The reader accepts widths of 1, 2 and 4, so other values fall back to 4.
        const unsigned width =
            fieldType->lengthSizeByte == 1 || fieldType->lengthSizeByte == 2 ? fieldType->lengthSizeByte : 4;
        const uint32_t entrySize = GetEntrySize(fieldType->baseTypeId);
        uint32_t available = 0;
        const uint8_t* data =
            static_cast<const uint8_t*>(NuvXDS::GetDynamic(entry + field.offset, &available));
        if (!data) available = 0;
        uint32_t count = available;
        if (fieldType->typeCode == XDS_KIND_DYN_ARRAY) {
            // The count comes from the "num_" field, never beyond the data held.
            if (i > 0 && type->fields[i - 1].name == "num_" + field.name) {
                int32_t num = 0;
                memcpy(&num, entry + type->fields[i - 1].offset, 4);
                count = num < 0 ? 0 : static_cast<uint32_t>(num);
                // A num_ value larger than the data held would read past its end. With 3 entries
                // held, num_ = 5 writes 3, num_ = 2 writes 2 and a negative one writes none.
                if (count > available) count = available;
            }
        }
        // A count beyond the width is cut, so the count and the entries that follow still agree:
        // 300 entries with width 1 are written as 255.
        const uint32_t limit = width == 1 ? 0xFFu : width == 2 ? 0xFFFFu : 0xFFFFFFFFu;
        if (count > limit) count = limit;
        if (!PutU16(fieldType->typeCode) || !PutU16(static_cast<uint16_t>(width)) || !PutWidth(count, width))
            return false;
        if (fieldType->typeCode == XDS_KIND_DYN_STRING) {
            if (!Put(data, static_cast<size_t>(count) * entrySize)) return false;
            continue;
        }
        for (uint32_t j = 0; j < count; ++j) {
            const uint8_t* sub = data + static_cast<size_t>(j) * entrySize;
            // The entry bytes include slot handles, which mean nothing to another run; the reader
            // zeroes those slots before use.
            if (!Put(sub, entrySize) || !WriteDynamicSection(fieldType->baseTypeId, sub)) return false;
        }
    }
    return PutU16(XDS_ID_DYN_END);
}

// Needs an open record. The entry count matters for variable-sized definitions alone; fixed ones
// take their size from the definition.
bool CxdsStream::WriteElement(uint16_t id, const void* data, uint32_t entryCount) {
    const CxdsDefinition* def = FindById(id);
    if (m_openDepth == 0 || !def || (def->kind != XDS_DEF_ELEMENT && def->kind != XDS_DEF_ATTRIBUTE))
        return false;
    uint64_t bytes = def->size;
    if (def->flags & XDS_FLAG_VARIABLE) {
        const unsigned width = def->lengthSize;
        const uint32_t limit = width == 1 ? 0xFFu : width == 2 ? 0xFFFFu : 0xFFFFFFFFu;
        // Unlike the dynamic blocks, a count too large for its width is refused, and nothing has
        // been written at that point.
        if ((width != 1 && width != 2 && width != 4) || entryCount > limit) return false;
        bytes = (def->flags & XDS_FLAG_COUNTS_ENTRIES) ? static_cast<uint64_t>(entryCount) * def->size
                                                       : entryCount;
        if (!PutU16(id) || !PutWidth(entryCount, width)) return false;
    } else if (!PutU16(id))
        return false;
    const uint8_t* bytesIn = static_cast<const uint8_t*>(data);
    const CxdsDefinition* type = ResolveType(def->baseTypeId);
    if (type && type->typeCode == XDS_KIND_ARRAY) {
        const uint32_t entrySize = GetEntrySize(type->baseTypeId);
        const uint64_t entries = entrySize ? bytes / entrySize : 0;
        for (uint64_t i = 0; i < entries; ++i) {
            const uint8_t* entry = bytesIn + i * entrySize;
            if (!Put(entry, entrySize) || !WriteDynamicSection(type->baseTypeId, entry)) return false;
        }
        return true;
    }
    return Put(bytesIn, static_cast<size_t>(bytes));
}

void CxdsStream::Close() {
    // A second call does nothing, so the end code is written once.
    if (m_ended) return;
    if (m_openDepth > 0 && m_stream) {
        // The length excludes the id and the length field itself. A 2-byte field at 18 with 50
        // bytes written gives 50 - 18 - 2 = 30.
        const uint64_t content = m_written - static_cast<uint64_t>(m_recordStart) - m_recordLengthSize;
        uint8_t bytes[4];
        PutLE(bytes, static_cast<uint32_t>(content), m_recordLengthSize);
        const int64_t end = static_cast<int64_t>(m_written);
        // Tries the position counted back from the end, then counted from the start. Afterwards
        // the stream must return to its end, or the end code would overwrite the record. Writing
        // directly and not through Put keeps m_written unchanged.
        if (m_stream->Seek(m_recordStart - end, 2) || m_stream->Seek(m_recordStart, 0)) {
            m_stream->Write(bytes, m_recordLengthSize);
            m_stream->Seek(0, 2);
        }
        m_openDepth = 0;
    }
    PutU16(XDS_ID_END);
    m_ended = true;
}

// ---------------------------------------------------------------------------
// Inline writer

NuvXDSInlineWriter::NuvXDSInlineWriter(const NuvFilePath& path, NuvXDSNodeHandler* forward,
                                       const uint8_t* definition, size_t definitionLength)
    : m_stream(nullptr), m_context(nullptr), m_forward(forward) {
    NuvStreamFile* file = new NuvStreamFile(path, "wb");
    // Without an output file the writer still works as a plain relay: nodes reach the forward
    // handler, and nothing is recorded.
    if (!file->IsOpen()) {
        delete file;
        return;
    }
    m_stream = file;
    m_context = CxdsStream::Create(definition, definitionLength, 'w');
    if (m_context && !m_context->OpenWrite(m_stream)) {
        delete m_context;
        m_context = nullptr;
    }
}

NuvXDSInlineWriter::~NuvXDSInlineWriter() {
    if (m_context) {
        // Close comes first because it still patches the record length and writes the end code
        // through the stream, which is closed and deleted afterwards.
        m_context->Close();
        delete m_context;
    }
    if (m_stream) {
        m_stream->Close();
        delete m_stream;
    }
}

void NuvXDSInlineWriter::OnNode(uint16_t id, void* data, uint32_t length) {
    if (m_context) {
        const uint16_t kind = m_context->GetKind(id);
        if (kind == XDS_DEF_RECORD)
            m_context->BeginRecord(id);
        else if ((kind == XDS_DEF_ELEMENT || kind == XDS_DEF_ATTRIBUTE) && data) {
            const uint32_t entrySize = m_context->GetEntrySize(id);
            m_context->WriteElement(id, data, entrySize ? length / entrySize : 0);
        }
    }
    // Must come after the write: the forward handler takes over the payload and may free it during
    // this call.
    if (m_forward) m_forward->OnNode(id, data, length);
}

// ---------------------------------------------------------------------------
// Reading a named file

namespace {
bool HasExtension(const NuvFilePath& path, const char* extension) {
    return path.GetExtension() == extension;
}

// Returns null when the file cannot be opened; otherwise the caller closes and deletes the stream.
NuvStreamFile* OpenFile(const NuvFilePath& path) {
    NuvStreamFile* file = new NuvStreamFile(path, "rb");
    if (!file->IsOpen()) {
        delete file;
        return nullptr;
    }
    return file;
}

// Decides whether the binary twin can be used in place of its XML source: it must exist, hold data
// and be no older, and the header file must carry the expected signature. A check that cannot be
// made counts as not fresh.
bool IsFresh(const NuvFilePath& xdsTwin, const NuvFilePath& xmlFile, const NuvFilePath& headerFile,
             uint32_t signature) {
    NuvFileInfo xdsInfo{}, xmlInfo{};
    if (!NuvFileSystem::GetFileInfo(xdsTwin.GetFullPath().c_str(), &xdsInfo) || xdsInfo.size == 0)
        return false;
    if (!NuvFileSystem::GetFileInfo(xmlFile.GetFullPath().c_str(), &xmlInfo)) return false;
    // The time is split into two halves, so the low one decides only when the high ones are equal.
    // Equal times count as fresh.
    if (xdsInfo.modifiedHigh < xmlInfo.modifiedHigh ||
        (xdsInfo.modifiedHigh == xmlInfo.modifiedHigh && xdsInfo.modifiedLow < xmlInfo.modifiedLow))
        return false;
    NuvStreamFile* file = OpenFile(headerFile);
    if (!file) return false;
    uint8_t header[16];
    const bool whole = file->Read(header, 16) == 16;
    file->Close();
    delete file;
    // Offset 12 is where OpenWrite puts the signature, so a change of the definitions makes an
    // older file stale even when its time is newer.
    return whole && memcmp(header, "XDS!0303l", 9) == 0 && GetLE(header + 12, 4) == signature;
}
}  // namespace

bool NuvXDS::Read(int heap, const NuvFilePath& path, const uint8_t* definition, NuvXDSNodeHandler* handler,
                  int mode) {
    size_t length = 0;
    const uint8_t* spline = NuvXDSGetSplineDefinition(&length);
    // Definition images are small; a walk that has not met the end record
    // after this many bytes is not reading one.
    constexpr size_t kLongestDefinition = 1 << 20;
    // A caller passing a bare pointer gives no length. It is known for the built-in spline
    // definition; for another image it is measured by walking its records, up to the limit.
    if (definition != spline) length = NuvXDSMeasureDefinition(definition, kLongestDefinition);
    return Read(heap, path, definition, length, handler, mode);
}

// Mode 0 stands for the module's current mode. Mode 1 reads the file as named, and 3 prefers an
// XML file of the same name. For an xds path, 2 and 4 use the XML when the binary is stale, and 2
// also writes a new binary while reading. Without a usable XML file the path itself is opened.
bool NuvXDS::Read(int heap, const NuvFilePath& path, const uint8_t* definition, size_t definitionLength,
                  NuvXDSNodeHandler* handler, int mode) {
    // Set before reading starts, because node payloads and dynamic blocks are allocated from this
    // heap.
    s_payloadHeap = heap;
    if (mode == 0) mode = s_readMode;
    if (mode < 1 || mode > 4) {
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_ERROR, "NuvXDS: Unhandled read mode %d", mode);
        return false;
    }
    if (!handler) return false;
    CxdsStream* context = CxdsStream::Create(definition, definitionLength, 'r');

    NuvStreamFile* file = nullptr;
    NuvXDSInlineWriter* writer = nullptr;
    NuvFilePath writerPath;
    if (mode == 3) {
        NuvFilePath xml(path);
        xml.SetExtension("xml");
        NuvFilePath resolved;
        if (NuvFileSystem::FindFile(xml, &resolved)) file = OpenFile(resolved);
    } else if ((mode == 2 || mode == 4) && HasExtension(path, "xds")) {
        NuvFilePath xml(path);
        xml.SetExtension("xml");
        NuvFilePath resolvedXml;
        if (NuvFileSystem::FindFile(xml, &resolvedXml)) {
            NuvFilePath twin(resolvedXml);
            twin.SetExtension("xds");
            // Mode 2 checks the twin beside the XML file that was found, since that is the file it
            // would write; mode 4 checks the binary it was asked for.
            NuvFilePath xdsTwin = mode == 2 ? twin : path;
            NuvFilePath resolvedPath;
            if (!NuvFileSystem::FindFile(path, &resolvedPath)) resolvedPath = path;
            if (mode == 4) xdsTwin = resolvedPath;
            const uint32_t signature = context ? context->GetSignature() : 0;
            if (!IsFresh(xdsTwin, resolvedXml, resolvedPath, signature)) {
                if (mode == 2 && context) {
                    NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_INFO, "Converting %s to %s",
                           resolvedXml.GetFullPath().c_str(), twin.GetFullPath().c_str());
                    // Stands between the stream and the caller's handler, so one pass over the XML
                    // both delivers the nodes and records them.
                    writer = new NuvXDSInlineWriter(twin, handler, definition, definitionLength);
                    writerPath = twin;
                }
                file = OpenFile(resolvedXml);
            }
        }
    }
    if (!file) file = OpenFile(path);
    if (!file) {
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_ERROR, "NuvXDS: Failed to read '%s'", path.GetFullPath().c_str());
        delete writer;
        delete context;
        return false;
    }
    // The definition image could not be loaded, so there are no layouts to decode by; what was
    // opened is released again.
    if (!context) {
        delete writer;
        file->Close();
        delete file;
        return false;
    }
    NuvXDSNodeHandler* current = writer ? static_cast<NuvXDSNodeHandler*>(writer) : handler;
    s_currentHandler = current;
    bool ok = context->OpenRead(file, current);
    if (ok) {
        while (context->ReadNext()) {
        }
        // ReadNext returns false both at the end and on an error, so the error flag decides the
        // result.
        ok = !context->HadError();
    }
    const bool converting = writer != nullptr;
    // The context goes first, as it refers to the handler and the file. Deleting the writer
    // finishes and closes the twin, which has to happen before the twin can be removed below.
    delete context;
    delete writer;
    // A conversion that stopped early must not leave a twin that looks fresh.
    if (converting && !ok) NuvFileSystem::Delete(writerPath.GetFullPath().c_str());
    s_currentHandler = nullptr;
    file->Close();
    delete file;
    return ok;
}
