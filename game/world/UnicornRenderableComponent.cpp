/*
 * Builds a unicorn out of separate part models and keeps them moving as one. The constructor and
 * SetPart fill slots through LoadPart, which pairs a shared model with an instance and an
 * animation tree owned by the slot; ReleasePart takes them down again. Update advances the trees,
 * composes one world matrix from the owner's transform and poses the filled slots with it, and
 * Submit queues their models for drawing. A slot counts as filled when its model is set, and the
 * loops over the slots test that before using the instance or the tree.
 */
#include "UnicornRenderableComponent.h"

#include <string>
#include <vector>

#include "ColladaAnimationBlendNode.h"
#include "GryContext.h"
#include "GryModel.h"
#include "GryModelInstance.h"
#include "GryRenderable.h"
#include "DaxonResources.h"
#include "GryModelResourceLoader.h"
#include "GryResourceManager.h"
#include "ModelUtilities.h"
#include "QirDaxonRenderableComponent.h"
#include "UnicornFactory.h"

namespace {
constexpr int kGameWorldHeap = 4;
}

UnicornRenderableComponent::UnicornRenderableComponent(QirGameObject* owner,
                                                       const UnicornDescription& description,
                                                       const NuvVector3& modelOffset)
    : m_modelOffset(modelOffset), m_heap(kGameWorldHeap), m_owner(owner) {
    // Listed in the order of the Slot values, since the index here is the slot number; a new slot
    // needs its path at the matching place.
    const NuvString* paths[SLOT_COUNT] = {&description.bodyPath, &description.hornPath,
                                          &description.wingsPath, &description.manePath,
                                          &description.tailPath};
    for (int slot = 0; slot < SLOT_COUNT; ++slot)
        LoadPart(slot, paths[slot]->c_str(), description.largeTextures);
}

UnicornRenderableComponent::~UnicornRenderableComponent() {
    for (int slot = 0; slot < SLOT_COUNT; ++slot) ReleasePart(slot);
}

void UnicornRenderableComponent::Release() {
    QirReturnToPool(this, m_owner);
}

int UnicornRenderableComponent::SlotOfPartType(int partType) {
    // Part types and slots number the last three parts differently: type 2 gives the tail in slot
    // 4, type 3 the mane in slot 3 and type 4 the wings in slot 2. A type outside 0 to 4 gives -1,
    // which SetPart ignores.
    static const int kSlots[5] = {SLOT_BODY, SLOT_HORN, SLOT_TAIL, SLOT_MANE, SLOT_WINGS};
    return partType >= 0 && partType < 5 ? kSlots[partType] : -1;
}

void UnicornRenderableComponent::LoadPart(int slot, const char* path, bool large) {
    if (slot < 0 || slot >= SLOT_COUNT) return;
    std::string name = path ? path : "";
    for (char& c : name)
        if (c == '\\') c = '/';
    // Returning before the release means that an empty path leaves a filled slot as it was;
    // SetPart clears the slot first, so there it takes the part off.
    if (name.empty()) return;
    PartSlot& part = m_slots[slot];
    if (part.model && part.path == NuvString(name.c_str())) return;
    // From here the old part is gone even if the new model fails to load, which leaves the slot
    // empty.
    ReleasePart(slot);
    GryContext* renderer = GryContext::GetInstance();
    GryModelDesc desc;
    desc.name = name.c_str();
    std::shared_ptr<GryModel> model = GetOrLoadModel(renderer ? renderer->GetResourceManager() : nullptr,
                                                     GryHashedString(name.c_str(), 1), desc);
    // A fallback (the file did not load) has nothing to animate or show.
    if (!model || !model->GetResource() || !model->GetResource()->GetContainer()) return;
    if (large) SwapTextureQuality(*model, "sml", "lge");
    part.path = name.c_str();
    part.model = model;
    part.instance = new GryModelInstance(model, m_heap);
    part.root = new ColladaAnimationBlendNode(part.instance);
}

void UnicornRenderableComponent::ReleasePart(int slot) {
    if (slot < 0 || slot >= SLOT_COUNT) return;
    PartSlot& part = m_slots[slot];
    // The tree's nodes point at the instance: the tree goes first.
    delete part.root;
    delete part.instance;
    // Resets the pointers along with the path and the model reference, so a second release deletes
    // only nulls.
    part = PartSlot{};
}

void UnicornRenderableComponent::SetPart(int partType, const char* path) {
    const int slot = SlotOfPartType(partType);
    if (slot < 0) return;
    // Releasing first also bypasses LoadPart's same-path shortcut, so the model is fetched again
    // and switched to large textures.
    ReleasePart(slot);
    LoadPart(slot, path, true);
}

