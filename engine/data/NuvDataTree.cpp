/*
 * Keeps a tree of named nodes whose child arrays and texts lie in one store owned by the root, so
 * that the whole tree is freed block by block. Nothing in a store is given back singly: a replaced
 * text or an outgrown array stays behind until the root goes. The JSON writer walks the nodes by
 * their kind into one string. The listener is itself a root: it turns parse events into records on
 * a stack, and each element that ends moves its children from the stack into the store.
 */
#include "NuvDataTree.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>

#include "NuvMem.h"
#include "NuvStream.h"

// ---------------------------------------------------------------------------
// Store

namespace {

// The empty text: a count of 0, then the NUL.
alignas(size_t) const char kEmptyText[2 * sizeof(size_t)] = {};

// Counts up before use, so the first store gets 1 and 0 is no store's serial. It is atomic because
// trees may be made on several threads at once.
std::atomic<uint64_t> g_lastStoreSerial{0};

// Length of a text up to its first NUL, as copies of engine strings count it.
size_t TextLength(const char* data, size_t size) {
    const void* nul = std::memchr(data, '\0', size);
    return nul ? size_t(static_cast<const char*>(nul) - data) : size;
}

// The decimal digits of index; returns their count.
int IndexText(char (&digits)[24], size_t index) {
    char reversed[24];
    int n = 0;
    // The body runs once even for 0, which gives "0". Digits come out last first (137 gives 7, 3,
    // 1) and are turned round below. No NUL is written, so callers need the count.
    do {
        reversed[n++] = char('0' + index % 10);
        index /= 10;
    } while (index > 0);
    for (int i = 0; i < n; ++i) digits[i] = reversed[n - 1 - i];
    return n;
}

// Whether text is the decimal text of some index (no sign, no leading zero);
// that index in index.
bool ParseIndex(std::string_view text, size_t& index) {
    // Nineteen digits stay below the limit of a 64-bit size_t, so the sum below cannot wrap.
    // Refusing "07" leaves each index exactly one text.
    if (text.empty() || text.size() > 19 || (text[0] == '0' && text.size() > 1)) return false;
    size_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + size_t(c - '0');
    }
    index = value;
    return true;
}

// Whether the name is the decimal text of index.
bool IsIndexName(std::string_view name, size_t index) {
    size_t parsed;
    return ParseIndex(name, parsed) && parsed == index;
}

// Short texts (most keys, numbers and short strings of a JSON document) are
// copied and compared as two overlapping words of the given type, first and
// last, for 4 to 16 bytes, instead of through a library call.
template <class Word>
inline void CopyEnds(char* to, const char* from, size_t size) {
    // The size must lie between one Word and two. For 11 bytes with 64-bit words, head covers
    // bytes 0 to 7 and tail bytes 3 to 10; the shared bytes 3 to 7 are written twice with the same
    // content. Going through memcpy lets either pointer be unaligned.
    Word head, tail;
    std::memcpy(&head, from, sizeof(Word));
    std::memcpy(&tail, from + size - sizeof(Word), sizeof(Word));
    std::memcpy(to, &head, sizeof(Word));
    std::memcpy(to + size - sizeof(Word), &tail, sizeof(Word));
}

// Equal words give 0 under XOR, so the OR of both results is 0 only when every byte agrees. The
// size has the same limits as for CopyEnds, or bytes in the middle would go unread.
template <class Word>
inline bool SameEnds(const char* a, const char* b, size_t size) {
    Word a0, a1, b0, b1;
    std::memcpy(&a0, a, sizeof(Word));
    std::memcpy(&b0, b, sizeof(Word));
    std::memcpy(&a1, a + size - sizeof(Word), sizeof(Word));
    std::memcpy(&b1, b + size - sizeof(Word), sizeof(Word));
    return ((a0 ^ b0) | (a1 ^ b1)) == 0;
}

// Sizes 8 to 16 go as 64-bit words, 4 to 7 as 32-bit words, and 0 to 3 byte by byte. The two
// ranges must not overlap, since the long path is a plain memcpy.
inline void CopyBytes(char* to, const char* from, size_t size) {
    if (size > 16)
        std::memcpy(to, from, size);
    else if (size >= 8)
        CopyEnds<uint64_t>(to, from, size);
    else if (size >= 4)
        CopyEnds<uint32_t>(to, from, size);
    else
        for (size_t i = 0; i < size; ++i) to[i] = from[i];
}

