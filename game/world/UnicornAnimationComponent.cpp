/*
 * Keeps one blend controller per layer under each unicorn part's animation root and plays a clip
 * on the same layer of all parts together. Controllers are stored by part and then layer, next to
 * a parallel list of the roots that own them. Clip data is held by file name with one reference
 * each, and playing needs LoadAnimationData to have run first. SetAnimation acts at once, while
 * QueueAnimation waits for the next Update.
 */
#include "UnicornAnimationComponent.h"

#include <cmath>
#include <cstdlib>

#include "ColladaAnimationBlendNode.h"
#include "DaxonResources.h"
#include "GryAnimData.h"
#include "GryAnimStream.h"
#include "NuvResourceSet.h"
#include "UnicornRenderableComponent.h"

const char* const kUnicornAnimationFile = "characters/animation/unicorn_animation_defanim.bin";

UnicornAnimationComponent::UnicornAnimationComponent(QirGameObject* owner, int heap, int layerCount)
    : m_heap(heap), m_owner(owner), m_layerCount(layerCount) {
    // Looked up only here. Without a renderable at this moment no controllers are ever built.
    m_renderable = owner->GetComponent<UnicornRenderableComponent>();
    BuildControllers();
}

UnicornAnimationComponent::~UnicornAnimationComponent() {
    // Gives back the one reference LoadAnimationData took per file. The controllers are only
    // forgotten, because their roots own them.
    for (auto& entry : m_data)
        if (entry.second) entry.second->RemoveReference();
    m_data.clear();
    m_requests.clear();
    m_controllers.clear();
    m_roots.clear();
}

void UnicornAnimationComponent::Release() {
    QirReturnToPool(this, m_owner);
}

void UnicornAnimationComponent::BuildControllers() {
    // Empties the lists without detaching anything; ClearControllers is what removes controllers
    // from roots still in use.
    m_controllers.clear();
    m_roots.clear();
    if (!m_renderable) return;
    const int parts = m_renderable->GetPartCount();
    for (int i = 0; i < parts; ++i) {
        m_controllers.emplace_back();
        m_roots.push_back(m_renderable->GetPartAnimationInstance(i));
    }
    for (int layer = 0; layer < m_layerCount; ++layer) {
        for (int i = 0; i < parts; ++i) {
            GryModelInstance* instance = m_renderable->GetPartModelInstance(i);
            // Such a part keeps an empty list, so part numbers still match the renderable's. For
            // the others the outer loop over layers makes the list index equal the layer.
            if (!instance || !m_roots[size_t(i)]) continue;
            auto* controller = new ColladaAnimationBlendNode(instance);
            m_controllers[size_t(i)].push_back(controller);
            m_roots[size_t(i)]->AddChild(controller);  // the root owns it
        }
    }
}

// A part swapped since the controllers were built took its root with it,
// and the root its controllers: those are only forgotten.
bool UnicornAnimationComponent::IsCurrentRoot(const ColladaAnimationBlendNode* root) const {
    // Compares addresses and never looks inside root, so a pointer to a root that is already gone
    // may be passed.
    for (int slot = 0; root && m_renderable && slot < UnicornRenderableComponent::SLOT_COUNT; ++slot)
        if (m_renderable->GetPartAnimationInstance(slot) == root) return true;
    return false;
}

void UnicornAnimationComponent::ClearControllers() {
    for (size_t i = 0; i < m_roots.size(); ++i) {
        ColladaAnimationBlendNode* root = m_roots[i];
        if (!IsCurrentRoot(root)) continue;
        for (ColladaAnimationBlendNode* controller : m_controllers[i]) {
            for (size_t c = 0; c < root->GetChildCount(); ++c) {
                if (root->GetChild(c) == controller) {
                    // Ownership returns to this component, which must then delete the controller.
                    // The removal shifts the remaining children, so the search stops here.
                    root->RemoveChild(int(c));  // hands it back to us
                    delete controller;
                    break;
                }
            }
        }
    }
    m_controllers.clear();
    m_roots.clear();
}

ColladaAnimationBlendNode* UnicornAnimationComponent::GetController(int part, int layer) const {
    if (part < 0 || size_t(part) >= m_controllers.size()) return nullptr;
    const auto& list = m_controllers[size_t(part)];
    return layer >= 0 && size_t(layer) < list.size() ? list[size_t(layer)] : nullptr;
}

void UnicornAnimationComponent::LoadAnimationData(const char* file) {
    if (!file) return;
    const NuvString name(file);
    // A second load of the same name must not add a reference, since the destructor releases one
    // per entry.
    if (m_data.count(name)) return;
    auto* resource = NuvCast<DaxonAnimationDataResource>(NuvResourceSet::FindGlobal(file));
    if (!resource) resource = new DaxonAnimationDataResource(m_heap, file, file, true);
    resource->AddReference();
    m_data[name] = resource;
}

