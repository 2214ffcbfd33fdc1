/*
 * Builds an in-memory tree from a document's start, end and text events and answers lookups on its
 * nodes. BeginElement pushes a node on the stack of open elements, SetText fills the innermost
 * one, and EndElement indexes its children and pops it. Nodes, attributes and texts are carved
 * from shared byte blocks, while names live once in m_names and are pointed to from nodes and
 * attributes. ClearTree drops all of these together, so no node, name or text pointer may be kept
 * past it. ReadDocument runs the whole sequence and refuses incomplete documents.
 */
#include "NuvParseTree.h"

#include <cstring>
#include <new>

#include "NuvLog.h"
#include "NuvMem.h"
#include "NuvXMLFlexParser.h"

namespace {
const size_t kByteBlock = 64 * 1024;

// The bytes a text is trimmed of: space, tab, line feed, vertical tab, form
// feed and carriage return.
struct TrimTable {
    bool trimmed[256] = {};
    TrimTable() {
        for (unsigned char c : {' ', '\t', '\n', '\v', '\f', '\r'}) trimmed[c] = true;
    }
};
const TrimTable s_trim;

inline bool IsTrimmed(char c) {
    // The cast matters: where char is signed, a byte from 0x80 up would otherwise become a
    // negative index.
    return s_trim.trimmed[(unsigned char)c];
}

// The first and last bytes of a short text as two words: for texts of one
// length up to 16 bytes, equal words mean equal texts. Reads only the
// text's own bytes.
inline void NameWords(const char* text, size_t length, uint64_t& head, uint64_t& tail) {
    head = tail = 0;
    if (length >= 8) {
        // The two words overlap below 16 bytes: for length 10, head holds bytes 0 to 7 and tail
        // bytes 2 to 9, so no byte is missed.
        std::memcpy(&head, text, 8);
        std::memcpy(&tail, text + length - 8, 8);
    } else if (length >= 4) {
        uint32_t a, b;
        std::memcpy(&a, text, 4);
        std::memcpy(&b, text + length - 4, 4);
        head = a;
        tail = b;
    } else if (length > 0) {
        // First, middle and last byte cover lengths 1 to 3: "ab" gives a, b, b and "abc" gives a,
        // b, c. Different lengths can give equal words ("a" and "aa"), so callers must compare
        // lengths first.
        head = (unsigned char)text[0] | (unsigned)(unsigned char)text[length / 2] << 8 |
               (unsigned)(unsigned char)text[length - 1] << 16;
    }
}

// Names are short and few: a hash of the length and the first and last eight
// bytes is enough to spread them; equal hashes are confirmed byte by byte.
uint32_t HashName(const char* text, size_t length) {
    uint64_t head = 0, tail = 0;
    if (length >= 8) {
        std::memcpy(&head, text, 8);
        std::memcpy(&tail, text + length - 8, 8);
    } else {
        // At most seven bytes are shifted in here, so none is pushed out of the 64-bit word.
        for (size_t i = 0; i < length; ++i) head = head << 8 | (unsigned char)text[i];
    }
    uint64_t mixed = (head * 0x9E3779B97F4A7C15ull) ^ (tail + length) * 0xC2B2AE3D27D4EB4Full;
    // The table index is taken from the low bits of the hash, so the high half is folded into
    // them.
    return (uint32_t)(mixed >> 32) ^ (uint32_t)mixed;
}

// Copies length bytes and a terminating zero; a short text in two
// overlapping moves of a fixed size, without a call.
inline void CopyBytes(char* to, const char* text, size_t length) {
    // Both words are read before either is written, and for lengths 8 to 16 they meet or overlap:
    // for 12, bytes 4 to 7 are written twice with the same values. The target needs room for
    // length + 1 bytes.
    if (length >= 8 && length <= 16) {
        uint64_t head, tail;
        std::memcpy(&head, text, 8);
        std::memcpy(&tail, text + length - 8, 8);
        std::memcpy(to, &head, 8);
        std::memcpy(to + length - 8, &tail, 8);
    } else if (length >= 4 && length < 8) {
        uint32_t head, tail;
        std::memcpy(&head, text, 4);
        std::memcpy(&tail, text + length - 4, 4);
        std::memcpy(to, &head, 4);
        std::memcpy(to + length - 4, &tail, 4);
    } else if (length < 4) {
        for (size_t i = 0; i < length; ++i) to[i] = text[i];
    } else {
        std::memcpy(to, text, length);
    }
    to[length] = '\0';
}

}  // namespace

NuvParseTree::Name::Name(const char* text, size_t length) : text(text, length) {
    NameWords(text, length, head, tail);
}

