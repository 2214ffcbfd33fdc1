/*
 * Plays animation clips on the leaves of a tree and blends the results into live animatables.
 * PlayClip moves the replaced stream to the end of the fading list, so that list runs from oldest
 * to newest, and Evaluate relies on this order. Update advances streams and fade weights once per
 * time step; Evaluate then uses those weights for one animatable per call. Inner nodes pass both
 * calls on to their children.
 */
#include "ColladaAnimationBlendNode.h"

#include "DaxonResources.h"
#include "GryAnimData.h"
#include "GryAnimatable.h"
#include "NuvLog.h"

namespace {

// b += t x (c - b) on the values that blend for b's type.
void Lerp(GryAnimatable& b, const GryAnimatable& c, float t) {
    // Both bounds are inclusive, so mix(3, 3) touches a single value.
    auto mix = [&](int first, int last) {
        for (int k = first; k <= last; ++k) b.value[k] += t * (c.value[k] - b.value[k]);
    };
    switch (b.type) {
        case GryAnimatable::kTranslate:
        case GryAnimatable::kRotateAngles:
        case GryAnimatable::kRotatePivot:
        case GryAnimatable::kScale:
        case GryAnimatable::kScalePivot:
            mix(0, 2);
            break;
        case GryAnimatable::kRotateAxis:
            mix(3, 3);  // the angle
            break;
        case GryAnimatable::kMatrix:
            mix(0, 15);
            break;
        default:
            break;  // visibility, material and morph weights do not blend
    }
}

// Writes the blended result back into the live animatable; its flags stay.
void ScaleCopy(GryAnimatable& l, const GryAnimatable& b, float w, uint32_t mask) {
    switch (l.type) {
        case GryAnimatable::kTranslate:
        case GryAnimatable::kRotateAngles:
        case GryAnimatable::kRotatePivot:
        case GryAnimatable::kScale:
        case GryAnimatable::kScalePivot:
            // Components outside the mask keep their live value: mask 5 writes values 0 and 2 and
            // leaves 1 as an earlier layer set it.
            for (int k = 0; k < 3; ++k)
                if (mask & (1u << k)) l.value[k] = w * b.value[k];
            break;
        case GryAnimatable::kRotateAxis:
            l.value[3] = w * b.value[3];
            break;
        case GryAnimatable::kMatrix:
            for (int k = 0; k < 16; ++k) l.value[k] = w * b.value[k];
            break;
        case GryAnimatable::kMaterial:
            for (int k = 0; k < 5; ++k) l.value[k] += w * b.value[k];
            break;
        default:
            break;
    }
}

}  // namespace

ColladaAnimationBlendNode::ColladaAnimationBlendNode(GryModelInstance* targets) : m_targets(targets) {}

ColladaAnimationBlendNode::~ColladaAnimationBlendNode() {
    // Children are deleted here and delete their own children in turn, so each must come from new
    // and sit under one parent only.
    for (ColladaAnimationBlendNode* child : m_children) delete child;
    StopAll();
}

GryAnimStream* ColladaAnimationBlendNode::PlayClip(DaxonAnimationDataResource* resource, int32_t clip,
                                                   float fadeTime, bool loop) {
    if (m_stream) {
        // The old stream starts at full weight and loses 1 / fadeTime per second. With fadeTime
        // 0.25 the rate is 4, so a step of 0.1 leaves a weight of 0.6.
        if (fadeTime > 0.0f)
            m_fading.push_back({m_stream, 1.0f, 1.0f / fadeTime});
        else
            delete m_stream;
    }
    // The node keeps ownership of the returned stream; a later PlayClip, the end of a fade or
    // StopAll deletes it, so callers must not hold on to the pointer.
    m_stream = new GryAnimStream(resource ? resource->GetData() : nullptr, clip, m_targets, loop);
    return m_stream;
}

bool ColladaAnimationBlendNode::PlayClipByName(DaxonAnimationDataResource* resource, const char* name,
                                               float fadeTime, bool loop) {
    const int32_t clip = GryAnimData::FindClip(resource ? resource->GetData() : nullptr, name);
    if (clip < 0) return false;
    PlayClip(resource, clip, fadeTime, loop);
    return true;
}