inline bool SameBytes(const char* a, const char* b, size_t size) {
    if (size > 16) return std::memcmp(a, b, size) == 0;
    if (size >= 8) return SameEnds<uint64_t>(a, b, size);
    if (size >= 4) return SameEnds<uint32_t>(a, b, size);
    for (size_t i = 0; i < size; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// Here text must be a counted text, with its size stored just in front of the first byte, while
// data may be any bytes. An index tag has no such count, so callers test for one first. Comparing
// the sizes first keeps SameBytes inside both texts.
bool SameText(const char* text, const char* data, size_t size) {
    size_t textSize;
    std::memcpy(&textSize, text - sizeof(size_t), sizeof(textSize));
    return textSize == size && SameBytes(text, data, size);
}

// Every block of a store starts with this header.
struct alignas(std::max_align_t) StoreBlock {
    // Links the blocks of one store, or the spare blocks of one thread while they wait in the
    // cache.
    StoreBlock* next;
    // Counts the whole block with this header. Destroy uses it to tell blocks that can be reused,
    // and the store's constructor finds the end of the first block by it.
    size_t size;
};

// Blocks of the usual size that trees of this thread freed, kept for the next
// tree: a tree built again and again (a reply per request) then reuses memory
// it has already touched instead of having fresh pages mapped every time.
struct StoreBlockCache {
    // At 65,536 bytes a block, one thread keeps at most 1 MiB of spare memory.
    static const int kMaxBlocks = 16;
    StoreBlock* blocks = nullptr;
    int count = 0;
    ~StoreBlockCache() {
        while (blocks) {
            StoreBlock* next = blocks->next;
            NuvMemFree(blocks);
            blocks = next;
        }
    }
};
// Being per thread, the cache needs no lock. A block goes to the cache of the thread that destroys
// the tree, which need not be the one that built it.
thread_local StoreBlockCache t_storeBlocks;

}  // namespace

// The blocks that hold a tree's nodes, child arrays and texts. The store
// itself sits at the start of its first block, which is small, so that a small
// tree costs one small allocation; later blocks have kBlock bytes, and a
// request of more than a quarter of that gets a block of its own, so that the
// current block stays in use.
class NuvDataTree::Store {
public:
    // The store is built just behind the block's header, so its own memory is part of the list it
    // manages.
    static Store* Create(NuvDataTree* owner) {
        StoreBlock* block = NewBlock(kFirstBlock);
        return new (block + 1) Store(owner, block);
    }
    static void Destroy(Store* store) {
        // The list head is read before the store's destructor runs, as the store lies inside one
        // of these blocks. Destructors of the nodes are not run: a node inside a store owns
        // nothing apart from it.
        StoreBlock* block = store->m_blocks;
        store->~Store();
        StoreBlockCache& cache = t_storeBlocks;
        while (block) {
            StoreBlock* next = block->next;
            // The small first block and blocks of other sizes fail this test and are freed, so
            // each cached block can serve any later request for kBlock bytes.
            if (block->size == kBlock && cache.count < StoreBlockCache::kMaxBlocks) {
                block->next = cache.blocks;
                cache.blocks = block;
                ++cache.count;
            } else {
                NuvMemFree(block);
            }
            block = next;
        }
    }

    // Bytes aligned for nodes and text counts.
    void* Allocate(size_t bytes) {
        // Rounds up to a multiple of kAlign, which keeps m_cursor aligned for the next request:
        // with 8-byte alignment, 13 becomes 16.
        bytes = (bytes + kAlign - 1) & ~(kAlign - 1);
        if ((size_t)(m_end - m_cursor) >= bytes) {
            void* at = m_cursor;
            m_cursor += bytes;
            return at;
        }
        return AllocateInNewBlock(bytes);
    }

    // The layout is count, bytes, NUL, and the answer points at the bytes: with an 8-byte count
    // "speed" takes 8 + 5 + 1 = 14 bytes. An empty text takes no memory and becomes the shared
    // EmptyText, which lets other methods test for it by pointer.
    const char* CopyText(const char* text, size_t size) {
        if (size == 0) return EmptyText();
        char* at = static_cast<char*>(Allocate(sizeof(size_t) + size + 1)) + sizeof(size_t);
        std::memcpy(at - sizeof(size_t), &size, sizeof(size));
        CopyBytes(at, text, size);
        at[size] = '\0';
        return at;
    }

    // A new text of first followed by the given bytes.
    const char* JoinTexts(const char* first, const char* text, size_t size) {
        // The bytes of first are never changed, because Take may have let other nodes share them.
        // The joined text is therefore a new one, and first stays behind in the store.
        const size_t firstSize = TextSize(first);
        if (size == 0) return first;
        if (firstSize == 0) return CopyText(text, size);
        const size_t total = firstSize + size;
        char* at = static_cast<char*>(Allocate(sizeof(size_t) + total + 1)) + sizeof(size_t);
        std::memcpy(at - sizeof(size_t), &total, sizeof(total));
        std::memcpy(at, first, firstSize);
        std::memcpy(at + firstSize, text, size);
        at[total] = '\0';
        return at;
    }

    // Takes a block made elsewhere (with NuvMemAlloc) to free with the store.
    void Adopt(StoreBlock* block) {
        // Goes in behind the head, so that m_blocks stays the block that is being filled. The head
        // is never null, as the store lives in a block of its own list. The block's size must be
        // set already, since Destroy reads it.
        block->next = m_blocks->next;
        m_blocks->next = block;
    }

    // The text in this store: shared when it already is, else copied. An
    // index tag stands for itself in every store.
    const char* Take(const char* text, const Store* from) {
        return from == this || IsIndexTag(text) ? text : CopyText(text, TextSize(text));
    }

    // The text of an index name, made when first asked and then kept for the
    // store's life. Readers of one tree may ask at the same time.
    const char* IndexName(size_t index) {
        // The lock covers the table and the allocations made here. Other allocations take no lock,
        // so readers may share a tree only while nobody changes it.
        std::lock_guard<std::mutex> lock(m_indexLock);
        if (index >= m_indexNameCount) {
            size_t count = m_indexNameCount < 16 ? 16 : m_indexNameCount * 2;
            // Doubling may not reach the index: asked for 40 first, the table gets 41 entries
            // instead of 16, and a later request for 41 makes it 82.
            if (count <= index) count = index + 1;
            const char** names = static_cast<const char**>(Allocate(sizeof(const char*) * count));
            for (size_t i = 0; i < count; ++i) names[i] = i < m_indexNameCount ? m_indexNames[i] : nullptr;
            m_indexNames = names;  // the old table stays behind in the store
            m_indexNameCount = count;
        }
        if (!m_indexNames[index]) {
            char digits[24];
            m_indexNames[index] = CopyText(digits, (size_t)IndexText(digits, index));
        }
        return m_indexNames[index];
    }

    // The root node, whose destructor frees the store. Nodes inside the tree hold the same store
    // pointer but differ from owner, which is how OwnsStore tells them apart. It must follow the
    // root when a move changes the root's address.
    NuvDataTree* owner;
    // Tells stores apart over time, also when one is made where another was freed.
    const uint64_t serial;

private:
    static const size_t kAlign = alignof(size_t);
    static const size_t kFirstBlock = 1024;
    static const size_t kBlock = size_t(1) << 16;

    Store(NuvDataTree* owner, StoreBlock* first)
        : owner(owner),
          serial(++g_lastStoreSerial),
          m_blocks(first),
          m_cursor(reinterpret_cast<char*>(this + 1)),
          m_end(reinterpret_cast<char*>(first) + first->size) {
        // The outer remainder turns a full step of kAlign into 0 when the address is aligned
        // already.
        m_cursor += (kAlign - reinterpret_cast<uintptr_t>(m_cursor) % kAlign) % kAlign;
    }

    // A cached block still carries the size it was made with, so only next is reset. Its bytes are
    // whatever the last tree left there, so users of a block must write what they later read.
    __attribute__((noinline)) static StoreBlock* NewBlock(size_t size) {
        StoreBlockCache& cache = t_storeBlocks;
        if (size == kBlock && cache.blocks) {
            StoreBlock* block = cache.blocks;
            cache.blocks = block->next;
            --cache.count;
            block->next = nullptr;
            return block;
        }
        void* bytes = NuvMemAlloc(size);
        if (!bytes) NuvMemOutOfMemory(size);
        StoreBlock* block = static_cast<StoreBlock*>(bytes);
        block->next = nullptr;
        block->size = size;
        return block;
    }

    __attribute__((noinline)) void* AllocateInNewBlock(size_t bytes) {
        // With a 16-byte header the limit is 16,380 bytes. A larger request is linked behind the
        // head and leaves m_cursor and m_end alone, so small requests go on filling the current
        // block.
        if (bytes > (kBlock - sizeof(StoreBlock)) / 4) {
            // Adding the header to such a size would wrap round to a tiny block.
            if (bytes > size_t(-1) - sizeof(StoreBlock)) NuvMemOutOfMemory(size_t(-1));
            StoreBlock* own = NewBlock(sizeof(StoreBlock) + bytes);
            own->next = m_blocks->next;
            m_blocks->next = own;
            return own + 1;
        }
        StoreBlock* block = NewBlock(kBlock);
        // The rest of the previous block is given up. It was too small for this request, so less
        // than a quarter of a usual block is lost.
        block->next = m_blocks;
        m_blocks = block;
        m_cursor = reinterpret_cast<char*>(block + 1);
        m_end = reinterpret_cast<char*>(block) + kBlock;
        void* at = m_cursor;
        m_cursor += bytes;
        return at;
    }

    StoreBlock* m_blocks;  // the newest first
    // The free bytes of the current block run from m_cursor up to m_end.
    char* m_cursor;
    char* m_end;
    std::mutex m_indexLock;
    const char** m_indexNames = nullptr;  // by index; null where not asked yet
    size_t m_indexNameCount = 0;
};

// ---------------------------------------------------------------------------
// Nodes

const char* NuvDataTree::EmptyText() {
    return kEmptyText + sizeof(size_t);
}

// A tag is compared as a number and never read as text, which spares making its digits. ParseIndex
// takes no leading zeros, so the child tagged 7 answers to "7" but not to "07".
bool NuvDataTree::NameIs(const char* name, std::string_view text) {
    if (!IsIndexTag(name)) return SameText(name, text.data(), text.size());
    size_t index;
    return ParseIndex(text, index) && index == TagIndex(name);
}

// Only for a name that is an index tag. The view needs bytes that outlive this call, so the text
// is kept in the store, while GetName returns a string of its own and leaves the store alone.
std::string_view NuvDataTree::IndexNameView() const {
    const char* text = m_store->IndexName(TagIndex(m_node.name));
    return std::string_view(text, TextSize(text));
}

NuvString NuvDataTree::GetName() const {
    if (!IsIndexTag(m_node.name)) return NuvString(m_node.name, TextSize(m_node.name));
    char digits[24];
    return NuvString(digits, (size_t)IndexText(digits, TagIndex(m_node.name)));
}

// One shared node stands for every failed lookup. The setters and adders test IsValid first, so
// writes to it are dropped and a chain of calls after a miss needs no checks between.
NuvDataTree& NuvDataTree::Invalid() {
    static NuvDataTree s_invalid;
    return s_invalid;
}

// An empty node has no store; GetStore makes one at the first write that needs it.
NuvDataTree::NuvDataTree() : m_node{EmptyText(), EmptyText(), nullptr, 0, 0, KIND_NONE}, m_store(nullptr) {}

// Makes a node inside a store. Its texts and children are taken over by pointer, so they must lie
// in that same store, or be the empty text or an index tag.
NuvDataTree::NuvDataTree(const Fields& fields, Store* store) : m_node(fields), m_store(store) {}

NuvDataTree::Fields NuvDataTree::GetFields() const {
    return m_node;
}

NuvDataTree::NuvDataTree(const NuvDataTree& other) : NuvDataTree() {
    CopyFrom(other);
}

// Only a root can give its store away. A node from within a tree is copied, since its store also
// holds its parent and siblings.
NuvDataTree::NuvDataTree(NuvDataTree&& other) noexcept : NuvDataTree() {
    if (other.OwnsStore())
        TakeFrom(other);
    else
        CopyFrom(other);
}

NuvDataTree& NuvDataTree::operator=(NuvDataTree&& other) noexcept {
    if (this == &other || !IsValid()) return *this;
    // Only a root can take over a store, and only from another root.
    if (!other.OwnsStore() || (m_store && !OwnsStore()))
        return *this = static_cast<const NuvDataTree&>(other);
    // The source owns its store, so it is a root and cannot lie in the store that is freed here.
    Release();
    TakeFrom(other);
    return *this;
}

// Expects a node that is still empty. Empty texts are skipped so that the copy of an empty node
// makes no store. The capacity equals the count, so the first child added to the copy moves its
// children to a larger array.
void NuvDataTree::CopyFrom(const NuvDataTree& other) {
    m_node.kind = other.m_node.kind;
    if (other.m_node.name != EmptyText()) m_node.name = GetStore().Take(other.m_node.name, other.m_store);
    if (other.m_node.value != EmptyText()) m_node.value = GetStore().Take(other.m_node.value, other.m_store);
    m_node.children = CopyChildren(other);
    m_node.childCount = m_node.childCapacity = other.m_node.childCount;
}

void NuvDataTree::TakeFrom(NuvDataTree& other) {
    m_node = other.m_node;
    m_store = other.m_store;
    // Ownership is tested by address, so the store must learn its new root. The nodes below hold
    // only the store pointer and need no change.
    m_store->owner = this;
    // Cleared before Release, which would otherwise treat the store as the source's to detach
    // from; afterwards the source is an empty node that can be used again.
    other.m_store = nullptr;
    other.Release();
}

NuvDataTree& NuvDataTree::operator=(const NuvDataTree& other) {
    if (this == &other || !IsValid()) return *this;
    // Assign never frees the store that other's texts live in.
    const char* name = other.m_node.name;
    const Store* from = other.m_store;
    Assign(other);
    // Assign keeps this node's own name; the assignment operator differs from it by taking the
    // source's name too.
    m_node.name = name == EmptyText() ? EmptyText() : GetStore().Take(name, from);
    return *this;
}

NuvDataTree::~NuvDataTree() {
    if (OwnsStore()) Store::Destroy(m_store);
}

bool NuvDataTree::OwnsStore() const {
    return m_store && m_store->owner == this;
}

NuvDataTree::Store& NuvDataTree::GetStore() {
    if (!m_store) m_store = Store::Create(this);
    return *m_store;
}

void NuvDataTree::Release() {
    if (OwnsStore()) Store::Destroy(m_store);
    m_store = nullptr;
    m_node.name = m_node.value = EmptyText();
    m_node.children = nullptr;
    m_node.childCount = m_node.childCapacity = 0;
    m_node.kind = KIND_NONE;
}

// Validity is a matter of address, not content: a copy of the invalid node is an ordinary empty
// node that can be written to.
bool NuvDataTree::IsValid() const {
    return this != &Invalid();
}

NuvDataTree* NuvDataTree::CopyChildren(const NuvDataTree& source) {
    // Copies the subtree depth first into this node's store and answers the new array without
    // attaching it. Because the old fields stay as they are until the caller writes them, a node
    // can even be given a copy of its own parent, and the copy does not run into itself.
    const uint32_t count = source.m_node.childCount;
    if (count == 0) return nullptr;
    Store& store = GetStore();
    NuvDataTree* children = static_cast<NuvDataTree*>(store.Allocate(sizeof(NuvDataTree) * count));
    for (uint32_t i = 0; i < count; ++i) {
        const NuvDataTree& from = source.m_node.children[i];
        const Fields fields{store.Take(from.m_node.name, source.m_store),
                            store.Take(from.m_node.value, source.m_store),
                            nullptr,
                            0,
                            0,
                            from.m_node.kind};
        NuvDataTree* child = new (children + i) NuvDataTree(fields, &store);
        child->m_node.children = child->CopyChildren(from);
        child->m_node.childCount = child->m_node.childCapacity = from.m_node.childCount;
    }
    return children;
}

// The name must already lie in this node's store, or be the empty text or an index tag. Capacities
// go 4, 8, 16 and so on; at the limit of the 32-bit count the answer is the invalid node.
NuvDataTree& NuvDataTree::Append(const char* name) {
    if (m_node.childCount == m_node.childCapacity) {
        if (m_node.childCapacity == UINT32_MAX) return Invalid();
        const uint64_t wanted = m_node.childCapacity < 4 ? 4 : uint64_t(m_node.childCapacity) * 2;
        ReserveChildren(wanted < UINT32_MAX ? (size_t)wanted : UINT32_MAX);
    }
    return *new (m_node.children + m_node.childCount++)
        NuvDataTree(Fields{name, EmptyText(), nullptr, 0, 0, KIND_NONE}, &GetStore());
}

// Searches in the order of adding, so of several children with the same name the first is found.
// Index tags match their decimal text.
NuvDataTree& NuvDataTree::FindChild(const NuvString& name) {
    const std::string_view wanted = name.view();
    for (uint32_t i = 0; i < m_node.childCount; ++i) {
        if (NameIs(m_node.children[i].m_node.name, wanted)) return m_node.children[i];
    }
    return Invalid();
}

const NuvDataTree& NuvDataTree::FindChild(const NuvString& name) const {
    return const_cast<NuvDataTree*>(this)->FindChild(name);
}

NuvDataTree& NuvDataTree::GetOrAddChild(const NuvString& name) {
    NuvDataTree& found = FindChild(name);
    if (found.IsValid()) return found;
    return AddChild(name);
}

// Does not look for an existing child, so the same name can occur twice; GetOrAddChild avoids
// that. The name is cut at its first NUL. A value set earlier stays in the node, but the kind now
// hides it from the getters.
NuvDataTree& NuvDataTree::AddChild(const NuvString& name) {
    if (!IsValid()) return *this;
    m_node.kind = KIND_OBJECT;
    return Append(GetStore().CopyText(name.data(), TextLength(name.data(), name.size())));
}

// The element gets an empty name, so it is reached by position through GetChild.
NuvDataTree& NuvDataTree::AddArrayElement() {
    if (!IsValid()) return *this;
    m_node.kind = KIND_ARRAY;
    return Append(EmptyText());
}

NuvDataTree& NuvDataTree::GetChild(size_t index) {
    if (index >= m_node.childCount) return Invalid();
    return m_node.children[index];
}

const NuvDataTree& NuvDataTree::GetChild(size_t index) const {
    return const_cast<NuvDataTree*>(this)->GetChild(index);
}

void NuvDataTree::ReserveChildren(size_t count) {
    if (!IsValid() || count <= m_node.childCapacity) return;
    if (count > UINT32_MAX) count = UINT32_MAX;
    Store& store = GetStore();
    NuvDataTree* children = static_cast<NuvDataTree*>(store.Allocate(sizeof(NuvDataTree) * count));
    // The old array stays behind in the store.
    for (uint32_t i = 0; i < m_node.childCount; ++i)
        new (children + i) NuvDataTree(m_node.children[i].GetFields(), &store);
    // The children have moved: a reference taken before still reads the old array, and a write
    // through it no longer reaches the tree. Texts and grandchildren did not move, as the new
    // nodes point to the same ones.
    m_node.children = children;
    m_node.childCapacity = (uint32_t)count;
}

NuvDataTree& NuvDataTree::Assign(const NuvDataTree& other) {
    if (this == &other || !IsValid()) return *this;
    if (OwnsStore() && other.m_store != m_store) {
        // Nothing of the old tree is needed: the copy goes to a new store.
        const NuvString name = GetName();
        // The name was copied out first because this call frees the store it lies in. For a node
        // that is not a root, or a source in the same store, the old content stays behind instead.
        Release();
        if (!name.empty()) m_node.name = GetStore().CopyText(name.data(), name.size());
    }
    // Copy first: other may live inside this node's own subtree.
    const int32_t kind = other.m_node.kind;
    const uint32_t count = other.m_node.childCount;
    const char* value =
        other.m_node.value == EmptyText() ? EmptyText() : GetStore().Take(other.m_node.value, other.m_store);
    NuvDataTree* children = CopyChildren(other);
    m_node.kind = kind;
    m_node.value = value;
    m_node.children = children;
    m_node.childCount = m_node.childCapacity = count;
    return *this;
}

// Children are left in place, but with KIND_VALUE the writer puts out the text alone. Each call
// with a text that is not empty adds to the store, even when it replaces an earlier value.
NuvDataTree& NuvDataTree::SetValue(const NuvString& value) {
    if (!IsValid()) return *this;
    const size_t size = TextLength(value.data(), value.size());
    m_node.value = size == 0 ? EmptyText() : GetStore().CopyText(value.data(), size);
    m_node.kind = KIND_VALUE;
    return *this;
}

NuvDataTree& NuvDataTree::SetValue(const char* value) {
    if (!IsValid()) return *this;
    // A null pointer counts as the empty text.
    const size_t size = value ? std::strlen(value) : 0;
    m_node.value = size == 0 ? EmptyText() : GetStore().CopyText(value, size);
    m_node.kind = KIND_VALUE;
    return *this;
}

// Numbers are kept as decimal text, so the writer puts 5 out in quotes, as "5".
NuvDataTree& NuvDataTree::SetInt(int value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%d", value);
    return SetValue(text);
}

NuvDataTree& NuvDataTree::SetInt64(int64_t value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%lli", (long long)value);
    return SetValue(text);
}

// On a node that is not a value, out keeps what it held.
bool NuvDataTree::GetString(NuvString& out) const {
    if (!IsValid() || m_node.kind != KIND_VALUE) return false;
    out.assign(m_node.value, TextLength(m_node.value, TextSize(m_node.value)));
    return true;
}

bool NuvDataTree::GetInt(int& out) const {
    if (!IsValid() || m_node.kind != KIND_VALUE) return false;
    return NuvString::ToInt(GetValue(), out);
}

bool NuvDataTree::GetInt64(int64_t& out) const {
    if (!IsValid() || m_node.kind != KIND_VALUE) return false;
    return NuvString::ToInt64(GetValue(), out);
}

bool NuvDataTree::GetBool(bool& out) const {
    if (!IsValid() || m_node.kind != KIND_VALUE) return false;
    return NuvString::ToBool(GetValue(), out);
}

// ---------------------------------------------------------------------------
// JSON writer

namespace {

void AppendQuotedView(NuvString& out, std::string_view text) {
    out += '"';
    size_t plain = 0;  // start of the bytes not yet written
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = (unsigned char)text[i];
        // Plain bytes are only passed over here and appended as one run at the next escape or at
        // the end. For a"b the run a goes out at the quote, then the escape, then b after the
        // loop. Bytes from 0x80 up count as plain, so UTF-8 passes through unchanged.
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(text.data() + plain, i - plain);
        plain = i + 1;
        switch (c) {
            case '\b':
                out.append("\\b", 2);
                break;
            case '\t':
                out.append("\\t", 2);
                break;
            case '\n':
                out.append("\\n", 2);
                break;
            case '\f':
                out.append("\\f", 2);
                break;
            case '\r':
                out.append("\\r", 2);
                break;
            case '"':
                out.append("\\\"", 2);
                break;
            case '\\':
                out.append("\\\\", 2);
                break;
            default: {
                char escaped[8];
                int n = std::snprintf(escaped, sizeof(escaped), "\\u%04x", c);
                out.append(escaped, (size_t)n);
                break;
            }
        }
    }
    out.append(text.data() + plain, text.size() - plain);
    out += '"';
}

void WriteArray(NuvString& out, const NuvDataTree& node);

// A child without a kind is written through its empty value, as "". Children come out in their
// order in the array, and names that occur twice are written twice.
void WriteObject(NuvString& out, const NuvDataTree& node) {
    out += '{';
    for (size_t i = 0; i < node.GetChildCount(); ++i) {
        const NuvDataTree& child = node.GetChild(i);
        if (i > 0) out += ',';
        AppendQuotedView(out, child.GetNameView());
        out += ':';
        if (child.GetKind() == NuvDataTree::KIND_OBJECT)
            WriteObject(out, child);
        else if (child.GetKind() == NuvDataTree::KIND_ARRAY)
            WriteArray(out, child);
        else
            AppendQuotedView(out, child.GetValueView());
    }
    out += '}';
}

void WriteArray(NuvString& out, const NuvDataTree& node) {
    out += '[';
    for (size_t i = 0; i < node.GetChildCount(); ++i) {
        const NuvDataTree& child = node.GetChild(i);
        if (i > 0) out += ',';
        if (child.GetKind() == NuvDataTree::KIND_OBJECT)
            WriteObject(out, child);
        else
            AppendQuotedView(out, child.GetValueView());
    }
    out += ']';
}

}  // namespace

