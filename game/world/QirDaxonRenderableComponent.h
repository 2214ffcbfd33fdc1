#pragma once
// Makes a game object visible: a shared renderer model (by name), the
// object's own model instance and animation blend tree, the world matrix
// recomputed every step, and the model submitted when the world renders.
//
//     QirCreateComponent<QirDaxonRenderableComponent>(object, "models/star.gry", NuvVector3{}, 1);
//     QirCreateComponent<QirDaxonAnimationComponent>(object, 1);   // after the renderable
//
// World matrix = local matrix x R(local rotation) x R(owner rotation) x
// T(owner position + offset); the owner's scale is not part of it.

#include <cstdint>
#include <memory>

#include "NuvMath.h"
#include "NuvString.h"
#include "QirGameObjectComponent.h"

class ColladaAnimationBlendNode;
class GryCamera;
class GryModel;
class GryModelInstance;
class GryRenderInterface;
class GryRenderQueue;
class GryResourceManager;
class GryHashedString;
class QirGameObject;
struct GryModelDesc;
struct QirGameWorldContext;

// The model registered under the name (a variant of it when the loader makes
// one), else a new one from the description, else the loader's fallback.
// Empty without a resource manager.
std::shared_ptr<GryModel> GetOrLoadModel(GryResourceManager* manager, const GryHashedString& name,
                                         const GryModelDesc& desc);
// GetOrLoadModel of the name with its materials per file, as renderables
// load it, through the renderer's resource manager (empty without one): a
// reference held keeps the model's file loaded for the objects that come.
std::shared_ptr<GryModel> PreloadModel(const char* name);

class QirDaxonRenderableComponent : public QirGameObjectComponent {
    NUV_RUNTIME_TYPE(QirDaxonRenderableComponent, QirGameObjectComponent)
public:
    // loadOption is the load description's material-per-file flag (1: the
    // object's model variant has its own materials). Heap 4.
    QirDaxonRenderableComponent(QirGameObject* owner, const char* modelName, const NuvVector3& offset,
                                int loadOption);
    QirDaxonRenderableComponent(int heap, QirGameObject* owner, const char* modelName,
                                const NuvVector3& offset, int loadOption);
    // Deletes the blend tree and the instance, lets go of the model.
    ~QirDaxonRenderableComponent() override;

    void Release() override;

    // Skipped while the owner is inactive (its transform stays dirty).
    static void Update(QirDaxonRenderableComponent* component, QirGameWorldContext* context, float dt);
    // Submits the model while the owner is active and the component visible.
    static void Submit(QirDaxonRenderableComponent* component, GryRenderQueue* queue,
                       GryRenderInterface* renderInterface);

    // The world's main camera from construction; null also means it. The
    // instance's particle emitters draw for it too.
    void SetCamera(GryCamera* camera);
    // Makes the instance's particle emitters again from the model's emitter
    // records (for effect and level objects that carry particles).
    void CreateParticleEmitters();
    GryCamera* GetCamera() const { return m_camera; }

    // Hides (visible false) or shows every part of the model whose name holds
    // the fragment. The flag belongs to the model: every object drawing a
    // model of the same file follows it.
    void SetPartsVisible(const char* fragment, bool visible);
    // Fairy models ("_fairy" in the name): "wings" and "body" shown and
    // "coffee" hidden while the sponsor promotion is on, the reverse otherwise.
    void ApplyFairyParts();

    bool m_visible = true;
    NuvMatrix4 m_localMatrix;
    NuvQuaternion m_localRotation;
    NuvVector3 m_offset;

    QirGameObject* GetOwner() const { return m_owner; }
    const std::shared_ptr<GryModel>& GetModel() const { return m_model; }
    GryModelInstance* GetInstance() const { return m_instance; }
    ColladaAnimationBlendNode* GetAnimationRoot() const { return m_animationRoot; }
    const NuvMatrix4& GetWorldMatrix() const { return m_worldMatrix; }
    const NuvString& GetModelName() const { return m_modelName; }
    int GetHeap() const { return m_heap; }

private:
    void Construct(int loadOption);

    int m_heap;
    QirGameObject* m_owner;
    GryCamera* m_camera = nullptr;
    std::shared_ptr<GryModel> m_model;
    GryModelInstance* m_instance = nullptr;
    ColladaAnimationBlendNode* m_animationRoot = nullptr;
    NuvMatrix4 m_worldMatrix;
    NuvString m_modelName;
};
