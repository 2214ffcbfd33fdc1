/*
 * Plays clips from named animation sets on the blend nodes of the owner's renderable.
 * LoadAnimationData takes one reference per set, which the destructor gives back, and the play
 * methods look sets up by the same name. With two or more layers the root blends child nodes and
 * the plain play, pause and stop calls act on layer 0; otherwise they act on the root. Queued
 * requests wait until Update finds the owner active.
 */
#include "QirDaxonAnimationComponent.h"

#include <cmath>
#include <cstdlib>

#include "ColladaAnimationBlendNode.h"
#include "DaxonResources.h"
#include "GryAnimStream.h"
#include "NuvLog.h"
#include "NuvResourceSet.h"
#include "QirDaxonRenderableComponent.h"
#include "QirGameObject.h"

namespace {
constexpr int kGameWorldHeap = 4;
// Requests carry no fade time of their own; all queued clips fade in over this.
constexpr float kQueuedFade = 0.5f;
}  // namespace

QirDaxonAnimationComponent::QirDaxonAnimationComponent(QirGameObject* owner, int layerCount)
    : m_heap(kGameWorldHeap), m_owner(owner), m_layerCount(layerCount) {
    Construct();
}

QirDaxonAnimationComponent::QirDaxonAnimationComponent(int heap, QirGameObject* owner, int layerCount)
    : m_heap(heap), m_owner(owner), m_layerCount(layerCount) {
    Construct();
}

void QirDaxonAnimationComponent::Construct() {
    // The renderable, with its animation root, must be on the owner before this component is made;
    // it is not looked for again.
    m_renderable = m_owner->GetComponent<QirDaxonRenderableComponent>();
    if (!m_renderable || !m_renderable->GetAnimationRoot()) return;
    ColladaAnimationBlendNode* root = m_renderable->GetAnimationRoot();
    m_controller = root;
    if (m_layerCount >= 2) {
        for (int i = 0; i < m_layerCount; ++i) {
            auto* layer = new ColladaAnimationBlendNode(m_renderable->GetInstance());
            m_layers.push_back(layer);
            root->AddChild(layer);  // the root owns its layers
        }
        root->m_mode = 1;
        // PlayAnimation and the other calls without a layer number now work on layer 0 and leave
        // the other layers alone.
        m_controller = m_layers.front();
    }
}

QirDaxonAnimationComponent::~QirDaxonAnimationComponent() {
    for (auto& set : m_sets) {
        if (set.second) set.second->RemoveReference();
    }
    m_sets.clear();
    // Forgets the pointers without deleting the nodes, which belong to the root.
    m_layers.clear();
    m_requests.clear();
}

void QirDaxonAnimationComponent::Release() {
    QirReturnToPool(this, m_owner);
}

void QirDaxonAnimationComponent::LoadAnimationData(const char* fileName) {
    if (!fileName) return;
    const NuvString name(fileName);
    // An entry may exist with a null resource, left by FindData for a name asked for too early.
    // The test below therefore checks the pointer too, and such an entry is filled in.
    auto found = m_sets.find(name);
    // One reference per name: loading a set twice must not keep it loaded
    // after the component is gone.
    if (found != m_sets.end() && found->second) return;
    // A set already loaded elsewhere is shared; a new resource is made only when none is found
    // under this name.
    auto* resource = NuvCast<DaxonAnimationDataResource>(NuvResourceSet::FindGlobal(fileName));
    if (!resource) resource = new DaxonAnimationDataResource(m_heap, fileName, fileName, true);
    resource->AddReference();
    m_sets[name] = resource;
}

DaxonAnimationDataResource* QirDaxonAnimationComponent::FindData(const char* setName) {
    // The lookup inserts a null entry for an unknown name. A set whose resource has no data yet
    // counts as missing, so a play call fails until the data is there.
    DaxonAnimationDataResource*& entry = m_sets[NuvString(setName ? setName : "")];
    return entry && entry->GetData() ? entry : nullptr;
}

bool QirDaxonAnimationComponent::PlayAnimation(const char* setName, const char* clipName, float fadeSeconds,
                                               bool loop) {
    DaxonAnimationDataResource* data = FindData(setName);
    if (!data || !m_controller || !clipName) return false;
    if (!m_controller->PlayClipByName(data, clipName, fadeSeconds, loop)) return false;
    // Undoes the 0 left by PauseAnimation or the -1 of a reversed clip. A call that fails above
    // leaves the speed as it was.
    m_controller->m_speed = 1.0f;
    return true;
}

void QirDaxonAnimationComponent::PlayAnimationByIndex(const char* setName, int clipIndex, float fadeSeconds,
                                                      bool loop) {
    DaxonAnimationDataResource* data = FindData(setName);
    if (!data || !m_controller) return;
    m_controller->PlayClip(data, clipIndex, fadeSeconds, loop);
    m_controller->m_speed = 1.0f;
}

