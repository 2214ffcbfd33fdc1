/*
 * Loads a model container from a file or a memory block and checks its references before handing
 * it out for use in place. Load checks the 40-byte header, reads the payload and gives it to a
 * container object that owns it; FromPayload copies a block and joins the same route. Both then
 * run Validate, which range-checks the records with a GryBlockChecker and ends in CheckHierarchy,
 * and only after that FixUp. Load reports failures through one string shared by its calls,
 * FromPayload through its reason argument. GetMeshBuffer follows stored pointers without checks
 * and relies on that order.
 */
#include "GryContainer.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "GryBlockChecker.h"
#include "GryMaterialResourceLoader.h"
#include "GryShaderParameterList.h"
#include "NuvFileSystem.h"
#include "NuvLog.h"
#include "NuvMem.h"

namespace L = GryContainerLayout;

namespace {
// Written by Load only. It receives Validate's result on success too, which is how it ends up
// empty after a good load.
std::string g_lastError;

using Checker = GryBlockChecker;

// Checks the entry array, then each entry's name and value. A null value block passes as long as
// no entry with a nonzero key needs it.
bool CheckParameterList(Checker& c, const uint8_t* base, size_t list) {
    long long entries;
    int32_t count;
    if (!c.Array(list + L::ParameterList::kEntries, L::ParameterList::kEntrySize, "parameter list", entries,
                 count))
        return false;
    const long long values = c.Target(list + L::ParameterList::kValues, 1, "parameter values");
    if (values == -2) return false;
    for (int32_t e = 0; e < count; ++e) {
        // Entries are inline, 32 bytes each: with the array at 400, entry 2 starts at 464.
        const size_t entry = size_t(entries) + L::ParameterList::kEntrySize * size_t(e);
        if (!c.Text(entry + 4, "parameter name")) return false;
        GryShaderParameterRecord record;
        std::memcpy(&record, base + entry, sizeof record);
        // An entry with a zero key has its name checked but not its value, so its offset may hold
        // anything.
        if (!record.key) continue;
        const GryDataType* type = GryDataType::Get(record.type);
        const size_t size = type ? type->GetElementSize() : 0;
        // The record's offset counts from the value block, not from the entry. With values at 200,
        // offset 16 and a 12-byte type, bytes 216 to 227 must lie in the payload.
        if (values < 0 || !c.Inside(size_t(values) + record.offset, size))
            return c.Fail("a parameter value lies outside the payload");
    }
    return true;
}
}  // namespace

// Frees the whole block, so pointers obtained from GetRoot, Array or GetMeshBuffer must not be
// used after the container is deleted.
GryContainer::~GryContainer() {
    NuvMemFree(m_payload);
}

// The pointer refers to the shared string itself; copy the text if it must survive the next Load.
const char* GryContainer::GetLastError() {
    return g_lastError.c_str();
}

// The tests run in order and the first mismatch decides the code. Load uses the code as an index
// into kReasons, so a new code needs a new entry there.
int GryContainer::CheckHeader(const L::Header& header) {
    if (header.version != L::kHeaderVersion) return 1;
    if (std::strncmp(header.tag, L::kFormatTag, sizeof header.tag) != 0) return 2;
    if (header.headerSize != L::kHeaderSize) return 3;
    if (header.patchTableOffset != L::kHeaderSize) return 4;
    return 0;
}