inline bool NuvParseTree::Name::Is(const char* other, size_t length) const {
    if (text.size() != length) return false;
    // Beyond 16 bytes the two words leave a gap, for 20 bytes the bytes 8 to 11, so the full text
    // is compared.
    if (length > 16) return std::memcmp(text.data(), other, length) == 0;
    uint64_t otherHead, otherTail;
    NameWords(other, length, otherHead, otherTail);
    return otherHead == head && otherTail == tail;
}

// Looks at direct children only and returns the first match in document order; later siblings of
// the same name are reached through GetChild.
NuvParseTreeNode* NuvParseTreeNode::FindChild(const NuvString& name) const {
    for (NuvParseTreeNode* child = m_firstChild; child; child = child->m_nextSibling)
        if (*child->m_name == name) return child;
    return nullptr;
}

NuvParseTreeNode* NuvParseTreeNode::FindChild(const char* name) const {
    if (!name) return nullptr;
    for (NuvParseTreeNode* child = m_firstChild; child; child = child->m_nextSibling)
        if (std::strcmp(child->m_name->c_str(), name) == 0) return child;
    return nullptr;
}

const char* NuvParseTreeNode::GetAttribute(const char* name) const {
    if (!name) return nullptr;
    // Attributes keep their document order, so of duplicates the first one wins.
    for (int i = 0; i < m_attributeCount; ++i)
        if (std::strcmp(m_attributes[i].name, name) == 0) return m_attributes[i].value;
    return nullptr;
}

NuvString NuvParseTreeNode::GetAttributeString(const char* name) const {
    // A missing attribute and an empty one both come back as an empty string; GetAttribute tells
    // them apart by returning null.
    const char* value = GetAttribute(name);
    return NuvString(value ? value : "");
}

// ToInt and ToFloat always store the leading number; their answer only tells
// whether the whole text was one, which does not matter here.
int NuvParseTreeNode::GetAttributeInt(const char* name) const {
    const char* value = GetAttribute(name);
    int result = 0;
    if (value) NuvString::ToInt(NuvString(value), result);
    return result;
}

float NuvParseTreeNode::GetAttributeFloat(const char* name) const {
    const char* value = GetAttribute(name);
    float result = 0.0f;
    if (value) NuvString::ToFloat(NuvString(value), result);
    return result;
}

NuvParseTreeNode* NuvParseTreeNode::GetChild(int index) const {
    if (index < 0 || index >= m_childCount) return nullptr;
    // The index exists only for closed elements with two or more children. Otherwise the list is
    // walked, and the range check above keeps that walk from running off its end.
    if (m_childIndex) return m_childIndex[index];
    NuvParseTreeNode* child = m_firstChild;
    while (index-- > 0) child = child->m_nextSibling;
    return child;
}

// A heap of -1 means the heap this tree object itself lies in, or the current one, as the helper
// decides; blocks are later taken from that heap.
NuvParseTree::NuvParseTree(int heap)
    : m_root(nullptr), m_heap(heap == -1 ? NuvMemGetHeapOfPointerOrCurrent(this) : heap) {}

NuvParseTree::~NuvParseTree() {
    ClearTree();
}

void NuvParseTree::ClearTree() {
    // Nodes own nothing: freeing the blocks frees the tree, whatever its depth.
    for (char* block : m_byteBlocks) NuvMemFree(block);
    m_byteBlocks.clear();
    m_bytes = nullptr;
    m_bytesUsed = m_bytesSize = 0;
    // Nodes, index slots and the recent-name arrays point into m_names, so they all have to go
    // with it. The arrays inside each Name vanish with their owner, but m_topNames belongs to the
    // tree and is reset by hand.
    m_names.clear();
    m_nameIndex.clear();
    for (const Name*& name : m_topNames) name = nullptr;
    m_nextTopName = 0;
    m_root = nullptr;
    m_open.clear();
    m_tooDeep = false;
}

NuvParseTree::Name* NuvParseTree::InternName(const char* text, size_t length) {
    // Growing before the search keeps at least half of the slots empty, so each probe ends at a
    // free one. An empty index starts with 64 slots; with 32 names stored, the next call doubles
    // it to 128. Sizes stay powers of two because the mask depends on it.
    if (m_names.size() * 2 >= m_nameIndex.size()) {
        // Grow and re-index.
        std::vector<NameSlot> index(m_nameIndex.empty() ? 64 : m_nameIndex.size() * 2, NameSlot{0, nullptr});
        const size_t mask = index.size() - 1;
        for (const NameSlot& slot : m_nameIndex) {
            if (!slot.name) continue;
            size_t i = slot.hash & mask;
            while (index[i].name) i = (i + 1) & mask;
            // Slots carry their hash, so re-indexing never reads the names again, and since they
            // are all distinct no comparison is needed.
            index[i] = slot;
        }
        m_nameIndex.swap(index);
    }
    const uint32_t hash = HashName(text, length);
    const size_t mask = m_nameIndex.size() - 1;
    size_t i = hash & mask;
    for (; m_nameIndex[i].name; i = (i + 1) & mask) {
        Name* name = m_nameIndex[i].name;
        if (m_nameIndex[i].hash == hash && name->Is(text, length)) return name;
    }
    // A deque does not move its elements when it grows at the end, which keeps the pointers held
    // by slots, nodes and recent lists valid. A vector would break them.
    m_names.emplace_back(text, length);
    m_nameIndex[i] = NameSlot{hash, &m_names.back()};
    return &m_names.back();
}