ColladaAnimationBlendNode* QirDaxonAnimationComponent::GetLayer(int layer, const char* operation) const {
    // A component of one layer plays on its controller, the animation root.
    if (m_layers.empty() && layer == 0 && m_controller) return m_controller;
    // The sign is tested before the cast, which would turn -1 into a huge index. Without layers,
    // any number but 0 ends here.
    if (layer < 0 || size_t(layer) >= m_layers.size()) {
        NuvLog(LOGCHANNEL_GAME, LOGTYPE_WARN, "QirDaxonAnimationComponent::%s() - no layer %d of %d",
               operation, layer, (int)m_layers.size());
        return nullptr;
    }
    return m_layers[size_t(layer)];
}

void QirDaxonAnimationComponent::PlayAnimationOnLayer(const char* setName, const char* clipName, int layer,
                                                      float fadeSeconds, bool loop, bool reverse) {
    ColladaAnimationBlendNode* node = GetLayer(layer, "PlayAnimationOnLayer");
    DaxonAnimationDataResource* data = FindData(setName);
    if (!node || !data || !clipName) return;
    node->PlayClipByName(data, clipName, fadeSeconds, loop);
    node->m_speed = reverse ? -1.0f : 1.0f;
    if (reverse) {
        // At speed -1 the clip runs towards its start, so it has to begin at its end.
        if (GryAnimStream* stream = node->GetStream()) stream->SetTime(stream->End(), stream->GetTime());
    }
}

void QirDaxonAnimationComponent::SetNormalisedTime(float fraction) {
    GryAnimStream* stream = m_controller ? m_controller->GetStream() : nullptr;
    if (!stream) return;
    // Keeps the fraction and its sign: 2.25 becomes 0.25, 1.0 becomes 0 and not the clip's end,
    // and -0.25 stays negative and is then clamped to 0.
    float t = std::fmod(fraction, 1.0f);
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    stream->SetNormalizedTime(t);
}

void QirDaxonAnimationComponent::StopAnimations() {
    if (m_controller) m_controller->StopAll();
}

void QirDaxonAnimationComponent::PauseAnimation() {
    // Speed 0 holds the clip where it is; the next successful PlayAnimation sets the speed back to
    // 1.
    if (m_controller) m_controller->m_speed = 0.0f;
}

bool QirDaxonAnimationComponent::IsFinished() const {
    // Nothing to play on counts as finished, so code waiting for the end does not wait forever.
    // IsLayerFinished treats an invalid layer the same way.
    return !m_controller || m_controller->IsFinished();
}

bool QirDaxonAnimationComponent::IsLayerFinished(int layer) const {
    ColladaAnimationBlendNode* node = GetLayer(layer, "IsLayerFinished");
    return !node || node->IsFinished();
}

void QirDaxonAnimationComponent::QueueAnimation(const char* setName, const char* clipName, int clipIndex,
                                                bool loop, int startMode) {
    // Both names are copied, so the caller's strings need not outlive the call. A null or empty
    // clipName makes Update go by clipIndex.
    m_requests.push_back(Request{NuvString(setName ? setName : ""), NuvString(clipName ? clipName : ""),
                                 clipIndex, loop, startMode});
}

void QirDaxonAnimationComponent::Update(QirDaxonAnimationComponent* component, QirGameWorldContext*, float) {
    if (!component->m_owner->m_active || component->m_requests.empty()) return;
    // All waiting requests start in this one update, in the order queued; none waits for the one
    // before it to end.
    for (const Request& request : component->m_requests) {
        if (!request.clipName.empty())
            component->PlayAnimation(request.setName.c_str(), request.clipName.c_str(), kQueuedFade,
                                     request.loop);
        else
            component->PlayAnimationByIndex(request.setName.c_str(), request.clipIndex, kQueuedFade,
                                            request.loop);
        // The factor is 1/2^31. Where RAND_MAX is 2147483647, the largest value rounds to 1.0 as a
        // float, which SetNormalisedTime wraps to 0. START_FROM_X repeats every 20 units: x = 50
        // gives 2.5 and so starts halfway. Its fabs matters because a negative fraction would be
        // clamped to 0; x = -30 gives 1.5, also halfway.
        if (request.startMode == START_RANDOM)
            component->SetNormalisedTime(float(std::rand()) * (1.0f / 2147483648.0f));
        else if (request.startMode == START_FROM_X)
            component->SetNormalisedTime(std::fabs(component->m_owner->GetPosition().x / 20.0f));
    }
    // Requests that could not be played are dropped as well, not tried again.
    component->m_requests.clear();
}
