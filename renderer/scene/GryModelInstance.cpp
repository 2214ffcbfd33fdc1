/*
 * Plays animation onto a model: each animatable has a rest image and a live one, and live values
 * become local matrices, visibility, material changes and morph weights. ApplyAnimation puts the
 * live images back to rest and lets the blend tree write them; UpdateNodes then turns them into
 * node state and has the model update its world matrices. Results are written into the model
 * itself, so its matrix serial is compared to learn whether something else has rewritten them.
 * While they stand, composing is skipped or limited to nodes whose inputs differ.
 */
#include "GryModelInstance.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "ColladaAnimationBlendNode.h"
#include "DaxonResources.h"
#include "GryContainer.h"
#include "GryContext.h"
#include "GryMaterial.h"
#include "GryModel.h"
#include "GryParticleSystem.h"
#include "GryParticleSystemRegistry.h"
#include "GryRelative.h"
#include "NuvMem.h"

namespace L = GryContainerLayout;

namespace {
constexpr float kDegrees = 0.017453292f;

// The live image of a container animatable record; the flags byte starts clear.
GryAnimatable FromRecord(const uint8_t* record) {
    GryAnimatable a;
    a.type = GryReadU32(record + L::Animatable::kType);
    const auto* name = reinterpret_cast<const GryHashedStringRecord*>(record + L::Animatable::kName);
    a.nameHash = name->hash;
    a.name = name->GetText();
    a.flags = 0;
    a.indexCount = record[L::Animatable::kIndexCount];
    std::memcpy(&a.componentMask, record + L::Animatable::kComponentMask, 2);
    a.indices = a.indexCount
                    ? reinterpret_cast<const int16_t*>(GryResolve(record + L::Animatable::kIndexList))
                    : nullptr;
    if (!a.indices) a.indexCount = 0;
    std::memcpy(a.value, record + L::Animatable::kValue, sizeof a.value);
    return a;
}

// Angles are in degrees: v[0] turns about z, v[1] about y, v[2] about x. With row vectors the x
// turn acts first and the z turn last. For (90, 0, 0) the first row is (0, 1, 0), so x goes to y.
void RotationFromAngles(const float* v, NuvMatrix4& m) {
    const float ca = std::cos(v[0] * kDegrees), sa = std::sin(v[0] * kDegrees);
    const float cb = std::cos(v[1] * kDegrees), sb = std::sin(v[1] * kDegrees);
    const float cc = std::cos(v[2] * kDegrees), sc = std::sin(v[2] * kDegrees);
    const float r[16] = {ca * cb,
                         sa * cb,
                         -sb,
                         0,
                         ca * sb * sc - sa * cc,
                         sa * sb * sc + ca * cc,
                         cb * sc,
                         0,
                         ca * sb * cc + sa * sc,
                         sa * sb * cc - ca * sc,
                         cb * cc,
                         0,
                         0,
                         0,
                         0,
                         1};
    std::memcpy(m.m, r, 64);
}
}  // namespace