// A hit leaves the list as it is; a miss overwrites the entry at next, round robin, so the oldest
// entry goes first. The cast only removes a const added by the list, as the names themselves are
// stored non-const in m_names.
NuvParseTree::Name* NuvParseTree::RecentName(const Name** recent, int count, int& next,
                                             std::string_view text) {
    for (int i = 0; i < count; ++i)
        if (recent[i] && recent[i]->Is(text.data(), text.size())) return const_cast<Name*>(recent[i]);
    Name* name = InternName(text.data(), text.size());
    recent[next] = name;
    next = (next + 1) % count;
    return name;
}

inline void* NuvParseTree::Allocate(size_t bytes) {
    // Rounds up to a multiple of the pointer size, with 8-byte pointers 13 becomes 16, so the next
    // piece starts aligned too.
    bytes = (bytes + alignof(void*) - 1) & ~(alignof(void*) - 1);
    // m_bytesUsed never exceeds m_bytesSize, so the unsigned subtraction cannot wrap. Both are
    // zero in an empty tree, which sends the first request to AllocateBlock.
    if (m_bytesSize - m_bytesUsed >= bytes) {
        void* result = m_bytes + m_bytesUsed;
        m_bytesUsed += bytes;
        return result;
    }
    return AllocateBlock(bytes);
}

void* NuvParseTree::AllocateBlock(size_t bytes) {
    // Requests above 16 KB get a block of exactly their size, and the current block stays in use
    // for later small ones. A smaller request starts a new 64 KB block and gives up the rest of
    // the old one, which is less than the request itself.
    size_t size = bytes > kByteBlock / 4 ? bytes : kByteBlock;
    char* block = static_cast<char*>(NuvMemAlloc(size, m_heap));
    if (!block) NuvMemOutOfMemory(size);
    m_byteBlocks.push_back(block);
    if (size != kByteBlock) return block;  // a large text gets a block of its own
    m_bytes = block;
    m_bytesUsed = bytes;
    m_bytesSize = size;
    return block;
}

const char* NuvParseTree::CopyText(const char* text, size_t length) {
    // Empty texts share a literal and take no tree bytes, so a text pointer need not lie in a
    // block.
    if (length == 0) return "";
    char* copy = static_cast<char*>(Allocate(length + 1));
    CopyBytes(copy, text, length);
    return copy;
}

void NuvParseTree::IndexChildren(NuvParseTreeNode* node) {
    // An only child is the list head, which GetChild reaches without a step, so no index is spent
    // on it.
    if (node->m_childCount < 2 || node->m_childIndex) return;
    NuvParseTreeNode** index =
        static_cast<NuvParseTreeNode**>(Allocate(sizeof(NuvParseTreeNode*) * (size_t)node->m_childCount));
    int i = 0;
    for (NuvParseTreeNode* child = node->m_firstChild; child; child = child->m_nextSibling)
        index[i++] = child;
    node->m_childIndex = index;
}

void NuvParseTree::OnStartElement(const NuvString& name, const NuvParseAttributeList& attributes) {
    // The views point into the caller's strings and are good only during this call; BeginElement
    // copies what it keeps. The vector is a member so that its capacity is reused.
    m_attributeViews.clear();
    for (const NuvParseAttribute& attribute : attributes)
        m_attributeViews.push_back(NuvXMLAttributeView{attribute.first.view(), attribute.second.view()});
    BeginElement(name.view(), m_attributeViews.data(), m_attributeViews.size());
}

void NuvParseTree::OnEndElement(const NuvString& /*name*/) {
    // The name is not checked: an end event closes the innermost open element, whatever it is
    // called.
    EndElement();
}

void NuvParseTree::OnText(const NuvString& text) {
    SetText(text.data(), text.size());
}