void NuvDataTree::AppendQuoted(NuvString& out, const NuvString& text) {
    AppendQuotedView(out, text.view());
}

// The whole text is built in memory and handed over in one call; a null stream or a short write
// gives false.
bool NuvDataTree::WriteJSON(NuvStream* stream) const {
    if (stream == nullptr) return false;
    NuvString text;
    WriteObject(text, *this);
    return stream->Write(text.data(), text.size()) == text.size();
}

// ---------------------------------------------------------------------------
// Listener

namespace {

// A top-level element with this many children or more takes the record stack
// itself as its child array.
const size_t kHandOverRecords = 1024;

// Start and end events both skip this name before they touch any state, so the pair stays balanced
// and its children go to the enclosing element.
bool IsRootName(std::string_view name) {
    return name.size() == 4 && std::memcmp(name.data(), "ROOT", 4) == 0;
}

}  // namespace

NuvDataTreeListener::Records::~Records() {
    NuvMemFree(m_block);
}

// Capacities go 256, 512, 1024 and so on. Room for a block header is kept in front of the records,
// which is what lets HandOver give the memory to the store as it is. Growing may move the records,
// so references to them do not outlast a push.
void NuvDataTreeListener::Records::Grow() {
    static_assert(sizeof(Entry) == sizeof(NuvDataTree), "a record is laid out as a node");
    const size_t capacity = m_capacity < 256 ? 256 : m_capacity * 2;
    if (capacity > (size_t(-1) / 2 - sizeof(StoreBlock)) / sizeof(Entry)) NuvMemOutOfMemory(size_t(-1));
    const size_t bytes = sizeof(StoreBlock) + capacity * sizeof(Entry);
    void* block = NuvMemRealloc(m_block, bytes);
    if (!block) NuvMemOutOfMemory(bytes);
    m_block = block;
    m_items = reinterpret_cast<Entry*>(static_cast<StoreBlock*>(block) + 1);
    m_capacity = capacity;
}