GryModelInstance::GryModelInstance(const char* /*name*/, const std::shared_ptr<GryModel>& model, int heap)
    : m_model(model), m_heap(heap < 0 ? NuvMemGetCurrentHeap() : heap) {
    const DaxonModelResource* resource = m_model ? m_model->GetResource() : nullptr;
    m_container = resource ? resource->GetContainer() : nullptr;
    m_nodeCount = m_model ? m_model->GetNodeCount() : 0;

    const GryRelativeArrayView animatables =
        m_container ? m_container->Array(L::Root::kAnimatables) : GryRelativeArrayView(nullptr);
    const size_t count = size_t(std::max(animatables.count, 0));
    if (m_container) {
        const GryRelativeArrayView ids = m_container->Array(L::Root::kAnimatableIds);
        m_animatableIds = ids.first;
        m_animatableIdCount = ids.first ? ids.count : 0;
    }

    // One block holds the node flags and, after them, the animatables at their own alignment. Nine
    // nodes take 12 flag bytes, and with an alignment of 8 the animatables start at byte 16.
    const size_t flagBytes = (m_nodeCount + 3) & ~size_t(3);
    const size_t align = alignof(GryAnimatable);
    const size_t animatableAt = (flagBytes + align - 1) & ~(align - 1);
    m_block = static_cast<uint8_t*>(NuvMemAlloc(animatableAt + count * sizeof(GryAnimatable) + 1, m_heap));
    m_nodeFlags = m_block;
    std::memset(m_nodeFlags, 1, flagBytes);
    auto* live = reinterpret_cast<GryAnimatable*>(m_block + animatableAt);

    m_bindings.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        GryAnimatable* copy = new (live + i) GryAnimatable(FromRecord(animatables.PointerAt(int32_t(i))));
        GryAnimatableBinding binding;
        // Binding comes before the rest image is taken: ApplyAnimation copies rest over live, so
        // rest has to hold the rebuilt material list and not the container's.
        if (copy->type == GryAnimatable::kMaterial && copy->indexCount) BindMaterials(binding, *copy);
        binding.rest = *copy;
        binding.live = copy;
        m_bindings.push_back(std::move(binding));
    }

    // Children by index from the container's child lists.
    m_children.resize(m_nodeCount);
    for (size_t n = 0; n < m_nodeCount; ++n) {
        const uint8_t* record = m_model->GetNodeRecord(n);
        if (!GryResolve(record + L::Node::kParent)) m_roots.push_back(int(n));
        const GryRelativeArrayView children(record + L::Node::kChildren);
        for (int32_t c = 0; c < children.count; ++c) {
            const int child = m_model->IndexOf(children.PointerAt(c));
            if (child >= 0) m_children[n].push_back(child);
        }
    }

    FindNodeRuns();
    if (m_container) {
        // Controllers keep container order, because a morph weight animatable picks its controller
        // by index.
        const GryRelativeArrayView morphs = m_container->Array(L::Root::kMorphs);
        for (int32_t i = 0; i < morphs.count; ++i)
            m_morphs.push_back(std::make_unique<GryMorphController>(*m_model, morphs.PointerAt(i), m_heap));
    }
    CreateParticleEmitters(m_heap);
}

GryModelInstance::~GryModelInstance() {
    m_emitters.clear();
    m_morphs.clear();
    NuvMemFree(m_block);
}

void GryModelInstance::CreateParticleEmitters(int /*heap*/) {
    if (!m_container) return;
    const GryRelativeArrayView emitters = m_container->Array(L::Root::kEmitters);
    if (emitters.count <= 0) return;
    m_emitters.clear();
    GryContext* context = GryContext::GetInstance();
    GryParticleSystemRegistry* registry = context ? context->GetParticleSystems() : nullptr;
    if (!registry) return;
    m_emitters.reserve(size_t(emitters.count));
    for (int32_t i = 0; i < emitters.count; ++i) {
        const uint8_t* record = emitters.PointerAt(i);
        const char* systemName = reinterpret_cast<const char*>(GryResolve(record + L::Emitter::kSystemName));
        std::shared_ptr<GryParticleSystem> system = registry->Find(systemName ? systemName : "");
        if (!system) continue;
        if (GryParticleEmitter* emitter = GryParticleEmitter::Create(record, system, m_model.get()))
            m_emitters.emplace_back(emitter);
    }
}

bool GryModelInstance::UpdateParticleEmitters(float dt, float rateMultiplier) {
    bool active = false;
    for (auto it = m_emitters.begin(); it != m_emitters.end();) {
        GryParticleEmitter& emitter = **it;
        emitter.SetRateMultiplier(rateMultiplier);
        // Expiry is tested before the update, so an emitter that has expired by the end of this
        // Update is removed at the next call.
        if (emitter.IsExpired()) {
            it = m_emitters.erase(it);
            continue;
        }
        active |= emitter.Update(dt);
        ++it;
    }
    return active;
}

