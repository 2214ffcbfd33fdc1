#pragma once
// The per-object animation state of one model: a private copy of the
// container's animatables that animation writes into, the node visibility,
// material values and morph weights that follow from them, and the model's
// particle emitters. Each frame:
//
//     root->Update(dt);                       // ColladaAnimationBlendNode
//     instance.ApplyAnimation(root);          // rest values, then the tree
//     instance.UpdateNodes(objectMatrix);     // visibility, locals, materials, morphs, world
//     instance.UpdateParticleEmitters(dt, 1.0f);
//     model->Submit(queue, device, camera);
//
// The instance writes into its model's local and world matrices and node
// flags, so each instance normally has a model variant of its own. The model
// (and through it the container) must outlive the instance; the instance
// holds a shared reference to it.
//
// A node's transform animatables are stored consecutively, outermost first:
// for A1..Ak of one node, local = Mk x ... x M1 x rest (row vectors, so the
// last stored element applies to a point first).

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "GryAnimatable.h"
#include "GryMaterialAnimation.h"
#include "GryMorphController.h"
#include "GryParticleEmitter.h"
#include "NuvMath.h"

class ColladaAnimationBlendNode;
class GryCamera;
class GryContainer;
class GryModel;
class GryRenderable;

struct GryAnimatableBinding {
    GryAnimatable rest;             // what every frame starts from
    GryAnimatable* live = nullptr;  // in the instance's state block
    // Material animation: parameter handles by material index.
    std::map<int, GryMaterialParameterCache> materialCache;
    // Material animation: the parts that use the animated materials.
    std::vector<std::shared_ptr<GryRenderable>> parts;
};

class GryModelInstance {
public:
    // name is not used. heap < 0: the current heap.
    GryModelInstance(const char* name, const std::shared_ptr<GryModel>& model, int heap = -1);
    GryModelInstance(const std::shared_ptr<GryModel>& model, int heap = -1)
        : GryModelInstance(nullptr, model, heap) {}
    ~GryModelInstance();
    GryModelInstance(const GryModelInstance&) = delete;
    GryModelInstance& operator=(const GryModelInstance&) = delete;

    // Resets every live animatable to its rest image, then (with a tree)
    // resets the tree's cursors and evaluates it once per animatable in
    // order. Returns the OR of the component masks written, 0 without a tree.
    uint32_t ApplyAnimation(ColladaAnimationBlendNode* root);
    // Node visibility from the visibility animatables (a hidden node hides
    // its subtree), local matrices composed from the transform animatables,
    // and the model's world matrices from root when anything changed or the
    // caller says root moved. When the transform and visibility values, the
    // root and the model's matrices are what they were at the last update,
    // the matrices that update left stand and are not worked out again (the
    // updated flag is set as a recomposition would set it).
    void UpdateNodes(const NuvMatrix4& root, bool rootMoved = false);
    // The next UpdateNodes composes every node and recomputes the world
    // matrices it would, whatever changed.
    void ForgetComposition() { m_composed = false; }

    // Sets each emitter's rate multiplier, deletes the emitters that finished
    // and whose particles expired, updates the rest. True when any reported
    // activity.
    bool UpdateParticleEmitters(float dt, float rateMultiplier);
    // The camera every emitter's particle system draws for.
    void SetParticleCamera(GryCamera* camera);
    // One emitter per emitter description whose particle system is
    // registered (replacing the emitters there were); done at construction.
    void CreateParticleEmitters(int heap);
    const std::vector<std::unique_ptr<GryParticleEmitter>>& GetParticleEmitters() const { return m_emitters; }
    const std::vector<std::unique_ptr<GryMorphController>>& GetMorphControllers() const { return m_morphs; }

    // The binding index whose container id is id, or -1.
    int FindAnimatable(uint32_t id) const;
    size_t GetAnimatableCount() const { return m_bindings.size(); }
    GryAnimatable& GetAnimatable(size_t index) { return *m_bindings[index].live; }
    const GryAnimatableBinding& GetBinding(size_t index) const { return m_bindings[index]; }
    const std::shared_ptr<GryModel>& GetModel() const { return m_model; }
    const GryContainer* GetContainer() const { return m_container; }
    // The instance's visibility flag of a node (after UpdateNodes).
    bool IsNodeShown(size_t node) const { return node < m_nodeCount && m_nodeFlags[node]; }
    // Set when UpdateNodes recomputed world matrices.
    bool WasUpdated() const { return m_updated != 0; }
    void ClearUpdated() { m_updated = 0; }

    // The matrix of a transform animatable's value (types 0-6); identity for
    // other types.
    static void BuildMatrix(const GryAnimatable& animatable, NuvMatrix4& out);
    // Applies one animated transform on top of the node's local matrix.
    static void MultiplyInto(const GryAnimatable& animatable, float* target);

private:
    void BindMaterials(GryAnimatableBinding& binding, GryAnimatable& live);
    void Propagate(size_t node, bool inherited);
    // With transforms false only the material and morph-weight animatables
    // are applied (the local matrices stand).
    bool Compose(bool transforms);
    // The same as Compose(true) after a composition whose matrices still
    // stand: a node whose flag and transform values are as then keeps its
    // local matrix.
    bool ComposeChanged();
    // The runs of transform and visibility bindings of one node, in binding
    // order, when no node has more than one (else ComposeChanged is not used).
    void FindNodeRuns();
    // Whether the node flags and the transform and visibility values are the
    // last composition's, and the model's matrices untouched since.
    bool SameAsComposed() const;
    void KeepComposed(bool changed);

    std::shared_ptr<GryModel> m_model;
    std::vector<GryAnimatableBinding> m_bindings;
    std::vector<std::vector<int16_t>> m_indexLists;
    const uint8_t* m_animatableIds = nullptr;
    int32_t m_animatableIdCount = 0;
    // Node flags (one byte per node, rounded up to 4) then the live
    // animatables, in one allocation.
    uint8_t* m_block = nullptr;
    uint8_t* m_nodeFlags = nullptr;
    size_t m_nodeCount = 0;
    // Each node's children and the root nodes, by index.
    std::vector<std::vector<int>> m_children;
    std::vector<int> m_roots;
    std::vector<std::unique_ptr<GryMorphController>> m_morphs;
    std::vector<std::unique_ptr<GryParticleEmitter>> m_emitters;
    int m_heap;
    uint8_t m_updated = 0;
    const GryContainer* m_container = nullptr;

    // What the last composition read: the node flags and the values of the
    // transform and visibility animatables (16 floats each, binding order),
    // whether it changed anything, the model's matrix serial after this
    // instance's last update, and the root the world matrices were last
    // worked out from since that composition (when m_worldCurrent).
    bool m_composed = false;
    bool m_composedChanged = false;
    bool m_worldCurrent = false;
    uint64_t m_matrixSerial = 0;
    struct NodeRun {
        int node;
        uint32_t first, end;  // bindings [first, end)
        uint32_t value;       // where the first one's values are kept
    };
    std::vector<NodeRun> m_nodeRuns;
    bool m_runsUsable = false;
    std::vector<uint8_t> m_composedFlags;
    std::vector<float> m_composedValues;
    NuvMatrix4 m_worldRoot;
};
