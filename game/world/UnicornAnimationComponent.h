#pragma once
// Plays the unicorn's clips on every part at once: each part's blend-tree
// root gets one controller per layer, and a clip played on a layer is played
// on that layer's controller in every part (a part whose skeleton lacks the
// clip does not move on that layer).
//
//     auto* animation = QirEmplaceComponent<UnicornAnimationComponent>(object, object, 4, 5);
//     animation->LoadAnimationData(kUnicornAnimationFile);
//     animation->SetAnimation(kUnicornAnimationFile, "gallop01", 0, 0.5f, true);
//
// Layers: 0 body motion, 1 flip-book mane, 2 mane and tail, 3 wings,
// 4 special animated parts. The renderable must be added first.

#include <map>
#include <vector>

#include "NuvString.h"
#include "QirGameObject.h"

class ColladaAnimationBlendNode;
class DaxonAnimationDataResource;
class UnicornRenderableComponent;

// The animation data file every unicorn part is animated by.
extern const char* const kUnicornAnimationFile;

class UnicornAnimationComponent : public QirGameObjectComponent {
    NUV_RUNTIME_TYPE(UnicornAnimationComponent, QirGameObjectComponent)
public:
    UnicornAnimationComponent(QirGameObject* owner, int heap, int layerCount);
    // Drops every animation data reference.
    ~UnicornAnimationComponent() override;

    void Release() override;
    // Applies the queued requests.
    static void Update(UnicornAnimationComponent* component, QirGameWorldContext* context, float dt);

    void LoadAnimationData(const char* file);
    // Nothing when the file is not loaded; a clip the data lacks plays nothing.
    void SetAnimation(const char* file, const char* clip, int layer, float blend, bool loop);
    void SetLayerSpeed(float speed, int layer);
    bool IsPlaying(const char* file, const char* clip, int layer) const;
    // True when every part's controller of the layer finished (and without parts).
    bool IsLayerFinished(int layer) const;
    // A request for the next update: by name, or by clip index when the name
    // is empty; phase 1 starts at |x| / 20 of the clip, 2 at random.
    void QueueAnimation(const char* file, const char* clip, int clipIndex, bool loop, int phaseMode);
    void BuildControllers();
    // New controllers for the renderable's current parts, standing clips on them.
    void RebuildForParts();
    void ClearControllers();

    int GetLayerCount() const { return m_layerCount; }
    int GetControlledPartCount() const { return (int)m_controllers.size(); }
    ColladaAnimationBlendNode* GetController(int part, int layer) const;

private:
    struct Request {
        NuvString file;
        NuvString clip;
        int clipIndex;
        bool loop;
        int phaseMode;
    };
    DaxonAnimationDataResource* FindData(const char* file) const;
    bool IsCurrentRoot(const ColladaAnimationBlendNode* root) const;
    void PlayOnLayer(DaxonAnimationDataResource* data, const char* clip, int layer, float blend, bool loop);

    int m_heap;
    QirGameObject* m_owner;
    std::map<NuvString, DaxonAnimationDataResource*> m_data;
    std::vector<Request> m_requests;
    UnicornRenderableComponent* m_renderable = nullptr;
    std::vector<ColladaAnimationBlendNode*> m_roots;
    std::vector<std::vector<ColladaAnimationBlendNode*>> m_controllers;
    int m_layerCount;
    NuvString m_currentFile;
    NuvString m_currentClip;
};