void GryModelInstance::SetParticleCamera(GryCamera* camera) {
    for (const auto& emitter : m_emitters)
        if (emitter->GetSystem()) emitter->GetSystem()->SetCamera(camera);
}

// Widens the container's material list to materials of the same name. With materials named a, b, a
// and the list {0}, FindMaterialsByName gives 2 then 0, and CollectPartsByMaterial drops either
// one that no part uses and adds one part for each that stays.
void GryModelInstance::BindMaterials(GryAnimatableBinding& binding, GryAnimatable& live) {
    // Every material of the model that shares a listed material's name,
    // each once, kept only where some part uses it.
    std::vector<int> indices;
    const auto& materials = m_model->GetMaterials();
    for (uint8_t k = 0; k < live.indexCount; ++k) {
        const int listed = live.indices[k];
        if (listed < 0 || size_t(listed) >= materials.size() || !materials[size_t(listed)]) continue;
        std::vector<int> same;
        m_model->FindMaterialsByName(materials[size_t(listed)]->GetName().GetHash(), 0, same);
        for (int index : same)
            if (std::find(indices.begin(), indices.end(), index) == indices.end()) indices.push_back(index);
    }
    m_model->CollectPartsByMaterial(indices, binding.parts);
    // live.indices points into the list kept here, so that list must not be changed or freed while
    // the binding is in use.
    m_indexLists.emplace_back(indices.begin(), indices.end());
    live.indices = m_indexLists.back().empty() ? nullptr : m_indexLists.back().data();
    live.indexCount = uint8_t(std::min<size_t>(indices.size(), 255));
}

// A position in the id array is also the binding's index. The shorter length bounds the search, so
// a found index is valid for m_bindings.
int GryModelInstance::FindAnimatable(uint32_t id) const {
    const int32_t n = std::min<int32_t>(m_animatableIdCount, int32_t(m_bindings.size()));
    for (int32_t i = 0; i < n; ++i)
        if (GryReadU32(m_animatableIds + L::kAnimatableIdSize * size_t(i)) == id) return i;
    return -1;
}

// Copying rest also clears the written flag, and what the blend tree leaves alone stays at rest. A
// null root gives the rest pose and 0. The result is the sum of what Evaluate returns.
uint32_t GryModelInstance::ApplyAnimation(ColladaAnimationBlendNode* root) {
    for (GryAnimatableBinding& binding : m_bindings) *binding.live = binding.rest;
    if (!root) return 0;
    root->ResetCursors();
    uint32_t mask = 0;
    for (size_t i = 0; i < m_bindings.size(); ++i) mask += root->Evaluate(*m_bindings[i].live, int(i));
    return mask;
}

// A node stays visible only if it and all its ancestors are: under a hidden parent a child's own 1
// becomes 0. UpdateNodes fills in the own flags before the first call.
void GryModelInstance::Propagate(size_t node, bool inherited) {
    // The container reaches each node once from the roots (checked at load).
    m_nodeFlags[node] = uint8_t(inherited && m_nodeFlags[node]);
    for (int child : m_children[node]) Propagate(size_t(child), m_nodeFlags[node] != 0);
}

