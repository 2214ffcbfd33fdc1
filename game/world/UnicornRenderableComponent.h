#pragma once
// Draws the unicorn from up to five part models (body, horn, wings, mane,
// tail), each with its own model instance and blend-tree root, all placed by
// one world matrix:
//   scale x rotation offset x object rotation x translation(position + model offset).
//
//     UnicornDescription description;            // UnicornFactory.h
//     description.bodyPath = "characters/body_camp";
//     QirCreateComponent<UnicornRenderableComponent>(object, description, NuvVector3{});
//
// An empty path, or a path without a model, leaves its slot empty; the
// parts after it still load.

#include <memory>

#include "NuvMath.h"
#include "NuvString.h"
#include "QirGameObject.h"

class ColladaAnimationBlendNode;
class GryModel;
class GryModelInstance;
class GryRenderInterface;
class GryRenderQueue;
struct UnicornDescription;

class UnicornRenderableComponent : public QirGameObjectComponent {
    NUV_RUNTIME_TYPE(UnicornRenderableComponent, QirGameObjectComponent)
public:
    enum Slot { SLOT_BODY = 0, SLOT_HORN = 1, SLOT_WINGS = 2, SLOT_MANE = 3, SLOT_TAIL = 4, SLOT_COUNT = 5 };

    // Heap 4; loads the description's five paths into slots 0..4.
    UnicornRenderableComponent(QirGameObject* owner, const UnicornDescription& description,
                               const NuvVector3& modelOffset);
    // Releases the five slots.
    ~UnicornRenderableComponent() override;

    void Release() override;
    static void Update(UnicornRenderableComponent* component, QirGameWorldContext* context, float dt);
    static void Submit(UnicornRenderableComponent* component, GryRenderQueue* queue,
                       GryRenderInterface* renderInterface);

    // Backslashes become slashes; a slot holding the same path keeps its model.
    void LoadPart(int slot, const char* path, bool large);
    void ReleasePart(int slot);
    // By customisation part type (0 body, 1 horn, 2 trail, 3 mane, 4 wings),
    // large textures; a type above 4 does nothing.
    void SetPart(int partType, const char* path);
    void UseSmallTextures();
    void UseLargeTextures();

    int GetPartCount() const;
    // Of the first filled slot at index i or later; null when none.
    GryModelInstance* GetPartModelInstance(int i) const;
    ColladaAnimationBlendNode* GetPartAnimationInstance(int i) const;
    // The model of a slot, or null.
    const GryModel* GetPartModel(int slot) const;
    const NuvString& GetPartPath(int slot) const { return m_slots[slot].path; }
    // Nodes of the body model, or -1.
    int GetRibbonTailNode() const;
    int GetParticleLocatorNode() const;
    const NuvMatrix4& GetWorldMatrix() const { return m_worldMatrix; }

    static int SlotOfPartType(int partType);

    // Every part drawn by this unicorn sorts at that order (the render queue's
    // layer); below 0, the order its model files give. The part models are
    // shared with every other unicorn wearing them, which keep their own.
    void SetSortOrder(int16_t order) { m_sortOrder = order; }
    int16_t GetSortOrder() const { return m_sortOrder; }

    bool m_visible = true;
    float m_scale = 1.0f;
    NuvQuaternion m_rotationOffset;
    NuvVector3 m_modelOffset;

private:
    struct PartSlot {
        NuvString path;
        std::shared_ptr<GryModel> model;
        GryModelInstance* instance = nullptr;
        ColladaAnimationBlendNode* root = nullptr;
    };
    int FindBodyNode(const char* name) const;
    void SwapTextures(const char* from, const char* to);

    int m_heap;
    QirGameObject* m_owner;
    PartSlot m_slots[SLOT_COUNT];
    NuvMatrix4 m_worldMatrix;
    int16_t m_sortOrder = -1;
};