// Copies the records from start to the top of the stack into nodes, which must have room for them;
// the caller then takes them off the stack.
void NuvDataTreeListener::Records::Settle(size_t start, NuvDataTree* nodes) const {
    for (size_t i = start; i < m_size; ++i)
        new (nodes + (i - start)) NuvDataTree(m_items[i].fields, m_items[i].store);
}

NuvDataTree* NuvDataTreeListener::Records::HandOver() {
    const size_t bytes = sizeof(StoreBlock) + m_size * sizeof(Entry);
    // Gives back the unused end of the block. Should that fail, the old block is still whole and
    // is used at its full length.
    StoreBlock* block = static_cast<StoreBlock*>(NuvMemRealloc(m_block, bytes));  // never grows
    if (!block) block = static_cast<StoreBlock*>(m_block);
    block->size = bytes;
    NuvDataTree* nodes = reinterpret_cast<NuvDataTree*>(block + 1);
    const Entry* items = reinterpret_cast<const Entry*>(block + 1);
    // Each record becomes the node of the same layout in its place.
    for (size_t i = 0; i < m_size; ++i) {
        // Copied out first, because the node is built over the very bytes of the record.
        const Entry entry = items[i];
        new (nodes + i) NuvDataTree(entry.fields, entry.store);
    }
    // From here the store frees the block, so the fields below are cleared and the next record
    // starts a new one.
    store->Adopt(block);
    m_block = nullptr;
    m_items = nullptr;
    m_size = m_capacity = 0;
    return nodes;
}

