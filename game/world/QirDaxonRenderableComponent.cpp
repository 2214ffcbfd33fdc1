/*
 * Draws a game object through a shared model. Construction loads the model by name and, when it
 * has a container, builds an instance and a blend tree over it. Each Update then advances the
 * tree, rebuilds the world matrix from the owner's transform, poses the instance and moves its
 * emitters; Submit later hands the model to the render queue. The instance and tree belong to the
 * component, while the model and its part flags are shared, so hiding a part can reach other
 * objects.
 */
#include "QirDaxonRenderableComponent.h"

#include <atomic>
#include <cstring>

#include "ColladaAnimationBlendNode.h"
#include "DaxonResources.h"
#include "GryContext.h"
#include "GryMaterial.h"
#include "GryModel.h"
#include "GryModelInstance.h"
#include "GryModelResourceLoader.h"
#include "GryParticleEmitter.h"
#include "GryParticleSystem.h"
#include "GryRenderStates.h"
#include "GryRenderable.h"
#include "GryResourceManager.h"
#include "NuvMem.h"
#include "QirGameObject.h"
#include "QirSponsorPromotion.h"

namespace {
// Used by the constructor without a heap argument and for emitters that are made again.
constexpr int kGameWorldHeap = 4;
enum { TAG_MODEL_LOOKUP = 45, TAG_MODEL_INSTANCE = 46 };
}  // namespace

// A null manager gives an empty pointer, which Construct stores; the component then lives on
// without drawing.
std::shared_ptr<GryModel> GetOrLoadModel(GryResourceManager* manager, const GryHashedString& name,
                                         const GryModelDesc& desc) {
    return manager ? manager->Load<GryModel>(name, desc) : nullptr;
}

std::shared_ptr<GryModel> PreloadModel(const char* name) {
    GryContext* renderer = GryContext::GetInstance();
    GryResourceManager* manager = renderer ? renderer->GetResourceManager() : nullptr;
    // The name is checked before a string and a hash are built from it.
    if (!manager || !name || !*name) return nullptr;
    GryModelDesc desc;
    desc.name = NuvString(name);
    // This description and the hashed name match what Construct builds for loadOption 1. Change
    // both together, or a preload may no longer serve the objects that follow.
    desc.materialPerFile = 1;
    return GetOrLoadModel(manager, GryHashedString(name, 1), desc);
}

QirDaxonRenderableComponent::QirDaxonRenderableComponent(QirGameObject* owner, const char* modelName,
                                                         const NuvVector3& offset, int loadOption)
    : m_offset(offset), m_heap(kGameWorldHeap), m_owner(owner), m_modelName(modelName ? modelName : "") {
    // The initialisers have already set m_modelName and m_owner, which Construct reads; a null
    // name has become an empty string.
    Construct(loadOption);
}

QirDaxonRenderableComponent::QirDaxonRenderableComponent(int heap, QirGameObject* owner,
                                                         const char* modelName, const NuvVector3& offset,
                                                         int loadOption)
    : m_offset(offset), m_heap(heap), m_owner(owner), m_modelName(modelName ? modelName : "") {
    Construct(loadOption);
}

// Shared tail of both constructors. The owner must not be null, since its scale and context are
// read without a check.
void QirDaxonRenderableComponent::Construct(int loadOption) {
    GryContext* renderer = GryContext::GetInstance();
    {
        NuvMemScopedTag tag(TAG_MODEL_LOOKUP);
        GryModelDesc desc;
        desc.name = m_modelName;
        // The cast keeps the low 8 bits: 1 stays 1, but 256 would become 0.
        desc.materialPerFile = uint8_t(loadOption);
        m_model = GetOrLoadModel(renderer ? renderer->GetResourceManager() : nullptr,
                                 GryHashedString(m_modelName.c_str(), 1), desc);
    }
    // A fallback model (its file could not be read) has no container to
    // animate: it is drawn as it is, without instance or blend tree.
    if (m_model && m_model->GetResource() && m_model->GetResource()->GetContainer()) {
        NuvMemScopedTag tag(TAG_MODEL_INSTANCE);
        m_instance = new GryModelInstance(m_model, m_heap);
        // The root is built on the instance, so the instance has to exist first.
        m_animationRoot = new ColladaAnimationBlendNode(m_instance);
    }

    // The scale keeps its value; the write accessor is used for its side effect of marking the
    // transform dirty, so the first Update passes true to UpdateNodes.
    m_owner->GetScaleForWrite() = m_owner->GetScale();
    m_camera = m_owner->GetContext() ? m_owner->GetContext()->mainCamera : nullptr;
    if (m_instance) m_instance->SetParticleCamera(m_camera);
    // Particles (and the tron background) test depth but never write it.
    GryDepthStencilState depth;
    depth.SetDepthEnable(1);
    depth.SetDepthWriteEnable(0);
    depth.SetDepthFunc(GRY_COMPARE_ALWAYS);
    if (m_instance) {
        // The instance has an emitter for each emitter record whose system is
        // registered by name.
        for (const std::unique_ptr<GryParticleEmitter>& emitter : m_instance->GetParticleEmitters()) {
            // The conditional makes a temporary pointer, and binding it to the const reference
            // keeps it alive for this pass; a null emitter gives an empty one.
            const std::shared_ptr<GryParticleSystem>& system = emitter ? emitter->GetSystem() : nullptr;
            if (system && system->m_material) system->m_material->SetDepthStencilState(depth);
        }
    }
    // Matches the text anywhere in the name, directory included, and case matters.
    if (m_model && std::strstr(m_modelName.c_str(), "tron_background")) {
        for (const std::shared_ptr<GryRenderable>& part : m_model->GetParts()) {
            if (part && part->m_material) part->m_material->SetDepthStencilState(depth);
        }
    }
    // Has to follow the model load, because SetPartsVisible returns at once without a model.
    ApplyFairyParts();
    // The base constructor has already set this value; storing it again here orders it after all
    // the set-up above.
    std::atomic_ref<int32_t>(m_state).store(kActive, std::memory_order_seq_cst);
}