DaxonAnimationDataResource* UnicornAnimationComponent::FindData(const char* file) const {
    auto found = m_data.find(NuvString(file ? file : ""));
    // A resource that is known but has no data yet counts as not loaded.
    return found != m_data.end() && found->second && found->second->GetData() ? found->second : nullptr;
}

void UnicornAnimationComponent::PlayOnLayer(DaxonAnimationDataResource* data, const char* clip, int layer,
                                            float blend, bool loop) {
    for (auto& list : m_controllers) {
        if (layer < 0 || list.size() <= size_t(layer)) continue;
        list[size_t(layer)]->PlayClipByName(data, clip, blend, loop);
        // Undoes a speed that SetLayerSpeed left for the previous clip, such as a hurried jump.
        list[size_t(layer)]->m_speed = 1.0f;
    }
}

void UnicornAnimationComponent::SetAnimation(const char* file, const char* clip, int layer, float blend,
                                             bool loop) {
    // Remembered even when the file is not loaded, because RebuildForParts looks its data up by
    // this name.
    m_currentFile = file ? file : "";
    m_currentClip = clip ? clip : "";
    DaxonAnimationDataResource* data = FindData(file);
    if (!data || !clip) return;
    PlayOnLayer(data, clip, layer, blend, loop);
}

void UnicornAnimationComponent::SetLayerSpeed(float speed, int layer) {
    for (auto& list : m_controllers)
        if (layer >= 0 && size_t(layer) < list.size()) list[size_t(layer)]->m_speed = speed;
}

// One part playing the clip is enough.
bool UnicornAnimationComponent::IsPlaying(const char* file, const char* clip, int layer) const {
    DaxonAnimationDataResource* data = FindData(file);
    if (!data || !clip) return false;
    for (const auto& list : m_controllers)
        if (layer >= 0 && size_t(layer) < list.size() && list[size_t(layer)]->IsPlayingClip(data, clip))
            return true;
    return false;
}

bool UnicornAnimationComponent::IsLayerFinished(int layer) const {
    // Parts without this layer are skipped, so an unused layer counts as finished.
    for (const auto& list : m_controllers)
        if (layer >= 0 && size_t(layer) < list.size() && !list[size_t(layer)]->IsFinished()) return false;
    return true;
}

void UnicornAnimationComponent::QueueAnimation(const char* file, const char* clip, int clipIndex, bool loop,
                                               int phaseMode) {
    m_requests.push_back(
        Request{NuvString(file ? file : ""), NuvString(clip ? clip : ""), clipIndex, loop, phaseMode});
}

void UnicornAnimationComponent::RebuildForParts() {
    // Fresh controllers play nothing, so fixed clips are started on layers 0, 1, 2 and 4. Layer 3
    // gets none here, and the clip last set is not resumed.
    BuildControllers();
    DaxonAnimationDataResource* data = FindData(m_currentFile.c_str());
    if (!data) return;
    PlayOnLayer(data, "gallop01", 0, 0.5f, true);
    PlayOnLayer(data, "flipbookMane01", 1, 0.5f, true);
    PlayOnLayer(data, "maneTail01", 2, 0.5f, true);
    PlayOnLayer(data, "animated_special", 4, 0.0f, true);
}

void UnicornAnimationComponent::Update(UnicornAnimationComponent* component, QirGameWorldContext*, float) {
    if (component->m_requests.empty()) return;
    for (const Request& request : component->m_requests) {
        DaxonAnimationDataResource* data = component->FindData(request.file.c_str());
        // The request is lost, not kept for later: the whole list is cleared below.
        if (!data) continue;
        const char* clip = request.clip.c_str();
        if (request.clip.empty()) clip = GetAnimClipName(data->GetData(), request.clipIndex);
        if (!clip) continue;
        component->PlayOnLayer(data, clip, 0, 0.5f, request.loop);
        if (request.phaseMode != 1 && request.phaseMode != 2) continue;
        // Mode 1 at x = 50 gives 2.5, which the fmod below cuts to 0.5, so position decides the
        // phase. In mode 2 the largest rand() can round up to 1.0 as a float, which the fmod turns
        // into 0.
        float fraction = request.phaseMode == 2 ? float(std::rand()) * (1.0f / 2147483648.0f)
                                                : std::fabs(component->m_owner->GetPosition().x) / 20.0f;
        fraction = std::fmod(fraction, 1.0f);
        // The clip runs on each part's body-motion controller.
        for (size_t part = 0; part < component->m_controllers.size(); ++part) {
            // All parts get the same fraction, which keeps the body in step with itself.
            ColladaAnimationBlendNode* controller = component->GetController(int(part), 0);
            GryAnimStream* stream = controller ? controller->GetStream() : nullptr;
            if (stream)
                stream->SetNormalizedTime(fraction < 0.0f ? 0.0f : (fraction > 1.0f ? 1.0f : fraction));
        }
    }
    component->m_requests.clear();
}