GryContainer* GryContainer::Load(const char* path, int heap) {
    NuvFileHandle* file = NuvFileSystem::Open(path, "rb");
    if (!file) return nullptr;
    g_lastError.clear();
    GryContainer* container = nullptr;
    const int64_t fileSize = NuvFileSystem::GetSize(file);
    L::Header header{};
    // A file shorter than the header skips the whole block; container stays null and the common
    // exit below closes the file and returns null.
    if (fileSize >= int64_t(L::kHeaderSize) &&
        NuvFileSystem::Read(&header, 1, L::kHeaderSize, file) == L::kHeaderSize) {
        static const char* const kReasons[] = {"", "File header version is malformed.",
                                               "File version is wrong.", "File header size is wrong.",
                                               "File pointer patch table is missing."};
        const int code = CheckHeader(header);
        // The branches that fail set a reason and leave container null. The extent is summed in 64
        // bits because two 32-bit fields can wrap: offset 4294967000 plus size 1000 would become
        // 704 and pass.
        if (code) {
            g_lastError = kReasons[code];
        } else if (uint64_t(header.payloadOffset) + header.payloadSize > uint64_t(fileSize)) {
            // Checked before the allocation: the header's size is whatever the file says.
            g_lastError = "The payload is incomplete: " + std::to_string(header.payloadSize) + " bytes at " +
                          std::to_string(header.payloadOffset) + " run past the end of the " +
                          std::to_string(fileSize) + "-byte file";
        } else if (uint8_t* payload = static_cast<uint8_t*>(
                       NuvMemAlloc(header.payloadSize ? header.payloadSize : 1, heap))) {
            // The seek is relative to the current position. After the 40-byte header, a payload
            // offset of 64 moves 24 bytes forward.
            NuvFileSystem::Seek(file, int64_t(header.payloadOffset) - NuvFileSystem::Tell(file), SEEK_CUR);
            const size_t read = NuvFileSystem::Read(payload, 1, header.payloadSize, file);
            if (read != header.payloadSize) {
                g_lastError = "The payload is incomplete: " + std::to_string(read) + " of " +
                              std::to_string(header.payloadSize) + " bytes read";
                // No container owns the block yet, so it is freed directly here.
                NuvMemFree(payload);
            } else {
                // From here the container owns the payload, and deleting it is what frees the
                // block; a separate NuvMemFree would free it twice.
                container = new GryContainer(payload, header.payloadSize);
                g_lastError = container->Validate();
                if (!g_lastError.empty()) {
                    delete container;
                    container = nullptr;
                }
            }
        } else {
            g_lastError = "Out of memory allocating space for user data.";
        }
    }
    NuvFileSystem::Close(file);
    // Every failure after a successful open meets here, with the file already closed.
    if (!container) {
        NuvLogPrintf("Load GryContainer [%s] failed. %s.\n", path, g_lastError.c_str());
        return nullptr;
    }
    container->FixUp();
    return container;
}

// The caller keeps its own buffer. reason is overwritten on each path and is empty on success;
// nothing is logged.
GryContainer* GryContainer::FromPayload(const uint8_t* payload, size_t size, int heap, std::string& reason) {
    // An empty payload still asks for one byte, so a null result can be read as out of memory.
    // Validate then rejects the block as smaller than its root.
    uint8_t* copy = static_cast<uint8_t*>(NuvMemAlloc(size ? size : 1, heap));
    if (!copy) {
        reason = "Out of memory allocating space for user data.";
        return nullptr;
    }
    std::memcpy(copy, payload, size);
    auto* container = new GryContainer(copy, uint32_t(size));
    reason = container->Validate();
    if (!reason.empty()) {
        delete container;
        return nullptr;
    }
    container->FixUp();
    return container;
}