QirDaxonRenderableComponent::~QirDaxonRenderableComponent() {
    // The tree's nodes point at the instance: the tree goes first.
    delete m_animationRoot;
    m_animationRoot = nullptr;
    delete m_instance;
    m_instance = nullptr;
    // Drops only this component's reference; the model lives on while another holder has one.
    m_model.reset();
}

// The pointer is stored and forwarded as given; for null, Submit makes the fallback to the main
// camera at draw time.
void QirDaxonRenderableComponent::SetCamera(GryCamera* camera) {
    m_camera = camera;
    if (m_instance) m_instance->SetParticleCamera(camera);
}

void QirDaxonRenderableComponent::CreateParticleEmitters() {
    if (!m_instance) return;
    m_instance->CreateParticleEmitters(kGameWorldHeap);
    // Remade emitters need the camera again, as after construction.
    m_instance->SetParticleCamera(m_camera);
}

void QirDaxonRenderableComponent::Release() {
    // Ends this component's life, so no member may be touched after the call.
    QirReturnToPool(this, m_owner);
}

void QirDaxonRenderableComponent::Update(QirDaxonRenderableComponent* component, QirGameWorldContext*,
                                         float dt) {
    QirGameObject* owner = component->m_owner;
    if (!owner->m_active) return;
    // Runs even while the component is hidden, so a clip keeps its timing and shows the right
    // moment when the model reappears.
    if (component->m_animationRoot) component->m_animationRoot->Update(dt);

    NuvMatrix4 localRotation = NuvMatrix4::FromQuaternion(component->m_localRotation);
    NuvMatrix4 ownerRotation = NuvMatrix4::FromQuaternion(owner->GetRotation());
    const NuvVector3& position = owner->GetPosition();
    const NuvVector3& offset = component->m_offset;
    // The offset is added per axis: an owner at (4, 0, -1) with offset (0, 2, 0) gives a
    // translation of (4, 2, -1).
    NuvMatrix4 translation =
        NuvMatrix4::Translation(position.x + offset.x, position.y + offset.y, position.z + offset.z);
    NuvMatrix4& world = component->m_worldMatrix;
    // The order of these products matters, as matrix multiplication does not commute: local
    // matrix, local rotation, owner rotation, then translation.
    NuvMatrix4::Multiply(world, component->m_localMatrix, localRotation);
    NuvMatrix4::MultiplyInPlace(world, ownerRotation);
    NuvMatrix4::MultiplyInPlace(world, translation);

    if (component->m_visible && component->m_instance) {
        // The pose is applied before the nodes are updated, so that they are worked out from this
        // step's animation.
        component->m_instance->ApplyAnimation(component->m_animationRoot);
        component->m_instance->UpdateNodes(world, owner->m_transformDirty);
    }
    // Emitters advance even while the model is hidden.
    if (component->m_instance) component->m_instance->UpdateParticleEmitters(dt, 1.0f);
    owner->m_transformDirty = false;
}

void QirDaxonRenderableComponent::Submit(QirDaxonRenderableComponent* component, GryRenderQueue* queue,
                                         GryRenderInterface* renderInterface) {
    if (!component->m_owner->m_active || !component->m_visible || !component->m_model) return;
    GryCamera* camera = component->m_camera;
    // Looked up on each call and not stored, so a null m_camera keeps following the context's main
    // camera.
    if (!camera && component->m_owner->GetContext()) camera = component->m_owner->GetContext()->mainCamera;
    component->m_model->Submit(queue, renderInterface, camera);
}

void QirDaxonRenderableComponent::SetPartsVisible(const char* fragment, bool visible) {
    if (!m_model || !fragment) return;
    const uint8_t enabled = visible ? 1 : 0;
    auto apply = [&](const GryModel& model) {
        for (const std::shared_ptr<GryRenderable>& part : model.GetParts()) {
            // The search is case sensitive, and an empty fragment matches each part.
            if (part && std::strstr(part->m_name.GetText(), fragment)) part->m_enabled = enabled;
        }
    };
    // Every object has a variant of its own over the file's container: the
    // registered models of the same resource are the one shared model.
    GryContext* renderer = GryContext::GetInstance();
    GryResourceManager* manager = renderer ? renderer->GetResourceManager() : nullptr;
    bool appliedToOwn = false;
    if (manager && m_model->GetResource()) {
        for (const auto& record : manager->GetModelPool().GetRecords()) {
            // Compares the underlying resource and not the model pointer, which is how variants
            // made for other objects are found.
            if (record.resource && record.resource->GetResource() == m_model->GetResource()) {
                apply(*record.resource);
                appliedToOwn = appliedToOwn || record.resource == m_model.get();
            }
        }
    }
    // Covers a model the pool does not list, or a missing manager, so the component's own parts
    // change in either case.
    if (!appliedToOwn) apply(*m_model);
}

// Runs at construction and again when the promotion changes. The calls go in order, so a part
// whose name held both "body" and "coffee" would take the coffee setting.
void QirDaxonRenderableComponent::ApplyFairyParts() {
    if (!std::strstr(m_modelName.c_str(), "_fairy")) return;
    const bool sponsor = QirSponsorPromotion::IsEnabled();
    SetPartsVisible("wings", sponsor);
    SetPartsVisible("body", sponsor);
    SetPartsVisible("coffee", !sponsor);
}