void GryModelInstance::UpdateNodes(const NuvMatrix4& root, bool rootMoved) {
    if (!m_model) return;
    // Each call starts with every node visible, and only a visibility value under 0.5 hides one;
    // 0.5 itself shows it.
    std::memset(m_nodeFlags, 1, m_nodeCount);
    for (const GryAnimatableBinding& binding : m_bindings) {
        const GryAnimatable& a = *binding.live;
        const int node = a.Node();
        if (a.type == GryAnimatable::kVisibility && a.value[0] < 0.5f && node >= 0 &&
            size_t(node) < m_nodeCount)
            m_nodeFlags[node] = 0;
    }
    for (int r : m_roots) Propagate(size_t(r), true);
    for (size_t n = 0; n < m_nodeCount; ++n) m_model->SetNodeVisible(int(n), m_nodeFlags[n] != 0);

    const bool same = SameAsComposed();
    bool changed = m_composedChanged;
    // The locals still hold, but materials and morph weights are outside the comparison and have
    // to be applied anyway. changed keeps the answer of the composing that made these locals.
    if (same) {
        Compose(false);
    } else {
        // Composing only the differing nodes builds on the locals of last time, so nothing else
        // may have moved the serial and the node runs must be usable. Otherwise every animated
        // node is rebuilt.
        const bool standing = m_composed && m_runsUsable && m_model->GetMatrixSerial() == m_matrixSerial;
        changed = standing ? ComposeChanged() : Compose(true);
        KeepComposed(changed);
    }
    // Cleared after Compose has read it, so a second UpdateNodes without a new ApplyAnimation does
    // not apply the same material values again.
    for (GryAnimatableBinding& binding : m_bindings)
        binding.live->flags &= uint8_t(~GryAnimatable::kFlagWritten);
    for (const auto& morph : m_morphs) morph->Blend();
    // changed means that some shown node has a transform or visibility animatable, not that a
    // value differs, so the inner test is what avoids repeated world updates. When changed is
    // false, a new root takes effect only if the caller passes rootMoved.
    if (changed || rootMoved) {
        // Same locals, flags and root: the world matrices are already these.
        if (!same || !m_worldCurrent || std::memcmp(root.m, m_worldRoot.m, sizeof root.m) != 0) {
            m_model->UpdateWorldFrom(root);
            m_worldRoot = root;
            m_worldCurrent = true;
        }
        m_updated = 1;
    }
    // Taken last, so that the steps made by KeepComposed and UpdateWorldFrom in this call are not
    // mistaken for outside changes.
    m_matrixSerial = m_model->GetMatrixSerial();
}

// Compares bytes, not numbers: 0 and -0 differ, which costs only a needless recompose. m_composed
// is tested first because the kept arrays are not filled until KeepComposed has run.
bool GryModelInstance::SameAsComposed() const {
    if (!m_composed || m_model->GetMatrixSerial() != m_matrixSerial ||
        std::memcmp(m_composedFlags.data(), m_nodeFlags, m_nodeCount) != 0)
        return false;
    const float* value = m_composedValues.data();
    for (const GryAnimatableBinding& binding : m_bindings) {
        const GryAnimatable& a = *binding.live;
        if (a.type > GryAnimatable::kVisibility) continue;
        if (std::memcmp(value, a.value, sizeof a.value) != 0) return false;
        value += 16;
    }
    return true;
}

void GryModelInstance::KeepComposed(bool changed) {
    m_composedFlags.assign(m_nodeFlags, m_nodeFlags + m_nodeCount);
    size_t count = 0;
    for (const GryAnimatableBinding& binding : m_bindings)
        count += binding.live->type <= GryAnimatable::kVisibility;
    // Values are packed 16 floats per binding, in binding order. SameAsComposed and the runs'
    // value offsets count the same way, so the type test has to match in all three.
    m_composedValues.resize(16 * count);
    float* value = m_composedValues.data();
    for (const GryAnimatableBinding& binding : m_bindings) {
        const GryAnimatable& a = *binding.live;
        if (a.type > GryAnimatable::kVisibility) continue;
        std::memcpy(value, a.value, sizeof a.value);
        value += 16;
    }
    m_composedChanged = changed;
    m_composed = true;
    // The locals were written: world matrices worked out before no longer count.
    m_model->NoteMatricesChanged();
    m_worldCurrent = false;
}