NuvDataTreeListener::NuvDataTreeListener(int heap) : m_heap(heap) {}

NuvDataTreeListener::~NuvDataTreeListener() {}

// The first CloseAll ends what earlier events left open; the second settles elements that the
// document never closed. The answer is true whatever the parser did.
bool NuvDataTreeListener::Parse(ParseFunction parse, NuvStream* stream) {
    CloseAll();
    if (parse) parse(stream, this, m_heap);
    CloseAll();
    return true;
}

bool NuvDataTreeListener::Parse(ParseProcedure parse, NuvStream* stream) {
    CloseAll();
    if (parse) parse(stream, this, m_heap);
    CloseAll();
    return true;
}

// The listener is a tree that can be assigned or moved between events, which changes its store.
// Records and open elements point into the old one, so they count only while the serial matches;
// an address could have been reused.
inline void NuvDataTreeListener::Follow() {
    if (m_store && m_store->serial == m_storeSerial) return;
    Restart();
}

void NuvDataTreeListener::Restart() {
    m_open.clear();
    m_records.clear();
    m_dropped = 0;
    m_storeSerial = GetStore().serial;
    m_records.store = m_store;
}

void NuvDataTreeListener::Reopen(NuvDataTree* topLevel, size_t record) {
    Open open{topLevel, record, m_records.size(), true};
    // This is a copy, not a reference, because the push_back below may move the records. An
    // element met again gets its children back on top of the stack, where new ones can join them.
    const Fields owner = topLevel ? topLevel->GetFields() : m_records[record];
    for (uint32_t i = 0; i < owner.childCount; ++i) {
        const NuvDataTree& child = owner.children[i];
        open.indexNames =
            open.indexNames && (IsIndexTag(child.m_node.name) ? TagIndex(child.m_node.name) == i
                                                              : IsIndexName(child.GetNameView(), i));
        m_records.push_back(child.GetFields());
    }
    // The old child array stays behind; Close makes the new one.
    if (topLevel) {
        topLevel->m_node.children = nullptr;
        topLevel->m_node.childCount = topLevel->m_node.childCapacity = 0;
    } else {
        m_records[record].children = nullptr;
        m_records[record].childCount = m_records[record].childCapacity = 0;
    }
    m_open.push_back(open);
}