void NuvParseTree::BeginElement(std::string_view name, const NuvXMLAttributeView* attributes, size_t count) {
    // After a refusal the stack is empty, so EndElement and SetText do nothing as well, and the
    // rest of the document passes without effect until ClearTree.
    if (m_tooDeep) return;
    if ((int)m_open.size() >= kMaxDepth) {
        // Refuse the whole document: a partial tree would read as a valid one.
        NuvLog(LOGCHANNEL_FILE, LOGTYPE_ERROR, "XML document '%s' nests deeper than %d elements; refused.",
               m_sourceName.empty() ? "(stream)" : m_sourceName.c_str(), kMaxDepth);
        ClearTree();
        m_tooDeep = true;
        return;
    }
    NuvParseTreeNode* parent = m_open.empty() ? m_root : m_open.back().node;
    // Siblings and the attributes of like elements mostly repeat the names
    // met last at their place: those are tried before the index.
    Name* elementName = m_open.empty() ? RecentName(m_topNames, kRecentChildren, m_nextTopName, name)
                                       : RecentName(m_open.back().name->children, kRecentChildren,
                                                    m_open.back().name->nextChild, name);
    // The node, its attribute array and the attribute values' texts take
    // one piece of the tree's bytes, in that order.
    size_t valueBytes = 0;
    // Each non-empty value needs its bytes plus a terminating zero; empty ones point to a literal
    // and need none. The texts come last in the piece because they need no alignment.
    for (size_t i = 0; i < count; ++i)
        if (!attributes[i].value.empty()) valueBytes += attributes[i].value.size() + 1;
    char* bytes = static_cast<char*>(
        Allocate(sizeof(NuvParseTreeNode) + sizeof(NuvParseTreeAttribute) * count + valueBytes));
    NuvParseTreeNode* node = new (bytes) NuvParseTreeNode(&elementName->text, parent);
    if (count > 0) {
        NuvParseTreeAttribute* copy =
            reinterpret_cast<NuvParseTreeAttribute*>(bytes + sizeof(NuvParseTreeNode));
        char* values = reinterpret_cast<char*>(copy + count);
        for (size_t i = 0; i < count; ++i) {
            // The guess goes by position: the attribute at index 2 is first compared with the one
            // last seen at index 2 of an element of this name. From index 16 on, positions share
            // slots, 16 with 0.
            const Name*& last = elementName->attributes[i % kRecentAttributes];
            if (!last || !last->Is(attributes[i].name.data(), attributes[i].name.size()))
                last = InternName(attributes[i].name.data(), attributes[i].name.size());
            copy[i].name = last->text.c_str();
            const size_t length = attributes[i].value.size();
            if (length == 0) {
                copy[i].value = "";
                continue;
            }
            CopyBytes(values, attributes[i].value.data(), length);
            copy[i].value = values;
            values += length + 1;
        }
        node->m_attributes = copy;
        node->m_attributeCount = (int)count;
    }
    // Keeping the last child in the stack entry lets a node be appended without walking its
    // siblings.
    if (!m_open.empty()) {
        OpenNode& open = m_open.back();
        if (open.lastChild)
            open.lastChild->m_nextSibling = node;
        else
            open.node->m_firstChild = node;
        open.lastChild = node;
        ++open.node->m_childCount;
    } else if (!m_root) {
        m_root = node;
    }
    // A second top-level element is built but stays unreachable.
    m_open.push_back(OpenNode{node, nullptr, elementName});
}

void NuvParseTree::EndElement() {
    if (m_open.empty()) return;
    // Children are only added to an open element, so the count is final here and the index cannot
    // go stale.
    IndexChildren(m_open.back().node);
    m_open.pop_back();
}

void NuvParseTree::SetText(const char* text, size_t length) {
    if (m_open.empty()) return;
    const char* begin = text;
    const char* end = begin + length;
    while (begin < end && IsTrimmed(*begin)) ++begin;
    while (end > begin && IsTrimmed(end[-1])) --end;
    NuvParseTreeNode* node = m_open.back().node;
    // A later text event replaces an earlier one of the same element; the old copy stays in its
    // block until ClearTree. For " ab " the node gets "ab" and length 2.
    node->m_text = CopyText(begin, (size_t)(end - begin));
    node->m_textLength = (int)(end - begin);
}

NuvParseTreeNode* NuvParseTree::ReadDocument(NuvStream* stream, int heap) {
    ClearTree();
    NuvXMLFlexParser::ParseTree(stream, this, heap, m_sourceName.c_str());
    NuvParseTreeNode* root = GetRoot();
    // A document refused for its depth also ends here, since BeginElement has cleared the tree and
    // its root.
    if (!root || root->GetName().empty()) return nullptr;
    if (NuvParseTreeNode* open = GetUnclosedNode()) {
        // A truncated document: refuse it rather than read half of it.
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_ERROR, "XML document ends inside element '%s'.",
               open->GetName().c_str());
        // The partial nodes stay in the tree until it is cleared, so callers must go by this
        // result and not by GetRoot.
        return nullptr;
    }
    return root;
}