// Groups neighbouring bindings of one node into a run, with its binding range and its offset in
// the kept values. Bindings on nodes 3, 3, 5 give bindings 0 to 1 at value 0 and binding 2 at
// value 32. A material binding between the first two would lie inside the run but take no value
// space.
void GryModelInstance::FindNodeRuns() {
    // Types and index lists are the rest image's every frame: the runs hold.
    m_nodeRuns.clear();
    m_runsUsable = true;
    uint32_t value = 0;
    for (uint32_t i = 0; i < uint32_t(m_bindings.size()); ++i) {
        const GryAnimatable& a = *m_bindings[i].live;
        if (a.type > GryAnimatable::kVisibility) continue;
        const int node = a.Node();
        if (node >= 0 && size_t(node) < m_nodeCount) {
            if (m_nodeRuns.empty() || m_nodeRuns.back().node != node) {
                // A node split over two runs rules out partial composing: each run starts again
                // from the rest matrix, so rebuilding just the first would wipe out the second's
                // result.
                for (const NodeRun& run : m_nodeRuns) m_runsUsable = m_runsUsable && run.node != node;
                m_nodeRuns.push_back({node, i, i + 1, value});
            }
            m_nodeRuns.back().end = i + 1;
        } else if (!m_nodeRuns.empty()) {
            // A binding without a node inside a run: its values would be
            // compared as the run's; such a model recomposes whole.
            m_runsUsable = false;
        }
        value += 16;
    }
}

// Gives the same locals as Compose(true) but rewrites only nodes whose visibility or values differ
// from the kept ones. It needs usable runs and values stored by an earlier KeepComposed.
bool GryModelInstance::ComposeChanged() {
    float* local = m_model->GetLocalMatrices();
    const float* rest = m_model->GetRestMatrices();
    if (!local || !rest) return false;
    Compose(false);
    bool changed = false;
    for (const NodeRun& run : m_nodeRuns) {
        const int node = run.node;
        const bool shown = m_nodeFlags[node] != 0;
        // Set before the early exit, so the result means the same as Compose's: a shown run
        // counts, altered or not.
        changed = changed || shown;
        // A hidden node's local matrix is its rest matrix, as composing leaves it.
        bool same = shown == (m_composedFlags[size_t(node)] != 0);
        const float* kept = m_composedValues.data() + run.value;
        for (uint32_t b = run.first; same && b < run.end; ++b) {
            const GryAnimatable& a = *m_bindings[b].live;
            if (a.type > GryAnimatable::kVisibility) continue;
            same = std::memcmp(kept, a.value, sizeof a.value) == 0;
            kept += 16;
        }
        if (same) continue;
        float* target = local + 16 * node;
        std::memcpy(target, rest + 16 * node, 64);
        if (!shown) continue;
        for (uint32_t b = run.first; b < run.end; ++b) {
            const GryAnimatable& a = *m_bindings[b].live;
            if (a.type >= GryAnimatable::kVisibility) continue;
            MultiplyInto(a, target);
        }
    }
    return changed;
}

// With transforms false the locals are left alone and the result is false, so callers ignore it.
// Nodes without an animatable are never written here and keep the local matrix the model holds.
bool GryModelInstance::Compose(bool transforms) {
    float* local = m_model->GetLocalMatrices();
    const float* rest = m_model->GetRestMatrices();
    if (!local || !rest) return false;
    bool changed = false;
    int current = -1;
    for (GryAnimatableBinding& binding : m_bindings) {
        const GryAnimatable& a = *binding.live;
        if (a.type == GryAnimatable::kMaterial) {
            // Only materials that animation wrote this frame are touched.
            if (a.flags & GryAnimatable::kFlagWritten)
                GryMaterialAnimation::Apply(*m_model, binding.materialCache, a);
            continue;
        }
        if (a.type == GryAnimatable::kMorphWeights) {
            if (a.indexCount && a.indices && a.indices[0] >= 0 && size_t(a.indices[0]) < m_morphs.size())
                m_morphs[size_t(a.indices[0])]->SetWeights(a.value, 16);
            continue;
        }
        if (a.type > GryAnimatable::kVisibility || !transforms) continue;
        const int node = a.Node();
        if (node < 0 || size_t(node) >= m_nodeCount) continue;
        float* target = local + 16 * node;
        // A node's first binding restarts from the rest matrix, so last frame's transforms do not
        // pile up. Hidden nodes are reset too.
        if (node != current) {
            std::memcpy(target, rest + 16 * node, 64);
            current = node;
        }
        if (!m_nodeFlags[node]) continue;
        changed = true;
        if (a.type == GryAnimatable::kVisibility) continue;
        MultiplyInto(a, target);
    }
    return changed;
}