void NuvDataTreeListener::Close() {
    const Open open = m_open.back();
    m_open.pop_back();
    // Deeper elements have ended and left the stack, so all records from childrenStart up are this
    // element's children. For b, then c with a child d, the stack is b, c, d; closing c settles d
    // alone and leaves b, c for the parent.
    const size_t count = m_records.size() - open.childrenStart;
    NuvDataTree* children = nullptr;
    // A nested element has at least its own record below its children, so a start of 0 occurs only
    // at the top level. Then the whole stack belongs to this element and can be given away.
    if (count >= kHandOverRecords && open.childrenStart == 0) {
        // A large top-level element: the record stack becomes its child array.
        children = m_records.HandOver();
    } else if (count > 0) {
        children = static_cast<NuvDataTree*>(m_store->Allocate(sizeof(NuvDataTree) * count));
        m_records.Settle(open.childrenStart, children);
        m_records.resize(open.childrenStart);
    }
    if (open.topLevel) {
        open.topLevel->m_node.children = children;
        open.topLevel->m_node.childCount = open.topLevel->m_node.childCapacity = (uint32_t)count;
    } else {
        // The owner's record lies below childrenStart, so it is still on the stack after the
        // resize.
        Fields& owner = m_records[open.record];
        owner.children = children;
        owner.childCount = owner.childCapacity = (uint32_t)count;
    }
}

