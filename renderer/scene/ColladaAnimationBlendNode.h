#pragma once
// A node of an animation blend tree. A leaf plays one clip at a time and
// cross-fades from the clips it played before (replaced streams keep playing
// while their weight falls to 0). A node with children evaluates them in
// order into the same animatable, so the last layer that writes a component
// wins.
//
//     ColladaAnimationBlendNode root(&instance), body(&instance), mane(&instance);
//     root.AddChild(&body);   // the root deletes its children
//     body.PlayClipByName(data, "run", 0.25f, true);
//     root.Update(dt);
//     instance.ApplyAnimation(&root);
//
// The node owns its streams and children; resources passed to PlayClip must
// stay loaded while the node plays them.

#include <cstdint>
#include <vector>

#include "GryAnimStream.h"

class DaxonAnimationDataResource;
class GryModelInstance;
struct GryAnimatable;

class ColladaAnimationBlendNode {
public:
    explicit ColladaAnimationBlendNode(GryModelInstance* targets);
    ~ColladaAnimationBlendNode();
    ColladaAnimationBlendNode(const ColladaAnimationBlendNode&) = delete;
    ColladaAnimationBlendNode& operator=(const ColladaAnimationBlendNode&) = delete;

    // The current stream fades out over fadeTime seconds (or goes at once when
    // fadeTime <= 0) and a new stream of clip becomes current.
    GryAnimStream* PlayClip(DaxonAnimationDataResource* resource, int32_t clip, float fadeTime, bool loop);
    // False (nothing changes) when no clip's name starts with name.
    bool PlayClipByName(DaxonAnimationDataResource* resource, const char* name, float fadeTime, bool loop);
    bool IsPlayingClip(DaxonAnimationDataResource* resource, const char* name) const;
    // True without a stream.
    bool IsFinished() const;
    void StopAll();
    // The node takes ownership of child.
    void AddChild(ColladaAnimationBlendNode* child);
    // Removes the entry without deleting the child; the caller owns it again.
    void RemoveChild(int index);

    void Update(float dt);
    void ResetCursors();
    // Writes this node's animation of animatable a into live; the mask of
    // the components written.
    uint32_t Evaluate(GryAnimatable& live, int a);

    GryAnimStream* GetStream() const { return m_stream; }
    size_t GetFadingCount() const { return m_fading.size(); }
    float GetFadingWeight(size_t i) const { return m_fading[i].weight; }
    size_t GetChildCount() const { return m_children.size(); }
    ColladaAnimationBlendNode* GetChild(size_t i) const { return m_children[i]; }

    // Scales the current stream's time step; -1 plays backwards.
    float m_speed = 1.0f;
    // 1: evaluate the active children in order (the only mode).
    uint32_t m_mode = 1;
    // Fired with (clip name, event name) by this node's streams.
    GryAnimEvent m_event;

private:
    struct Fading {
        GryAnimStream* stream;
        float weight;
        float rate;
    };

    GryModelInstance* m_targets;
    GryAnimStream* m_stream = nullptr;
    std::vector<Fading> m_fading;
    std::vector<ColladaAnimationBlendNode*> m_children;
    std::vector<int32_t> m_active;
};