// Returns the first failure as text, or an empty string. The lambdas below each check one kind of
// record and share the checker c, which keeps the earliest reason.
std::string GryContainer::Validate() const {
    const uint8_t* base = m_payload;
    Checker c(base, m_size);
    // Must come first: Array() on the container reads root fields with no range check of its own,
    // and CheckHierarchy uses it.
    if (m_size < L::Root::kSize) return "The payload is smaller than its root";
    long long first;
    int32_t count;
    // Arrays the renderer does not read: only their extent.
    const struct {
        size_t field;
        size_t element;
        const char* what;
    } plain[] = {{L::Root::kAnimatableIds, L::kAnimatableIdSize, "animatable ids"},
                 {L::Root::kCameras, 4, "cameras"},
                 {L::Root::kExtraA, 4, "root array 160"},
                 {L::Root::kExtraB, 4, "root array 172"}};
    for (const auto& p : plain)
        if (!c.Array(p.field, p.element, p.what, first, count)) return c.Reason();

    // Records reached through pointer arrays: each element must point at a
    // whole record, and what the renderer follows from it must stay inside.
    auto each = [&](size_t field, size_t recordSize, const char* what, auto&& check) -> bool {
        // Array holds 4-byte relative pointers: with the array at 400 and three elements, the
        // pointer fields are at 400, 404 and 408. An empty array leaves array at -1, but the loop
        // then does not run.
        long long array;
        int32_t n;
        if (!c.Array(field, 4, what, array, n)) return false;
        for (int32_t i = 0; i < n; ++i) {
            // Record rejects a null element as well as one out of range, so check receives the
            // offset of a record that fits entirely.
            const long long record = c.Record(size_t(array) + 4 * size_t(i), recordSize, what);
            if (record < 0 || !check(size_t(record))) return false;
        }
        return true;
    };
    // The rest matrix is required, while the offset matrix and the parent may be null: Target
    // gives -1 for null and only -2 is a failure.
    auto node = [&](size_t n) {
        long long children;
        int32_t childCount;
        return c.Text(n + L::Node::kName + 4, "node name") &&
               c.Record(n + L::Node::kRestMatrix, 64, "rest matrix") >= 0 &&
               c.Target(n + L::Node::kOffsetMatrix, 64, "offset matrix") != -2 &&
               c.Target(n + L::Node::kParent, L::Node::kSize, "parent node") != -2 &&
               c.Array(n + L::Node::kChildren, 4, "child nodes", children, childCount);
    };
    // A stream record has no references followed here; each has already tested the same extent.
    auto stream = [&](size_t s) { return c.Inside(s, L::Stream::kSize); };
    auto mesh = [&](size_t m) {
        if (!c.Text(m + L::Mesh::kName + 4, "mesh name")) return false;
        if (!each(m + L::Mesh::kStreams, L::Stream::kSize, "vertex stream", stream)) return false;
        return c.Target(m + L::Mesh::kIndexStream, L::Stream::kSize, "index stream") != -2;
    };
    // Samplers are reached through pointers, so they go through each again, while the three
    // parameter lists sit inside the material record at fixed offsets.
    auto material = [&](size_t m) {
        using M = GryContainerMaterialLayout;
        for (size_t text : {M::kDefines, M::kVertexPath, M::kFragmentPath, M::kNameOverride, M::kName + 4})
            if (!c.Text(m + text, "material text")) return false;
        if (!each(m + M::kSamplers, L::kSamplerSize, "material sampler",
                  [&](size_t s) { return c.Text(s + 16 + 4, "sampler name"); }))
            return false;
        for (size_t list : {M::kParameters, M::kSecondList, M::kThirdList})
            if (!CheckParameterList(c, base, m + list)) return false;
        return true;
    };
    auto part = [&](size_t p) {
        long long extras;
        int32_t extraCount;
        if (!c.Text(p + L::Part::kName + 4, "part name")) return false;
        // A part must have a mesh and a material, hence Record; its node index list is optional,
        // hence Target.
        const long long meshRecord = c.Record(p + L::Part::kMesh, L::Mesh::kSize, "part mesh");
        if (meshRecord < 0) return false;
        const long long list = c.Target(p + L::Part::kNodeIndexList, 2, "node index list");
        if (list == -2) return false;
        if (list >= 0) {
            size_t at = size_t(list);
            // The list has no count and ends at 0xFFFF, so {3, 7, 0xFFFF} takes 6 bytes. The range
            // test before each read stops the walk at the end of the payload when no terminator
            // appears.
            while (true) {
                if (!c.Inside(at, 2)) return c.Fail("node index list is not terminated");
                uint16_t v;
                // Copied rather than read through a uint16_t pointer, since nothing here requires
                // the offset to be even.
                std::memcpy(&v, base + at, 2);
                if (v == 0xFFFF) break;
                at += 2;
            }
        }
        if (!c.Array(p + L::Part::kExtraRecords, L::Part::kExtraRecordSize, "part records", extras,
                     extraCount))
            return false;
        return c.Record(p + L::Part::kMaterial, GryContainerMaterialLayout::kSize, "part material") >= 0;
    };
    // The two sizes can be read straight from the record because each has already checked its
    // extent. Vertex data at 5000 with size 1200 needs a payload of at least 6200 bytes.
    auto meshBuffer = [&](size_t b) {
        const uint32_t vertexSize = GryReadU32(base + b + L::MeshBuffer::kVertexSize);
        const uint32_t indexSize = GryReadU32(base + b + L::MeshBuffer::kIndexSize);
        return c.Target(b + L::MeshBuffer::kVertexData, vertexSize, "vertex data") != -2 &&
               c.Target(b + L::MeshBuffer::kIndexData, indexSize, "index data") != -2;
    };
    auto sampler = [&](size_t s) { return c.Text(s + 16 + 4, "sampler name"); };
    auto texture = [&](size_t t) { return c.Text(t + 4, "texture name"); };
    // Particle systems copy their curves; emitters follow their system's
    // name and their node.
    auto particleSystem = [&](size_t s) {
        namespace P = L::ParticleSystem;
        long long keys;
        int32_t keyCount;
        return c.Text(s + P::kName + 4, "particle system name") &&
               c.Array(s + P::kAlphaCurve, P::kScalarKeySize, "alpha curve", keys, keyCount) &&
               c.Array(s + P::kSizeCurve, P::kScalarKeySize, "size curve", keys, keyCount) &&
               c.Array(s + P::kRotationCurve, P::kScalarKeySize, "rotation curve", keys, keyCount) &&
               c.Array(s + P::kColourCurve, P::kColourKeySize, "colour curve", keys, keyCount) &&
               c.Array(s + P::kFrames, P::kFrameSize, "frames", keys, keyCount);
    };
    auto emitter = [&](size_t e) {
        return c.Text(e + L::Emitter::kName + 4, "emitter name") &&
               c.Text(e + L::Emitter::kSystemName, "emitter system name") &&
               c.Target(e + L::Emitter::kNode, L::Node::kSize, "emitter node") != -2;
    };
    auto morph = [&](size_t m) {
        long long weights;
        int32_t weightCount;
        // Morph meshes are checked for extent only; the full mesh check runs over the root's mesh
        // array.
        auto meshRecord = [&](size_t) { return true; };
        return c.Text(m + L::Morph::kName + 4, "morph name") &&
               each(m + L::Morph::kBases, L::Mesh::kSize, "morph base mesh", meshRecord) &&
               each(m + L::Morph::kTargets, L::Mesh::kSize, "morph target mesh", meshRecord) &&
               c.Array(m + L::Morph::kWeights, 4, "morph weights", weights, weightCount);
    };
    // Model instances copy the records and follow the index lists.
    auto animatable = [&](size_t a) {
        if (!c.Text(a + L::Animatable::kName + 4, "animatable name")) return false;
        // The count is a single byte, so the list holds at most 255 two-byte indices, 510 bytes.
        // With a count of zero the list pointer is not looked at.
        const size_t indices = base[a + L::Animatable::kIndexCount];
        return !indices || c.Record(a + L::Animatable::kIndexList, 2 * indices, "animatable index list") >= 0;
    };
    if (!each(L::Root::kNodes, L::Node::kSize, "node", node) ||
        !each(L::Root::kMeshes, L::Mesh::kSize, "mesh", mesh) ||
        !each(L::Root::kMaterials, GryContainerMaterialLayout::kSize, "material", material) ||
        !each(L::Root::kParts, L::Part::kSize, "part", part) ||
        !each(L::Root::kMeshBuffers, L::MeshBuffer::kSize, "mesh buffer", meshBuffer) ||
        !each(L::Root::kSamplers, L::kSamplerSize, "sampler", sampler) ||
        !each(L::Root::kTextures, L::kTextureReferenceSize, "texture", texture) ||
        !each(L::Root::kParticleSystems, L::ParticleSystem::kSize, "particle system", particleSystem) ||
        !each(L::Root::kEmitters, L::Emitter::kSize, "emitter", emitter) ||
        !each(L::Root::kAnimatables, L::kAnimatableSize, "animatable", animatable) ||
        !each(L::Root::kMorphs, L::Morph::kSize, "morph", morph))
        return c.Reason();
    // Last because it dereferences the node pointers, which the node pass above has shown to be
    // present and in range.
    return CheckHierarchy();
}