void UnicornRenderableComponent::SwapTextures(const char* from, const char* to) {
    for (PartSlot& part : m_slots)
        if (part.model) SwapTextureQuality(*part.model, from, to);
}

void UnicornRenderableComponent::UseSmallTextures() {
    SwapTextures("lge", "sml");
}

void UnicornRenderableComponent::UseLargeTextures() {
    SwapTextures("sml", "lge");
}

int UnicornRenderableComponent::GetPartCount() const {
    int count = 0;
    for (const PartSlot& part : m_slots) count += part.model ? 1 : 0;
    return count;
}

GryModelInstance* UnicornRenderableComponent::GetPartModelInstance(int i) const {
    // The index is a slot, not a rank among the filled ones: with only body and tail loaded, 0
    // gives the body and 1 to 4 all give the tail.
    for (int slot = i < 0 ? 0 : i; slot < SLOT_COUNT; ++slot)
        if (m_slots[slot].model) return m_slots[slot].instance;
    return nullptr;
}

ColladaAnimationBlendNode* UnicornRenderableComponent::GetPartAnimationInstance(int i) const {
    for (int slot = i < 0 ? 0 : i; slot < SLOT_COUNT; ++slot)
        if (m_slots[slot].model) return m_slots[slot].root;
    return nullptr;
}

const GryModel* UnicornRenderableComponent::GetPartModel(int slot) const {
    return slot >= 0 && slot < SLOT_COUNT ? m_slots[slot].model.get() : nullptr;
}

int UnicornRenderableComponent::FindBodyNode(const char* name) const {
    const GryModel* body = m_slots[SLOT_BODY].model.get();
    return body ? body->FindNode(name) : -1;
}

int UnicornRenderableComponent::GetRibbonTailNode() const {
    return FindBodyNode("ribbon_tail01");
}

int UnicornRenderableComponent::GetParticleLocatorNode() const {
    return FindBodyNode("particle_locator");
}

void UnicornRenderableComponent::Update(UnicornRenderableComponent* component, QirGameWorldContext*,
                                        float dt) {
    QirGameObject* owner = component->m_owner;
    for (PartSlot& part : component->m_slots)
        if (part.model) part.root->Update(dt);
    const float s = component->m_scale;
    const NuvVector3& position = owner->GetPosition();
    const NuvVector3& offset = component->m_modelOffset;
    NuvMatrix4& world = component->m_worldMatrix;
    // Scale and both rotations come before the translation, so the model offset is added in world
    // units, neither scaled nor turned: position x 10 with offset x 2 places the parts at 12
    // whatever m_scale is.
    NuvMatrix4::Multiply(world, NuvMatrix4::Scale(s, s, s),
                         NuvMatrix4::FromQuaternion(component->m_rotationOffset));
    NuvMatrix4::MultiplyInPlace(world, NuvMatrix4::FromQuaternion(owner->GetRotation()));
    NuvMatrix4::MultiplyInPlace(
        world, NuvMatrix4::Translation(position.x + offset.x, position.y + offset.y, position.z + offset.z));
    for (PartSlot& part : component->m_slots) {
        if (!part.model) continue;
        part.instance->ApplyAnimation(part.root);
        part.instance->UpdateNodes(world, owner->m_transformDirty);
        part.instance->UpdateParticleEmitters(dt, 1.0f);
    }
    // Cleared after the loop so that the parts all get the same flag value; clearing it inside
    // would hide a move from the later slots.
    owner->m_transformDirty = false;
}

void UnicornRenderableComponent::Submit(UnicornRenderableComponent* component, GryRenderQueue* queue,
                                        GryRenderInterface* renderInterface) {
    if (!component->m_visible) return;
    QirGameWorldContext* context = component->m_owner->GetContext();
    GryCamera* camera = context ? context->mainCamera : nullptr;
    for (PartSlot& part : component->m_slots) {
        if (!part.model) continue;
        if (component->m_sortOrder < 0) {
            part.model->Submit(queue, renderInterface, camera);
            continue;
        }
        // The queue takes the order as it is submitted: the shared model gets
        // its own back straight after.
        std::vector<int16_t> layers;
        // One entry per part, with 0 for a null one, keeps the indexes in step with GetParts for
        // the restore loop below.
        for (const std::shared_ptr<GryRenderable>& renderable : part.model->GetParts())
            layers.push_back(renderable ? renderable->GetLayer() : 0);
        SetModelSortOrder(*part.model, component->m_sortOrder);
        part.model->Submit(queue, renderInterface, camera);
        for (size_t i = 0; i < layers.size(); ++i)
            if (const std::shared_ptr<GryRenderable>& renderable = part.model->GetParts()[i])
                GryRenderable::SetSortOrder(layers[i], renderable.get());
    }
}