bool ColladaAnimationBlendNode::IsPlayingClip(DaxonAnimationDataResource* resource, const char* name) const {
    const GryAnimData* data = resource ? resource->GetData() : nullptr;
    const int32_t clip = GryAnimData::FindClip(data, name);
    // Both the data and the clip index are passed for comparison, and only the current stream
    // counts; a clip that is fading out is not reported.
    return clip >= 0 && m_stream && m_stream->IsPlaying(data, clip);
}

bool ColladaAnimationBlendNode::IsFinished() const {
    return !m_stream || m_stream->IsFinished();
}

void ColladaAnimationBlendNode::StopAll() {
    delete m_stream;
    // Cleared so that a second call, or the destructor after an explicit call, does not delete the
    // stream twice. Children are not stopped.
    m_stream = nullptr;
    for (Fading& f : m_fading) delete f.stream;
    m_fading.clear();
}

void ColladaAnimationBlendNode::AddChild(ColladaAnimationBlendNode* child) {
    m_children.push_back(child);
}

void ColladaAnimationBlendNode::RemoveChild(int index) {
    if (index < 0 || size_t(index) >= m_children.size()) return;
    // Later children move down one index, while m_active keeps its old indices until the next
    // Update.
    m_children.erase(m_children.begin() + index);
}

void ColladaAnimationBlendNode::Update(float dt) {
    if (m_stream) m_stream->Update(dt * m_speed, &m_event);
    // The index advances only when a stream survives; erasing moves the next stream into the same
    // slot.
    for (size_t i = 0; i < m_fading.size();) {
        Fading& f = m_fading[i];
        f.weight -= dt * f.rate;
        if (f.weight > 0.0f) {
            f.stream->Update(dt, &m_event);
            ++i;
        } else {
            delete f.stream;
            m_fading.erase(m_fading.begin() + long(i));
        }
    }
    // Rebuilt on every update with all current children, so a child added later joins the
    // evaluation after the next Update.
    m_active.clear();
    for (size_t c = 0; c < m_children.size(); ++c) {
        m_active.push_back(int32_t(c));
        m_children[c]->Update(dt);
    }
}

void ColladaAnimationBlendNode::ResetCursors() {
    for (Fading& f : m_fading) f.stream->ResetCursor();
    if (m_stream) m_stream->ResetCursor();
    for (ColladaAnimationBlendNode* child : m_children) child->ResetCursors();
}

uint32_t ColladaAnimationBlendNode::Evaluate(GryAnimatable& live, int a) {
    if (!m_children.empty()) {
        if (m_stream) NuvLogPrintf("ColladaAnimationBlendNode: Non leaf node has animation -- ignored\n");
        // Before the first Update no child is active yet, and the first child alone is evaluated.
        if (m_active.empty()) return m_children[0]->Evaluate(live, a);
        uint32_t mask = 0;
        // Indices date from the last Update. If one of three children was removed since, index 2
        // is out of range and is skipped.
        for (int32_t c : m_active)
            if (c >= 0 && size_t(c) < m_children.size()) mask |= m_children[size_t(c)]->Evaluate(live, a);
        return mask;
    }
    if (!m_stream) return 0;
    // Without a fade the stream writes straight into live, with no copies or mixing.
    if (m_fading.empty()) return m_stream->ApplyAnimation(live, a);

    // Oldest fading stream first, each later one (and finally the current
    // stream) mixed in by one minus the weight of the one before it.
    GryAnimatable blended = live;
    // Each stream is applied to its own copy of live, so components it does not write enter the
    // mix with their live values.
    const uint32_t first = m_fading[0].stream->ApplyAnimation(blended, a);
    for (size_t i = 0; i + 1 < m_fading.size(); ++i) {
        GryAnimatable next = live;
        m_fading[i + 1].stream->ApplyAnimation(next, a);
        Lerp(blended, next, 1.0f - m_fading[i].weight);
    }
    GryAnimatable current = live;
    const uint32_t mask = m_stream->ApplyAnimation(current, a);
    // The shares add up to 1. With fading weights 0.2 (older) and 0.7 (newer), the loop mixes the
    // newer in by 0.8 and this step mixes the current in by 0.3, giving 0.14, 0.56 and 0.3.
    Lerp(blended, current, 1.0f - m_fading.back().weight);
    ScaleCopy(live, blended, 1.0f, mask | first);
    return mask | first;
}