// The new transform goes on the left, so with row vectors the last binding acts on a point first.
// A translation by 5 followed by a scale of 2 takes x = 1 to 2 and then to 7, before the rest
// matrix.
void GryModelInstance::MultiplyInto(const GryAnimatable& a, float* target) {
    NuvMatrix4 m, previous, result;
    BuildMatrix(a, m);
    std::memcpy(previous.m, target, 64);
    NuvMatrix4::Multiply(result, m, previous);
    std::memcpy(target, result.m, 64);
}

void GryModelInstance::BuildMatrix(const GryAnimatable& a, NuvMatrix4& m) {
    m = NuvMatrix4();
    const float* v = a.value;
    switch (a.type) {
        case GryAnimatable::kTranslate:
            m.m[12] = v[0];
            m.m[13] = v[1];
            m.m[14] = v[2];
            break;
        case GryAnimatable::kRotateAxis: {
            const float x = v[0], y = v[1], z = v[2];
            const float c = std::cos(v[3] * kDegrees), s = std::sin(v[3] * kDegrees), t = 1.0f - c;
            // Only the diagonal is normalised; the axis is expected to be of unit length.
            const float h = x * x + y * y + z * z + 0.00001f;
            // The small term in h keeps the division defined for a zero axis. A unit z axis with
            // 90 degrees gives (0, 1, 0) as first row, the same sense of turn as
            // RotationFromAngles.
            const float r[16] = {c + t * x * x / h,
                                 t * x * y + z * s,
                                 t * x * z - y * s,
                                 0,
                                 t * x * y - z * s,
                                 c + t * y * y / h,
                                 t * y * z + x * s,
                                 0,
                                 t * x * z + y * s,
                                 t * y * z - x * s,
                                 c + t * z * z / h,
                                 0,
                                 0,
                                 0,
                                 0,
                                 1};
            std::memcpy(m.m, r, 64);
            break;
        }
        case GryAnimatable::kRotateAngles:
            RotationFromAngles(v, m);
            break;
        case GryAnimatable::kRotatePivot: {
            // Rotation about p: translation row p - p x R.
            RotationFromAngles(v, m);
            // With p = (1, 0, 0) and 90 degrees about z, p x R is (0, 1, 0) and the translation
            // (1, -1, 0), which brings p back to itself.
            const float p[3] = {v[3], v[4], v[5]};
            for (int c = 0; c < 3; ++c)
                m.m[12 + c] = p[c] - (p[0] * m.m[c] + p[1] * m.m[4 + c] + p[2] * m.m[8 + c]);
            break;
        }
        case GryAnimatable::kScale:
            m.m[0] = v[0];
            m.m[5] = v[1];
            m.m[10] = v[2];
            break;
        case GryAnimatable::kScalePivot:
            m.m[0] = v[0];
            m.m[5] = v[1];
            m.m[10] = v[2];
            // The pivot stays fixed: scaling by 2 about 3 gives a translation of 3 - 6 = -3, and x
            // = 3 goes to 6 - 3 = 3.
            m.m[12] = v[3] - v[0] * v[3];
            m.m[13] = v[4] - v[1] * v[4];
            m.m[14] = v[5] - v[2] * v[5];
            break;
        case GryAnimatable::kMatrix:
            std::memcpy(m.m, v, 64);
            break;
        default:
            break;
    }
}
