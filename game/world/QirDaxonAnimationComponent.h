#pragma once
// Plays named clips of animation-data files on the blend tree of the owner's
// renderable, optionally on layers (one blend node per layer under the
// renderable's root). The renderable must be added to the object first.
//
//     auto* anim = QirCreateComponent<QirDaxonAnimationComponent>(object, 2);
//     anim->LoadAnimationData("models/star_defanim");
//     anim->PlayAnimationOnLayer("models/star_defanim", "intro", 0, 0.0f, false, false);
//     anim->QueueAnimation("models/star_defanim", "idle", 0, true, 1);   // next update

#include <cstdint>
#include <map>
#include <vector>

#include "NuvString.h"
#include "QirGameObjectComponent.h"

class ColladaAnimationBlendNode;
class DaxonAnimationDataResource;
class QirDaxonRenderableComponent;
class QirGameObject;
struct QirGameWorldContext;

class QirDaxonAnimationComponent : public QirGameObjectComponent {
    NUV_RUNTIME_TYPE(QirDaxonAnimationComponent, QirGameObjectComponent)
public:
    // Start time of a queued play: kept, from the owner's x (|x / 20|), random.
    enum StartMode { START_KEEP = 0, START_FROM_X = 1, START_RANDOM = 2 };

    // Heap 4 for the animation data it creates.
    QirDaxonAnimationComponent(QirGameObject* owner, int layerCount);
    QirDaxonAnimationComponent(int heap, QirGameObject* owner, int layerCount);
    // Drops the reference of every loaded set.
    ~QirDaxonAnimationComponent() override;

    void Release() override;

    // Plays the queued requests (fade 0.5) and sets their start time; nothing
    // while the owner is inactive.
    static void Update(QirDaxonAnimationComponent* component, QirGameWorldContext* context, float dt);

    // Makes the file available under its name (one reference per name).
    void LoadAnimationData(const char* fileName);
    // False when the set is not loaded, holds no data, or has no such clip.
    bool PlayAnimation(const char* setName, const char* clipName, float fadeSeconds, bool loop);
    void PlayAnimationByIndex(const char* setName, int clipIndex, float fadeSeconds, bool loop);
    // A layer index outside the layers is ignored (logged). Reverse plays the
    // clip backwards from its end.
    void PlayAnimationOnLayer(const char* setName, const char* clipName, int layer, float fadeSeconds,
                              bool loop, bool reverse);
    // Moves the controller's current clip to fmod(fraction, 1) of its range.
    void SetNormalisedTime(float fraction);
    void StopAnimations();
    void PauseAnimation();
    // True without a controller or stream.
    bool IsFinished() const;
    // True for a layer outside the layers (logged).
    bool IsLayerFinished(int layer) const;

    // A play for the next update: by clip name, or by index when the name is empty.
    void QueueAnimation(const char* setName, const char* clipName, int clipIndex, bool loop, int startMode);

    ColladaAnimationBlendNode* GetController() const { return m_controller; }
    int GetLayerCount() const { return m_layerCount; }
    int GetQueuedCount() const { return (int)m_requests.size(); }
    QirGameObject* GetOwner() const { return m_owner; }

private:
    struct Request {
        NuvString setName;
        NuvString clipName;
        int clipIndex;
        bool loop;
        int startMode;
    };

    void Construct();
    // The set's resource when it is loaded and holds data, else null; a name
    // not seen before gets an empty entry.
    DaxonAnimationDataResource* FindData(const char* setName);
    ColladaAnimationBlendNode* GetLayer(int layer, const char* operation) const;

    int m_heap;
    QirGameObject* m_owner;
    std::map<NuvString, DaxonAnimationDataResource*> m_sets;
    std::vector<Request> m_requests;
    QirDaxonRenderableComponent* m_renderable = nullptr;
    ColladaAnimationBlendNode* m_controller = nullptr;
    std::vector<ColladaAnimationBlendNode*> m_layers;
    int m_layerCount;
};
