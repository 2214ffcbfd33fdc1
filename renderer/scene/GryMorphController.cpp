/*
 * Blends morph targets into private mesh copies on the CPU. The constructor turns a morph record
 * into three lists (bases, their clones and the targets) and makes the model's parts draw the
 * clones, so the shared base meshes stay unchanged as blend input. SetWeights marks the controller
 * dirty when a value differs, and Blend then rewrites the clones stream by stream. It starts
 * dirty, so the first Blend fills the clones even if no weight was set.
 */
#include "GryMorphController.h"

#include <algorithm>
#include <cstring>

#include "GryContainerLayout.h"
#include "GryMesh.h"
#include "GryModel.h"
#include "GryRelative.h"
#include "NuvLog.h"

namespace L = GryContainerLayout;

namespace {
enum Base : uint8_t { kFloat = 0, kUChar = 28, kUShort = 36 };

// How many elements of element bytes each, as the stream addresses them,
// lie inside its buffer of size bytes.
uint32_t ElementsInside(const GryVertexStream& stream, uint32_t size, uint32_t element) {
    // This test comes first because the subtraction below is unsigned and would wrap for a buffer
    // too small for one element. With offset 12, stride 32, element 12 and size 96 the result is
    // 72 / 32 + 1 = 3, further limited by the stream's own count. A stride of 0 addresses a single
    // element.
    if (!element || stream.offset + element > size) return 0;
    if (!stream.stride) return stream.count ? 1 : 0;
    return std::min(stream.count, (size - stream.offset - element) / stream.stride + 1);
}

// Goes through memcpy because an offset or stride need not leave the component aligned for T.
template <typename T>
T Load(const uint8_t* at) {
    T v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

template <typename T>
void Store(uint8_t* at, T v) {
    std::memcpy(at, &v, sizeof v);
}

// out = weight x in (set) or out += weight x in (add), per component; integer
// terms truncated toward zero.
void Combine(uint8_t* out, const GryVertexStream& to, const uint8_t* in, const GryVertexStream& from,
             float weight, uint32_t count, bool add) {
    const uint32_t components = to.type->componentCount;
    const uint32_t bytes = to.type->componentBytes;
    for (uint32_t e = 0; e < count; ++e) {
        uint8_t* d = out + to.offset + size_t(e) * to.stride;
        const uint8_t* s = in + from.offset + size_t(e) * from.stride;
        for (uint32_t c = 0; c < components; ++c, d += bytes, s += bytes) {
            switch (to.type->baseId) {
                case kFloat: {
                    const float term = weight * Load<float>(s);
                    Store<float>(d, add ? Load<float>(d) + term : term);
                    break;
                }
                case kUShort: {
                    // Truncating each term can lose a unit per pass: 255 at weight 0.5 gives 127,
                    // so two such terms add up to 254.
                    const int32_t term = int32_t(weight * float(Load<uint16_t>(s)));
                    Store<uint16_t>(d, uint16_t(add ? int32_t(Load<uint16_t>(d)) + term : term));
                    break;
                }
                case kUChar: {
                    const int32_t term = int32_t(weight * float(Load<uint8_t>(s)));
                    Store<uint8_t>(d, uint8_t(add ? int32_t(Load<uint8_t>(d)) + term : term));
                    break;
                }
                default:
                    break;
            }
        }
    }
}

// Only the three component kinds that Combine has a case for.
bool Blendable(const GryVertexStream& stream) {
    if (!stream.type) return false;
    const uint8_t base = stream.type->baseId;
    return base == kFloat || base == kUShort || base == kUChar;
}
}  // namespace

GryMorphController::GryMorphController(GryModel& model, const uint8_t* record, int heap) {
    const auto* name = reinterpret_cast<const GryHashedStringRecord*>(record + L::Morph::kName);
    m_name = GryHashedString(name->GetText(), 1);
    // A record without text still carries the hash, so the name stays comparable by hash.
    if (!name->GetText()) m_name.SetHashOnly(name->hash);
    m_blendMode = GryReadU32(record + L::Morph::kBlendMode);

    // Targets: the container's records over the morph buffers made at build.
    const GryRelativeArrayView targets(record + L::Morph::kTargets);
    for (int32_t i = 0; i < targets.count; ++i) {
        const uint8_t* meshRecord = targets.PointerAt(i);
        std::shared_ptr<GryMesh> target = meshRecord ? GryMesh::CreateFromRecord(meshRecord, heap) : nullptr;
        if (target) {
            std::shared_ptr<GryBufferOGLES> buffer = model.GetMorphBuffer(meshRecord);
            for (auto& stream : target->m_streams) stream->buffer = buffer;
        }
        // Null targets are kept too: BlendStream finds a target's base and weight from its
        // position in this list.
        m_targets.push_back(target);
    }
    const GryRelativeArrayView weights(record + L::Morph::kWeights);
    for (int32_t i = 0; weights.first && i < weights.count; ++i)
        m_weights.push_back(GryReadF32(weights.first + 4 * size_t(i)));

    const GryRelativeArrayView bases(record + L::Morph::kBases);
    for (int32_t i = 0; i < bases.count; ++i) {
        const uint8_t* meshRecord = bases.PointerAt(i);
        const uint32_t hash = meshRecord ? GryReadU32(meshRecord + L::Mesh::kName) : 0;
        std::shared_ptr<GryMesh> base = meshRecord ? model.FindPartMesh(hash) : nullptr;
        // The clone takes the base's place in the model's parts, while m_bases holds on to the
        // original as the source to blend from. Both lists get an entry even when the mesh is
        // missing, so that one index serves both.
        std::shared_ptr<GryMesh> destination = base ? GryMesh::Clone(*base, heap) : nullptr;
        if (destination) model.ReplacePartMesh(hash, destination);
        m_bases.push_back(base);
        m_destinations.push_back(destination);
    }
}

void GryMorphController::SetWeights(const float* values, size_t limit) {
    // values must hold at least this many floats.
    const size_t n = std::min({m_weights.size(), limit, size_t(16)});
    for (size_t j = 0; j < n; ++j)
        if (m_weights[j] != values[j]) {
            m_weights[j] = values[j];
            m_dirty = 1;
        }
}

bool GryMorphController::Blend() {
    if (!m_dirty) return false;
    float baseWeight = 1.0f;
    // Weight 0 is subtracted as well, although it scales no target. Weights 0, 0.25 and 0.5 leave
    // the base 0.25.
    if (m_blendMode == 1 && !m_weights.empty()) {
        for (float w : m_weights) baseWeight -= w;
    }
    // The first target decides for all bases which semantics are blended; without it the mask is 0
    // and no stream is written.
    const uint32_t mask = !m_targets.empty() && m_targets[0] ? m_targets[0]->m_streamMask : 0;
    for (size_t b = 0; b < m_bases.size(); ++b) {
        if (!m_bases[b] || !m_destinations[b]) continue;
        for (int32_t s = 0; s <= 5; ++s)
            if (mask & (1u << s)) BlendStream(b, s, baseWeight);
    }
    m_dirty = 0;
    return true;
}

void GryMorphController::BlendStream(size_t b, int32_t semantic, float baseWeight) {
    const GryVertexStream* to = m_destinations[b]->FindStream(semantic, 0);
    const GryVertexStream* from = m_bases[b]->FindStream(semantic, 0);
    if (!to || !from || !to->buffer || !from->buffer) {
        NuvLog(LOGCHANNEL_GFX, LOGTYPE_WARN, "Morph %s: base %zu has no stream of semantic %d",
               m_name.GetText(), b, int(semantic));
        return;
    }
    // Checking the destination is enough, since sources of another component kind are skipped
    // below.
    if (!Blendable(*to)) return;
    auto* out = static_cast<uint8_t*>(to->buffer->Lock(2, 0, 0));
    if (!out) return;
    const uint32_t element = to->type->GetElementSize();
    // Passes are limited to what fits both buffers. The source's room is measured with the
    // destination's element size, because Combine reads that many components from it.
    const uint32_t count = ElementsInside(*to, to->buffer->GetSize(), element);

    if (to->count == from->count && from->type && from->type->baseId == to->type->baseId) {
        if (const auto* in = static_cast<const uint8_t*>(from->buffer->Lock(1, 0, 0))) {
            // Overwrites the clone with the weighted base, so it must run before the target
            // passes, which add to what they find. The destination stays locked until all passes
            // are done.
            Combine(out, *to, in, *from, baseWeight,
                    std::min(count, ElementsInside(*from, from->buffer->GetSize(), element)), false);
            from->buffer->Unlock(0);
        }
    }
    // Cannot be 0, because b is an index into m_bases; a step of 0 would never end the loop.
    const size_t bases = m_bases.size();
    // With 2 bases, base 1 takes targets 1, 3 and 5 with weights 1, 2 and 3. A group beyond the
    // weight list gets weight 0 and adds nothing.
    for (size_t t = b, g = 1; t < m_targets.size(); t += bases, ++g) {
        const GryMesh* target = m_targets[t].get();
        const GryVertexStream* stream = target ? target->FindStream(semantic, 0) : nullptr;
        if (!stream || !stream->buffer) {
            NuvLog(LOGCHANNEL_GFX, LOGTYPE_WARN, "Morph %s: target %zu has no stream of semantic %d",
                   m_name.GetText(), t, int(semantic));
            continue;
        }
        if (stream->count != to->count || !stream->type || stream->type->baseId != to->type->baseId) continue;
        const float weight = g < m_weights.size() ? m_weights[g] : 0.0f;
        if (const auto* in = static_cast<const uint8_t*>(stream->buffer->Lock(1, 0, 0))) {
            Combine(out, *to, in, *stream, weight,
                    std::min(count, ElementsInside(*stream, stream->buffer->GetSize(), element)), true);
            stream->buffer->Unlock(0);
        }
    }
    to->buffer->Unlock(1);
}