void NuvDataTreeListener::CloseAll() {
    // Closing runs from the innermost element outwards, as each one fills in a record its parent
    // settles later. With another store the open elements point to nodes of the old one and are
    // only forgotten.
    if (m_store && m_store->serial == m_storeSerial) {
        while (!m_open.empty()) Close();
    } else {
        m_open.clear();
    }
    m_records.clear();
    m_dropped = 0;
}

// Attributes are not kept in the tree.
void NuvDataTreeListener::OnStartElement(const NuvString& name, const NuvParseAttributeList&) {
    StartElement(name.view());
}

void NuvDataTreeListener::OnEndElement(const NuvString& name) {
    EndElement(name.view());
}

void NuvDataTreeListener::OnText(const NuvString& text) {
    AddText(text.view());
}

void NuvDataTreeListener::StartElement(std::string_view name) {
    if (IsRootName(name)) return;
    Follow();
    // m_dropped counts the open elements that were left out, so that their ends close nothing
    // else. At the depth cap, a dropped element with one child takes it to 1, 2, 1 and 0, and the
    // next end belongs to a kept element again.
    if (m_dropped > 0 || (int)m_open.size() >= kMaxDepth) {
        ++m_dropped;
        return;
    }
    // An array element is named by the number of children its parent has.
    const bool byIndex = name.empty();

    if (m_open.empty()) {
        // A top-level node lives in the root at once.
        char digits[24];
        const size_t count = GetChildCount();
        const std::string_view wanted =
            byIndex ? std::string_view(digits, (size_t)IndexText(digits, count)) : name;
        // The root has no indexNames flag, so an unnamed element is looked for as well: with two
        // children present "2" is sought, and a child of that name is opened again instead of a
        // new one being made.
        for (uint32_t i = 0; i < m_node.childCount; ++i) {
            if (NameIs(m_node.children[i].m_node.name, wanted)) {
                Reopen(&m_node.children[i], 0);
                return;
            }
        }
        m_node.kind = KIND_OBJECT;
        NuvDataTree& child = Append(byIndex ? IndexTag(count) : m_store->CopyText(name.data(), name.size()));
        if (!child.IsValid()) {  // the root holds all the children it can
            ++m_dropped;
            return;
        }
        // The pointer to the child holds while the element is open, as the listener appends to the
        // root only when no element is.
        m_open.push_back(Open{&child, 0, m_records.size(), true});
        return;
    }

    Open& parent = m_open.back();
    size_t found = 0;
    const char* childName = NewChildName(parent, name, found);
    if (!childName) {
        Reopen(nullptr, found);
        return;
    }
    AddRecord(parent, childName);
}