// World updates walk the child lists from the root nodes: each node may be
// reached once at most, so a cycle or a shared child cannot make them loop.
std::string GryContainer::CheckHierarchy() const {
    const GryRelativeArrayView nodes = Array(L::Root::kNodes);
    std::vector<const uint8_t*> records;
    for (int32_t i = 0; i < nodes.count; ++i) records.push_back(nodes.PointerAt(i));
    std::vector<uint8_t> reached(records.size(), 0);
    std::vector<size_t> pending;
    for (size_t i = 0; i < records.size(); ++i)
        if (!GryResolve(records[i] + L::Node::kParent)) pending.push_back(i);
    // With A listing B and C, and B listing C as well, C is popped once after A and again after B,
    // and the second visit fails. As a node is expanded once at most, the loop ends even on a
    // cycle.
    while (!pending.empty()) {
        const size_t n = pending.back();
        pending.pop_back();
        if (reached[n]) return "a node is reached twice through the child lists";
        reached[n] = 1;
        const GryRelativeArrayView children(records[n] + L::Node::kChildren);
        for (int32_t c = 0; c < children.count; ++c) {
            // Child pointers have had only their array's extent checked, so they are compared by
            // address with the node records and not dereferenced.
            const auto it = std::find(records.begin(), records.end(), children.PointerAt(c));
            if (it != records.end()) pending.push_back(size_t(it - records.begin()));
        }
    }
    return {};
}

void GryContainer::FixUp() {
    // Stream data types and parameter types are resolved from their ids by
    // the objects built from the records (GryMesh, the material loader): a
    // pointer to the process's type table does not fit a 32-bit field. The
    // animatable ids pass through unchanged.
}

// Matches by address, so meshRecord must point into this container's payload, not at a copy. With
// three meshes and two buffers, the third mesh gets null.
const uint8_t* GryContainer::GetMeshBuffer(const uint8_t* meshRecord) const {
    const GryRelativeArrayView meshes = Array(L::Root::kMeshes);
    const GryRelativeArrayView buffers = Array(L::Root::kMeshBuffers);
    for (int32_t i = 0; i < meshes.count; ++i)
        if (meshes.PointerAt(i) == meshRecord) return i < buffers.count ? buffers.PointerAt(i) : nullptr;
    return nullptr;
}