// Answers the name for a new child, or null when a sibling has it already, with that sibling's
// record in found. While indexNames holds, the children are named 0 to count - 1 in order, so the
// next index needs no search; any other child costs a walk over its siblings.
const char* NuvDataTreeListener::NewChildName(Open& parent, std::string_view name, size_t& found) {
    const size_t count = m_records.size() - parent.childrenStart;
    // An array element is named by the number of children its parent has.
    const bool byIndex = name.empty();
    // The next index is no child's name yet.
    if (byIndex && parent.indexNames) return IndexTag(count);
    char digits[24];
    const std::string_view wanted =
        byIndex ? std::string_view(digits, (size_t)IndexText(digits, count)) : name;
    for (size_t i = parent.childrenStart; i < m_records.size(); ++i) {
        if (NameIs(m_records[i].name, wanted)) {
            found = i;
            return nullptr;
        }
    }
    // After children "0" and "1", a child named "2" keeps the flag, while "speed" clears it for as
    // long as the element stays open.
    parent.indexNames = parent.indexNames && (byIndex || IsIndexName(wanted, count));
    return byIndex ? IndexTag(count) : m_store->CopyText(name.data(), name.size());
}

void NuvDataTreeListener::AddValue(std::string_view name, std::string_view text) {
    Follow();
    // The short way for an element with only a text: its record is pushed complete and never
    // opened. The depth test is the one StartElement makes, so both ways drop the same elements.
    if (m_dropped == 0 && !m_open.empty() && (int)m_open.size() < kMaxDepth && !IsRootName(name)) {
        Open& parent = m_open.back();
        size_t found = 0;
        // The next element of an array: no search (see NewChildName).
        const char* childName = name.empty() && parent.indexNames
                                    ? IndexTag(m_records.size() - parent.childrenStart)
                                    : NewChildName(parent, name, found);
        if (childName) {
            PushRecord(parent, Fields{childName, m_store->CopyText(text.data(), text.size()), nullptr, 0, 0,
                                      KIND_VALUE});
            return;
        }
    }
    // At the top level, past the depth cap, or a name met again.
    StartElement(name);
    // If StartElement opened an earlier element of this name again, the texts join: "1" and then
    // "2" leave "12".
    AddText(text);
    EndElement(name);
}

inline void NuvDataTreeListener::PushRecord(Open& parent, const Fields& fields) {
    // The kind follows the latest event: a new child makes the element an object, and later text
    // makes it a value. The parent's record is found by index, as a pointer would not outlast the
    // push.
    if (parent.topLevel)
        parent.topLevel->m_node.kind = KIND_OBJECT;
    else
        m_records[parent.record].kind = KIND_OBJECT;
    m_records.push_back(fields);
}

void NuvDataTreeListener::AddRecord(Open& parent, const char* name) {
    PushRecord(parent, Fields{name, EmptyText(), nullptr, 0, 0, KIND_NONE});
    // The start is taken after the push, so the element's own record lies just below its children.
    // This comes last because it may move the open elements, and with them parent.
    m_open.push_back(Open{nullptr, m_records.size() - 1, m_records.size(), true});
}

void NuvDataTreeListener::EndElement(std::string_view name) {
    if (IsRootName(name)) return;
    Follow();
    if (m_dropped > 0) {
        --m_dropped;
        return;
    }
    // An end without an open element is ignored. The name is not compared with the open element's,
    // so the parser must send its events in matching pairs.
    if (m_open.empty()) return;
    if (m_open.back().childrenStart == m_records.size()) {
        m_open.pop_back();  // no children to settle
        return;
    }
    Close();
}

void NuvDataTreeListener::AddText(std::string_view text) {
    Follow();
    if (m_dropped > 0) return;
    // Text outside any element goes to the root itself. A top-level element is already a node in
    // the root, while a deeper one is still a record. Text may come in several pieces, so each is
    // joined to what is there.
    if (m_open.empty() || m_open.back().topLevel) {
        NuvDataTree& node = m_open.empty() ? *this : *m_open.back().topLevel;
        node.m_node.value = m_store->JoinTexts(node.m_node.value, text.data(), text.size());
        node.m_node.kind = KIND_VALUE;
        return;
    }
    Fields& record = m_records[m_open.back().record];
    record.value = m_store->JoinTexts(record.value, text.data(), text.size());
    record.kind = KIND_VALUE;
}
